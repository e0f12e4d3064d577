// The polygon tessellator.  EndPolygon projects the polygon onto the
// coordinate plane its normal is most nearly perpendicular to, takes every
// contour in so that outlines run counter-clockwise and holes clockwise,
// triangulates with the trapezoidation triangulator (tables sized for the
// polygon), restores the winding of the last contour and joins the
// triangles into strips.  A lone outline that is strictly convex skips the
// trapezoids: it is one strip zigzagging down from its top vertex.
#include "tessellate/tessellator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "write/memory.h"
#include "write/report.h"
#include "tessellate/strip.h"
#include "tessellate/trapezoid.h"
#include "geokern/trapezoidation.h"

namespace {

constexpr int kTriangleStrip = 5;  // the begin callback's argument
// Vertex records of the block that comes with a tessellator: few enough
// that the tessellator's whole block stays within the sizes the C library
// hands out from its per-thread cache (glibc's holds blocks up to 1032
// bytes).
constexpr int kFirstVertexBlock = 16;
constexpr size_t kThreadCachedBlock = 1024;
constexpr int kLargestVertexBlock = 1 << 20;  // blocks stop doubling there
constexpr size_t kKeptVertices = size_t(1) << 14;  // polygon tables kept up to this size
constexpr double kSamePoint = 1e-7;  // the triangulator's tolerance

struct TessError {
  int code;
  const char* text;
};

constexpr TessError kTessErrors[] = {
    {kTessUnknownError, "Unknown error\n"},
    {kTessNoMemory, "Out of Memory\n"},
    {kTessMissingEnd, "Missing EndPolygon\n"},
    {kTessMissingBegin, "Missing BeginPolygon\n"},
};

// A tessellator's own block: the object, a contour record and a first block
// of vertex records, so that a polygon of one contour and up to
// kFirstVertexBlock vertices allocates nothing beyond the tessellator.
struct TessStorage {
  TESS_OBJECT tess;
  TESS_CONTOUR firstContour;  // every polygon's first contour
  TESS_VERTEX_BLOCK firstBlock;
  TESS_VERTEX firstVertices[kFirstVertexBlock];
};
static_assert(offsetof(TessStorage, firstVertices) == offsetof(TessStorage, firstBlock) + sizeof(TESS_VERTEX_BLOCK),
              "a block's records follow its header");
static_assert(sizeof(TessStorage) <= kThreadCachedBlock, "a tessellator comes from the per-thread cache");

TessStorage* storageOf(TESS_OBJECT* tess) { return reinterpret_cast<TessStorage*>(tess); }

TESS_CONTOUR* newContour(TESS_OBJECT* tess) {
  auto* c = tess->first ? static_cast<TESS_CONTOUR*>(SgAlloc(sizeof(TESS_CONTOUR))) : &storageOf(tess)->firstContour;
  if (!c) {
    Triangulation(kTessNoMemory, tess);
    return nullptr;
  }
  std::memset(c, 0, sizeof *c);
  c->prev = tess->last;
  if (tess->last) tess->last->next = c;
  else tess->first = c;
  tess->last = c;
  ++tess->contours;
  return c;
}

// A vertex record from the tessellator's blocks: the next free one of the
// block being filled, else of the next kept block, else of a new block twice
// the size of the last.  Null without memory.
TESS_VERTEX* newVertex(TESS_OBJECT* tess) {
  TESS_VERTEX_BLOCK* b = tess->filling ? tess->filling : tess->blocks;
  if (b && b == tess->filling && b->used == b->capacity) b = b->next;
  if (b && b != tess->filling) b->used = 0;
  if (!b) {
    const int capacity = tess->filling ? std::min(2 * tess->filling->capacity, kLargestVertexBlock) : kFirstVertexBlock;
    b = static_cast<TESS_VERTEX_BLOCK*>(SgAlloc(sizeof(TESS_VERTEX_BLOCK) + size_t(capacity) * sizeof(TESS_VERTEX)));
    if (!b) return nullptr;
    *b = TESS_VERTEX_BLOCK{nullptr, capacity, 0};
    if (tess->filling) tess->filling->next = b;
    else tess->blocks = b;
  }
  tess->filling = b;
  return &b->vertices()[b->used++];
}

void freeContours(TESS_OBJECT* tess) {
  for (TESS_CONTOUR* c = tess->first; c;) {
    TESS_CONTOUR* next = c->next;
    if (c != &storageOf(tess)->firstContour) SgFree(c);
    c = next;
  }
  tess->filling = nullptr;
  tess->first = tess->last = nullptr;
  tess->contours = 0;
  tess->error = 0;
}

// The plane coordinates: the two axes kept, lower-numbered first.
struct Projection {
  int u = 0, v = 0;
};

enum class Drop { kX, kY, kZ, kNone };

Drop DominantNormalAxis(float x, float y, float z) {
  if (x > y && x > z) return Drop::kX;
  if (y > x && y > z) return Drop::kY;
  if (z > x && z > y) return Drop::kZ;
  if (x < y || x < z) return Drop::kY;
  if (y < x || y < z) return Drop::kX;
  if (z < x || z < y) return Drop::kY;
  return Drop::kNone;
}

bool ChooseProjection(const TESS_OBJECT* tess, Projection* out) {
  const TESS_CONTOUR* c = tess->first;
  while (c && c->kind != kTessExterior) c = c->next;
  if (!c) return false;
  for (const TESS_VERTEX* a = c->first; a && a->next && a->next->next; a = a->next) {
    const TESS_VERTEX* b = a->next;
    const TESS_VERTEX* d = b->next;
    const float e[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
    const float f[3] = {d->x - a->x, d->y - a->y, d->z - a->z};
    const float n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    switch (DominantNormalAxis(std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2]))) {
      case Drop::kX: *out = {1, 2}; return true;
      case Drop::kY: *out = {0, 2}; return true;
      case Drop::kZ: *out = {0, 1}; return true;
      case Drop::kNone: break;
    }
  }
  return false;
}

