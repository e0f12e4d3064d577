// Facets with holes: bridging of hole contours into an outer contour,
// re-bridging of facets, the containment tree of planar curves and loops,
// and facets with holes made from nested curves or loops.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/facetholes.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/holedfacets.h"
#include "geokern/invert.h"
#include "geokern/normals.h"
#include "geokern/orient.h"
#include "geokern/projection.h"
#include "geokern/vecmath.h"
#include "layer_mesh.h"
#include "meshclean_internal.h"

namespace {

// Joins an outer contour and its holes into one ring of corners, and finds from the nesting of
// planar curves or loops which are outers and which are holes. A contour is a count word followed
// by that many corner indices, outer first and holes after it. RecomposeFacet alternates
// chooseJoin and joinHole until the holes are used up. The curve and loop builders sort by largest
// x, give opposite windings one direction, and fill a CURVE_TREE; facetsOfNode then walks it and
// hands each outer with its direct children to the bridging. kTouch is the one tolerance shared by
// bridging and containment.
constexpr double kTouch = 0.0001;

// ---- Bridging ---------------------------------------------------------------------------

// Hole h of a contour list: its count word, or null past the list.
int* contourAt(int* facet, int h) {
  int* c = facet;
  // The count is taken as an absolute value because RecomposeFacet negates the count of a hole it
  // has joined, and the walk must still step over it. With counts 4 and -3 in front, hole 2 starts
  // at offset 5 + 4 = 9.
  for (int i = 0; i < h; ++i) c += std::abs(c[0]) + 1;
  return c;
}

// Stops counting at two, since a corner held more often is refused just the same. Repeats arise
// because a join leaves the ends of its bridge in the ring twice.
bool heldOnce(const int* ring, int len, int v) {
  int n = 0;
  for (int i = 0; i < len && n < 2; ++i) n += ring[i] == v;
  return n == 1;
}

struct Choice {
  int ringPos = -1;  // from 0
  // Stays null when no corner pair qualifies, which is how RecomposeFacet knows to stop.
  int* hole = nullptr;
  // Counts from 1 so that it indexes the contour directly, past its count word.
  int holePos = 0;   // from 1
  bool touching = false;
};

// The hole and corners to join next: a hole corner on a ring side first,
// else the shortest distance from a corner the ring holds once.
Choice chooseJoin(const POINT3D* points, const int* ring, int len, int* facet, int holes) {
  Choice best;
  float bestDistance = FLT_MAX;
  for (int h = 1; h <= holes; ++h) {
    int* hole = contourAt(facet, h);
    // A negative count marks a hole already joined.
    if (hole[0] <= 0) continue;
    for (int r = 0; r < len; ++r) {
      const POINT3D& a = points[ring[r]];
      const POINT3D& b = points[ring[(r + 1) % len]];
      for (int j = 1; j <= hole[0]; ++j) {
        const POINT3D& p = points[hole[j]];
        // A touching corner wins at once, whatever distances were found before, because it needs
        // no bridge. ringPos is then the start of the touched side, not the nearest corner.
        if (PointIntoEdge(&p, &a, &b, kTouch)) return Choice{r, hole, j, true};
        const float d = float(Distance3D(&a, &p));
        // A new pair must be closer by more than kTouch, so near ties keep the pair found first.
        // The costlier ring scan runs only after the distance test has passed. A corner held twice
        // is passed over because its position in the ring would be ambiguous.
        if (d < bestDistance - kTouch && heldOnce(ring, len, ring[r])) {
          bestDistance = d;
          best = Choice{r, hole, j, false};
        }
      }
    }
  }
  return best;
}

// Joins the chosen hole into ring (len corners, room for the hole and its
// bridge); returns the new length.
int joinHole(int* ring, int len, const Choice& c, geokern::Scratch<int>& work) {
  // Builds the new ring in work, then copies it back, because the old ring is still being read. A
  // bridge adds two corners and a touching join one: a ring of 4 and a hole of 4 give 4 + 4 + 2 =
  // 10, or 9 when touching. The hole must wind like the outer contour on entry, since it is walked
  // backwards here.
  const int* hole = c.hole;
  const int n = hole[0];
  int w = 0;
  const int r = c.ringPos;
  const int h = hole[c.holePos];
  if (!c.touching) work[w++] = ring[r];
  work[w++] = h;
  // The hole backwards from the corner before H, n corners, ending at H.
  for (int i = 1; i <= n; ++i) work[w++] = hole[((c.holePos - 1 - i) % n + n) % n + 1];
  // The ring from R (bridge) or from the corner after R (touching), whole.
  const int from = c.touching ? r + 1 : r;
  // The ring is rotated so that it closes onto the front of work. In the bridged case R stands
  // first and again right after the hole, giving the bridge its two directions. In the touching
  // case the last corner copied is ring[r], so the hole sits between the two ends of the touched
  // side.
  for (int i = 0; i < len; ++i) work[w++] = ring[(from + i) % len];
  std::memcpy(ring, work.get(), size_t(w) * sizeof(int));
  return w;
}

void reverseContour(int* contour) {
  const int n = contour[0];
  for (int j = 1; j <= n / 2; ++j) std::swap(contour[j], contour[n + 1 - j]);
}

// ---- Containment ---------------------------------------------------------------------------

// A planar curve or loop as the containment test sees it.
struct Outline {
  // Borrowed, like loop and curve: an Outline must not outlive the curve or loop it was made from.
  const POINT3D* points;  // the curve's points, or the array a loop indexes
  const int* loop;        // count-prefixed corners; null for a curve
  const REP3D* curve;     // for a curve: its edges
  BOX box;
  POINT3D normal;

