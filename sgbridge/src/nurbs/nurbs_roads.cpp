// Sampling of the NURBS nodes that do not become NURBS objects.  Every
// record is first built as a kernel record and checked, so the samplers only
// ever see sorted finite knots, finite points and degrees they can evaluate.
#include "nurbs/nurbs_roads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/pointtab.h"
#include "sgbridge/j3d_generator.h"
#include "sgbridge/nurbs_sampler.h"
#include "sgbridge/support.h"

namespace {

// Releases a kernel record on every way out.
template <class T, void (*Release)(T*)>
struct Owned {
  // Callers test the record for null before wrapping it, so Release is only ever given a real
  // record.
  T* p;
  explicit Owned(T* record) : p(record) {}
  ~Owned() { Release(p); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};
using OwnedCurve = Owned<NURBS, Free_NURBS>;
using OwnedPatch = Owned<PATCH_NURBS, Free_Patch_NURBS>;

// Holds the array samplePolyline has filled in, and frees it also when the samples turn out too
// few to use.
struct OwnedPoints {
  PX_POINTS p{0, nullptr};
  ~OwnedPoints() { xavfree(p.points); }
};

// Splits a homogeneous control point into its place and its weight: (2, 4, 6, 2) gives the point
// (1, 2, 3) with weight 2. Only the weight is tested here; a coordinate that is not finite goes on
// into the record, and the Check_ call has to find it.
bool divided(const SbVec4f& h, POINT3D* point, double* weight) {
  if (!std::isfinite(h[3]) || h[3] == 0) return false;
  *point = POINT3D{h[0] / h[3], h[1] / h[3], h[2] / h[3]};
  *weight = h[3];
  return true;
}

// The kernel record of a curve, null when the counts do not agree.
NURBS* curveRecord(int degree, const std::vector<SbVec4f>& points, const std::vector<float>& knots) {
  // Counted in 64 bits so that the sums cannot overflow, and bounded before n is narrowed to int.
  // A cubic with 4 points must bring 4 + 3 + 1 = 8 knots.
  const int64_t n = int64_t(points.size());
  if (degree < 1 || degree > kMaxNurbsDegree || n < degree + 1 || int64_t(knots.size()) != n + degree + 1 ||
      n > INT32_MAX / 2)
    return nullptr;
  NURBS* curve = Allouer_NURBS(int(n), degree);
  for (int64_t i = 0; i < n; ++i) {
    double w = 0;
    if (!divided(points[size_t(i)], &curve->ctrlPts[i], &w)) {
      Free_NURBS(curve);
      return nullptr;
    }
    curve->weights[i] = w;
  }
  std::copy(knots.begin(), knots.end(), curve->knots);
  return curve;
}

PATCH_NURBS* patchRecord(const NurbsSurfaceInput& s) {
  // The product is formed in 64 bits: two large int counts could wrap round and match the number
  // of points by accident.
  const int64_t total = int64_t(s.numU) * s.numV;
  if (s.numU < 1 || s.numV < 1 || total != int64_t(s.points.size()) || s.uDegree < 1 || s.vDegree < 1 ||
      s.uDegree > kMaxNurbsDegree || s.vDegree > kMaxNurbsDegree ||
      int64_t(s.uKnots.size()) != int64_t(s.numU) + s.uDegree + 1 ||
      int64_t(s.vKnots.size()) != int64_t(s.numV) + s.vDegree + 1)
    return nullptr;
  PATCH_NURBS* patch = Allouer_Patch_NURBS(s.numU, s.numV, s.uDegree, s.vDegree);
  for (int i = 0; i < s.numU; ++i)
    for (int j = 0; j < s.numV; ++j) {
      double w = 0;
      // The input runs through u fastest while the record is indexed [u][v]: with numU 4, the
      // point i = 1, j = 2 is read from place 9.
      if (!divided(s.points[size_t(i + int64_t(j) * s.numU)], &patch->ctrlPts[i][j], &w)) {
        Free_Patch_NURBS(patch);
        return nullptr;
      }
      patch->weights[i][j] = w;
    }
  std::copy(s.uKnots.begin(), s.uKnots.end(), patch->knotsU);
  std::copy(s.vKnots.begin(), s.vKnots.end(), patch->knotsV);
  return patch;
}

// pxComputeNURBSCurve over the whole parameter range of a checked curve.
bool samplePolyline(int degree, std::vector<float> homogeneous, std::vector<float> knots, int numPoints,
                    OwnedPoints* out) {
  // The struct only borrows the two arrays; being parameters taken by value, they live until the
  // sampling is done.
  PX_NURBSCURVE c{};
  c.order = degree + 1;
  c.numKnots = int(knots.size());
  c.knots = knots.data();
  // The curve is defined from knot [degree] to knot [numPoints] only: a cubic with 4 points and 8
  // knots runs from knots[3] to knots[4]. The count test in curveRecord keeps both places inside
  // the array.
  c.start = knots[size_t(degree)];
  c.end = knots[size_t(numPoints)];
  c.nonRational = 0;
  c.numPoints = numPoints;
  c.points = homogeneous.data();
  pxComputeNURBSCurve(&c, kCurveSamplesPerSpan, &out->p);
  return out->p.count >= 2;
}

}  // namespace

// The kernel record serves the checks alone; the samples are computed from the homogeneous input.
// Whatever fails, the builder is left without a line.
void AddSampledCurve(J3DGenerator& builder, const SbMatrix& m, const NurbsCurveInput& in) {
  NURBS* record = curveRecord(in.degree, in.points, in.knots);
  if (!record) return;
  OwnedCurve owned(record);
  if (!Check_NURBS(record)) return;
  std::vector<float> homogeneous;
  homogeneous.reserve(4 * in.points.size());
  for (const SbVec4f& p : in.points) homogeneous.insert(homogeneous.end(), {p[0], p[1], p[2], p[3]});
  OwnedPoints samples;
  if (!samplePolyline(in.degree, std::move(homogeneous), in.knots, int(in.points.size()), &samples)) return;
  std::vector<SbVec3f> line;
  line.reserve(size_t(samples.p.count));
  for (int k = 0; k < samples.p.count; ++k)
    line.emplace_back(samples.p.points[k].x, samples.p.points[k].y, samples.p.points[k].z);
  builder.addLine(m, int(line.size()), line.data(), false);
}

// The third component of each point is its weight, so it moves to the fourth place with z at 0:
// (2, 4, 2) stands for the plane point (1, 2). An empty loop means the curve was refused.
TrimLoop SampleProfileCurve(int degree, const std::vector<SbVec3f>& points, const std::vector<float>& knots) {
  std::vector<SbVec4f> controls;
  controls.reserve(points.size());
  for (const SbVec3f& p : points) controls.emplace_back(p[0], p[1], 0.0f, p[2]);
  NURBS* record = curveRecord(degree, controls, knots);
  if (!record) return {};
  OwnedCurve owned(record);
  if (!Check_NURBS(record)) return {};
  std::vector<float> homogeneous;
  for (const SbVec4f& p : controls) homogeneous.insert(homogeneous.end(), {p[0], p[1], p[2], p[3]});
  OwnedPoints samples;
  if (!samplePolyline(degree, std::move(homogeneous), knots, int(points.size()), &samples)) return {};
  TrimLoop loop;
  for (int k = 0; k < samples.p.count; ++k) loop.emplace_back(samples.p.points[k].x, samples.p.points[k].y);
  return loop;
}

void AddSampledSurface(J3DGenerator& builder, const SbMatrix& m, const NurbsSurfaceInput& in,
                       const std::vector<TrimLoop>& loops) {
  PATCH_NURBS* record = patchRecord(in);
  if (!record) return;
  OwnedPatch owned(record);
  if (!Check_PATCH_NURBS(record)) return;
  std::vector<SbVec3f> coords;
  std::vector<int> index;
  int faces = 0;
  // Without loops the whole patch is sampled; with them the trimmed mesh is taken. Both ways fill
  // the same coordinates and -1 ended index list.
  if (loops.empty()) {
    // The grid of samples, one row per v, joined by quads.
    MAT grid = Calcul_Whole_Patch_NURBS(record, kSurfaceSteps, kSurfaceSteps);
    // Copied out because the quads below still need the sizes once the grid is freed.
    const int rows = grid.rowCount, cols = grid.rowLength;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) coords.emplace_back(grid.rows[r][c].x, grid.rows[r][c].y, grid.rows[r][c].z);
    Free_Matrice_MAT(&grid);
    for (int r = 0; r + 1 < rows; ++r)
      for (int c = 0; c + 1 < cols; ++c) {
        // With 5 columns, r = 1 and c = 2 give a = 7 and the quad 7, 8, 13, 12, which goes round
        // the cell without crossing itself.
        const int a = r * cols + c;
        index.insert(index.end(), {a, a + 1, a + cols + 1, a + cols, -1});
        ++faces;
      }
  } else {
    TrimmedMesh mesh;
    if (!TrimmedPatchMesh(record, loops, &mesh)) return;
    for (const POINT3D& p : mesh.points) coords.emplace_back(p.x, p.y, p.z);
    // The triangles lie in one flat list, three point indices each.
    for (size_t k = 0; k < mesh.triangles.size(); k += 3) {
      index.insert(index.end(), {mesh.triangles[k], mesh.triangles[k + 1], mesh.triangles[k + 2], -1});
      ++faces;
    }
  }
  builder.addIndexedFaceSet(m, faces, int(coords.size()), coords.data(), nullptr, nullptr, int(index.size()),
                            index.data(), nullptr, nullptr);
}