void planePoint(const TESS_VERTEX* v, const Projection& p, float out[2]) {
  const float xyz[3] = {v->x, v->y, v->z};
  out[0] = xyz[p.u];
  out[1] = xyz[p.v];
}

// The orientation by the contour's signed area in double precision.  A sum
// of float turning angles would do for small contours, but its arc cosines
// of nearly straight corners are too coarse: past a few thousand vertices
// the sum loses its sign and whole polygons would be dropped.
int ContourOrientation(const TESS_CONTOUR* c, const Projection& p) {
  double twiceArea = 0;
  if (!c->first) return kTessUnknown;
  float first[2], at[2];
  planePoint(c->first, p, first);
  at[0] = first[0], at[1] = first[1];
  for (const TESS_VERTEX* v = c->first; v; v = v->next) {
    float next[2] = {first[0], first[1]};
    if (v->next) planePoint(v->next, p, next);
    twiceArea += double(at[0]) * next[1] - double(next[0]) * at[1];
    at[0] = next[0], at[1] = next[1];
  }
  return twiceArea < 0 ? kTessClockwise : twiceArea > 0 ? kTessCounterClockwise : kTessUnknown;
}

bool walkedForward(const TESS_CONTOUR* c) {
  return (c->kind == kTessExterior && c->orientation == kTessCounterClockwise) ||
         (c->kind == kTessInterior && c->orientation == kTessClockwise);
}

bool walkedBackward(const TESS_CONTOUR* c) {
  return (c->kind == kTessExterior && c->orientation == kTessClockwise) ||
         (c->kind == kTessInterior && c->orientation == kTessCounterClockwise);
}

// One polygon's triangulation: the vertex table and the triangles, with the
// plane points of the contour being taken in.  One of these serves every
// polygon (the triangulator's tables are module-wide too), so the vectors
// keep their capacity from one polygon to the next.
struct Triangulated {
  std::vector<void*> table;  // 1..n
  std::vector<int> triangles;  // three vertex numbers each
  int count = 0;
  bool lastBackward = false;
  std::vector<float> plane;
  std::vector<const TESS_VERTEX*> taken;
};
Triangulated gTriangulated;
bool gConvexStrips = true;

