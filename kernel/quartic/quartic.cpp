// Quartic patch smoothing.
//
// Every facet of the work mesh is split into quads about its centre, one
// per corner: quad (C, M-, V, M+) of corner V, M- and M+ the midpoints of
// the sides before and after V.  Each quad carries a 5 x 5 net R[0 .. 24]
// (row 0 from V to M+, column 0 from V to M-, R[24] at C) and working
// points R[25 .. 28].  The nets' corners and boundary rows are set from
// averages and first-harmonic sums round each vertex and each centre, and
// each boundary row is written once and copied into the neighbour that
// shares it, so that neighbouring patches meet exactly.
//
// Quad q of a facet f of k corners is number first[f] + j for corner j; its
// neighbours are found in constant time: round its centre they are the
// quads of the corners before and after; round its vertex, the next one
// lies in the facet across its M+ side, found through the directed side.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/convexify.h"
#include "geokern/group.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/quartic.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "layer_foundation.h"
#include "layer_model.h"

using namespace geokern;

namespace {

constexpr int kNet = 5;          // control points per row and column
constexpr int kDegree = kNet - 1;
constexpr int kRecord = 29;      // net and working points per quad
constexpr int kInner = 25;       // the quad's inner point
constexpr int kWorkA = 26, kWorkB = 27, kWorkC = 28;
constexpr int kCentreCorner = 24;
constexpr int kPlusCorner = 4;
constexpr int kMinusCorner = 20;
// Convexification: cuts along the inward bisector, recorded as edges.
constexpr int kConvexifyMode = 1;
constexpr uint32_t kConvexifyFlags = 2;
constexpr int kQuadFacet = 4;

bool refuse(const char* why) {
  setLastError("InternalSmoothByQuartic", why);
  return false;
}

uint64_t sideKey(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }

// The split quads of a closed, consistently oriented work mesh and their
// neighbours.
class QuadMesh {
 public:
  // False when a side lies on one facet only or is run the same way twice.
  bool build(const REP3D* work) {
    const int P = work->numPts;
    forEachFacetOf(work, [&](int, int, const int* c, int k) {
      const int f = int(first_.size());
      first_.push_back(int(vertex_.size()));
      centre_.push_back(D3{});
      POINT3D g;
      Barycenter_Facet_REP3D(&g, work->points, c - 1);
      centre_[size_t(f)] = d3(g);
      for (int j = 0; j < k; ++j) {
        vertex_.push_back(c[j]);
        facet_.push_back(f);
        next_.push_back(c[(j + 1) % k]);
        prev_.push_back(c[(j + k - 1) % k]);
      }
    });
    first_.push_back(int(vertex_.size()));
    const int n = quads();
    // Directed side a -> b of a facet: the quad at b (whose M- it is).
    std::unordered_map<uint64_t, int> headQuad;
    headQuad.reserve(size_t(n) * 2);
    for (int q = 0; q < n; ++q) {
      if (vertex_[size_t(q)] < 0 || vertex_[size_t(q)] >= P) return false;
      if (!headQuad.emplace(sideKey(prev_[size_t(q)], vertex_[size_t(q)]), q).second) return false;
    }
    nextV_.assign(size_t(n), -1);
    for (int q = 0; q < n; ++q) {
      const auto it = headQuad.find(sideKey(next_[size_t(q)], vertex_[size_t(q)]));
      if (it == headQuad.end()) return false;
      nextV_[size_t(q)] = it->second;
    }
    prevV_.assign(size_t(n), -1);
    for (int q = 0; q < n; ++q) prevV_[size_t(nextV_[size_t(q)])] = q;
    points_ = work->points;
    return singleFans(P);
  }

  int quads() const { return int(vertex_.size()); }
  // One quad of each vertex's fan, -1 for a vertex on no facet.
  const std::vector<int>& fanStarts() const { return fanStart_; }
  int facets() const { return int(first_.size()) - 1; }
  int firstOf(int f) const { return first_[size_t(f)]; }
  int sizeOf(int f) const { return first_[size_t(f) + 1] - first_[size_t(f)]; }
  int facetOf(int q) const { return facet_[size_t(q)]; }
  int nextV(int q) const { return nextV_[size_t(q)]; }
  int prevV(int q) const { return prevV_[size_t(q)]; }
  int nextC(int q) const {
    const int f = facetOf(q), j = q - firstOf(f);
    return firstOf(f) + (j + 1) % sizeOf(f);
  }
  int prevC(int q) const {
    const int f = facetOf(q), k = sizeOf(f), j = q - firstOf(f);
    return firstOf(f) + (j + k - 1) % k;
  }
  D3 vertex(int q) const { return d3(points_[vertex_[size_t(q)]]); }
  D3 minusMid(int q) const { return 0.5 * (vertex(q) + d3(points_[prev_[size_t(q)]])); }
  D3 plusMid(int q) const { return 0.5 * (vertex(q) + d3(points_[next_[size_t(q)]])); }
  D3 centre(int q) const { return centre_[size_t(facetOf(q))]; }

