// Breadth-first facet walks, consistent facet orientation and the
// point-in-volume test.
#include <cmath>

#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/facet_walk.h"
#include "geokern/invert.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/objnormals.h"
#include "geokern/query.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "model_internal.h"

namespace {

// Progress message of a walk (uncounted).
constexpr int kWalkMessage = 0x10a03;
// Walk-state mark with which Orient_Facets_GEN3D also starts a walk.
constexpr int kOrientRestartMark = -2;

// Entry of nextVoisin's iteration within the current facet's row.
int gNextEntry = 0;

// Entries are edge number plus one, negative when the facet runs the edge backwards: 5 and -5 both
// give edge 4. Zero names no edge, so callers skip it before asking.
int edgeOfEntry(int entry) { return entry > 0 ? entry - 1 : ~entry; }

// The row of a reversed facet describes the same edges run the other way.
void negateRow(int* row) {
  // row[0] is the entry count and keeps its sign; a zero entry stays zero.
  for (int j = 1; j <= row[0]; ++j) row[j] = -row[j];
}

// Flips the facet and its edge row together, because acceptOrient later compares neighbours
// against the signs in that row. The callback, when given, runs before the flip with 0 and after
// it with 1.
void reverseFacet(GEN3D* shape, TABLES_PARCOURS* t, int f, ORIENT_FN fn) {
  int* facet = t->facets[f];
  if (fn) fn(shape, facet, 0);
  InvertFacetREP3D(geokern::asRep(shape), facet, f);
  if (fn) fn(shape, facet, 1);
  negateRow(t->facetEdges[f]);
}

// A facet reached across an edge runs along it against its parent's sense
// when the two are oriented alike.
char acceptOrient(GEN3D* shape, int f, TABLES_PARCOURS* t, ORIENT_FN fn) {
  // The seed has no parent and sets the sense for all that is reached from it.
  const int p = t->parent[f];
  if (p < 0) return 1;
  // parentPos counts from 0 while row entries start at index 1. The parent was accepted before its
  // neighbours were queued, so its row already shows any flip made to it.
  const int parentEntry = t->facetEdges[p][1 + t->parentPos[f]];
  const int* row = t->facetEdges[f];
  for (int j = 1; j <= row[0]; ++j) {
    if (row[j] == 0 || edgeOfEntry(row[j]) != t->crossEdge[f]) continue;
    // Equal signs mean both facets run the shared edge the same way, hence opposite orientations.
    // With 5 in both rows, the flip turns this facet's entry into -5.
    if ((row[j] > 0) == (parentEntry > 0)) reverseFacet(shape, t, f, fn);
    break;
  }
  return 1;
}

// With the centre of its box plus its unit normal inside the shape, the
// facet faces inward.
void turnOutward(GEN3D* shape, TABLES_PARCOURS* t, int f, ORIENT_FN fn) {
  POINT3D centre, normal;
  // When no centre or no normal can be had, the facet keeps its present sense.
  if (!GC_Facet_REP3D(&centre, shape, t->facets[f])) return;
  if (!Normal_facet_REP3D(&normal, geokern::asRep(shape), t->facets[f])) return;
  POINT3D probe;
  Add3D(&probe, &centre, &normal);
  // The inside test counts crossings and ignores which way facets face, so it can be used before
  // the shape is consistently oriented.
  if (PtInsideVolume(&probe, shape)) reverseFacet(shape, t, f, fn);
}

// ---- Ray crossings ------------------------------------------------------------------

struct Plane2D {
  int u, v;  // the coordinates kept when the facet is seen along its normal
};

// Dropping the axis of the largest normal component keeps the projected outline from collapsing to
// a line. A normal of (0, 0, 1) keeps x and y; ties drop x first, then y.
Plane2D dropLargest(const POINT3D& n) {
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax >= ay && ax >= az) return {1, 2};
  if (ay >= az) return {0, 2};
  return {0, 1};
}

double coord(const POINT3D& p, int i) { return i == 0 ? p.x : (i == 1 ? p.y : p.z); }