// The contour's plane points in the order the triangulator takes them
// (forward for a counter-clockwise outline or a clockwise hole, else
// backward), consecutive points within its tolerance taken once (a
// zero-length segment would break its trapezoids), the last also against the
// first.  Empty for a contour it skips.
void TakeContour(const TESS_CONTOUR* c, const Projection& p, Triangulated* out) {
  std::vector<float>& plane = out->plane;
  std::vector<const TESS_VERTEX*>& taken = out->taken;
  plane.clear();
  taken.clear();
  const bool forward = walkedForward(c);
  if (!c->first || (!forward && !walkedBackward(c))) return;
  const auto samePoint = [](const float* a, const float* b) {
    return std::fabs(double(a[0]) - b[0]) <= kSamePoint && std::fabs(double(a[1]) - b[1]) <= kSamePoint;
  };
  plane.resize(2 * size_t(c->count));
  taken.resize(size_t(c->count));
  size_t n = 0;
  for (const TESS_VERTEX* v = forward ? c->first : c->last; v && n < taken.size(); v = forward ? v->next : v->prev) {
    float* at = &plane[2 * n];
    planePoint(v, p, at);
    if (n > 0 && samePoint(at, at - 2)) continue;
    taken[n++] = v;
  }
  while (n > 1 && samePoint(&plane[2 * (n - 1)], plane.data())) --n;
  plane.resize(2 * n);
  taken.resize(n);
}

// Takes the contours into the triangulator's segment table and runs it.
bool TriangulateContours(const TESS_OBJECT* tess, const Projection& p, Triangulated* out) {
  int64_t all = 0;
  for (const TESS_CONTOUR* c = tess->first; c; c = c->next) all += c->count;
  if (all <= 0 || all >= INT32_MAX / 8) return false;
  const int a = static_cast<int>(all);
  out->table.assign(size_t(a) + 1, nullptr);
  if (!PrepareSegments(a)) {
    Triangulation(kTessNoMemory, nullptr);
    return false;
  }
  int n = 0;
  const std::vector<float>& plane = out->plane;
  const std::vector<const TESS_VERTEX*>& taken = out->taken;
  for (const TESS_CONTOUR* c = tess->first; c; c = c->next) {
    TakeContour(c, p, out);
    if (taken.size() < 3) continue;
    const bool forward = walkedForward(c);
    const int first = n + 1, last = n + static_cast<int>(taken.size());
    for (size_t k = 0; k < taken.size(); ++k) {
      ++n;
      SetSegment(n, plane[2 * k], plane[2 * k + 1], n == last ? first : n + 1, n == first ? last : n - 1);
      out->table[size_t(n)] = tess->strip ? taken[k]->data : const_cast<TESS_VERTEX*>(taken[k]);
    }
    out->lastBackward = !forward;
  }
  const int capacity = a + 2 * tess->contours;
  out->triangles.assign(3 * size_t(capacity), 0);
  ShuffleSegments(n);
  if (n > 0 && BuildTrapezoids(n)) {
    const int pieces = ::SplitMonotone(n);
    out->count = TriangulatePieces(n, pieces, reinterpret_cast<int(*)[3]>(out->triangles.data()), capacity);
  }
  ReleaseSegments();
  return out->count > 0;
}

// Whether the counter-clockwise ring of n >= 3 plane points turns strictly left
// at every vertex and goes round once (the edges' x direction changes sign
// twice: a star turns left throughout but goes round more often), with
// every coordinate inside the triangulator's reach.
bool StrictlyConvex(const float* pts, size_t n) {
  const auto sign = [](double d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
  int flips = 0, firstSign = 0, lastSign = 0;
  // The turn at b between the edges a-b and b-c, for every vertex b; the
  // edges b-c run round the ring from the one that closes it.
  for (size_t ia = n - 2, ib = n - 1, ic = 0; ic < n; ia = ib, ib = ic, ++ic) {
    const float *a = pts + 2 * ia, *b = pts + 2 * ib, *c = pts + 2 * ic;
    if (!(std::fabs(c[0]) < trapcore::kInfinity) || !(std::fabs(c[1]) < trapcore::kInfinity)) return false;
    const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1];
    const double wx = double(c[0]) - b[0], wy = double(c[1]) - b[1];
    if (!(ux * wy - uy * wx > 0)) return false;
    const int edge = sign(wx);
    if (edge == 0) continue;
    if (lastSign != 0 && edge != lastSign) ++flips;
    if (firstSign == 0) firstSign = edge;
    lastSign = edge;
  }
  return flips + (firstSign != lastSign) == 2;
}