  int size() const { return loop ? loop[0] : curve->numPts; }
  const POINT3D& point(int i) const { return loop ? points[loop[i + 1]] : points[i]; }
  int sides() const { return loop ? loop[0] : curve->numEdges; }
  // A loop closes itself through the modulo, so its last side runs back to corner 0. A curve
  // relies on its edge list, so an open curve has just the sides it lists.
  void side(int i, const POINT3D** a, const POINT3D** b) const {
    if (loop) {
      *a = &points[loop[i + 1]];
      *b = &points[loop[(i + 1) % loop[0] + 1]];
    } else {
      *a = &points[curve->edges[i].first];
      *b = &points[curve->edges[i].second];
    }
  }
};

// Box and normal are computed afresh on each call, so they follow any reversal or rotation of the
// points made before the insertion.
Outline curveOutline(GEN3D* obj) {
  const REP3D* c = geokern::asRep(obj);
  Outline o{c->points, nullptr, c, {}, {}};
  Limites_3D_liste(&o.box, c->points, c->numPts);
  Normale_liste(&o.normal, c->points, c->numPts);
  return o;
}

// A loop record of Curves2HoledFacets.
struct LoopRecord {
  int* loop;
  const POINT3D* points;
  BOX box;
};

Outline loopOutline(const LoopRecord* r) {
  Outline o{r->points, r->loop, nullptr, r->box, {}};
  Normal_facet(&o.normal, r->points, r->loop);
  return o;
}

int signWithin(double v) { return std::fabs(v) < kTouch ? 0 : (v > 0 ? 1 : -1); }

// side is 0 for a crossing away from the side's ends. At an end it tells where the other end lies:
// 1 when it is below the ray, -1 when above, and 0 when level with it.
struct RayCrossing {
  float x;
  int side;
};

// Even-odd test along x: casts a segment from p to the container's largest x and counts the sides
// it crosses. Only x and y decide the count, which is why MakeGeneralizedFacets first turns its
// curves towards the z axis.
bool insideByRay(const Outline& container, const POINT3D& p) {
  POINT3D end = p;
  end.x = container.box.xmax;
  const int sides = container.sides();
  geokern::Scratch<RayCrossing> crossings(sides);
  int m = 0;
  for (int i = 0; i < sides; ++i) {
    const POINT3D *a, *b;
    container.side(i, &a, &b);
    POINT3D x;
    double t = 0, s = 0;
    if (!Intersect_2_Droites(&p, &end, a, b, &x, &t, &s)) continue;
    // Both parameters get a little slack so that a hit exactly on a corner is not lost to
    // rounding. It may then be reported by both sides that meet there, which the count below sorts
    // out.
    if (t < -kTouch || t > 1 + kTouch || s < -kTouch || s > 1 + kTouch) continue;
    int side = 0;
    if (std::fabs(s - 1) < kTouch)
      side = signWithin(x.y - a->y);
    else if (std::fabs(s) < kTouch)
      side = signWithin(x.y - b->y);
    crossings[m++] = RayCrossing{x.x, side};
  }
  // Sorting brings the two hits on a shared corner next to each other, as the pairing below needs.
  geokern::safeMergeSort(crossings.get(), m, [](const RayCrossing& u, const RayCrossing& v) { return u.x < v.x; });
  int count = 0;
  for (int i = 0; i < m;) {
    const RayCrossing& c = crossings[i];
    if (c.side == 0) {
      // Hits closer than kTouch count once, at the last of them: 3.0 and 3.00005 add one, not two.
      if (i == m - 1 || std::fabs(c.x - crossings[i + 1].x) >= kTouch) ++count;
      ++i;
    } else if (i == m - 1) {
      ++count;
      ++i;
    } else {
      // Two hits on a corner form a pair. If the neighbouring corners lie on different sides of
      // the ray, the outline really passes through it and counts once; if both lie above or both
      // below, the ray only grazes a tip and nothing is added.
      count += c.side != crossings[i + 1].side;
      i += 2;
    }
  }
  return count % 2 == 1;
}

bool opposite(const POINT3D& a, const POINT3D& b) {
  POINT3D minusB;
  Neg3D(&minusB, &b);
  return Egal_POINT3D(&a, &minusB) != 0;
}

// The cheap box and normal tests come first. The normals may be equal or opposite, so winding does
// not affect nesting. Only the candidate's points are tested, not its sides.
bool contains(const Outline& container, const Outline& candidate) {
  if (!IncludeBox(&container.box, &candidate.box)) return false;
  if (!Egal_POINT3D(&container.normal, &candidate.normal) && !opposite(container.normal, candidate.normal))
    return false;
  for (int i = 0; i < candidate.size(); ++i)
    if (!insideByRay(container, candidate.point(i))) return false;
  return true;
}

bool curveContains(void* container, void* candidate) {
  return contains(curveOutline(static_cast<GEN3D*>(container)), curveOutline(static_cast<GEN3D*>(candidate)));
}

bool loopContains(void* container, void* candidate) {
  return contains(loopOutline(static_cast<LoopRecord*>(container)), loopOutline(static_cast<LoopRecord*>(candidate)));
}

void addChild(CURVE_TREE* node, void* element) {
  // Growing the array can move the nodes in it, so a pointer to a child must not be kept across an
  // insertion under the same parent. Grandchildren stay put, since only the pointer to their array
  // is copied.
  node->children = static_cast<CURVE_TREE*>(Realloc(node->children, (node->count + 1) * int(sizeof(CURVE_TREE))));
  node->children[node->count++] = CURVE_TREE{element, 0, nullptr};
}

// Elements are inserted containers first, so an element goes under the
// first node already in the tree that contains it, as deep as it can.
void CurveTreeInsert(CURVE_TREE* node, void* element, bool (*test)(void*, void*), bool root) {
  if (node->count == 0) {
    if (root || test(node->element, element)) addChild(node, element);
    return;
  }
  for (int i = 0; i < node->count; ++i)
    if (test(node->children[i].element, element)) {
      CurveTreeInsert(&node->children[i], element, test, false);
      return;
    }
  addChild(node, element);
}

// CurveTreeInsert reads count and children before anything sets them, so the block has to come
// cleared.
CURVE_TREE* newRoot() { return static_cast<CURVE_TREE*>(Alloc(1, int(sizeof(CURVE_TREE)))); }

// ---- Facets from nested curves ---------------------------------------------------------------

// Sorts curves by the largest x of their point boxes, decreasing.
void sortByLargestX(GEN3D** curves, int n) {
  geokern::Scratch<float> xmax(n);
  geokern::Scratch<int> order(n);
  for (int i = 0; i < n; ++i) {
    BOX b;
    Limites_3D_liste(&b, geokern::asRep(curves[i])->points, geokern::asRep(curves[i])->numPts);
    xmax[i] = b.xmax;
    order[i] = i;
  }
  const float* x = xmax.get();
  // Sorts indices rather than curves, so each box is computed once and not at every comparison.
  geokern::safeMergeSort(order.get(), n, [x](int a, int b) { return x[a] > x[b]; });
  geokern::Scratch<GEN3D*> sorted(n);
  for (int i = 0; i < n; ++i) sorted[i] = curves[order[i]];
  std::memcpy(curves, sorted.get(), size_t(n) * sizeof(GEN3D*));
}

POINT3D normalOf(GEN3D* curve) {
  POINT3D n;
  Normale_liste(&n, geokern::asRep(curve)->points, geokern::asRep(curve)->numPts);
  return n;
}

// A one-facet shape from the outer curve and the hole curves.
GEN3D* FacetShapeWithHoles(GEN3D** curves, int k) {
  int points = 0;
  for (int i = 0; i < k; ++i) points += geokern::asRep(curves[i])->numPts;
  REP3D* s = geokern::asRep(Init_GEN3D(0, nullptr));
  s->numPts = points;
  s->points = static_cast<POINT3D*>(Alloc(points, int(sizeof(POINT3D))));
  s->proj = static_cast<PROJ_POINT*>(Alloc(points, int(sizeof(PROJ_POINT))));
  geokern::Scratch<int> list(points + k);
  for (int i = 0, p = 0, w = 0; i < k; ++i) {
    const REP3D* c = geokern::asRep(curves[i]);
    list[w++] = c->numPts;
    for (int j = 0; j < c->numPts; ++j, ++p) {
      s->points[p] = c->points[j];
      list[w++] = p;
    }
  }
  int* ring = RecomposeFacet(s->points, list.get(), k - 1);
  // The shape takes over the block RecomposeFacet allocated, so it is not freed here.
  s->facets = ring;
  s->numFacets = 1;
  s->facetLen = ring[0] + 1;
  Cree_aretes_forme(s);
  Update_Box_GEN3D(s);
  return s;
}

// Facets of a node (its element with its children's as holes), then of
// the nodes inside those holes.
template <class Emit>
void facetsOfNode(const CURVE_TREE& node, Emit& emit) {
  emit(node);
  for (int i = 0; i < node.count; ++i)
    for (int j = 0; j < node.children[i].count; ++j) facetsOfNode(node.children[i].children[j], emit);
}

// Empties the node but does not free it, so whoever made the root still has to free it. A null fn
// leaves the elements alone, for trees that do not own them.
void freeChildren(CURVE_TREE* node, void (*fn)(GEN3D*)) {
  for (int i = 0; i < node->count; ++i) {
    if (fn) fn(static_cast<GEN3D*>(node->children[i].element));
    freeChildren(&node->children[i], fn);
  }
  Free(node->children);
  node->children = nullptr;
  node->count = 0;
}

void recomposeShape(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) recomposeShape(c);
    return;
  }
  if (!geokern::isShape(node) || geokern::asRep(node)->facetLen <= 0) return;
  REP3D* rep = geokern::asRep(node);
  const int nf = rep->numFacets;
  // The rings are all built before anything is written, because the new list can only be allocated
  // once its total length is known and the old facets are still being read.
  geokern::Scratch<int*> rings(nf);
  int length = 0, count = 0;
  geokern::forEachFacetOf(rep, [&](int f, int at, const int*, int k) {
    int holes = 0;
    int* contours = FacetHoles(rep->points, rep->facets + at, &holes);
    rings[f] = contours ? RecomposeFacet(rep->points, contours, holes) : nullptr;
    Free(contours);
    length += (rings[f] ? rings[f][0] : k) + 1;
    ++count;
  });
  int* list = static_cast<int*>(Alloc(length, int(sizeof(int))));
  int w = 0;
  geokern::forEachFacetOf(rep, [&](int f, int at, const int*, int k) {
    // A facet whose contours cannot be told apart stays as it is.
    const int* ring = rings[f] ? rings[f] : rep->facets + at;
    const int n = rings[f] ? ring[0] : k;
    std::memcpy(list + w, ring, size_t(n + 1) * sizeof(int));
    w += n + 1;
  });
  for (int f = 0; f < nf; ++f) Free(rings[f]);
  // Must be built while the old facets are in place, as it carries the edge tags over to the edges
  // rebuilt from the new ones.
  const geokern::EdgeTagCarry carry(rep, nullptr);
  Free(rep->facets);
  rep->facets = list;
  rep->facetLen = w;
  rep->numFacets = count;
  geokern::rebuildEdgesCarryingTags(rep, carry);
}

}  // namespace

