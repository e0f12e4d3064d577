// Building, flattening and pruning groups.
#include "geokern/array.h"
#include "geokern/attributes.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/stamps.h"
#include "model_internal.h"

namespace {

// Chains the nodes under the group in order; the last next link is null.
class ChildChain {
 public:
  explicit ChildChain(GROUP3D* group) : link_(&group->child) {}
  void append(GEN3D* node) {
    node->next = nullptr;
    *link_ = node;
    link_ = &node->next;
    ++count_;
  }
  int count() const { return count_; }

 private:
  GEN3D** link_;
  int count_ = 0;
};

// A group made by the extract operations: an empty one is freed (null), a
// one-child one is freed and gives its child.
GEN3D* collapse(GROUP3D* group) {
  GEN3D* only = group->child;
  if (only && only->next) return group;
  group->child = nullptr;
  Free_GEN3D(group);
  return only;
}

void inheritStamps(GEN3D* group, GEN3D* member) {
  ARRAY stamps = group->stamps;
  for (int i = 0, n = arraySize(stamps); i < n; ++i) {
    STAMP* s = static_cast<STAMP*>(stamps[i]);
    if (stampInherit(s)) stampSetWithCare(member, s);
  }
}

void collectLeaves(GEN3D* node, bool copy, ARRAY* out) {
  if (!geokern::isGroup(node)) {
    *out = arrayAddEntry(*out, copy ? geokern::detachedCopy(node) : node);
    return;
  }
  for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) collectLeaves(c, copy, out);
}

// Rebuilds the structure bottom-up, leaf n replaced by shape.
GEN3D* rebuildWith(GEN3D* node, GEN3D* shape, int n, int& leaf) {
  if (!geokern::isGroup(node)) return leaf++ == n ? shape : geokern::detachedCopy(node);
  ARRAY children = nullptr;
  for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
    children = arrayAddEntry(children, rebuildWith(c, shape, n, leaf));
  GEN3D* rebuilt = children ? Group_GEN3D(children, false) : nullptr;
  Free(children);
  return rebuilt;
}

// The group whose chain holds obj, with the link that points at that group
// in its own parent's chain (null for the root).
struct Parent {
  GROUP3D* group = nullptr;
  GEN3D** link = nullptr;
};

bool findParent(GEN3D* node, GEN3D** linkToNode, GEN3D* obj, Parent* out) {
  if (!geokern::isGroup(node)) return false;
  for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
    if (c == obj) {
      *out = Parent{geokern::asGroup(node), linkToNode};
      return true;
    }
  for (GEN3D** link = &geokern::asGroup(node)->child; *link; link = &(*link)->next)
    if (findParent(*link, link, obj, out)) return true;
  return false;
}

void unlinkChild(GROUP3D* group, GEN3D* obj) {
  for (GEN3D** link = &group->child; *link; link = &(*link)->next)
    if (*link == obj) {
      *link = obj->next;
      obj->next = nullptr;
      return;
    }
}

struct Finder {
  GEN3D* sought;
  int at = 0;
  GEN3D* found = nullptr;
};

uint8_t countTo(GEN3D* node, void* user) {
  auto* f = static_cast<Finder*>(user);
  if (node == f->sought) return 1;
  ++f->at;
  return 0;
}

uint8_t stopAt(GEN3D* node, void* user) {
  auto* f = static_cast<Finder*>(user);
  if (f->at-- > 0) return 0;
  f->found = node;
  return 1;
}

}  // namespace

// ---- Building --------------------------------------------------------------------------

GEN3D* Group_GEN3D(ARRAY objects, bool copy) {
  const int n = arraySize(objects);
  if (n == 0) return nullptr;
  GEN3D* first = static_cast<GEN3D*>(objects[0]);
  if (n == 1) return copy ? Copy_GEN3D(first) : first;
  GROUP3D* group = geokern::asGroup(Init_GEN3D(kKindGroup, nullptr));
  ChildChain chain(group);
  // The members in order, written into a block of their known count:
  // appending one at a time would walk the array to its end for each.
  ARRAY members = static_cast<ARRAY>(Alloc(n + 1, sizeof(void*)));
  for (int i = 0, k = 0; i < n; ++i) {
    GEN3D* member = static_cast<GEN3D*>(objects[i]);
    if (copy) member = Copy_GEN3D(member);
    chain.append(member);
    if (member) members[k++] = member;
  }
  // The attributes move up from the group's own members.
  Group_Inherit(group, members);
  Free(members);
  return group;
}

void Group_Inherit(GEN3D* group, ARRAY members) {
  if (arraySize(members) > 1) attrInherit(group, members);
}

int GroupSize_GEN3D(GEN3D* obj) {
  int n = 0;
  for (GEN3D* c = geokern::firstChild(obj); c; c = c->next) ++n;
  return n;
}