// A lone outline that is strictly convex, as one strip: from the top vertex
// (the trapezoidation's highest point, greatest y and then greatest x) to
// its neighbours on either side by turns, t, t+1, t-1, t+2, ... along the
// contour as given, so that the triangles keep the given winding as the
// trapezoidation's do once restored.  False, with nothing emitted, for any
// other polygon.
bool EmitConvexOutline(const TESS_OBJECT* tess, const Projection& p, Triangulated* t) {
  const TESS_CONTOUR* c = tess->first;
  if (!gConvexStrips || !c || c != tess->last || c->kind != kTessExterior || c->count < 3) return false;
  TakeContour(c, p, t);
  const size_t n = t->taken.size();
  if (n < 3 || !StrictlyConvex(t->plane.data(), n)) return false;
  size_t top = 0;
  for (size_t k = 1; k < n; ++k) {
    const trapcore::Point at{t->plane[2 * k], t->plane[2 * k + 1]}, high{t->plane[2 * top], t->plane[2 * top + 1]};
    if (at.y >= high.y - trapcore::kEps && trapcore::above(at, high)) top = k;
  }
  if (tess->suppress) return true;
  // The points were taken backward when the contour was given clockwise:
  // along the contour as given is then down the taken order.
  const size_t step = walkedForward(c) ? 1 : n - 1;
  size_t ahead = top, behind = top;
  const auto stripVertex = [&](size_t k) {
    if (k == 0) return top;
    size_t& side = k % 2 ? ahead : behind;
    side += k % 2 ? step : n - step;
    if (side >= n) side -= n;
    return side;
  };
  if (tess->strip) {
    std::vector<int>& strip = t->triangles;
    strip.resize(n);
    t->table.assign(n + 1, nullptr);
    for (size_t k = 0; k < n; ++k) {
      t->table[k + 1] = t->taken[k]->data;
      strip[k] = int(stripVertex(k)) + 1;
    }
    tess->strip(int(n), strip.data(), t->table.data());
    return true;
  }
  if (tess->begin) tess->begin(kTriangleStrip);
  if (tess->vertex)
    for (size_t k = 0; k < n; ++k) tess->vertex(t->taken[stripVertex(k)]->data);
  if (tess->end) tess->end();
  return true;
}

void ReverseTriangles(Triangulated* t) {
  for (int i = 0; i < t->count; ++i) std::swap(t->triangles[3 * size_t(i)], t->triangles[3 * size_t(i) + 2]);
}

void EmitStrips(const TESS_OBJECT* tess, Triangulated* t) {
  int* lengths = nullptr;
  int* indices = nullptr;
  if (!GetTriangleStrip(t->count, t->triangles.data(), &lengths, &indices)) return;
  const int* at = indices;
  for (int s = 0; lengths[s]; at += lengths[s], ++s) {
    if (tess->strip) {
      tess->strip(lengths[s], at, t->table.data());
      continue;
    }
    if (tess->begin) tess->begin(kTriangleStrip);
    if (tess->vertex)
      for (int k = 0; k < lengths[s]; ++k) tess->vertex(static_cast<TESS_VERTEX*>(t->table[size_t(at[k])])->data);
    if (tess->end) tess->end();
  }
  SgFree(lengths);
  SgFree(indices);
}

}  // namespace

void SetConvexStrips(bool on) { gConvexStrips = on; }

void Triangulation(int code, TESS_OBJECT* tess) {
  const TessError* found = nullptr;
  for (const TessError& e : kTessErrors)
    if (e.code == code) found = &e;
  if (!found) found = &kTessErrors[0];
  ReportError(code == kTessNoMemory ? kErrNoMemory : kErrUnexpected, "Triangulation", found->text, 0);
  if (tess) tess->error = found->code;
}