// Returns a new count-prefixed block that the caller frees. The input list is changed: joined
// holes have their counts negated and may be reversed, so callers pass a list they can spare. With
// no holes the result is a copy of the outer contour.
int* RecomposeFacet(const POINT3D* points, int* facet, int holes) {
  if (!points || !facet || facet[0] <= 0) return nullptr;
  int capacity = facet[0];
  // Two extra corners per hole cover a bridge, the larger of the two kinds of join.
  for (int h = 1; h <= holes; ++h) capacity += std::abs(contourAt(facet, h)[0]) + 2;
  geokern::Scratch<int> ring(capacity), work(capacity);
  int len = facet[0];
  std::memcpy(ring.get(), facet + 1, size_t(len) * sizeof(int));
  POINT3D outerNormal;
  Normal_facet(&outerNormal, points, facet);
  for (int pass = 0; pass < holes; ++pass) {
    Choice c = chooseJoin(points, ring.get(), len, facet, holes);
    // Holes that could not be joined are left out, and the ring made so far is returned.
    if (!c.hole) break;
    POINT3D holeNormal;
    Normal_facet(&holeNormal, points, c.hole);
    if (!Egal_POINT3D(&holeNormal, &outerNormal)) {
      reverseContour(c.hole);
      // Reversal moves position p to n + 1 - p, so the chosen corner is followed: in a hole of 4,
      // position 1 becomes 4.
      c.holePos = c.hole[0] + 1 - c.holePos;
    }
    len = joinHole(ring.get(), len, c, work);
    c.hole[0] = -c.hole[0];
  }
  int* result = static_cast<int*>(Alloc(len + 1, int(sizeof(int))));
  result[0] = len;
  std::memcpy(result + 1, ring.get(), size_t(len) * sizeof(int));
  return result;
}

