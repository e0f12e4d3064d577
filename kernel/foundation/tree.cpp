// N-ary trees with a cursor.  Tree, nodes and elements are untracked so that
// the host can keep a tree across tool runs; an out-of-memory failure part
// way releases what the failing operation made before the fatal error goes
// on.
#include <cassert>
#include <cstring>

#include "geokern/containers.h"
#include "geokern/memory.h"

namespace {

void* elementOf(const TREE_NODE* node) { return node ? node->element : nullptr; }

void* moveTo(TREE* tree, TREE_NODE* node) {
  if (!node) return nullptr;
  tree->current = node;
  return node->element;
}

// A detached node with a zero-filled element.
TREE_NODE* makeNode(TREE* tree, int depth) {
  TREE_NODE* node = static_cast<TREE_NODE*>(AllocSafe(1, sizeof(TREE_NODE)));
  try {
    node->element = AllocSafe(1, tree->elementSize);
  } catch (...) {
    FreeSafe(node);
    throw;
  }
  node->depth = depth;
  ++tree->nodesCreated;
  tree->lastCreated = node;
  if (depth > tree->maxDepth) tree->maxDepth = depth;
  return node;
}

void linkFirstSon(TREE_NODE* father, TREE_NODE* node) {
  node->father = father;
  node->previousBrother = nullptr;
  node->nextBrother = father->firstSon;
  if (node->nextBrother) node->nextBrother->previousBrother = node;
  father->firstSon = node;
}

TREE_NODE* makeFirstSon(TREE* tree, TREE_NODE* father) {
  TREE_NODE* node = makeNode(tree, father->depth + 1);
  linkFirstSon(father, node);
  return node;
}

// Takes the node out of its brothers' chain; its own links are left stale.
void unlinkFromBrothers(TREE_NODE* node) {
  if (node->previousBrother)
    node->previousBrother->nextBrother = node->nextBrother;
  else
    node->father->firstSon = node->nextBrother;
  if (node->nextBrother) node->nextBrother->previousBrother = node->previousBrother;
}

void sortAmongBrothers(TREE_NODE* node, TREE_BEFORE before) {
  TREE_NODE* father = node->father;
  if (!father) return;
  TREE_NODE* place = father->firstSon;
  while (place && (place == node || !before(place->element, node->element))) place = place->nextBrother;
  unlinkFromBrothers(node);
  if (place) {
    node->previousBrother = place->previousBrother;
    node->nextBrother = place;
    if (place->previousBrother)
      place->previousBrother->nextBrother = node;
    else
      father->firstSon = node;
    place->previousBrother = node;
    return;
  }
  node->nextBrother = nullptr;
  node->previousBrother = nullptr;
  TREE_NODE* last = father->firstSon;
  if (!last) {
    father->firstSon = node;
    return;
  }
  while (last->nextBrother) last = last->nextBrother;
  last->nextBrother = node;
  node->previousBrother = last;
}

// The node after node in pre-order within the subtree of top; null at its end.
TREE_NODE* nextInPreorder(TREE_NODE* node, const TREE_NODE* top) {
  if (node->firstSon) return node->firstSon;
  for (; node != top; node = node->father)
    if (node->nextBrother) return node->nextBrother;
  return nullptr;
}

TREE_NODE* findNode(const TREE* tree, const void* element) {
  if (!element) return nullptr;
  for (TREE_NODE* node = tree->root; node; node = nextInPreorder(node, tree->root))
    if (node->element == element) return node;
  return nullptr;
}

bool isInSubtree(const TREE_NODE* node, const TREE_NODE* top) {
  for (; node; node = node->father)
    if (node == top) return true;
  return false;
}

void releaseNode(TREE* tree, TREE_NODE* node, bool callback) {
  if (callback && tree->freeCallback) tree->freeCallback(node->element);
  if (tree->lastCreated == node) tree->lastCreated = nullptr;
  FreeSafe(node->element);
  FreeSafe(node);
}

// The last son of the last son ... of the last brother of node: where a
// release that takes later brothers and sons first begins.
TREE_NODE* lastLeafFrom(TREE_NODE* node) {
  for (;;) {
    while (node->nextBrother) node = node->nextBrother;
    if (!node->firstSon) return node;
    node = node->firstSon;
  }
}

// Releases every node below top: each son's later brothers and its own sons
// go before the son itself.  Iterative, so deep or wide trees cannot exhaust
// the stack.
void releaseSons(TREE* tree, TREE_NODE* top, bool callback) {
  if (!top->firstSon) return;
  TREE_NODE* node = lastLeafFrom(top->firstSon);
  for (;;) {
    TREE_NODE* previous = node->previousBrother;
    TREE_NODE* father = node->father;
    releaseNode(tree, node, callback);
    if (previous) {
      previous->nextBrother = nullptr;
      node = lastLeafFrom(previous);
    } else if (father == top) {
      break;
    } else {
      node = father;
    }
  }
  top->firstSon = nullptr;
}

int deepestBelow(const TREE_NODE* top) {
  int deepest = 0;
  for (TREE_NODE* node = const_cast<TREE_NODE*>(top); node; node = nextInPreorder(node, top))
    if (node->depth > deepest) deepest = node->depth;
  return deepest;
}

// Deletes node and its subtree and places the cursor as treeDeleteElement
// promises.
void deleteNode(TREE* tree, TREE_NODE* node, bool callback) {
  releaseSons(tree, node, callback);
  TREE_NODE* father = node->father;
  TREE_NODE* previous = node->previousBrother;
  if (!father) {
    tree->root = nullptr;
    tree->current = nullptr;
  } else {
    unlinkFromBrothers(node);
    tree->current = previous ? previous : father;
  }
  releaseNode(tree, node, callback);
  tree->maxDepth = tree->root ? deepestBelow(tree->root) : 0;
}

struct CopyJob {
  TREE* to;
  TREE_BEFORE before;
  const TREE_NODE* watched;  // a source node whose copy is wanted
  TREE_NODE* watchedCopy;
};

TREE_NODE* copyNode(CopyJob& job, const TREE_NODE* source, int depth) {
  TREE_NODE* copy = makeNode(job.to, depth);
  std::memcpy(copy->element, source->element, size_t(job.to->elementSize));
  if (source == job.watched) job.watchedCopy = copy;
  return copy;
}

// Copies the sons of source (pre-order, each copy ordered among its brothers
// as it is made) below copy, the copy of source.  Copies' father links mirror
// the sources', which is how the walk climbs back.
void copySons(CopyJob& job, const TREE_NODE* source, TREE_NODE* copy) {
  const TREE_NODE* s = source;
  TREE_NODE* c = copy;
  for (;;) {
    TREE_NODE* fatherCopy;
    if (s->firstSon) {
      fatherCopy = c;
      s = s->firstSon;
    } else {
      while (s != source && !s->nextBrother) {
        s = s->father;
        c = c->father;
      }
      if (s == source) return;
      fatherCopy = c->father;
      s = s->nextBrother;
    }
    c = copyNode(job, s, fatherCopy->depth + 1);
    linkFirstSon(fatherCopy, c);
    sortAmongBrothers(c, job.before);
  }
}

void releaseTree(TREE* tree, bool callback) {
  if (tree->root) deleteNode(tree, tree->root, callback);
  FreeSafe(tree);
}

}  // namespace