TESS_OBJECT* CreateTessellator() {
  auto* storage = static_cast<TessStorage*>(SgAlloc(sizeof(TessStorage)));
  if (!storage) {
    Triangulation(kTessNoMemory, nullptr);
    return nullptr;
  }
  TESS_OBJECT* tess = &storage->tess;
  std::memset(tess, 0, sizeof *tess);
  storage->firstBlock = TESS_VERTEX_BLOCK{nullptr, kFirstVertexBlock, 0};
  tess->blocks = &storage->firstBlock;
  return tess;
}

void DestroyTessellator(TESS_OBJECT* tess) {
  if (!tess) return;
  freeContours(tess);
  for (TESS_VERTEX_BLOCK* b = storageOf(tess)->firstBlock.next; b;) {
    TESS_VERTEX_BLOCK* next = b->next;
    SgFree(b);
    b = next;
  }
  SgFree(tess);
}

void SetTessCallback(TESS_OBJECT* tess, int id, TessCallback fn) {
  switch (id) {
    case kTessBegin: tess->begin = reinterpret_cast<void (*)(int)>(fn); break;
    case kTessSuppress: tess->suppress = fn; break;
    case kTessVertex: tess->vertex = reinterpret_cast<void (*)(void*)>(fn); break;
    case kTessEnd: tess->end = fn; break;
    case kTessUnused: tess->unused = fn; break;
    case kTessStrip: tess->strip = reinterpret_cast<void (*)(int, const int*, void**)>(fn); break;
    default: Triangulation(kTessBadValue, tess); break;
  }
}

void BeginPolygon(TESS_OBJECT* tess) {
  if (tess->error) return;
  if (tess->first) {
    Triangulation(kTessMissingEnd, tess);
    return;
  }
  if (TESS_CONTOUR* c = newContour(tess)) c->kind = kTessExterior;
}

void StartContour(TESS_OBJECT* tess, int kind) {
  if (tess->error) return;
  TESS_CONTOUR* c = tess->last;
  if (!c || tess->contours > 1 || c->first) c = newContour(tess);
  if (!c) return;
  if (kind != kTessExterior && kind != kTessInterior) {
    c->kind = 0;
    Triangulation(kTessBadValue, tess);
    return;
  }
  c->kind = kind;
}

void AddTessVertex(TESS_OBJECT* tess, const float point[3], void* data) {
  if (tess->error) return;
  TESS_CONTOUR* c = tess->last;
  if (!c) {
    Triangulation(kTessMissingBegin, tess);
    return;
  }
  TESS_VERTEX* v = newVertex(tess);
  if (!v) {
    Triangulation(kTessNoMemory, tess);
    return;
  }
  *v = TESS_VERTEX{nullptr, c->last, point[0], point[1], point[2], data};
  if (c->last) c->last->next = v;
  else c->first = v;
  c->last = v;
  ++c->count;
}

void EndPolygon(TESS_OBJECT* tess) {
  Projection p;
  if (!ChooseProjection(tess, &p)) {
    // Every point would project onto one line: nothing to emit.
    std::fputs("Error no normal found", stderr);
    freeContours(tess);
    return;
  }
  for (TESS_CONTOUR* c = tess->first; c; c = c->next) c->orientation = ContourOrientation(c, p);
  try {
    Triangulated& t = gTriangulated;
    t.count = 0;
    t.lastBackward = false;
    if (!EmitConvexOutline(tess, p, &t) && TriangulateContours(tess, p, &t)) {
      if (t.lastBackward) ReverseTriangles(&t);
      if (!tess->suppress) EmitStrips(tess, &t);
    }
  } catch (const std::bad_alloc&) {
    ReleaseSegments();
    Triangulation(kTessNoMemory, nullptr);
  }
  // A large polygon's tables go: only small ones are worth keeping.
  if (gTriangulated.table.capacity() > kKeptVertices) gTriangulated = Triangulated{};
  freeContours(tess);
}
