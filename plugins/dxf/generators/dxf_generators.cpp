/*
 * Turns entity records into point and index lists when a generator is constructed, and writes them
 * to the scene in draw(). Index runs end with -1, and a thickness turns line runs into faces,
 * which changes the node type that is written. draw() applies the optional placement to a copy, so
 * one generator can be drawn repeatedly under different placements. After release() the lists are
 * empty and draw() writes nothing. A spline keeps weighted control points and knots of its own
 * instead of the shared lists.
 */
#include "dxf/generators/dxf_generators.h"

#include <cmath>

#include "dxf/entities/dxf_arc.h"
#include "dxf/generators/dxf_colors.h"
#include "sgbridge/writer.h"

namespace dxfio {
namespace {

// Reads the points as one run of floats, x, y, z after each other. The list must not be empty, as
// front() would then be undefined; the draw methods return early for that reason.
const float* floats(const std::vector<POINT3D>& points) { return &points.front().x; }

POINT3D times(const POINT3D& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

void toWorld(const DxfOcs& ocs, std::vector<POINT3D>& points) {
  for (POINT3D& p : points) p = ocs.toWorld(p);
}

}  // namespace

// Null and empty differ: a null name becomes "No_name", an empty one adds nothing to the prefix.
std::string dxfJoinName(const char* prefix, const char* name) {
  return std::string(prefix ? prefix : "No_prefix_") + (name ? name : "No_name");
}

std::string dxfLayerPartName(const char* name) { return dxfJoinName("Layer_", name); }

std::string dxfNumberedName(const char* prefix, int number) {
  return dxfJoinName(prefix, std::to_string(number).c_str());
}

bool DXFGenerator::finite() const {
  for (const POINT3D& p : points_)
    if (!dxfFinite(p)) return false;
  return true;
}

void DXFGenerator::addEdge(int a, int b) {
  if (a == b) return;
  indices_.insert(indices_.end(), {a, b, -1});
}

// Lengthens the last run when it ends at a: edges 0-1 and 1-2 give 0, 1, -1 and then 0, 1, 2, -1.
// Any other start opens a new run.
void DXFGenerator::addChainedEdge(int a, int b) {
  if (a == b) return;
  if (indices_.size() >= 2 && indices_.back() == -1 && indices_[indices_.size() - 2] == a) {
    indices_.back() = b;
  } else {
    indices_.push_back(a);
    indices_.push_back(b);
  }
  indices_.push_back(-1);
}

// Appends a shifted copy of the points, so point i has its twin at i + n. A false answer leaves
// points, indices and mode untouched.
bool DXFGenerator::dxfExtrudeByVector(const POINT3D& offset) {
  if (points_.size() < 2 || indices_.size() < 3) return false;
  if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) return false;
  const int n = int(points_.size());
  points_.reserve(2 * size_t(n));
  for (int i = 0; i < n; ++i) points_.push_back(plus(points_[size_t(i)], offset));
  std::vector<int> out;
  if (mode_ == Mode::kLines) {
    // A quad along each segment of each run.
    for (size_t i = 0; i + 1 < indices_.size(); ++i) {
      // Pairs touching a -1 are skipped, so separate runs are not joined. With n = 3 the run 0, 1,
      // 2, -1 becomes 0, 1, 4, 3, -1 and 1, 2, 5, 4, -1.
      const int a = indices_[i], b = indices_[i + 1];
      if (a >= 0 && b >= 0) out.insert(out.end(), {a, b, b + n, a + n, -1});
    }
    // The indices now describe faces; writeIndexed() would write them as lines if the mode stayed.
    mode_ = Mode::kFaces;
  } else {
    out = indices_;
    // The end marker must stay -1: shifted by n it would become n - 1, a real point. Faces get a
    // second copy here but no side walls.
    for (int index : indices_) out.push_back(index < 0 ? index : index + n);
  }
  indices_.swap(out);
  return true;
}

// Points are row vectors, so a * b applies a first and b second.
DxfPlacement DxfPlacement::operator*(const DxfPlacement& b) const {
  DxfPlacement r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

POINT3D DxfPlacement::apply(const POINT3D& p) const {
  const double x = p.x, y = p.y, z = p.z;
  return {float(x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0]),
          float(x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1]),
          float(x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2])};
}