TREE* treeNew(int elementSize, TREE_FREE freeCallback) {
  assert(elementSize > 0);
  TREE* tree = static_cast<TREE*>(AllocSafe(1, sizeof(TREE)));
  tree->elementSize = elementSize;
  tree->freeCallback = freeCallback;
  try {
    tree->root = makeNode(tree, 0);
  } catch (...) {
    FreeSafe(tree);
    throw;
  }
  tree->current = tree->root;
  return tree;
}

void treeFree(TREE* tree) {
  if (tree) releaseTree(tree, true);
}

void* treeCreateSon(TREE* tree) { return makeFirstSon(tree, tree->current)->element; }

void* treeCreateBrother(TREE* tree) {
  TREE_NODE* father = tree->current->father;
  if (!father) return nullptr;
  return moveTo(tree, makeFirstSon(tree, father));
}

void treeDeleteElement(TREE* tree) {
  if (tree->current) deleteNode(tree, tree->current, true);
}

void* treeGoOnRoot(TREE* tree) { return moveTo(tree, tree->root); }
void* treeGoOnFather(TREE* tree) { return moveTo(tree, tree->current->father); }
void* treeGoOnFirstSon(TREE* tree) { return moveTo(tree, tree->current->firstSon); }
void* treeGoOnNextBrother(TREE* tree) { return moveTo(tree, tree->current->nextBrother); }
void* treeGoOnPreviousBrother(TREE* tree) { return moveTo(tree, tree->current->previousBrother); }
void* treeGoOnLastMakedElement(TREE* tree) { return moveTo(tree, tree->lastCreated); }

