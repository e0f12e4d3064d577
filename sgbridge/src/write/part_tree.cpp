// The threaded part tree and the freeing of the writer's records.
#include <new>

#include "write/memory.h"
#include "write/setlist.h"
#include "write/writer_state.h"

namespace {

// The next sibling of a child of parent, or null after the last one.
TreeNode* nextChild(const TreeNode* parent, const TreeNode* child) {
  // The last child's link points back to its parent, so meeting the parent ends the sibling list.
  return child->link == parent ? nullptr : child->link;
}

void destroyList(ArrayList*& list) {
  if (list) DestroyArrayList(list);
  list = nullptr;
}

// A list of owned string pointers.
void destroyStrings(ArrayList*& list) {
  // DestroyArrayList releases only the array holding the pointers, so the strings must go first.
  ForEachItem(list, [](void* item) { SgFree(*static_cast<char**>(item)); });
  destroyList(list);
}

}  // namespace

TreeNode* CreateNode(TreeNode* parent, WrPart* part, WrSubPart* subPart) {
  void* memory = SgAlloc(sizeof(TreeNode));
  // On failure nothing has been linked, and part and subPart still belong to the caller.
  if (!memory) return nullptr;
  auto* node = new (memory) TreeNode;
  node->part = part;
  node->subPart = subPart;
  if (parent) {
    if (parent->lastChild) parent->lastChild->link = node;
    else parent->firstChild = node;
    parent->lastChild = node;
    // The new node is now the last child, so its link threads back to the parent.
    node->link = parent;
  }
  return node;
}

TreeNode* ParentNode(TreeNode* node) {
  // Follows the siblings to the last one, whose link leads up; only there does the linked node's
  // lastChild equal the current node. A root has a null link and yields null.
  for (TreeNode* at = node; at->link; at = at->link)
    if (at->link->lastChild == at) return at->link;
  return nullptr;
}

void UnlinkNode(TreeNode* node) {
  TreeNode* parent = ParentNode(node);
  if (!parent) return;
  TreeNode* before = nullptr;
  for (TreeNode* c = parent->firstChild; c && c != node; c = nextChild(parent, c)) before = c;
  // If node was the last child, this hands the parent link on to the one before it.
  if (before) before->link = node->link;
  else parent->firstChild = nextChild(parent, node);
  if (parent->lastChild == node) parent->lastChild = before;
  node->link = nullptr;
}

void WalkNodes(TreeNode* node, void (*pre)(TreeNode*), void (*post)(TreeNode*)) {
  if (pre) pre(node);
  // The link of c is read after its visit, so the callbacks must not free or unlink the node they
  // get.
  for (TreeNode* c = node->firstChild; c; c = nextChild(node, c)) WalkNodes(c, pre, post);
  if (post) post(node);
}

void FreeNodes(TreeNode* node) {
  for (TreeNode* c = node->firstChild; c;) {
    // The next sibling is taken first, since FreeNodes releases c together with its link.
    TreeNode* next = nextChild(node, c);
    FreeNodes(c);
    c = next;
  }
  if (node->part) FreePart(node->part);
  if (node->subPart) FreeSubPart(node->subPart);
  SgFree(node);
}

void FreeSubPart(WrSubPart* sp) {
  // These lists hold plain items; the tag lists below own their strings and need destroyStrings.
  for (ArrayList** list : {&sp->vertices, &sp->colors, &sp->normals, &sp->texCoords, &sp->contours,
                           &sp->contourLinkages, &sp->sets, &sp->coordIndex, &sp->normalIndex,
                           &sp->textureCoordIndex, &sp->materialIndex, &sp->knots, &sp->uKnots, &sp->vKnots,
                           &sp->profilePoints, &sp->profileKnots, &sp->profileLinkages})
    destroyList(*list);
  destroyStrings(sp->tagNames);
  destroyStrings(sp->tagValues);
  SgFree(sp->textureFile);
  SgFree(sp);
}

void FreePart(WrPart* part) {
  SgFree(part->name);
  destroyList(part->colors);
  SgFree(part);
}

void FreeProduct(WrProduct* product) {
  SgFree(product->name);
  destroyStrings(product->tagNames);
  destroyStrings(product->tagValues);
  SgFree(product);
}