// The translation row is scaled by w because the coordinates are already multiplied by it. With x
// = 1, w = 2 and a shift of 10, the stored 2 becomes 2 + 2 * 10 = 22, which is 11 after division.
// w itself stays.
void DxfPlacement::applyHomogeneous(float* p) const {
  const double x = p[0], y = p[1], z = p[2], w = p[3];
  for (int j = 0; j < 3; ++j) p[j] = float(x * m[0][j] + y * m[1][j] + z * m[2][j] + w * m[3][j]);
}

bool DxfPlacement::finite() const {
  for (const auto& row : m)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

std::vector<POINT3D> DXFGenerator::placed(const DxfPlacement* place) const {
  std::vector<POINT3D> out = points_;
  if (place)
    for (POINT3D& p : out) p = place->apply(p);
  return out;
}

void DXFGenerator::writeIndexed(bool withColors, const DxfPlacement* place) const {
  if (points_.empty() || indices_.empty()) return;
  const int type = mode_ == Mode::kFaces ? WR_INDEXEDFACESET : WR_INDEXEDLINESET;
  const int n = int(points_.size());
  const std::vector<POINT3D> points = placed(place);
  wrBegin(type);
  wrVertices3(n, floats(points));
  // The colour list is a temporary that lives until the end of this statement, long enough for the
  // call to read it.
  if (withColors) wrColors(n, floats(dxfAciColor(color_, n)));
  wrIndices(WR_VERTEX, int(indices_.size()), indices_.data());
  wrEnd(type);
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void DXFGenerator::release() {
  std::vector<POINT3D>().swap(points_);
  std::vector<int>().swap(indices_);
}

DXFLineGenerator::DXFLineGenerator(const DXFLine& line) : DXFGenerator(line.colorGiven, line.color, Mode::kLines) {
  points_ = {line.start, line.end};
  if (line.thickness == 0.0f) return;
  DxfOcs ocs;
  ocs.set(line.extrusion.direction());
  const POINT3D offset = times(ocs.normal(), line.thickness);
  // End before start, so the four points go round the quad; the other order would cross its sides.
  // From (0,0,0) to (1,0,0) with normal (0,0,1) and thickness 2, these are (1,0,2) and (0,0,2).
  points_.push_back(plus(line.end, offset));
  points_.push_back(plus(line.start, offset));
  mode_ = Mode::kFaces;
}

void DXFLineGenerator::draw(const DxfPlacement* place) const {
  if (points_.empty()) return;
  const int type = mode_ == Mode::kFaces ? WR_FACESET : WR_LINESET;
  const int n = int(points_.size());
  const std::vector<POINT3D> points = placed(place);
  wrBegin(type);
  wrVertices3(n, floats(points));
  wrColors(n, floats(dxfAciColor(color_, n)));
  // One set covering the n points in order, 2 for a line or 4 for a quad, so indices_ is not used.
  wrIndices(WR_SETS, 1, &n);
  wrEnd(type);
}

POINT3D dxfSampleConic(const DXFConic& conic, float start, float end, int n, std::vector<POINT3D>& points,
                       const std::function<void(int, int)>& edge) {
  DxfOcs ocs;
  const bool placed = conic.extrusion.given() && ocs.set(conic.extrusion.direction());
  if (conic.axisGiven) {
    // An ellipse's centre and axis are used as they stand; the extrusion just picks the side of
    // the minor axis. A circular arc is instead sampled in its own plane and converted below.
    const POINT3D minor = placed ? dxfPerpendicularIn(ocs.normal(), conic.axis) : dxfPerpendicular(conic.axis);
    dxfSampleArc(conic.centre, conic.radius, n, conic.axis, minor, conic.ratio, start, end, points, edge);
    return ocs.normal();
  }
  // Points already in the caller's list must not be converted, so the loop below starts here.
  const size_t first = points.size();
  dxfSampleArc(conic.centre, conic.radius, n, {1.0f, 0.0f, 0.0f}, conic.ratio, start, end, points, edge);
  if (placed)
    for (size_t i = first; i < points.size(); ++i) points[i] = ocs.toWorld(points[i]);
  return ocs.normal();
}

DXFArcGenerator::DXFArcGenerator(const DXFConic& conic) : DXFGenerator(conic.colorGiven, conic.color, Mode::kLines) {
  float start = conic.start, end = conic.end;
  // Comes before the segment count, which depends on the sweep between the two angles.
  dxfNormalizeAngles(start, end);
  const int n = dxfArcSegmentCount(conic.radius, double(end) - double(start));
  const POINT3D normal = dxfSampleConic(conic, start, end, n, points_, [this](int a, int b) { addEdge(a, b); });
  if (conic.thickness != 0.0f) dxfExtrudeByVector(times(normal, conic.thickness));
}

void DXFArcGenerator::draw(const DxfPlacement* place) const { writeIndexed(colorGiven_ != 0, place); }

DXFSolidGenerator::DXFSolidGenerator(const DXFQuadEntity& solid)
    : DXFGenerator(1, solid.color, Mode::kFaces) {
  const int n = dxfSamePoint(solid.slots[2], solid.slots[3]) ? 3 : 4;
  points_.assign(solid.slots, solid.slots + n);
  for (int i = 0; i < n; ++i) indices_.push_back(i);
  indices_.push_back(-1);
  if (solid.thickness != 0.0f) {
    for (int i = 0; i < n; ++i) points_.push_back(plus(solid.slots[i], {0.0f, 0.0f, solid.thickness}));
    for (int i = 0; i < n; ++i) indices_.push_back(n + i);
    indices_.push_back(-1);
    for (int i = 0; i < n; ++i) {
      const int next = (i + 1) % n;
      // The side wall from edge i; the modulo closes the ring. For a triangle with i = 2 it is 2,
      // 0, 3, 5.
      indices_.insert(indices_.end(), {i, next, n + next, n + i, -1});
    }
  }
  DxfOcs ocs;
  // Comes last so that the thickness, added along the local z, turns with the corners.
  if (solid.extrusion.given() && ocs.set(solid.extrusion.direction())) toWorld(ocs, points_);
}

void DXFSolidGenerator::draw(const DxfPlacement* place) const { writeIndexed(true, place); }

DXFSplineGenerator::DXFSplineGenerator(const DXFSpline& spline)
    : DXFGenerator(1, spline.color, Mode::kLines), knots_(spline.knots) {
  controls_.reserve(spline.controls.size() * 4);
  // Coordinates are stored multiplied by their weight, as applyHomogeneous() expects: (1, 2, 0)
  // with weight 2 becomes 2, 4, 0, 2.
  for (const DxfControlPoint& c : spline.controls) controls_.insert(controls_.end(), {c.x * c.w, c.y * c.w, c.z * c.w, c.w});
}

// The base test looks at points_, which a spline leaves empty, and would answer true. A product of
// finite coordinate and weight can still overflow to infinity.
bool DXFSplineGenerator::finite() const {
  for (float c : controls_)
    if (!std::isfinite(c)) return false;
  return true;
}

void DXFSplineGenerator::draw(const DxfPlacement* place) const {
  const int n = int(controls_.size() / 4);
  if (n == 0 || knots_.empty()) return;
  std::vector<float> controls = controls_;
  if (place)
    for (int i = 0; i < n; ++i) place->applyHomogeneous(&controls[4 * size_t(i)]);
  wrBegin(WR_NURBSCURVE);
  wrVertices4(n, controls.data());
  wrColors(n, floats(dxfAciColor(color_, n)));
  wrKnotVector(int(knots_.size()), knots_.data());
  wrEnd(WR_NURBSCURVE);
}

void DXFSplineGenerator::release() {
  DXFGenerator::release();
  std::vector<float>().swap(controls_);
  std::vector<float>().swap(knots_);
}

}  // namespace dxfio