bool nearSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double s = 0;
  // s is the foot of the perpendicular, clamped to the segment's ends. A segment of no length
  // keeps s at 0, which measures the distance to its single point and avoids dividing by zero.
  if (len2 > 0) s = std::fmax(0.0, std::fmin(1.0, ((px - ax) * dx + (py - ay) * dy) / len2));
  const double ex = ax + s * dx - px, ey = ay + s * dy - py;
  return std::sqrt(ex * ex + ey * ey) < kEpsilon;
}

// Even-odd test of a point of the facet's plane against the facet's ring
// (bridged holes included), its outline counting as inside.
bool insideOutline(const POINT3D& hit, const POINT3D* points, const int* facet, const POINT3D& normal) {
  const Plane2D pl = dropLargest(normal);
  const double px = coord(hit, pl.u), py = coord(hit, pl.v);
  const int n = facet[0];
  bool inside = false;
  for (int j = 0; j < n; ++j) {
    const POINT3D& a = points[facet[1 + j]];
    const POINT3D& b = points[facet[1 + (j + 1) % n]];
    const double ax = coord(a, pl.u), ay = coord(a, pl.v), bx = coord(b, pl.u), by = coord(b, pl.v);
    if (nearSegment(px, py, ax, ay, bx, by)) return true;
    // The strict comparison on one side only makes a corner level with the point count for one of
    // two edges passing through it. Level edges fail the first test, so by - ay is never zero in
    // the division. For an edge from (4, 0) to (4, 2) and the point (1, 1), 1 < 4 toggles the
    // result.
    if ((ay > py) != (by > py) && px < (bx - ax) * (py - ay) / (by - ay) + ax) inside = !inside;
  }
  return inside;
}

// Quick rejection before the plane is solved. x is left out because the ray runs along it; the
// facet needs at least one corner.
bool facetBoxHolds(const POINT3D& p, const POINT3D* points, const int* facet) {
  double ymin = points[facet[1]].y, ymax = ymin, zmin = points[facet[1]].z, zmax = zmin;
  for (int j = 2; j <= facet[0]; ++j) {
    const POINT3D& q = points[facet[j]];
    ymin = std::fmin(ymin, q.y);
    ymax = std::fmax(ymax, q.y);
    zmin = std::fmin(zmin, q.z);
    zmax = std::fmax(zmax, q.z);
  }
  return p.y >= ymin - kEpsilon && p.y <= ymax + kEpsilon && p.z >= zmin - kEpsilon && p.z <= zmax + kEpsilon;
}

// Where the ray from p along +x meets the facet's plane, as t along the
// ray; false when the facet gives no independent directions or the ray
// runs parallel to it.  normal receives the facet's plane normal.
bool rayMeetsPlane(const POINT3D& p, const POINT3D* points, const int* facet, double* t, POINT3D* normal) {
  const int n = facet[0];
  int k = 0;
  POINT3D e1, e2;
  for (;; ++k) {
    const POINT3D& c = points[facet[1 + k]];
    Vecteur_norme(&e1, double(points[facet[2 + k]].x) - c.x, double(points[facet[2 + k]].y) - c.y,
                  double(points[facet[2 + k]].z) - c.z);
    Vecteur_norme(&e2, double(points[facet[3 + k]].x) - c.x, double(points[facet[3 + k]].y) - c.y,
                  double(points[facet[3 + k]].z) - c.z);
    // While both directions from corner k agree, the next three corners are tried, up to the last
    // triple. Four corners allow k = 0 and k = 1. The caller must ensure three corners or more.
    if (!Egal_POINT3D(&e1, &e2) || k + 3 >= n) break;
  }
  const POINT3D& c = points[facet[1 + k]];
  // t (1, 0, 0) - u e1 - v e2 = c - p
  double A[9] = {1, -double(e1.x), -double(e2.x), 0, -double(e1.y), -double(e2.y), 0, -double(e1.z), -double(e2.z)};
  double b[3] = {double(c.x) - p.x, double(c.y) - p.y, double(c.z) - p.z};
  if (!Triangularise_matrice(A, b, 3)) return false;
  unsigned char ok = 0;
  // The unknowns are t, u and v; only t is passed on, and being measured along (1, 0, 0) it is a
  // distance in x.
  const double* x = Resoud_matrice(A, b, 3, &ok);
  if (!ok || !x) return false;
  *t = x[0];
  Cross_POINTS3D(normal, &e1, &e2);
  return true;
}

}  // namespace

