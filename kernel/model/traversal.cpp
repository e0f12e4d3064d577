// Tree traversals, positional lookups and tree predicates.
#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/occur.h"
#include "model_internal.h"

namespace {

// A controlled object in control-point mode that has a control tree to
// enter; one without a control object is walked as a plain node.
GEN3D* enteredCtrl(GEN3D* node) { return geokern::inCtrlPointMode(node) ? geokern::ctrlOf(node) : nullptr; }

// Pre-order walk in which a nonzero visitor result ends the search and comes back as true through
// every level of recursion. A group is visited before its children.
bool searchNodes(GEN3D* node, GEN3D_VISITOR visitor, void* user, int mode) {
  if (!node) return false;
  if (geokern::isGroup(node)) {
    if (visitor(node, user)) return true;
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
      if (searchNodes(c, visitor, user, mode)) return true;
    return false;
  }
  GEN3D* ctrl = mode != kSearchNoCtrl ? enteredCtrl(node) : nullptr;
  if (!ctrl) return visitor(node, user) != 0;
  // Only the control object itself is handed over here; if it is a group, its children are not
  // walked.
  if (mode == kSearchCtrlObjectOnly) return visitor(ctrl, user) != 0;
  if (searchNodes(ctrl, visitor, user, mode)) return true;
  // The object follows its control tree in this mode. In the other modes that reach this line it
  // is not visited at all, since its controls stood in for it.
  return mode == kSearchCtrlThenObject && visitor(node, user);
}

// Unlike searchNodes, groups are only passed through and never reach the visitor, and a plain node
// reaches it only if isRep accepts it.
bool searchLeaves(GEN3D* node, GEN3D_VISITOR visitor, void* user, int mode) {
  if (!node) return false;
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
      if (searchLeaves(c, visitor, user, mode)) return true;
    return false;
  }
  GEN3D* ctrl = geokern::ctrlOf(node);
  if (ctrl && geokern::inCtrlPointMode(node) && mode == kSearchCtrlObjectOnly) return visitor(ctrl, user) != 0;
  // The two leaf modes differ in their test: one needs control-point mode, the other accepts any
  // of the kCtrlModes bits. Without a control object the node falls through and is visited as
  // itself.
  if (ctrl && ((geokern::inCtrlPointMode(node) && mode == kSearchLeafCtrlTree) ||
               ((node->status & kCtrlModes) && mode == kSearchLeafAnyCtrl)))
    return searchLeaves(ctrl, visitor, user, mode);
  return geokern::isRep(node) && visitor(node, user);
}

// Walks two trees in step, giving the visitor one node from each. Neither pointer may be null;
// Search_Group_GEN3D2 checks that first.
int8_t searchPairs(GEN3D* a, GEN3D* b, GEN3D_PAIR_VISITOR visitor, void* user, bool plain) {
  if (geokern::isGroup(a) != geokern::isGroup(b)) return -1;
  if (geokern::isGroup(a)) {
    if (visitor(a, b, user)) return 1;
    GEN3D* cb = geokern::asGroup(b)->child;
    for (GEN3D* ca = geokern::asGroup(a)->child; ca; ca = ca->next, cb = cb->next) {
      if (!cb) return -1;
      if (searchPairs(ca, cb, visitor, user, plain)) return 1;
    }
    // Nodes left over in b mean the child counts differ. With two children against three, both
    // pairs are visited before this returns -1.
    return cb ? -1 : 0;
  }
  const bool bothControlled = (a->status & kCtrlModes) && (b->status & kCtrlModes);
  // When both objects are controlled, their control trees are compared and the objects themselves
  // are not visited. If either lacks a control object, the pair is skipped with 0. Setting plain
  // turns this off.
  if (bothControlled && !plain) {
    GEN3D* ca = geokern::ctrlOf(a);
    GEN3D* cb = geokern::ctrlOf(b);
    if (ca && cb && searchPairs(ca, cb, visitor, user, plain)) return 1;
    return 0;
  }
  return visitor(a, b, user) ? 1 : 0;
}

// ---- Positional lookups ---------------------------------------------------------

