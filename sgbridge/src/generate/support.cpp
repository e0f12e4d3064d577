// The support layer.  Loop vertices keep a successor link as segments
// arrive (a segment (lo, hi) makes hi the successor of lo when lo has none,
// else lo the successor of hi), but those links lose a side when segments
// come out of order and in mixed directions.  Ending a loop therefore walks
// the segments themselves: a face needs every vertex on exactly two of them
// and one walk through all; a chain needs one piece whose vertices lie on at
// most two.  Every walk is bounded by the vertex count.
//
// Points are matched by exact coordinates through a hash index (the loop's
// vertices and the face set's points each have one), so a point keeps the
// number the first equal point took and a face set of n points is built in
// O(n).  Equality is the float comparison: -0 equals +0, and a NaN
// coordinate matches nothing, so such a point is always appended.
//
// Tagged blocks are also kept in a registry of live blocks, so that a pointer
// that did not come from xavmalloc is recognised without reading the memory
// in front of it.
#include "sgbridge/support.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "write/report.h"
#include "generate/support_internal.h"

namespace {

constexpr char kTag[4] = {'x', 'a', 'v', '\0'};
constexpr size_t kTagSize = sizeof kTag;
constexpr size_t kLogTextMax = 4095;

std::string* gLogPath = nullptr;  // none: the log is off
XAV_EXITFUN gExitFun = nullptr;
int gFaceSetFlag = 0;

std::unordered_set<void*>& taggedBlocks() {
  static auto* blocks = new std::unordered_set<void*>;
  return *blocks;
}

// Exact coordinates as a hash key: the bit patterns, -0 folded onto +0.
struct PointKey {
  uint32_t bits[3];
  bool operator==(const PointKey& o) const {
    return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
  }
};

struct PointKeyHash {
  size_t operator()(const PointKey& k) const {
    uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (uint32_t b : k.bits) h = (h ^ b) * 0x100000001b3ULL + (h >> 29);
    return size_t(h);
  }
};

// False for a point with a NaN coordinate, which equals no point.
bool pointKey(float x, float y, float z, PointKey* key) {
  const float xyz[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    if (xyz[i] != xyz[i]) return false;
    const float v = xyz[i] == 0.0f ? 0.0f : xyz[i];
    std::memcpy(&key->bits[i], &v, sizeof v);
  }
  return true;
}

using PointIndex = std::unordered_map<PointKey, int, PointKeyHash>;

// The number of the first point equal to (x, y, z), or the next number
// (append the point then): *added tells which.
int indexPoint(PointIndex& index, int next, float x, float y, float z, bool* added) {
  PointKey key;
  *added = true;
  if (!pointKey(x, y, z, &key)) return next;
  const auto [at, inserted] = index.try_emplace(key, next);
  *added = inserted;
  return at->second;
}

// The builders' module state.  The records handed out point into these
// vectors, refreshed after every change.
struct Builders {
  bool hasFaceSet = false;
  bool hasLineSet = false;
  bool hasLoop = false;
  XAV_FACESET faceSet{};
  std::vector<float> facePoints;
  std::vector<int> faceIndices;
  XAV_LINESET lineSet{};
  std::vector<float> linePoints;
  XAV_LOOP loop{};
  std::vector<XAV_VERTEX> vertices;
  std::vector<std::pair<int, int>> segments;  // vertex numbers of each segment
  PointIndex faceIndex;  // facePoints by coordinates
  PointIndex loopIndex;  // vertices by coordinates

  void syncFaceSet() {
    faceSet.numPoints = int(facePoints.size() / 3);
    faceSet.points = facePoints.empty() ? nullptr : facePoints.data();
    faceSet.numIndices = int(faceIndices.size());
    faceSet.indices = faceIndices.empty() ? nullptr : faceIndices.data();
  }
  void syncLineSet() {
    lineSet.numPoints = int(linePoints.size() / 3);
    lineSet.points = linePoints.empty() ? nullptr : linePoints.data();
  }
  void syncLoop() {
    loop.numVertices = int(vertices.size());
    loop.vertices = vertices.empty() ? nullptr : vertices.data();
  }
  void discardLoop() {
    hasLoop = false;
    std::vector<XAV_VERTEX>().swap(vertices);
    std::vector<std::pair<int, int>>().swap(segments);
    PointIndex().swap(loopIndex);
    syncLoop();
  }
  void openLoop() {
    discardLoop();
    hasLoop = true;
  }
  void destroyFaceSet() {
    hasFaceSet = false;
    std::vector<float>().swap(facePoints);
    std::vector<int>().swap(faceIndices);
    PointIndex().swap(faceIndex);
    faceSet = XAV_FACESET{};
    discardLoop();
  }
  void destroyLineSet() {
    hasLineSet = false;
    std::vector<float>().swap(linePoints);
    lineSet = XAV_LINESET{};
    discardLoop();
  }
};

Builders& builders() {
  static auto* b = new Builders;
  return *b;
}

int loopVertex(Builders& b, float x, float y, float z) {
  bool added = false;
  const int i = indexPoint(b.loopIndex, int(b.vertices.size()), x, y, z, &added);
  if (added) b.vertices.push_back(XAV_VERTEX{x, y, z, -1});
  return i;
}

int facePoint(Builders& b, const XAV_VERTEX& v) {
  bool added = false;
  const int i = indexPoint(b.faceIndex, int(b.facePoints.size() / 3), v.x, v.y, v.z, &added);
  if (added) b.facePoints.insert(b.facePoints.end(), {v.x, v.y, v.z});
  return i;
}

// The loop as an undirected graph: every vertex's segments.  A vertex on
// more than two segments makes the loop unusable.
struct Incidence {
  std::vector<int> ends;  // per segment, its two vertices (2 s, 2 s + 1)
  std::vector<std::vector<int>> segmentsAt;
  bool simple = true;