ARRAY Ungroup_GEN3D(GEN3D* group, bool copy) {
  if (!geokern::isGroup(group)) return nullptr;
  ARRAY out = nullptr;
  for (GEN3D* c = geokern::asGroup(group)->child; c; c = c->next) {
    GEN3D* member = copy ? geokern::detachedCopy(c) : c;
    inheritStamps(group, member);
    out = arrayAddEntry(out, member);
  }
  return out;
}

ARRAY Ungroup_All_GEN3D(GEN3D* group, bool copy) {
  if (!geokern::isGroup(group)) return nullptr;
  ARRAY out = nullptr;
  collectLeaves(group, copy, &out);
  return out;
}

GEN3D* Append_GEN3D(GEN3D* obj, GEN3D* other, bool copy) {
  if (!geokern::isGroup(obj) || geokern::isGroup(other)) {
    void* pair[2] = {obj, other};
    ARRAY both = ListToArray(2, pair);
    GEN3D* group = Group_GEN3D(both, copy);
    Free(both);
    return group;
  }
  ARRAY members = Ungroup_GEN3D(obj, true);
  const int copies = arraySize(members);
  members = arrayAddEntry(members, other);
  GEN3D* group = Group_GEN3D(members, copy);
  if (copy)
    for (int i = 0; i < copies; ++i) Free_GEN3D(static_cast<GEN3D*>(members[i]));
  Free(members);
  return group;
}

ARRAY ExtractLastShapeGEN3D(GEN3D* group) {
  ARRAY copies = Ungroup_GEN3D(group, true);
  const int n = arraySize(copies);
  if (n <= 2) return copies;
  GEN3D* last = static_cast<GEN3D*>(copies[n - 1]);
  ARRAY head = ListToArray(n - 1, copies);
  Free(copies);
  void* pair[2] = {Group_GEN3D(head, false), last};
  Free(head);
  return ListToArray(2, pair);
}

// ---- Extraction ------------------------------------------------------------------------------

GEN3D* Extract_Group_GEN3D(GEN3D* tree, GEN3D* obj) {
  if (!tree) return nullptr;
  if (!geokern::isGroup(tree)) return tree == obj ? nullptr : tree;
  GROUP3D* group = geokern::asGroup(Init_GEN3D(kKindGroup, tree));
  ChildChain chain(group);
  // Shared leaves are re-chained, so each next link is read before.
  for (GEN3D *c = geokern::asGroup(tree)->child, *next = nullptr; c; c = next) {
    next = c->next;
    if (c == obj) continue;
    if (GEN3D* kept = Extract_Group_GEN3D(c, obj)) chain.append(kept);
  }
  return collapse(group);
}

GEN3D* Extract_Array_GEN3D(GEN3D* tree, ARRAY objects) {
  if (!tree || arrayIsInArray(objects, tree)) return nullptr;
  if (!geokern::isGroup(tree)) return geokern::detachedCopy(tree);
  GROUP3D* group = geokern::asGroup(Init_GEN3D(kKindGroup, tree));
  ChildChain chain(group);
  for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next)
    if (GEN3D* kept = Extract_Array_GEN3D(c, objects)) chain.append(kept);
  return collapse(group);
}

GEN3D* Extract_Group_Array_GEN3D(GEN3D* tree, ARRAY objects) {
  if (!tree) return nullptr;
  if (!geokern::isGroup(tree)) return arraySize(objects) > 0 && objects[0] == tree ? nullptr : geokern::detachedCopy(tree);
  // Removing the objects one after the other leaves the same tree as
  // removing them at once; copies keep the caller's tree intact.
  return Extract_Array_GEN3D(tree, objects);
}

void ExtractGroup_GEN3D(GEN3D* tree, GEN3D* obj) {
  Parent parent;
  if (!tree || tree == obj || !findParent(tree, nullptr, obj, &parent)) return;
  GROUP3D* group = parent.group;
  unlinkChild(group, obj);
  GEN3D* only = group->child;
  if (!only || only->next || !parent.link) return;
  // The last child takes the group's place (and its next link) in the
  // parent's chain; the group record goes.
  only->next = group->next;
  *parent.link = only;
  group->child = nullptr;
  group->next = nullptr;
  Free_GEN3D(group);
}

GEN3D* Copy_Group_GEN3D(GEN3D* tree, GEN3D** obj) {
  if (!tree || !obj) return nullptr;
  Finder position{*obj};
  if (!Search_Group_GEN3D(tree, countTo, &position, kSearchNoCtrl)) return nullptr;
  GEN3D* copy = Copy_GEN3D(tree);
  Finder counterpart{nullptr, position.at};
  Search_Group_GEN3D(copy, stopAt, &counterpart, kSearchNoCtrl);
  *obj = counterpart.found;
  return copy;
}

GEN3D* dataReplaceREP3DinGroup(GEN3D* group, GEN3D* shape, int n) {
  if (!group) return nullptr;
  int leaf = 0;
  return rebuildWith(group, shape, n, leaf);
}
