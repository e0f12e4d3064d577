// The scene writer's trapezoidation triangulator: the shared trapezoidation
// core run with tables sized for each polygon (8 query nodes and 4
// trapezoids per segment), an insertion order drawn by a private generator
// reseeded for every polygon, insertion phases by log2, errors through the
// writer's report, and a segment that crosses the polygon reported without
// giving the polygon up.  Any other failure gives the polygon up with zero
// triangles.
#include "tessellate/trapezoid.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "write/report.h"
#include "geokern/trapezoidation.h"

using namespace trapcore;

namespace {

// Tables for up to this many segments stay allocated between polygons, so
// that a scene of many small polygons allocates them once.
constexpr size_t kKeptSegments = size_t(1) << 14;

// The tables of the current polygon.
struct Storage {
  std::vector<Segment> seg;
  std::vector<Trapezoid> tr;
  std::vector<QNode> qs;
  std::vector<ChainElement> chain;
  std::vector<VertexChains> vert;
  std::vector<int> order, mon, visited;
};
Storage gStorage;

void reportError(const char* where, const char* what) { ReportError(kErrUnexpected, where, what, 0); }

void useOurHooks() { hooks = Hooks{reportError, true}; }

// Random insertion order.  A private 15-bit generator reseeded with a fixed
// value for every polygon: the same polygon always gives the same triangles
// in the same order, and no other user of a random generator is disturbed.

constexpr uint32_t kRandomSeed = 1;

struct Random15 {
  uint32_t state = kRandomSeed;
  int next() {
    state = state * 1103515245u + 12345u;
    return int((state / 65536u) % 32768u);
  }
};

int chooseSegment() {
  if (g.chooseIdx >= g.segSize) fail();
  return g.permute[g.chooseIdx++];
}

// The times log2 can be applied to n while the value stays at least 1,
// minus one; and the last order position of each insertion phase.
int LogStarCount(int n) {
  int i = 0;
  for (double v = n; v >= 1; ++i) v = std::log2(v);
  return i - 1;
}
int PhaseLimit(int n, int h) {
  double v = n;
  for (int i = 0; i < h; ++i) v = std::log2(v);
  if (v < 1) return n;
  const double limit = std::ceil(double(n) / v);
  return limit < n ? int(limit) : n;
}

bool gPlainRelocation = false;

// The segments are closed contours, so a vertex located as the end of one
// segment need not be located again as the start of the next: the roots
// are those that relocating both ends of every segment gives.
void relocateRoots(int n) {
  if (!gPlainRelocation) {
    RelocateAllRoots(n);
    return;
  }
  for (int i = 1; i <= n; ++i) RelocateRoots(i);
}

void constructTrapezoids(int n) {
  const int root = FirstSegment(chooseSegment());
  for (int i = 1; i <= n; ++i) seg(i).root0 = seg(i).root1 = root;
  const int phases = LogStarCount(n);
  for (int h = 1; h <= phases; ++h) {
    const int last = PhaseLimit(n, h);
    for (int i = PhaseLimit(n, h - 1) + 1; i <= last; ++i) DoIt(chooseSegment());
    relocateRoots(n);
  }
  for (int i = PhaseLimit(n, phases) + 1; i <= n; ++i) DoIt(chooseSegment());
}

}  // namespace

void SetPlainRelocation(bool on) { gPlainRelocation = on; }

bool PrepareSegments(int n) {
  if (n < 0) n = 0;
  // The tables keep their capacity from one polygon to the next (assign
  // refills without reallocating); ReleaseSegments gives large ones back.
  g = Tables{};
  const int segSize = n + 1;
  try {
    gStorage.seg.assign(size_t(segSize), Segment{});
    gStorage.tr.assign(4 * size_t(segSize), Trapezoid{});
    gStorage.qs.assign(8 * size_t(segSize), QNode{});
    gStorage.chain.assign(4 * size_t(segSize), ChainElement{});
    gStorage.vert.assign(size_t(segSize), VertexChains{});
    gStorage.order.assign(size_t(segSize), 0);
    gStorage.mon.assign(size_t(segSize), 0);
    gStorage.visited.assign(4 * size_t(segSize), 0);
  } catch (const std::bad_alloc&) {
    ReleaseSegments();
    return false;
  }
  g.segSize = segSize;
  g.qSize = 8 * segSize;
  g.trSize = 4 * segSize;
  g.seg = gStorage.seg.data();
  g.tr = gStorage.tr.data();
  g.qs = gStorage.qs.data();
  g.chain = gStorage.chain.data();
  g.vert = gStorage.vert.data();
  g.permute = gStorage.order.data();
  g.mon = gStorage.mon.data();
  g.visited = gStorage.visited.data();
  g.qIdx = g.trIdx = 1;
  g.chainIdx = n;
  g.monIdx = g.opIdx = 0;
  g.chooseIdx = 1;
  return true;
}

void ReleaseSegments() {
  g = Tables{};
  if (gStorage.seg.capacity() > kKeptSegments) gStorage = Storage{};
}

bool SetSegment(int k, double x, double y, int next, int prev) {
  if (k < 1 || k >= g.segSize || next < 1 || next >= g.segSize || prev < 1 || prev >= g.segSize) return false;
  Segment& s = g.seg[k];
  s.start = {x, y};
  s.next = next;
  s.prev = prev;
  s.isInserted = 0;
  return true;
}

void ShuffleSegments(int n) {
  if (n <= 0 || n >= g.segSize) return;
  for (int i = 0; i <= n; ++i) g.permute[i] = i;
  g.chooseIdx = 1;
  Random15 random;
  int j = random.next() % n + 1;
  for (int i = 0; i < n; ++i) {
    const int k = random.next() % n + 1;
    const int swap = g.permute[j];
    g.permute[j] = g.permute[k];
    g.permute[k] = swap;
    j = k;
  }
}

bool BuildTrapezoids(int n) {
  if (n <= 0 || n >= g.segSize) return false;
  useOurHooks();
  try {
    // Every segment ends where its successor starts; points outside the
    // bounding trapezoids' reach, or not numbers, give the polygon up.
    for (int i = 1; i <= n; ++i) {
      const Point& p = g.seg[i].start;
      if (!(std::fabs(p.x) < kInfinity) || !(std::fabs(p.y) < kInfinity)) return false;
      g.seg[i].end = seg(g.seg[i].next).start;
    }
    constructTrapezoids(n);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

int SplitMonotone(int n) {
  if (n <= 0 || n >= g.segSize) return 0;
  useOurHooks();
  try {
    return trapcore::SplitMonotone(n);
  } catch (const Failure&) {
    return 0;
  }
}

int TriangulatePieces(int n, int pieces, int (*triangles)[3], int capacity) {
  if (n <= 0 || pieces <= 0 || n >= g.segSize) return 0;
  g.capacity = capacity;
  useOurHooks();
  try {
    return trapcore::TriangulatePieces(pieces, triangles);
  } catch (const Failure&) {
    return 0;
  }
}
