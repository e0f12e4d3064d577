// Nodes, contours and areas of planar polygon sets: construction, copies,
// preparation, point and contour tests, validity and conversions.
#include <cmath>

#include "geokern/memory.h"
#include "geokern/polybool.h"
#include "polybool_internal.h"

namespace {

// The bounds start inverted, so the first point passed to growBox sets both ends of each axis. A
// contour left with this box fails the range test in poly_InsideContour for ordinary points.
void emptyBox(PLINE* c) {
  c->xmin = c->ymin = kFloatBig;
  c->xmax = c->ymax = -kFloatBig;
}

// A NaN coordinate leaves the bound as it was, because lower and upper then return the other
// operand.
void growBox(PLINE* c, const POINT3D& p) {
  c->xmin = polybool::lower(c->xmin, p.x);
  c->xmax = polybool::upper(c->xmax, p.x);
  c->ymin = polybool::lower(c->ymin, p.y);
  c->ymax = polybool::upper(c->ymax, p.y);
}

bool nearXY(const POINT3D& a, const POINT3D& b, double tol) {
  return std::fabs(double(a.x) - b.x) < tol && std::fabs(double(a.y) - b.y) < tol;
}

// The end of edge (v, v.next) within kRepeatTol of x: its start, else its end.
const POLY_NODE* endAt(const POLY_NODE* v, const POINT3D& x) {
  // The start is tested first, so on an edge shorter than the tolerance the start node is returned
  // even if the end lies nearer.
  if (nearXY(v->point, x, polybool::kRepeatTol)) return v;
  if (nearXY(v->next->point, x, polybool::kRepeatTol)) return v->next;
  return nullptr;
}

// Edges e and f of one contour meet at x: a crossing unless they only touch
// at a shared vertex with the neighbours of each outside the other's corner.
bool crossesAt(const POLY_NODE* e, const POLY_NODE* f, const POINT3D& x) {
  // Without a vertex of both edges at x, one edge is met in its interior, and that counts as a
  // crossing even when it is a mere touch. Otherwise the four neighbours decide. insideCorner has
  // slack towards inside, so a neighbour lying along the other corner's side also counts as
  // crossing.
  const POLY_NODE* ve = endAt(e, x);
  const POLY_NODE* vf = endAt(f, x);
  if (!ve || !vf) return true;
  return polybool::insideCorner(ve, vf->prev->point) || polybool::insideCorner(ve, vf->next->point) ||
         polybool::insideCorner(vf, ve->prev->point) || polybool::insideCorner(vf, ve->next->point);
}

// Overwrites dst->contours without freeing it, so dst must be empty on entry. Appending through
// tail keeps the source order, which keeps the outer contour first and the holes after it.
void copyContoursInto(POLYAREA* dst, const POLYAREA* src) {
  PLINE** tail = &dst->contours;
  for (const PLINE* c = src->contours; c; c = c->next) {
    poly_CopyContour(tail, c);
    tail = &(*tail)->next;
  }
}

}  // namespace

// ---- nodes and contours -----------------------------------------------------

POLY_NODE* poly_CreateNode(const POINT3D* point) {
  // The node starts as a ring of one, so it can be passed to poly_ExclVertex or spliced in by
  // poly_InclVertex without special cases.
  if (!point) return nullptr;
  auto* n = static_cast<POLY_NODE*>(Alloc(1, sizeof(POLY_NODE)));
  n->next = n->prev = n;
  n->point = *point;
  return n;
}

// Drops the links without freeing nodes. A contour that already has vertices must go through
// poly_ClrContour, which frees them first.
void poly_IniContour(PLINE* c) {
  if (!c) return;
  c->next = nullptr;
  c->head.next = c->head.prev = &c->head;
  c->head.flags = 0;
  c->head.point = {0, 0, 0};
  c->head.link = nullptr;
  c->count = 0;
  c->flags = 0;
  emptyBox(c);
}

// The first vertex lives in the head embedded in PLINE, so a contour of n vertices has n - 1
// separately allocated nodes.
PLINE* poly_NewContour(const POINT3D* point) {
  if (!point) return nullptr;
  auto* c = static_cast<PLINE*>(Alloc(1, sizeof(PLINE)));
  poly_IniContour(c);
  c->head.point = *point;
  c->count = 1;
  growBox(c, *point);
  return c;
}

void poly_ClrContour(PLINE* c) {
  if (!c) return;
  POLY_NODE* v = c->head.next;
  // The head is part of the PLINE and must not be passed to Free, so the walk starts after it and
  // stops on reaching it.
  while (v != &c->head) {
    POLY_NODE* next = v->next;
    Free(v);
    v = next;
  }
  poly_IniContour(c);
}