  Incidence(const std::vector<std::pair<int, int>>& segments, int n) : segmentsAt(size_t(n)) {
    for (size_t e = 0; e < segments.size(); ++e) {
      ends.insert(ends.end(), {segments[e].first, segments[e].second});
      for (int v : {segments[e].first, segments[e].second}) {
        segmentsAt[size_t(v)].push_back(int(e));
        if (segmentsAt[size_t(v)].size() > 2) simple = false;
      }
    }
  }
  int degree(int v) const { return int(segmentsAt[size_t(v)].size()); }
  int other(int e, int v) const { return ends[size_t(2 * e)] == v ? ends[size_t(2 * e + 1)] : ends[size_t(2 * e)]; }

  // Walks length vertices from start, never back along the segment just
  // taken, first towards the lower-numbered neighbour.  False when the walk
  // stops early or comes back to its start before the last step.
  bool walk(int start, int length, std::vector<int>* path) const {
    int at = start, came = -1;
    for (int k = 0; k < length; ++k) {
      if (k > 0 && at == start && k != length - 1) return false;
      path->push_back(at);
      if (k == length - 1) break;
      int next = -1;
      for (int e : segmentsAt[size_t(at)]) {
        if (e == came) continue;
        if (next < 0 || other(e, at) < other(next, at)) next = e;
      }
      if (next < 0) return false;
      came = next;
      at = other(next, at);
    }
    return true;
  }
};

// Line-set mode: the loop must be exactly one chain.
int endChain(Builders& b) {
  const int n = int(b.vertices.size());
  if (!b.hasLoop || n < 2) {
    b.discardLoop();
    return 0;
  }
  const Incidence g(b.segments, n);
  int ends = 0, start = -1;
  for (int v = 0; v < n; ++v)
    if (g.degree(v) == 1) {
      ++ends;
      if (start < 0) start = v;
    }
  std::vector<int> path;
  const bool open = ends == 2;
  if (!g.simple || (ends != 0 && !open) || !g.walk(open ? start : 0, open ? n : n + 1, &path)) {
    b.destroyLineSet();
    return 0;
  }
  std::vector<float> chain;
  for (int v : path) chain.insert(chain.end(), {b.vertices[size_t(v)].x, b.vertices[size_t(v)].y, b.vertices[size_t(v)].z});
  b.linePoints.swap(chain);
  b.syncLineSet();
  b.discardLoop();
  return 1;
}

// Face-set mode: a walk from vertex 0 that comes back after visiting every
// vertex once.
int endFace(Builders& b) {
  if (!b.hasLoop) return 0;
  const int n = int(b.vertices.size());
  if (n < 3) {
    b.discardLoop();
    return 0;
  }
  const Incidence g(b.segments, n);
  bool closed = g.simple;
  for (int v = 0; v < n && closed; ++v) closed = g.degree(v) == 2;
  std::vector<int> path;
  closed = closed && g.walk(0, n + 1, &path) && path.back() == 0;
  if (closed) {
    path.pop_back();
    for (int v : path) b.faceIndices.push_back(facePoint(b, b.vertices[size_t(v)]));
    b.faceIndices.push_back(-1);
    ++b.faceSet.numFaces;
  }
  b.syncFaceSet();
  b.discardLoop();
  return closed ? 1 : 0;
}

}  // namespace

int xavGetFaceSetFlag() { return gFaceSetFlag; }
void xavClearFaceSetFlag() { gFaceSetFlag = 0; }

void xavSetLogFile(const char* path) {
  delete gLogPath;
  gLogPath = nullptr;
  if (!path) return;
  try {
    gLogPath = new std::string(path);
  } catch (const std::bad_alloc&) {
    gLogPath = nullptr;
  }
}