 private:
  // Every vertex's quads form one fan: a vertex where two cones touch has
  // two, and its smoothed corner would be one point for both.
  bool singleFans(int pointCount) {
    std::vector<int> count(size_t(pointCount), 0);
    fanStart_.assign(size_t(pointCount), -1);
    for (int q = 0; q < quads(); ++q) {
      ++count[size_t(vertex_[size_t(q)])];
      fanStart_[size_t(vertex_[size_t(q)])] = q;
    }
    for (int v = 0; v < pointCount; ++v) {
      const int start = fanStart_[size_t(v)];
      if (start < 0) continue;
      int h = 1;
      for (int g = nextV(start); g != start; g = nextV(g)) ++h;
      if (h != count[size_t(v)]) return false;
    }
    return true;
  }

  std::vector<int> first_, vertex_, facet_, next_, prev_, nextV_, prevV_, fanStart_;
  std::vector<D3> centre_;
  const POINT3D* points_ = nullptr;
};

// The nets of every quad, filled step by step.
class Nets {
 public:
  // The records come zeroed from the kernel allocator, which puts a block
  // this large (tens of megabytes for a mesh of ten thousand facets) on huge
  // pages: filling it then takes a page fault per huge page.
  Nets(const QuadMesh& m, double b, double c)
      : m_(m), b_(b), c_(c), r_(static_cast<D3*>(Alloc(m.quads() * kRecord, int(sizeof(D3))))) {}
  ~Nets() { Free(r_); }
  Nets(const Nets&) = delete;
  Nets& operator=(const Nets&) = delete;

  void build() {
    innerPoints();
    std::vector<std::vector<int>> vertexFans;
    for (int start : m_.fanStarts())
      if (start >= 0) vertexFans.push_back(fan(start, [&](int q) { return m_.nextV(q); }));
    std::vector<std::vector<int>> centreFans;
    for (int f = 0; f < m_.facets(); ++f) centreFans.push_back(fan(m_.firstOf(f), [&](int q) { return m_.prevC(q); }));

    for (const auto& f : vertexFans) harmonics(f, 0, [&](int q) { return m_.nextV(q); });
    for (int q = 0; q < m_.quads(); ++q) midpointCorner(q);
    for (const auto& f : vertexFans) vertexRows(f);
    for (int q = 0; q < m_.quads(); ++q) vertexTwist(q);
    for (const auto& f : centreFans) harmonics(f, kCentreCorner, [&](int q) { return m_.prevC(q); });
    for (const auto& f : centreFans) centreRows(f);
    for (int q = 0; q < m_.quads(); ++q) centreTwist(q);
  }

  D3 at(int q, int i) const { return r_[size_t(q) * kRecord + size_t(i)]; }

 private:
  D3& R(int q, int i) { return r_[size_t(q) * kRecord + size_t(i)]; }

  template <class Step>
  std::vector<int> fan(int start, Step step) const {
    std::vector<int> out{start};
    for (int q = step(start); q != start; q = step(q)) out.push_back(q);
    return out;
  }

  // Step 1: the inner point on the diagonal, and the centre corner.
  void innerPoints() {
    const double b = b_, a = 1 - b;
    for (int q = 0; q < m_.quads(); ++q) {
      R(q, kInner) = a * a * m_.vertex(q) + b * a * m_.plusMid(q) + b * b * m_.centre(q) + b * a * m_.minusMid(q);
      R(q, 12) = R(q, kInner);
      R(q, kCentreCorner) = m_.centre(q);
    }
  }