void CanonizeFacets(GEN3D* tree) {
  if (tree) recomposeShape(tree);
}

// The caller owns the returned tree and the curves in it. A null object gives null, while an
// object without curves gives an empty root.
CURVE_TREE* GEN3D_2_CURVE_TREE(GEN3D* obj) {
  if (!obj) return nullptr;
  ARRAY curves = geokern::isGroup(obj) ? Ungroup_All_GEN3D(obj, true) : nullptr;
  if (!geokern::isGroup(obj)) {
    GEN3D* copy = Copy_GEN3D(obj);
    curves = arrayAddEntry(nullptr, copy);
  }
  const int n = arraySize(curves);
  GEN3D** list = reinterpret_cast<GEN3D**>(curves);
  // Cuts the sibling links, so that each curve stands alone as a tree element.
  for (int i = 0; i < n; ++i) list[i]->next = nullptr;
  sortByLargestX(list, n);
  CURVE_TREE* root = newRoot();
  if (n > 0) {
    const POINT3D first = normalOf(list[0]);
    for (int i = 1; i < n; ++i)
      if (opposite(normalOf(list[i]), first)) Inverser_courbe(list[i]);
  }
  for (int i = 0; i < n; ++i) CurveTreeInsert(root, list[i], curveContains, true);
  // Frees only the array; the curves now belong to the tree.
  Free(curves);
  return root;
}