int xavLog(const char* format, ...) {
  if (!gLogPath || !format) return 0;
  char text[kLogTextMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (FILE* f = std::fopen(gLogPath->c_str(), "a+")) {
    std::fputs(text, f);
    std::fclose(f);
  }
  return 0;
}

void xavExit(int code) {
  xavLog("xavExit...");
  if (!gExitFun) {
    xavLog(" does nothing\n");
    return;
  }
  xavLog(" call exitfun\n");
  gExitFun(code);
}

XAV_EXITFUN xavSetExitFun(XAV_EXITFUN fn) {
  gExitFun = fn;
  return fn;
}

void* xavmalloc(int size) {
  if (size < 0) return nullptr;
  auto* raw = static_cast<char*>(std::malloc(kTagSize + size_t(size)));
  if (!raw) return nullptr;
  std::memcpy(raw, kTag, kTagSize);
  void* user = raw + kTagSize;
  try {
    taggedBlocks().insert(user);
  } catch (const std::bad_alloc&) {
    std::free(raw);
    return nullptr;
  }
  return user;
}

void* xavrealloc(void* block, int size) {
  if (!block || size < 0) return nullptr;
  auto& blocks = taggedBlocks();
  auto found = blocks.find(block);
  if (found == blocks.end()) return nullptr;
  auto* raw = static_cast<char*>(block) - kTagSize;
  auto* grown = static_cast<char*>(std::realloc(raw, kTagSize + size_t(size)));
  if (!grown) return nullptr;
  void* user = grown + kTagSize;
  if (user == block) return user;
  blocks.erase(found);
  try {
    blocks.insert(user);
  } catch (const std::bad_alloc&) {
    // The set just gave a node back, so this does not happen; stay safe.
    std::free(grown);
    return nullptr;
  }
  return user;
}

void xavfree(void* block) {
  if (!block) return;
  auto& blocks = taggedBlocks();
  auto found = blocks.find(block);
  if (found == blocks.end()) return;
  blocks.erase(found);
  std::free(static_cast<char*>(block) - kTagSize);
}

XAV_FACESET* xavStartFaceSet() {
  Builders& b = builders();
  b.destroyFaceSet();
  b.hasFaceSet = true;
  b.syncFaceSet();
  return &b.faceSet;
}

XAV_LOOP* xavStartLineSet() {
  Builders& b = builders();
  b.destroyLineSet();
  b.hasLineSet = true;
  b.syncLineSet();
  b.openLoop();
  return &b.loop;
}

XAV_LOOP* xavStartFace() {
  Builders& b = builders();
  if (!b.hasFaceSet && !b.hasLineSet) return nullptr;
  b.openLoop();
  return &b.loop;
}

int xavAddSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
  Builders& b = builders();
  if (!b.hasLoop) return 0;
  try {
    const int i = loopVertex(b, x1, y1, z1);
    const int j = loopVertex(b, x2, y2, z2);
    const int lo = i < j ? i : j, hi = i < j ? j : i;
    if (b.vertices[size_t(lo)].successor < 0) b.vertices[size_t(lo)].successor = hi;
    else b.vertices[size_t(hi)].successor = lo;
    b.segments.emplace_back(i, j);
  } catch (const std::bad_alloc&) {
    b.discardLoop();
    // A face lost for want of memory loses the scene it was to join.
    return ReportError(kErrNoMemory, "xavAddSegment", "Loop", 0);
  }
  b.syncLoop();
  return 1;
}

int xavEndFace() {
  Builders& b = builders();
  try {
    if (b.hasLineSet) return endChain(b);
    if (b.hasFaceSet) return endFace(b);
  } catch (const std::bad_alloc&) {
    if (b.hasLineSet) b.destroyLineSet();
    else b.discardLoop();
    b.syncFaceSet();
    ReportError(kErrNoMemory, "xavEndFace", "Loop", 0);
  }
  return 0;
}

XAV_FACESET* xavEndFaceSet() {
  Builders& b = builders();
  if (!b.hasFaceSet) return nullptr;
  if (b.faceSet.numFaces == 0) {
    b.destroyFaceSet();
    return nullptr;
  }
  gFaceSetFlag = 1;
  return &b.faceSet;
}

XAV_LINESET* xavEndLineSet() {
  Builders& b = builders();
  if (!b.hasLineSet) return nullptr;
  if (b.lineSet.numPoints < 2) {
    b.destroyLineSet();
    return nullptr;
  }
  return &b.lineSet;
}

void xavDestroyFaceSet() { builders().destroyFaceSet(); }

void xavDestroyLineSet() { builders().destroyLineSet(); }