struct Counter {
  int target;       // position sought, or -1
  GEN3D* sought;    // node sought, or null
  int at = 0;
  GEN3D* found = nullptr;
};

// The unused criterion never matches: at starts from 0 so it cannot equal -1, and visited nodes
// are not null.
uint8_t countNode(GEN3D* node, void* user) {
  auto* c = static_cast<Counter*>(user);
  if (node == c->sought || c->at == c->target) {
    c->found = node;
    return 1;
  }
  // Counting only after a miss keeps at equal to the zero-based position of the match. For target
  // 2, two misses raise it to 2 and the third node is found.
  ++c->at;
  return 0;
}

uint8_t countShape(GEN3D* node, void* user) { return geokern::isRep(node) ? countNode(node, user) : 0; }

// n-th non-group node, depth-first through groups only.
GEN3D* nthLeaf(GEN3D* node, int& n) {
  // The shared n is tested before it drops, and carries the count across sibling groups. Starting
  // from 1, the first leaf lowers it to 0 and the second is returned.
  if (!geokern::isGroup(node)) return n-- == 0 ? node : nullptr;
  for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
    if (GEN3D* r = nthLeaf(c, n)) return r;
  return nullptr;
}

// Checks all direct children before descending, comparing by address. Control trees are not
// entered, and a root has no father to report.
GEN3D* fatherIn(GEN3D* node, GEN3D* obj) {
  if (!geokern::isGroup(node)) return nullptr;
  for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
    if (c == obj) return node;
  for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
    if (GEN3D* f = fatherIn(c, obj)) return f;
  return nullptr;
}

// ---- Predicates ----------------------------------------------------------------------

template <uint32_t Bits, uint32_t Kind = 0>
uint8_t hasBitsOfKind(GEN3D* node, void*) {
  // A Kind of 0 accepts every kind; otherwise one bit from each mask must be set.
  return (node->status & Bits) && (!Kind || (node->status & Kind));
}

template <uint32_t Kind>
uint8_t isKind(GEN3D* node, void*) {
  return (node->status & Kind) != 0;
}

// Stops at a node that is neither a group nor a NURBS-backed object of Kind.
template <uint32_t Kind>
uint8_t notNurbsOfKind(GEN3D* node, void*) {
  if (geokern::isGroup(node)) return 0;
  return !((node->status & kStatusNurbs) && (node->status & Kind));
}

template <uint32_t Kind>
uint8_t notOfKind(GEN3D* node, void*) {
  return !geokern::isGroup(node) && !(node->status & Kind);
}

bool anyLeaf(GEN3D* tree, GEN3D_VISITOR v, int mode = kSearchCtrlInstead) {
  return tree && Search_Group_REP3D(tree, v, nullptr, mode);
}

bool anyNode(GEN3D* tree, GEN3D_VISITOR v, int mode = kSearchCtrlInstead) {
  return tree && Search_Group_GEN3D(tree, v, nullptr, mode);
}

// The visitor must return nonzero for a node that fails the test. A null tree has no failing node,
// so the result is true.
bool everyNode(GEN3D* tree, GEN3D_VISITOR stopsOnFailure, int mode = kSearchCtrlInstead) {
  return !anyNode(tree, stopsOnFailure, mode);
}

Occur* occurOfType(REP3D* rep, int type) {
  switch (type) {
    case kOccurPoint:
      return &rep->ptOccur;
    case kOccurEdge:
      return &rep->edgeOccur;
    case kOccurFacet:
      return &rep->facetOccur;
    default:
      return nullptr;
  }
}

struct TagQuery {
  int type;
  uint8_t bits;
};

uint8_t hasSelected(GEN3D* node, void* user) {
  if (!geokern::isRep(node)) return 0;
  const Occur* s = occurOfType(geokern::asRep(node), *static_cast<int*>(user));
  return s && HasSelectedOccur(s);
}