void Free_CURVE_TREE(CURVE_TREE* node, void (*fn)(GEN3D*)) {
  if (node) freeChildren(node, fn);
}

ARRAY MakeGeneralizedFacets(GEN3D** curves, int count) {
  if (!curves || count <= 0) return nullptr;
  // One closed curve needs no nesting or bridging, so its points become a single facet directly.
  // An open one goes through the general path below.
  if (count == 1 && geokern::isCurve(curves[0]) && !(curves[0]->status & kStatusOpen)) {
    const REP3D* c = geokern::asRep(curves[0]);
    const int n = c->numPts;
    REP3D* s = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
    s->numPts = n;
    s->points = static_cast<POINT3D*>(Alloc(n, int(sizeof(POINT3D))));
    std::memcpy(s->points, c->points, size_t(n) * sizeof(POINT3D));
    s->proj = static_cast<PROJ_POINT*>(Alloc(n, int(sizeof(PROJ_POINT))));
    s->facets = static_cast<int*>(Alloc(n + 1, int(sizeof(int))));
    s->facets[0] = n;
    for (int i = 0; i < n; ++i) s->facets[i + 1] = i;
    s->numFacets = 1;
    s->facetLen = n + 1;
    s->edges = static_cast<EDGE*>(Alloc(n, int(sizeof(EDGE))));
    // The modulo closes the outline: with 4 points the last edge is 3 to 0.
    for (int i = 0; i < n; ++i) s->edges[i] = EDGE{i, (i + 1) % n};
    s->numEdges = n;
    Update_Box_GEN3D(s);
    if (gWindow) Project_GEN3D(s);
    return arrayAddEntry(nullptr, s);
  }
  geokern::Scratch<GEN3D*> copies(count);
  for (int i = 0; i < count; ++i) {
    // Works on copies because the curves are reversed and rotated below, and the caller's must
    // stay as they are.
    copies[i] = Copy_GEN3D(curves[i]);
    copies[i]->next = nullptr;
  }
  POINT3D centre, normal;
  const POINT3D up{0, 0, 1};
  Centre_geometrique_liste(&centre, geokern::asRep(copies[0])->points, geokern::asRep(copies[0])->numPts);
  normal = normalOf(copies[0]);
  for (int i = 0; i < count; ++i) {
    REP3D* c = geokern::asRep(copies[i]);
    // The winding is compared before this curve is turned, because normal is the first curve's
    // direction before any rotation. All curves turn about the same centre, which keeps their
    // relative positions.
    if (i > 0 && opposite(normalOf(copies[i]), normal)) Inverser_courbe(copies[i]);
    Orienter_liste(c->points, c->numPts, &centre, &normal, &up);
  }
  sortByLargestX(copies.get(), count);
  CURVE_TREE* root = newRoot();
  for (int i = 0; i < count; ++i) CurveTreeInsert(root, copies[i], curveContains, true);
  ARRAY shapes = nullptr;
  auto emit = [&](const CURVE_TREE& node) {
    geokern::Scratch<GEN3D*> group(node.count + 1);
    group[0] = static_cast<GEN3D*>(node.element);
    for (int i = 0; i < node.count; ++i) group[i + 1] = static_cast<GEN3D*>(node.children[i].element);
    shapes = arrayAddEntry(shapes, FacetShapeWithHoles(group.get(), node.count + 1));
  };
  for (int i = 0; i < root->count; ++i) facetsOfNode(root->children[i], emit);
  // The shapes hold their own points, so the copied curves can go with the tree.
  Free_CURVE_TREE(root, Free_GEN3D);
  Free(root);
  for (int i = 0, n = arraySize(shapes); i < n; ++i) {
    REP3D* s = static_cast<REP3D*>(shapes[i]);
    // Undoes the earlier turn by swapping the two directions about the same centre; the box has to
    // follow the moved points.
    Orienter_liste(s->points, s->numPts, &centre, &up, &normal);
    Update_Box_GEN3D(s);
  }
  return shapes;
}