void* treeGoOnElement(TREE* tree, void* element) {
  TREE_NODE* node = findNode(tree, element);
  if (node) return moveTo(tree, node);
  tree->current = tree->root;
  return nullptr;
}

void* treeGetRoot(TREE* tree) { return elementOf(tree->root); }
void* treeGetFather(TREE* tree) { return elementOf(tree->current->father); }
void* treeGetCurrentElement(TREE* tree) { return elementOf(tree->current); }
void** treeGetCurrentElementPtr(TREE* tree) { return &tree->current->element; }
int treeGetElementDepth(TREE* tree) { return tree->current->depth; }
int treeMaxDepth(TREE* tree) { return tree->maxDepth; }
int treeHaveSon(TREE* tree) { return tree->current->firstSon ? 1 : 0; }
int treeHaveNextBrother(TREE* tree) { return tree->current->nextBrother ? 1 : 0; }
int treeHavePreviousBrother(TREE* tree) { return tree->current->previousBrother ? 1 : 0; }

bool treeDepthMethod(TREE* tree, intptr_t depth) { return depth == -1 || tree->current->depth != depth; }

void* treeUnfold(TREE* tree, TREE_DESCEND descend, intptr_t user) {
  TREE_NODE* node = tree->current;
  if (node->firstSon && descend(tree, user)) return moveTo(tree, node->firstSon);
  for (; node->father; node = node->father)
    if (node->nextBrother) return moveTo(tree, node->nextBrother);
  tree->current = node;
  return nullptr;
}

void treeUpdateMaxDepth(TREE* tree) { tree->maxDepth = tree->root ? deepestBelow(tree->root) : 0; }

void treeSortElement(TREE* tree, void* element, TREE_BEFORE before) {
  if (TREE_NODE* node = findNode(tree, element)) sortAmongBrothers(node, before);
}

TREE* treeSort(TREE* tree, TREE_BEFORE before) {
  TREE* sorted = treeNew(tree->elementSize, tree->freeCallback);
  if (tree->root) {
    CopyJob job{sorted, before, tree->current, nullptr};
    try {
      std::memcpy(sorted->root->element, tree->root->element, size_t(tree->elementSize));
      if (tree->current == tree->root) job.watchedCopy = sorted->root;
      copySons(job, tree->root, sorted->root);
    } catch (...) {
      releaseTree(sorted, false);
      throw;
    }
    sorted->current = job.watchedCopy;
    sorted->maxDepth = tree->maxDepth;
  }
  releaseTree(tree, false);
  return sorted;
}

bool treeCopyFamily(TREE* tree, void* element, void* target, TREE_BEFORE before) {
  TREE_NODE* source = findNode(tree, element);
  TREE_NODE* father = findNode(tree, target);
  if (!source || !father) return false;
  CopyJob job{tree, before, nullptr, nullptr};
  // The copy is built detached and hung under the target last, so that a
  // target inside the source subtree never sees its own copies.
  TREE_NODE* copy = copyNode(job, source, father->depth + 1);
  try {
    copySons(job, source, copy);
  } catch (...) {
    releaseSons(tree, copy, false);
    releaseNode(tree, copy, false);
    throw;
  }
  linkFirstSon(father, copy);
  sortAmongBrothers(copy, before);
  treeUpdateMaxDepth(tree);
  return true;
}

bool treeMoveFamily(TREE* tree, void* element, void* target, TREE_BEFORE before) {
  TREE_NODE* source = findNode(tree, element);
  TREE_NODE* father = findNode(tree, target);
  if (!source || !father || isInSubtree(father, source)) return false;
  treeCopyFamily(tree, element, target, before);
  deleteNode(tree, source, false);
  return true;
}