  // The smoothed corner of a fan (vertex: slot 0; centre: slot 24) and the
  // working points: the first harmonic round the fan and the means with the
  // following quad.
  template <class Step>
  void harmonics(const std::vector<int>& fan, int corner, Step step) {
    const int h = int(fan.size());
    const D3 old = corner == 0 ? m_.vertex(fan[0]) : m_.centre(fan[0]);
    D3 sum;
    for (int q : fan) sum = sum + R(step(q), kInner);
    const D3 smoothed = (1 - c_) * old + (c_ / h) * sum;
    for (int q : fan) R(q, corner) = smoothed;
    for (int q : fan) {
      D3 wave;
      int g = q;
      for (int u = 1; u <= h; ++u) {
        g = step(g);
        wave = wave + std::cos(2 * std::numbers::pi * u / h) * R(g, kInner);
      }
      R(q, kWorkA) = smoothed + (c_ / h) * wave;
    }
    for (int q : fan) {
      const int g = step(q);
      R(q, kWorkB) = 0.5 * (R(q, kWorkA) + R(g, kWorkA));
      R(q, kWorkC) = 0.5 * (R(q, kInner) + R(g, kInner));
    }
  }

  // Step 3: the M+ corner, the mean of the four quads' inner points there.
  void midpointCorner(int q) {
    const int across = m_.nextV(q);
    const int others[4] = {q, m_.nextC(q), across, m_.prevC(across)};
    D3 sum;
    for (int g : others) sum = sum + R(g, kInner);
    R(q, kPlusCorner) = 0.25 * sum;
  }

  static double weight(int h) { return std::cos(2 * std::numbers::pi / h); }

  // Step 4: row 0 and its copy into the next quad's column 0.
  void vertexRows(const std::vector<int>& fan) {
    const double w = weight(int(fan.size()));
    for (int q : fan) {
      R(q, 1) = 0.25 * (3 * R(q, kWorkB) + R(q, 0));
      R(q, 2) = 0.5 * (R(q, kWorkB) + R(q, kWorkC));
      R(q, 3) = 0.25 * (3 * R(q, kWorkC) + R(q, kPlusCorner));
      R(q, 6) = (3 * w / 8) * R(q, kInner) + ((6 - 3 * w) / 8) * R(q, kWorkA) + 0.25 * R(q, 0);
      R(q, 8) = 0.25 * (3 * R(q, kInner) + R(q, kPlusCorner));
    }
    for (int q : fan) {
      const int g = m_.nextV(q);
      for (int i = 1; i <= 4; ++i) R(g, 5 * i) = R(q, i);
    }
  }

  // Step 5: the twist points on both sides of the V-M+ side of e.
  void vertexTwist(int e) {
    const double w = weight(fanSizeAtVertex(e));
    const int B = m_.nextV(e), K = m_.nextC(e), D = m_.prevC(B);
    const D3 delta = (1 - c_) * ((R(e, kInner) - R(B, kInner)) + (R(e, kWorkA) - R(B, kWorkA)));
    R(e, 7) = (w / 16) * R(K, kInner) + ((8 - w) / 16) * R(e, kInner) + 0.5 * R(e, kWorkA) - delta;
    R(B, 11) = (w / 16) * R(D, kInner) + ((8 - w) / 16) * R(B, kInner) + 0.5 * R(B, kWorkA) + delta;
  }

  // Step 7: row 4 and its copy into the previous quad's column 4.
  void centreRows(const std::vector<int>& fan) {
    const double w = weight(int(fan.size()));
    for (int q : fan) {
      R(q, 23) = 0.25 * (3 * R(q, kWorkB) + R(q, kCentreCorner));
      R(q, 22) = 0.5 * (R(q, kWorkB) + R(q, kWorkC));
      R(q, 21) = 0.25 * (3 * R(q, kWorkC) + R(q, kMinusCorner));
      R(q, 18) = (3 * w / 8) * R(q, kInner) + ((6 - 3 * w) / 8) * R(q, kWorkA) + 0.25 * R(q, kCentreCorner);
      R(q, 16) = 0.25 * (3 * R(q, kInner) + R(q, kMinusCorner));
    }
    for (int q : fan) {
      const int g = m_.prevC(q);
      R(g, 9) = R(q, 21);
      R(g, 14) = R(q, 22);
      R(g, 19) = R(q, 23);
      R(g, 24) = R(q, 24);
    }
  }

  // Step 8: the twist points on both sides of the C-M- side of e.
  void centreTwist(int e) {
    const double w = weight(m_.sizeOf(m_.facetOf(e)));
    const int B = m_.prevC(e), K = m_.prevV(e), D = e;
    const D3 delta = (1 - c_) * ((R(e, kInner) - R(B, kInner)) + (R(e, kWorkA) - R(B, kWorkA)));
    R(e, 17) = (w / 16) * R(K, kInner) + ((8 - w) / 16) * R(e, kInner) + 0.5 * R(e, kWorkA) - delta;
    R(B, 13) = (w / 16) * R(D, kInner) + ((8 - w) / 16) * R(B, kInner) + 0.5 * R(B, kWorkA) + delta;
  }