void poly_DelContour(PLINE** c) {
  if (!c || !*c) return;
  poly_ClrContour(*c);
  Free(*c);
  *c = nullptr;
}

// Recomputes count, box and orientation from the ring. poly_InclVertex and poly_ExclVertex leave
// these fields alone, so run this after editing vertices and before tests that read them.
void poly_PreContour(PLINE* c, int optimize) {
  if (!c) return;
  if (optimize) {
    POLY_NODE* kept = &c->head;
    POLY_NODE* v = kept->next;
    while (v != &c->head) {
      POLY_NODE* next = v->next;
      // The comparison is with the last kept vertex, not the last one seen, so a run of close
      // points collapses onto its first point and slow drift cannot remove a long stretch.
      if (nearXY(v->point, kept->point, polybool::kRepeatTol)) {
        poly_ExclVertex(v);
        Free(v);
      } else {
        kept = v;
      }
      v = next;
    }
  }
  uint32_t count = 0;
  double area2 = 0;
  emptyBox(c);
  const POLY_NODE* v = &c->head;
  do {
    ++count;
    growBox(c, v->point);
    const POINT3D& p = v->prev->point;
    // Sums twice the signed area, positive for counterclockwise. For the square (0,0), (1,0),
    // (1,1), (0,1) the one nonzero term comes from v = (0,1) with prev = (1,1): (1 - 0) * (1 + 1)
    // = 2. The factors are widened to double before the arithmetic to limit float rounding.
    area2 += (double(p.x) - v->point.x) * (double(p.y) + v->point.y);
    v = v->next;
  } while (v != &c->head);
  c->count = count;
  // With two vertices or fewer there is no orientation to find, and c->flags stays as it was. A
  // zero area on a longer ring counts as counterclockwise.
  if (count > 2)
    c->flags = (c->head.flags & ~kPlineCounterClockwise) | (area2 >= 0 ? kPlineCounterClockwise : 0);
}

// Swaps the two links of each node in place. The head stays the first vertex, and count and box
// still hold, so toggling the orientation bit is enough and poly_PreContour need not run again.
void poly_InvContour(PLINE* c) {
  if (!c) return;
  POLY_NODE* v = &c->head;
  do {
    POLY_NODE* next = v->next;
    v->next = v->prev;
    v->prev = next;
    v = next;
  } while (v != &c->head);
  c->flags ^= kPlineCounterClockwise;
}

// Passing head.prev as after appends at the end of the ring. The node's old links are overwritten,
// so it must not still belong to another ring.
void poly_InclVertex(POLY_NODE* after, POLY_NODE* node) {
  if (!after || !node) return;
  node->prev = after;
  node->next = after->next;
  after->next->prev = node;
  after->next = node;
}

// Unlinks without freeing: the node becomes a ring of one and the caller must release it or insert
// it elsewhere.
void poly_ExclVertex(POLY_NODE* node) {
  if (!node) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = node;
}

// Makes a deep copy whose next is null, so the caller has to chain it. Count, box and flags are
// taken over as they stand, not recomputed, so stale values in src carry over.
int poly_CopyContour(PLINE** dst, const PLINE* src) {
  if (!dst) return 0;
  *dst = nullptr;
  if (!src) return 0;
  auto* c = static_cast<PLINE*>(Alloc(1, sizeof(PLINE)));
  poly_IniContour(c);
  c->head.point = src->head.point;
  c->head.flags = src->head.flags;
  c->count = src->count;
  c->flags = src->flags;
  c->xmin = src->xmin;
  c->ymin = src->ymin;
  c->xmax = src->xmax;
  c->ymax = src->ymax;
  for (const POLY_NODE* v = src->head.next; v != &src->head; v = v->next) {
    POLY_NODE* n = poly_CreateNode(&v->point);
    n->flags = v->flags;
    // head.prev is the current last node, so each insertion lands at the end and the copy keeps
    // the vertex order.
    poly_InclVertex(c->head.prev, n);
  }
  *dst = c;
  return 1;
}

// ---- areas and rings --------------------------------------------------------

void poly_Init(POLYAREA* a) {
  if (!a) return;
  a->next = a->prev = a;
  a->contours = nullptr;
}

POLYAREA* poly_Create(void) {
  auto* a = static_cast<POLYAREA*>(Alloc(1, sizeof(POLYAREA)));
  poly_Init(a);
  return a;
}

void poly_Clear(POLYAREA* a) {
  if (!a) return;
  while (a->contours) {
    PLINE* c = a->contours;
    // The area moves on to the next contour before the current one is freed, because
    // poly_DelContour releases the memory that holds next.
    a->contours = c->next;
    poly_DelContour(&c);
  }
}