// Returns null for anything but a shape with facets and vertex edges. The caller owns the tables
// and gives them back through libereTablesParcours.
TABLES_PARCOURS* prepareTablesParcours(GEN3D* shape) {
  if (!geokern::isShape(shape) || geokern::asRep(shape)->numFacets <= 0) return nullptr;
  TOPOLOGY* topo = GetTopologyREP3D(shape, kTopoVertexEdges);
  if (!topo || !topo->vertexEdges) return nullptr;
  const REP3D* rep = geokern::asRep(shape);
  auto* t = static_cast<TABLES_PARCOURS*>(Alloc(1, sizeof(TABLES_PARCOURS)));
  t->numFacets = rep->numFacets;
  t->numEdges = rep->numEdges;
  t->facets = Cree_tab_Facettes(shape);
  t->facetEdges = Cree_fac_aretes(shape, topo->vertexEdges);
  t->edgeFacets = Cree_aretes_facettes(shape, topo->vertexEdges);
  t->parent = static_cast<int*>(Alloc(t->numFacets, sizeof(int)));
  t->parentPos = static_cast<int*>(Alloc(t->numFacets, sizeof(int)));
  t->crossEdge = static_cast<int*>(Alloc(t->numFacets, sizeof(int)));
  return t;
}

void libereTablesParcours(TABLES_PARCOURS* t, GEN3D*) {
  if (!t) return;
  Free(t->facets);
  // The rows are released through the first one, which must be read before the table of row
  // pointers goes.
  if (t->facetEdges) Free(t->facetEdges[0]);
  Free(t->facetEdges);
  Free(t->edgeFacets);
  Free(t->parent);
  Free(t->parentPos);
  Free(t->crossEdge);
  Free(t);
}

// Passing -1 as previous restarts the iteration; any other value just continues from the shared
// cursor. Two iterations therefore cannot be interleaved. Returns -1 at the end, leaving position
// and edge untouched.
int nextVoisin(int facet, int previous, int* position, int* edge, TABLES_PARCOURS* t, const uint8_t* blocked) {
  if (previous == -1) gNextEntry = 0;
  if (!t || facet < 0 || facet >= t->numFacets || !t->edgeFacets) return -1;
  const int* row = t->facetEdges[facet];
  for (; gNextEntry < row[0]; ++gNextEntry) {
    const int entry = row[1 + gNextEntry];
    if (entry == 0) continue;
    const int e = edgeOfEntry(entry);
    if (blocked && blocked[e] == 1) continue;
    const int first = t->edgeFacets[2 * e];
    // Each edge has two facet slots, edge 4 using 8 and 9. The one that is not this facet is the
    // neighbour, and a negative slot means there is none.
    const int other = first == facet ? t->edgeFacets[2 * e + 1] : first;
    if (other < 0) continue;
    *position = gNextEntry++;
    *edge = e;
    return other;
  }
  return -1;
}