int* Curves2HoledFacets(const POINT3D* points, const int* loops, int loopCount, int* facetCount) {
  if (facetCount) *facetCount = 0;
  if (!points || !loops || loopCount <= 0 || !facetCount) return nullptr;
  int length = 0;
  // The running length is also the offset of the next count word: loops of 4 and 3 corners take it
  // from 0 to 5 to 9.
  for (int i = 0; i < loopCount; ++i) length += loops[length] + 1;
  // The loops may be reversed in place below, so this is done on a copy. For a single loop the
  // copy is itself the result.
  int* block = geokern::copyInts(loops, length);
  if (loopCount == 1) {
    *facetCount = 1;
    return block;
  }
  geokern::Scratch<LoopRecord> records(loopCount);
  geokern::Scratch<LoopRecord*> sorted(loopCount);
  for (int i = 0, at = 0; i < loopCount; ++i) {
    // Records point into block, and the tree's elements point to records, so both must last until
    // the facets have been emitted.
    records[i] = LoopRecord{block + at, points, {}};
    Limit_Facet_Box(&records[i].box, points, block + at);
    sorted[i] = &records[i];
    at += block[at] + 1;
  }
  geokern::safeMergeSort(sorted.get(), loopCount, [](const LoopRecord* a, const LoopRecord* b) { return a->box.xmax > b->box.xmax; });
  POINT3D first;
  Normal_facet(&first, points, sorted[0]->loop);
  for (int i = 1; i < loopCount; ++i) {
    POINT3D n;
    Normal_facet(&n, points, sorted[i]->loop);
    if (opposite(n, first)) InvertFacet(sorted[i]->loop);
  }
  CURVE_TREE* root = newRoot();
  for (int i = 0; i < loopCount; ++i) CurveTreeInsert(root, sorted[i], loopContains, true);
  // Every facet is at most all loops plus two bridge corners per hole.
  geokern::Scratch<int> out(length + 2 * loopCount + loopCount);
  // Reused by each facet from its start. RecomposeFacet marks the holes it joins, and working here
  // keeps those marks out of block.
  geokern::Scratch<int> contours(length);
  int w = 0, facets = 0;
  auto emit = [&](const CURVE_TREE& node) {
    int c = 0;
    auto append = [&](const LoopRecord* r) {
      std::memcpy(contours.get() + c, r->loop, size_t(r->loop[0] + 1) * sizeof(int));
      c += r->loop[0] + 1;
    };
    append(static_cast<LoopRecord*>(node.element));
    for (int i = 0; i < node.count; ++i) append(static_cast<LoopRecord*>(node.children[i].element));
    int* ring = RecomposeFacet(points, contours.get(), node.count);
    std::memcpy(out.get() + w, ring, size_t(ring[0] + 1) * sizeof(int));
    w += ring[0] + 1;
    ++facets;
    Free(ring);
  };
  for (int i = 0; i < root->count; ++i) facetsOfNode(root->children[i], emit);
  // No function is passed because the elements live in records, which the tree does not own.
  Free_CURVE_TREE(root, nullptr);
  Free(root);
  Free(block);
  *facetCount = facets;
  return geokern::copyInts(out.get(), w);
}