// Recurses through groups itself, so control trees are never entered and tags are read from the
// objects alone.
bool treeHasTag(GEN3D* node, const TagQuery& q) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next)
      if (treeHasTag(c, q)) return true;
    return false;
  }
  if (!geokern::isRep(node)) return false;
  const Occur* s = occurOfType(geokern::asRep(node), q.type);
  if (!s || !s->tags) return false;
  // One shared bit is enough: bits 0x06 matches a tag of 0x02.
  for (int i = 0; i < s->count; ++i)
    if (s->tags[i] & q.bits) return true;
  return false;
}

uint8_t hasStatusBits(GEN3D* node, void* user) { return (node->status & *static_cast<uint32_t*>(user)) != 0; }

// Groups are exempt. A leaf passes if it has at least one of the requested bits, not necessarily
// all of them.
uint8_t lacksStatusBits(GEN3D* node, void* user) {
  return !geokern::isGroup(node) && !dataGroupHasStatus(node, *static_cast<uint32_t*>(user));
}

uint8_t isSought(GEN3D* node, void* user) { return node == user; }

// NURBS objects qualify with any control mode and curves with smoothing. For the rest, a mode
// other than smoothing is required and the answer comes from recursing into the control object,
// where null gives false.
uint8_t ctrlPointsLeaf(GEN3D* leaf, void*) {
  const uint32_t s = leaf->status;
  if (s & kStatusNurbs) return (s & kCtrlModes) != 0;
  if ((s & kKindCurve) && (s & kCtrlSmoothing)) return 1;
  return (s & kCtrlModes & ~kCtrlSmoothing) && dataGroupHasCtrlPoints(geokern::ctrlOf(leaf));
}

uint8_t ctrlCurvesLeaf(GEN3D* leaf, void*) {
  const uint32_t s = leaf->status;
  if (!(s & kKindShape)) return 0;
  // A smoothed shape depends on what its control object holds, so the question is repeated one
  // level down; other control modes qualify at once.
  if (s & kCtrlSmoothing) return dataGroupHasCtrlCurves(geokern::ctrlOf(leaf));
  return (s & kCtrlModes & ~kCtrlSmoothing) != 0;
}

}  // namespace

// ---- Traversals ------------------------------------------------------------------------

bool Search_Group_GEN3D(GEN3D* tree, GEN3D_VISITOR visitor, void* user, int mode) {
  return searchNodes(tree, visitor, user, mode);
}

bool Search_Group_REP3D(GEN3D* tree, GEN3D_VISITOR visitor, void* user, int mode) {
  return searchLeaves(tree, visitor, user, mode);
}

int8_t Search_Group_GEN3D2(GEN3D* a, GEN3D* b, GEN3D_PAIR_VISITOR visitor, void* user, bool plain) {
  // Two null trees count as equal and give 0; a single null gives -1.
  if (!a || !b) return a == b ? 0 : -1;
  return searchPairs(a, b, visitor, user, plain);
}

// ---- Positional lookups ------------------------------------------------------------------

GEN3D* findGEN3DFather(ARRAY trees, GEN3D* obj) {
  for (int i = 0, n = arraySize(trees); i < n; ++i)
    if (GEN3D* f = fatherIn(static_cast<GEN3D*>(trees[i]), obj)) return f;
  return nullptr;
}

GEN3D* findREP3DbyIndex(GEN3D* tree, int n) {
  if (!tree || n < 0) return nullptr;
  // A tree that is a single object is returned for any non-negative n.
  if (!geokern::isGroup(tree)) return tree;
  return nthLeaf(tree, n);
}

// Positions count only nodes accepted by isRep, so groups take no number, unlike in
// Location_To_Shape.
GEN3D* ShapeAtIndex(GEN3D* tree, int n) {
  if (!tree || n < 0) return nullptr;
  Counter c{n, nullptr};
  Search_Group_GEN3D(tree, countShape, &c, kSearchCtrlInstead);
  return c.found;
}

// Inverse of Location_To_Shape, which holds only while both use the same visitor and mode. Groups
// are numbered too: a group with children A and B gives 0, 1 and 2. An object replaced by its
// control tree has no position and yields -1.
int Shape_To_Location(GEN3D* tree, GEN3D* obj) {
  if (!tree || !obj) return -1;
  Counter c{-1, obj};
  return Search_Group_GEN3D(tree, countNode, &c, kSearchCtrlInstead) ? c.at : -1;
}