// Returns the number of accepted facets and writes their visit order, from 1, into state. Facets
// marked -2 - tag are not entered from a neighbour: tag 3 bars those holding -5.
int ExplorerConnexe(GEN3D* shape, int seed, WALK_ACCEPT accept, ORIENT_FN userFn, FIFO* fifo, int* state,
                    TABLES_PARCOURS* t, int tag, const uint8_t* blocked) {
  if (!t || !fifo || !state || seed < 0 || seed >= t->numFacets) return 0;
  if (_KRUN_InitWait) _KRUN_InitWait(kWalkMessage, 0, 0, 0);
  writeFIFO(fifo, seed);
  t->parent[seed] = -1;
  t->parentPos[seed] = -1;
  t->crossEdge[seed] = -1;
  int count = 0;
  while (!isEmptyFIFO(fifo)) {
    if (_KRUN_DoWait) _KRUN_DoWait(0);
    const int d = readFIFO(fifo);
    // A rejected facet is neither numbered nor expanded, so the walk does not pass through it.
    if (accept && !accept(shape, d, t, userFn)) continue;
    state[d] = ++count;
    int position = -1, edge = -1;
    for (int g = nextVoisin(d, -1, &position, &edge, t, blocked); g != -1;
         g = nextVoisin(d, g, &position, &edge, t, blocked)) {
      if (state[g] != 0 && (state[g] >= kWalkQueued || state[g] == -2 - tag)) continue;
      writeFIFO(fifo, g);
      t->parent[g] = d;
      t->parentPos[g] = position;
      t->crossEdge[g] = edge;
      // Marking on queueing rather than on reading keeps a facet with two visited neighbours from
      // being queued twice and from having its first parent overwritten.
      state[g] = kWalkQueued;
    }
  }
  if (_KRUN_CloseWait) _KRUN_CloseWait();
  return count;
}

// A given seed keeps its sense and its connected part follows it; with -1, the first facet of
// every part is turned outward first. seed numbers facets across the tree, local within the one
// shape that holds it.
void Orient_Facets_GEN3D(GEN3D* tree, int seed, ORIENT_FN fn) {
  const int global = seed == -1 ? 0 : seed;
  GEN3D* shape = dataGetFacetShape(tree, global);
  int* seedFacet = dataGetFacet(tree, global);
  if (!geokern::isShape(shape) || !seedFacet) return;
  const int local = dataGetFacetIndex(shape, seedFacet);
  if (local < 0) return;
  TABLES_PARCOURS* t = prepareTablesParcours(shape);
  if (!t) return;
  const int n = t->numFacets;
  FIFO* fifo = openFIFO(n);
  int* state = static_cast<int*>(Alloc(n, sizeof(int)));
  for (int i = 0; i < n; ++i) {
    // Starts at the seed and wraps round to pick up unconnected parts: with n = 5 and local = 3
    // the order is 3, 4, 0, 1, 2.
    const int f = (local + i) % n;
    if (state[f] != 0 && state[f] != kOrientRestartMark) continue;
    // Must precede the walk, which spreads this facet's sense to its neighbours.
    if (seed == -1) turnOutward(shape, t, f, fn);
    ExplorerConnexe(shape, f, acceptOrient, fn, fifo, state, t, 0, nullptr);
  }
  Free(state);
  closeFIFO(fifo);
  libereTablesParcours(t, shape);
}

// Casts a ray along +x and counts the distinct points where it meets facets; an odd count means
// inside.
bool PtInsideVolume(const POINT3D* point, GEN3D* shape) {
  if (!point || !geokern::isShape(shape)) return false;
  const REP3D* rep = geokern::asRep(shape);
  if (rep->numFacets <= 0) return false;
  auto* kept = static_cast<POINT3D*>(Alloc(rep->numFacets, sizeof(POINT3D)));
  int numKept = 0;
  const int* facet = rep->facets;
  // Facets lie end to end as a corner count followed by the corners, so a triangle advances the
  // pointer by 4. Stepping in the loop header keeps it right after a continue.
  for (int f = 0; f < rep->numFacets; facet += 1 + facet[0], ++f) {
    if (facet[0] < 3 || !facetBoxHolds(*point, rep->points, facet)) continue;
    double t = 0;
    POINT3D normal;
    // Hits behind the point or practically on it do not count.
    if (!rayMeetsPlane(*point, rep->points, facet, &t, &normal) || !(t > kEpsilon)) continue;
    const POINT3D hit{float(point->x + t), point->y, point->z};
    if (!insideOutline(hit, rep->points, facet, normal)) continue;
    bool seen = false;
    // A hit on an edge shared by two facets is found in both, since outlines count as inside;
    // counting it twice would upset the parity.
    for (int i = 0; i < numKept && !seen; ++i) seen = Egal_POINT3D(&kept[i], &hit);
    if (!seen) kept[numKept++] = hit;
  }
  Free(kept);
  return numKept % 2 == 1;
}
