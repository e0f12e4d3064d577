// Seidel's randomised incremental trapezoidation of a polygon with holes,
// its split into monotone polygons and their triangulation: the shared
// trapezoidation core (geokern/trapezoidation.h) run with the
// kernel's tables, sized by InitSeidel and grown when a polygon needs more,
// and its own insertion order.  Any other failure, a segment crossing the
// polygon included, answers -1.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "geokern/memory.h"
#include "geokern/seidel.h"
#include "layer_foundation.h"
#include "geokern/trapezoidation.h"

using namespace trapcore;

namespace {

// How far the shape-dependent tables may grow past their first size before
// a polygon is refused: their use is expected linear with a logarithmic
// worst case, so only a broken trapezoidation gets this far.
constexpr int kMaxTableGrowth = 64;

// First sizes per segment of the query nodes and trapezoids.  A random
// insertion order takes about 8.5 and 4.25 (merged trapezoids keep their
// entries), so these leave the growth between insertions to unusual shapes:
// a growth copies the tables and touches twice their memory.
constexpr int kFirstQueryNodes = 10;
constexpr int kFirstTrapezoids = 5;

// ---------------------------------------------------------------------------
// Random insertion order.  A private 15-bit generator reseeded with a fixed
// value at every call: the same polygon always gives the same triangles in
// the same order, and no other user of a random generator is disturbed.
// Past 32,768 segments one draw no longer covers the range and the order
// stops being a random permutation (the trapezoidation turns quadratic),
// so wider ranges join three draws into 45 bits; smaller ones keep the
// single draw and with it their triangles.

constexpr uint32_t kRandomSeed = 1;
constexpr int kDrawBits = 15;
constexpr uint32_t kDrawRange = 1u << kDrawBits;

struct Random15 {
  uint32_t state = kRandomSeed;
  int next() {
    state = state * 1103515245u + 12345u;
    return int((state / 65536u) % kDrawRange);
  }
  // A value in 0 .. range - 1.
  int below(int range) {
    if (uint32_t(range) <= kDrawRange) return next() % range;
    uint64_t wide = 0;
    for (int k = 0; k < 3; ++k) wide = (wide << kDrawBits) | uint64_t(next());
    return int(wide % uint64_t(range));
  }
};

void generateRandomOrdering(int n) {
  Random15 random;
  int* work = static_cast<int*>(Alloc(n + 1, sizeof(int)));
  for (int i = 0; i <= n; ++i) work[i] = i;
  int* p = work;
  for (int i = 1; i <= n; ++i, ++p) {
    const int m = random.below(n - i + 1) + 1;
    g.permute[i] = p[m];
    if (m != 1) p[m] = p[1];
  }
  Free(work);
  g.chooseIdx = 1;
}

// Biased randomised order: the random order is cut into rounds that double
// in size (the last holds the second half, the one before the quarter
// before it, ...), and each round is inserted in contour order.  Every
// round adds a random sample to the segments before it, which keeps the
// expected bounds of the random order, while consecutive insertions follow
// the boundary and locate their ends in the same part of the query
// structure and trapezoid table instead of anywhere in them.  Orders up to
// kFirstRound segments stay random.
constexpr int kFirstRound = 64;

int roundOf(int position, int n) {
  int round = 0;
  for (int end = n; position <= end / 2 && end / 2 >= kFirstRound; end /= 2) ++round;
  return round;
}

void biasRoundsToContours(int n) {
  if (n <= kFirstRound) return;
  const int rounds = roundOf(1, n) + 1;
  int* roundStart = static_cast<int*>(Alloc(rounds + 1, sizeof(int)));
  int* roundOfSegment = static_cast<int*>(Alloc(n + 1, sizeof(int)));
  for (int r = 0; r <= rounds; ++r) roundStart[r] = 0;
  for (int i = 1; i <= n; ++i) {
    const int r = roundOf(i, n);
    roundOfSegment[g.permute[i]] = r;
    ++roundStart[r + 1];
  }
  // Round 0 is the last one; rounds are laid out first (highest number) to last.
  int at = 1;
  for (int r = rounds - 1; r >= 0; --r) {
    const int size = roundStart[r + 1];
    roundStart[r + 1] = at;
    at += size;
  }
  for (int s = 1; s <= n; ++s) g.permute[roundStart[roundOfSegment[s] + 1]++] = s;
  Free(roundOfSegment);
  Free(roundStart);
}

int chooseSegment() { return g.permute[g.chooseIdx++]; }

// log*(n) with the natural logarithm, and the size of each insertion phase.
int logStar(int n) {
  int i = 0;
  for (double v = n; v >= 1; ++i) v = std::log(v);
  return i - 1;
}
int phaseEnd(int n, int h) {
  double v = n;
  for (int i = 0; i < h; ++i) v = std::log(v);
  return int(std::ceil(double(n) / v));
}

void growShapeTables(bool keepEntries);

// Between two insertions nothing refers into the tables, so a table close
// to full is grown there with its content kept; only a single insertion
// that overruns the remaining eighth starts the polygon again.
void insertNext() {
  const bool low = g.qSize - g.qIdx < g.qSize / 8 || g.trSize - g.trIdx < g.trSize / 8;
  if (low && g.trSize < kMaxTableGrowth * kFirstTrapezoids * g.segSize) growShapeTables(true);
  DoIt(chooseSegment());
}

void constructTrapezoids(int n) {
  const int root = FirstSegment(chooseSegment());
  for (int i = 1; i <= n; ++i) seg(i).root0 = seg(i).root1 = root;
  const int phases = logStar(n);
  for (int h = 1; h <= phases; ++h) {
    for (int i = phaseEnd(n, h - 1) + 1; i <= phaseEnd(n, h); ++i) insertNext();
    RelocateAllRoots(n);
  }
  for (int i = phaseEnd(n, phases) + 1; i <= n; ++i) insertNext();
}

// Every entry is written when it is taken, so a new polygon only resets
// the counters: nothing is cleared in proportion to the tables.
void resetCounters(int n) {
  g.qIdx = g.trIdx = 1;
  g.chainIdx = n;
  g.monIdx = g.opIdx = 0;
  g.chooseIdx = 1;
}

void fillSegments(int ncontours, const int* contours, const POINT3D* points) {
  int i = 1;
  for (int c = 0; c < ncontours; ++c) {
    const int count = *contours;
    contours += count + 1;
    const int first = i, last = i + count - 1;
    for (int j = 0; j < count; ++j, ++i) {
      Segment& s = seg(i);
      s.start = {double(points[i - 1].x), double(points[i - 1].y)};
      if (i == last) {
        s.next = first;
        s.prev = i - 1;
        seg(i - 1).end = s.start;
      } else if (i == first) {
        s.next = i + 1;
        s.prev = last;
        seg(last).end = s.start;
      } else {
        s.prev = i - 1;
        s.next = i + 1;
        seg(i - 1).end = s.start;
      }
      s.isInserted = 0;
      s.endTied = 0;
    }
  }
}

void freeTables() {
  FreeSafe(g.seg);
  FreeSafe(g.tr);
  FreeSafe(g.qs);
  FreeSafe(g.chain);
  FreeSafe(g.vert);
  FreeSafe(g.permute);
  FreeSafe(g.mon);
  FreeSafe(g.visited);
  g = Tables{};
}

// Writes the first byte of every page of a zeroed block (with the zero it
// holds), so that the system maps the pages now: the tables are sized once
// for a batch of polygons, and the first polygon should not pay a fault
// wherever its trapezoidation first reaches.
constexpr size_t kPage = 4096;

void commitPages(void* block, size_t bytes) {
  volatile char* bytesOf = static_cast<volatile char*>(block);
  for (size_t at = 0; at < bytes; at += kPage) bytesOf[at] = 0;
}

template <class T>
T* zeroed(int count) {
  void* block = AllocSafe(count, sizeof(T));
  const size_t bytes = size_t(count) * sizeof(T);
  // Tables this large are still walked far and wide (every round of the
  // insertion order spans the whole polygon): they go on huge pages.
  if (block && bytes >= 2 * geokern::kHugePageBytes) geokern::adviseHugePages(block, bytes);
  if (block) commitPages(block, bytes);
  return static_cast<T*>(block);
}

// The tables whose use depends on the polygon's shape, at qSize and trSize
// (the monotone pieces get as many entries as the trapezoids).
void allocShapeTables() {
  g.tr = zeroed<Trapezoid>(g.trSize);
  g.qs = zeroed<QNode>(g.qSize);
  g.chain = zeroed<ChainElement>(g.trSize);
  g.mon = zeroed<int>(g.trSize);
  g.monSize = g.trSize;
  g.visited = zeroed<int>(g.trSize);
}

// Doubles the shape-dependent tables.  They come back zeroed, except that
// with keepEntries (during the trapezoidation) the query nodes and
// trapezoids in use are kept.
void growShapeTables(bool keepEntries) {
  QNode* qs = g.qs;
  Trapezoid* tr = g.tr;
  FreeSafe(g.chain);
  FreeSafe(g.mon);
  FreeSafe(g.visited);
  g.qSize *= 2;
  g.trSize *= 2;
  allocShapeTables();
  if (keepEntries) {
    std::memcpy(static_cast<void*>(g.qs), qs, size_t(g.qIdx) * sizeof(QNode));
    std::memcpy(static_cast<void*>(g.tr), tr, size_t(g.trIdx) * sizeof(Trapezoid));
  }
  FreeSafe(qs);
  FreeSafe(tr);
}

int triangulate(int ncontours, const int* contours, const POINT3D* points, int (*triangles)[3], int capacity) {
  if (!g.segSize || ncontours <= 0 || !contours || !points || !triangles || capacity < 0) return -1;
  long total = 0;
  const int* c = contours;
  for (int k = 0; k < ncontours; ++k) {
    if (*c < 3) return -1;
    total += *c;
    if (total >= g.segSize) return -1;
    c += *c + 1;
  }
  const int n = int(total);
  for (;;) {
    resetCounters(n);
    hooks = Hooks{};
    g.capacity = capacity;
    try {
      fillSegments(ncontours, contours, points);
      generateRandomOrdering(n);
      biasRoundsToContours(n);
      constructTrapezoids(n);
      const int nmonpoly = SplitMonotone(n);
      if (nmonpoly == 0) return -1;
      return TriangulatePieces(nmonpoly, triangles);
    } catch (const TableFull&) {
      if (g.trSize >= kMaxTableGrowth * kFirstTrapezoids * g.segSize) return -1;
    } catch (const Failure&) {
      return -1;
    }
    growShapeTables(false);
  }
}

}  // namespace