  int fanSizeAtVertex(int q) const {
    int h = 1;
    for (int g = m_.nextV(q); g != q; g = m_.nextV(g)) ++h;
    return h;
  }

  const QuadMesh& m_;
  double b_, c_;
  D3* r_;
};

PATCH_NURBS* patchOf(const Nets& nets, int q) {
  PATCH_NURBS* p = Allouer_Patch_NURBS(kNet, kNet, kDegree, kDegree);
  for (int i = 0; i < kNet; ++i)
    for (int j = 0; j < kNet; ++j) {
      const D3 v = nets.at(q, kNet * i + j);
      p->ctrlPts[i][j] = POINT3D{float(v.x), float(v.y), float(v.z)};
      p->weights[i][j] = 1.0;
    }
  for (int k = 0; k < 2 * kNet; ++k) p->knotsU[k] = p->knotsV[k] = k < kNet ? 0.0 : 1.0;
  return p;
}

// Converts the patch (which the shape then owns) into the output list.
void emit(PATCH_NURBS* patch, int steps, std::vector<void*>* out) {
  GEN3D* shape = PATCH_NURBS_2_REP3D(patch, steps, steps);
  if (!shape) {
    Free_Patch_NURBS(patch);
    return;
  }
  Update_Box_GEN3D(shape);
  out->push_back(shape);
}

// Joins a and b; the inputs are released when they joined.
PATCH_NURBS* joined(PATCH_NURBS* a, PATCH_NURBS* b) {
  PATCH_NURBS* j = Concat_Patch_NURBS(a, b);
  if (j) {
    Free_Patch_NURBS(a);
    Free_Patch_NURBS(b);
  }
  return j;
}

// The four patches of a quad facet: the two pairs, then the two halves,
// joined where the join succeeds; what does not join is output apart.
void emitQuadFacet(PATCH_NURBS* p[4], int steps, std::vector<void*>* out) {
  PATCH_NURBS* half[2];
  bool whole = true;
  for (int h = 0; h < 2; ++h) {
    half[h] = joined(p[2 * h], p[2 * h + 1]);
    if (!half[h]) {
      whole = false;
      emit(p[2 * h], steps, out);
      emit(p[2 * h + 1], steps, out);
    }
  }
  if (whole) {
    if (PATCH_NURBS* all = joined(half[0], half[1])) {
      emit(all, steps, out);
      return;
    }
  }
  for (PATCH_NURBS* h : half)
    if (h) emit(h, steps, out);
}

// The work copy: repeated corners dropped and non-convex facets cut.
GEN3D* workCopy(GEN3D* mesh) {
  GEN3D* work = detachedCopy(mesh);
  KillRedundantPtInFacets(work);
  Convexify_GEN3D(work, kConvexifyMode, kConvexifyFlags, nullptr);
  return work;
}

}  // namespace

GEN3D* InternalSmoothByQuartic(GEN3D* mesh, int steps, double b, double c) {
  if (steps < 1) return refuse("the steps must be at least 1"), nullptr;
  if (!isShape(mesh) || asRep(mesh)->numFacets < 1) return refuse("not a shape with facets"), nullptr;
  GEN3D* work = workCopy(mesh);
  QuadMesh quads;
  if (!quads.build(asRep(work))) {
    Free_GEN3D(work);
    return refuse("the mesh is not closed, manifold and consistently oriented"), nullptr;
  }
  Nets nets(quads, b, c);
  nets.build();
  Free_GEN3D(work);

  std::vector<void*> shapes;
  for (int f = 0; f < quads.facets(); ++f) {
    const int first = quads.firstOf(f), k = quads.sizeOf(f);
    if (k == kQuadFacet) {
      PATCH_NURBS* p[4];
      for (int i = 0; i < 4; ++i) p[i] = patchOf(nets, first + i);
      emitQuadFacet(p, steps, &shapes);
    } else {
      for (int i = 0; i < k; ++i) emit(patchOf(nets, first + i), steps, &shapes);
    }
  }
  if (shapes.empty()) return refuse("no patch could be converted"), nullptr;
  ARRAY list = ListToArray(int(shapes.size()), shapes.data());
  GEN3D* group = Group_GEN3D(list, false);
  Free(list);
  return group;
}