GEN3D* Location_To_Shape(GEN3D* tree, int n) {
  if (!tree || n < 0) return nullptr;
  Counter c{n, nullptr};
  Search_Group_GEN3D(tree, countNode, &c, kSearchCtrlInstead);
  return c.found;
}

// ---- Predicates ------------------------------------------------------------------------------

bool dataGroupHasCtrl(GEN3D* tree) { return anyLeaf(tree, hasBitsOfKind<kCtrlModes>); }
bool dataGroupHasNURBS(GEN3D* tree) { return anyLeaf(tree, hasBitsOfKind<kStatusNurbs>); }
bool dataGroupHasNurbs(GEN3D* tree) { return anyLeaf(tree, hasBitsOfKind<kStatusNurbs, kKindCurve>); }
bool dataGroupHasPatch(GEN3D* tree) { return anyLeaf(tree, hasBitsOfKind<kStatusNurbs, kKindShape>); }
bool dataGroupHasCurve(GEN3D* tree) { return anyLeaf(tree, isKind<kKindCurve>); }
bool dataGroupHasMesh(GEN3D* tree) { return anyLeaf(tree, isKind<kKindShape>); }
bool dataGroupHasSmoothInfos(GEN3D* tree) { return anyLeaf(tree, hasBitsOfKind<kCtrlSmoothing>); }
// Cameras and spots use the node walk because the leaf walk drops plain nodes that isRep rejects.
bool dataGroupHasCamera(GEN3D* tree) { return anyNode(tree, isKind<kKindCamera>); }
bool dataGroupHasSpot(GEN3D* tree) { return anyNode(tree, isKind<kKindSpot>); }

bool dataGroupHasSelectedOccur(GEN3D* tree, int type) {
  return tree && Search_Group_GEN3D(tree, hasSelected, &type, kSearchCtrlThenObject);
}

bool dataGroupHasTag(GEN3D* tree, int type, uint8_t bits) {
  if (type != kOccurPoint && type != kOccurEdge && type != kOccurFacet) return false;
  return tree && treeHasTag(tree, TagQuery{type, bits});
}

bool dataGroupHasStatus(GEN3D* tree, uint32_t bits) {
  return tree && Search_Group_GEN3D(tree, hasStatusBits, &bits, kSearchCtrlThenObject);
}

// A null tree gives true here but false in dataGroupHasStatus.
bool dataGroupIsStatus(GEN3D* tree, uint32_t bits) {
  return !(tree && Search_Group_GEN3D(tree, lacksStatusBits, &bits, kSearchCtrlInstead));
}

bool dataGroupIsNurbs(GEN3D* tree) { return everyNode(tree, notNurbsOfKind<kKindCurve>); }
bool dataGroupIsPatch(GEN3D* tree) { return everyNode(tree, notNurbsOfKind<kKindShape>); }
// Controls are ignored so that a controlled curve is judged by its own kind, not by that of its
// control objects.
bool dataGroupIsCurve(GEN3D* tree) { return everyNode(tree, notOfKind<kKindCurve>, kSearchNoCtrl); }
bool dataGroupIsMesh(GEN3D* tree) { return everyNode(tree, notOfKind<kKindShape>); }

// The direct comparison is needed for a root in control-point mode, which the walk would replace
// with its control tree.
bool dataShapeIsInGroup(GEN3D* tree, GEN3D* obj) {
  return tree && (tree == obj || Search_Group_GEN3D(tree, isSought, obj, kSearchCtrlInstead));
}

bool dataGroupHasCtrlPoints(GEN3D* tree) { return anyLeaf(tree, ctrlPointsLeaf); }
bool dataGroupHasCtrlCurves(GEN3D* tree) { return anyLeaf(tree, ctrlCurvesLeaf); }
bool dataGroupHasCtrlMesh(GEN3D* tree) { return dataGroupHasNURBS(tree) || dataGroupHasSmoothInfos(tree); }
bool dataGroupHasExtendedCurves(GEN3D* tree) { return anyLeaf(tree, isKind<kKindCurve>, kSearchLeafAnyCtrl); }