// Frees the whole ring of areas, not just the one pointed to. The next link is read before Free,
// and first serves purely as an address to stop at.
void poly_Free(POLYAREA** ring) {
  if (!ring || !*ring) return;
  POLYAREA* first = *ring;
  POLYAREA* a = first;
  do {
    POLYAREA* next = a->next;
    poly_Clear(a);
    Free(a);
    a = next;
  } while (a != first);
  *ring = nullptr;
}

// Copies a single area: the result is a ring of one even when src has neighbours. poly_M_Copy0
// copies the full ring.
int poly_Copy0(POLYAREA** dst, const POLYAREA* src) {
  if (!dst) return 0;
  *dst = nullptr;
  if (!src) return 0;
  POLYAREA* a = poly_Create();
  copyContoursInto(a, src);
  *dst = a;
  return 1;
}

int poly_Copy1(POLYAREA* dst, const POLYAREA* src) {
  if (!dst || !src) return 0;
  // poly_Init discards dst's links and contour pointer without freeing, so dst must hold no
  // contours and belong to no ring.
  poly_Init(dst);
  copyContoursInto(dst, src);
  return 1;
}

int poly_M_Copy0(POLYAREA** dst, const POLYAREA* src) {
  if (!dst) return 0;
  *dst = nullptr;
  if (!src) return 0;
  const POLYAREA* a = src;
  do {
    POLYAREA* copy;
    poly_Copy0(&copy, a);
    // Each copy is linked in at the end, so *dst remains the copy of src and the areas keep their
    // order.
    poly_M_Incl(dst, copy);
    a = a->next;
  } while (a != src);
  return 1;
}

// Inserts before *ring, which in a circular list is the end: adding C to A, B gives A, B, C with
// *ring still at A. The area's former neighbours are not relinked.
void poly_M_Incl(POLYAREA** ring, POLYAREA* a) {
  if (!ring || !a) return;
  if (!*ring) {
    a->next = a->prev = a;
    *ring = a;
    return;
  }
  POLYAREA* first = *ring;
  a->prev = first->prev;
  a->next = first;
  first->prev->next = a;
  first->prev = a;
}

// Keeps the rule that the first contour is the counterclockwise outer one and the clockwise holes
// follow. A second outer, or a hole before its outer, is refused with 0 and the caller still owns
// c. On success the area owns it and poly_Clear will free it.
int poly_InclContour(POLYAREA* a, PLINE* c) {
  if (!a || !c) return 0;
  if (c->flags & kPlineCounterClockwise) {
    if (a->contours) return 0;
    c->next = nullptr;
    a->contours = c;
    return 1;
  }
  if (!a->contours) return 0;
  PLINE* last = a->contours;
  while (last->next) last = last->next;
  c->next = nullptr;
  last->next = c;
  return 1;
}

int poly_ExclContour(POLYAREA* a, PLINE* c) {
  if (!a || !c || !a->contours) return 0;
  if (a->contours == c) {
    a->contours = nullptr;
    return 1;
  }
  for (PLINE* p = a->contours; p->next; p = p->next) {
    if (p->next == c) {
      p->next = c->next;
      c->next = nullptr;
      return 1;
    }
  }
  return 0;
}

// ---- point and contour tests ------------------------------------------------

int poly_InsideContour(const PLINE* c, const POINT3D* point) {
  if (!c || !point) return 0;
  const double px = point->x, py = point->y;
  if (px < c->xmin - polybool::kSnapTol || px > c->xmax + polybool::kSnapTol || py < c->ymin - polybool::kSnapTol || py > c->ymax + polybool::kSnapTol)
    return 0;
  // An end counts as below the ray when under py + kSnapTol, so a vertex on
  // the ray is counted once.
  const double level = py + polybool::kSnapTol;
  bool inside = false;
  const POLY_NODE* v = &c->head;
  do {
    const POLY_NODE* w = v->prev;
    const bool vBelow = v->point.y < level, wBelow = w->point.y < level;
    // Ends on different sides of level have different y, so the division below cannot be by zero,
    // and horizontal edges are skipped.
    if (vBelow != wBelow) {
      const double vx = v->point.x, vy = v->point.y;
      const double x = vx + (double(w->point.x) - vx) * (py - vy) / (double(w->point.y) - vy);
      if (x - px > polybool::kSnapTol) inside = !inside;
    }
    v = v->next;
  } while (v != &c->head);
  return inside;
}

// Inside means within the outer contour and in none of the holes, so this relies on the contour
// order kept by poly_InclContour.
int poly_CheckInside(const POLYAREA* a, const POINT3D* point) {
  if (!a || !a->contours || !point) return 0;
  if (!poly_InsideContour(a->contours, point)) return 0;
  for (const PLINE* h = a->contours->next; h; h = h->next)
    if (poly_InsideContour(h, point)) return 0;
  return 1;
}