void InitSeidel(int n) {
  freeTables();
  if (n < 0) n = 0;
  const int segSize = n + 1;
  g.segSize = segSize;
  g.qSize = kFirstQueryNodes * segSize;
  g.trSize = kFirstTrapezoids * segSize;
  g.seg = zeroed<Segment>(segSize);
  g.vert = zeroed<VertexChains>(segSize);
  g.permute = zeroed<int>(segSize);
  allocShapeTables();
}

void FreeSeidel(void) { freeTables(); }

int SeidelTriangulatePolygon(int ncontours, const int* contours, const POINT3D* points, int (*triangles)[3]) {
  return triangulate(ncontours, contours, points, triangles, g.segSize);
}

int SeidelTriangulateInto(int ncontours, const int* contours, const POINT3D* points, int (*triangles)[3],
                          int capacity) {
  return triangulate(ncontours, contours, points, triangles, capacity);
}

int is_point_inside_polygon(const double point[2]) {
  if (!g.segSize || !point) return 0;
  try {
    const Point v = {point[0], point[1]};
    const Trapezoid& t = tr(GetEndPoint(v, v, 1));
    if (t.state != kValid || t.lseg <= 0 || t.rseg <= 0) return 0;
    return aboveOrEqual(seg(t.rseg).end, seg(t.rseg).start) ? 1 : 0;
  } catch (const Failure&) {
    return 0;
  }
}