// After the box test a single vertex of c stands for the whole contour, so the answer describes
// all of c when the two boundaries do not cross.
int poly_ContourInContour(const PLINE* outer, const PLINE* c) {
  if (!outer || !c) return 0;
  if (c->xmin < outer->xmin - polybool::kSnapTol || c->xmax > outer->xmax + polybool::kSnapTol || c->ymin < outer->ymin - polybool::kSnapTol ||
      c->ymax > outer->ymax + polybool::kSnapTol)
    return 0;
  return poly_InsideContour(outer, &c->head.point);
}

// Returns 1 when the contour meets itself and 0 when it does not, so a nonzero result means
// failure to poly_Valid.
int poly_ChkContour(const PLINE* c) {
  if (!c) return 0;
  polybool::Scratch<POLY_NODE*> nodes;
  polybool::collectNodes(c, nodes);
  const int n = nodes.size();
  const polybool::EdgeTree tree(nodes);
  for (int i = 0; i < n; ++i) {
    const POLY_NODE* e = nodes[i];
    bool found = false;
    // Each pair comes up from both sides, which parallel edges need: segmentCrossings looks for
    // the ends of its first segment on the second. With e from (0,0) to (10,0) and f from (2,0) to
    // (5,0) it finds nothing, but with the roles swapped it finds two points.
    tree.query(e->point, e->next->point, [&](int j) {
      if (found) return;
      const POLY_NODE* f = nodes[j];
      // Neighbouring edges share a vertex by construction and would otherwise be reported as
      // meeting.
      if (f == e || f == e->next || f == e->prev) return;
      POINT3D x[2];
      const int k = polybool::segmentCrossings(e->point, e->next->point, f->point, f->next->point, x);
      if (k == 2 || (k == 1 && crossesAt(e, f, x[0]))) found = true;
    });
    if (found) return 1;
  }
  return 0;
}

int poly_Valid(const POLYAREA* a) {
  if (!a || !a->contours) return 0;
  const PLINE* outer = a->contours;
  if (!(outer->flags & kPlineCounterClockwise) || poly_ChkContour(outer)) return 0;
  for (const PLINE* h = outer->next; h; h = h->next)
    if ((h->flags & kPlineCounterClockwise) || poly_ChkContour(h) || !poly_ContourInContour(outer, h)) return 0;
  return 1;
}

// ---- conversions ------------------------------------------------------------

POLYAREA* TYPE_2_POLYAREA(void* src, POLY_FIRST_FN first, POLY_NEXT_FN next, POLY_END_FN end,
                          POLY_COORDS_FN coords) {
  if (!first || !next || !end || !coords) return nullptr;
  void* e = first(src);
  void* stop = end(src);
  if (e == stop) return nullptr;
  POINT3D p;
  coords(&p, e);
  PLINE* c = poly_NewContour(&p);
  for (e = next(e); e != stop; e = next(e)) {
    coords(&p, e);
    poly_InclVertex(c->head.prev, poly_CreateNode(&p));
  }
  poly_PreContour(c, 1);
  // Two points or fewer have no orientation; left without 0x100 they fail
  // poly_Valid.
  if (c->count > 2 && !(c->flags & kPlineCounterClockwise)) poly_InvContour(c);
  POLYAREA* a = poly_Create();
  // A refused contour is not owned by the area, so it is deleted here. The area then stays empty,
  // fails poly_Valid and is freed below.
  if (!poly_InclContour(a, c)) poly_DelContour(&c);
  if (poly_Valid(a)) return a;
  poly_Free(&a);
  return nullptr;
}

// Overwrites coordinates from the head onwards, keeping the nodes. n must not exceed the vertex
// count, or the walk wraps onto vertices already written. Box and orientation are not refreshed;
// poly_PreContour does that.
int UpdatePLINE(PLINE* c, const POINT3D* points, int n) {
  if (!c || !points) return 0;
  POLY_NODE* v = &c->head;
  for (int i = 0; i < n; ++i) {
    v->point = points[i];
    v = v->next;
  }
  return n;
}

// Returns a new array that the caller must release. Its length comes from count, not from the
// ring, so count has to be current.
POINT3D* PLINE_2_POINT3D(const PLINE* c, int* n) {
  if (n) *n = 0;
  if (!c) return nullptr;
  auto* out = static_cast<POINT3D*>(Alloc(int(c->count), sizeof(POINT3D)));
  const POLY_NODE* v = &c->head;
  for (uint32_t i = 0; i < c->count; ++i) {
    out[i] = v->point;
    v = v->next;
  }
  if (n) *n = int(c->count);
  return out;
}
