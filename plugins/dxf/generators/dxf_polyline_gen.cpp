/*
 * Turns polyline records into indexed points in the constructors, so that draw() only hands them
 * to the writer. An LWPOLYLINE has its bulges replaced by sampled segments, loses repeated points,
 * and ends as chained edges or, with a width anywhere, as faces over DXFWideOutline's pairs. A
 * POLYLINE is sent by its flags to one of four builders, which reach its points through the vertex
 * map. Thickness is swept along local z and has to come before place(), which turns planar points
 * into world coordinates.
 */
#include "dxf/generators/dxf_polyline_gen.h"

#include <cmath>

#include "dxf/dxf_log.h"
#include "dxf/entities/dxf_arc.h"

namespace dxfio {
namespace {

bool sameXY(const POINT3D& a, const POINT3D& b) { return a.x == b.x && a.y == b.y; }

// A side line of a band: through the offsets of its segment's two ends.
struct SideLine {
  POINT3D from, to;
};

// q moved sideways from the segment a -> b by half of width (to the left
// for a positive width).
POINT3D offsetPoint(const POINT3D& a, const POINT3D& b, const POINT3D& q, double width) {
  // The segment turned a quarter left gives the sideways direction. From (0, 0) to (10, 0) it is
  // (0, 10), and width 2 makes s 0.1, so q = (0, 0) moves to (0, 1).
  const double dx = -(double(b.y) - a.y), dy = double(b.x) - a.x;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return q;
  const double s = width / 2.0 / length;
  return {float(q.x + dx * s), float(q.y + dy * s), q.z};
}

// A sign of -1 gives the minus side. The start width at a and the end width at b let the side of a
// tapering segment slant.
SideLine sideLine(const DxfWideVertex& a, const DxfWideVertex& b, double sign) {
  return {offsetPoint(a.p, b.p, a.p, sign * a.startWidth), offsetPoint(a.p, b.p, b.p, sign * a.endWidth)};
}

// Where two side lines meet; lines that do not cross (parallel, or so
// nearly that the crossing is not finite) meet halfway between the end of
// the first and the start of the second.
POINT3D joint(const SideLine& l1, const SideLine& l2, float z) {
  const double d1x = double(l1.to.x) - l1.from.x, d1y = double(l1.to.y) - l1.from.y;
  const double d2x = double(l2.to.x) - l2.from.x, d2y = double(l2.to.y) - l2.from.y;
  const double cross = d1x * d2y - d1y * d2x;
  if (cross != 0.0) {
    // t is how far along l1 the crossing lies. For the path (0, 0), (10, 0), (10, 10) of width 2
    // the plus sides are y = 1 and x = 9, cross is 100 and t is 0.9, which gives (9, 1).
    const double t = ((double(l2.from.x) - l1.from.x) * d2y - (double(l2.from.y) - l1.from.y) * d2x) / cross;
    const POINT3D p{float(l1.from.x + t * d1x), float(l1.from.y + t * d1y), z};
    if (dxfFinite(p)) return p;
  }
  return {float((double(l1.to.x) + l2.from.x) / 2), float((double(l1.to.y) + l2.from.y) / 2), z};
}

// Entries without consecutive repeats in x and y (nor, closed, a last one
// equal to the first).
void compact(std::vector<DxfWideVertex>& entries, bool closed) {
  std::vector<DxfWideVertex> kept;
  kept.reserve(entries.size());
  for (const DxfWideVertex& e : entries)
    if (kept.empty() || !sameXY(kept.back().p, e.p)) kept.push_back(e);
  if (closed && kept.size() > 1 && sameXY(kept.back().p, kept.front().p)) kept.pop_back();
  entries.swap(kept);
}

void place(const DXFExtrusion& extrusion, std::vector<POINT3D>& points) {
  DxfOcs ocs;
  if (!extrusion.given() || !ocs.set(extrusion.direction())) return;
  for (POINT3D& p : points) p = ocs.toWorld(p);
}

}  // namespace

std::vector<POINT3D> DXFWideOutline(const std::vector<DxfWideVertex>& entries, bool closed) {
  const size_t n = entries.size();
  std::vector<POINT3D> out;
  if (n < 2) return out;
  out.reserve(2 * n);
  const auto segment = [&](size_t i, double sign) { return sideLine(entries[i], entries[(i + 1) % n], sign); };
  for (size_t i = 0; i < n; ++i) {
    // Plus before minus puts entry i's sides at 2i and 2i + 1, the numbers both generators build
    // their faces from.
    for (const double sign : {1.0, -1.0}) {
      if (!closed && i == 0) {
        out.push_back(segment(0, sign).from);
      } else if (!closed && i == n - 1) {
        out.push_back(segment(n - 2, sign).to);
      } else {
        out.push_back(joint(segment((i + n - 1) % n, sign), segment(i, sign), entries[i].p.z));
      }
    }
  }
  return out;
}

DXFLWPolylineGenerator::DXFLWPolylineGenerator(const DXFLWPolyline& r)
    : DXFGenerator(1, r.color, Mode::kLines) {
  const bool closed = (r.flags & kPolyClosed) != 0;
  const size_t n = r.vertices.size();
  std::vector<DxfWideVertex> entries;
  entries.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const DxfLWVertex& a = r.vertices[i];
    const POINT3D p{a.x, a.y, r.elevation};
    entries.push_back({p, a.startWidth, a.endWidth});
    // A bulge shapes the segment that leaves its vertex, so the last vertex of an open polyline
    // has none to bend.
    if (a.bulge == 0.0f || (i + 1 == n && !closed)) continue;
    const DxfLWVertex& b = r.vertices[(i + 1) % n];
    DxfBulgeArc arc{};
    if (!dxfBulgeArc(p, {b.x, b.y, r.elevation}, a.bulge, arc)) continue;
    const int count = dxfArcSegmentCount(arc.radius, std::fabs(arc.included));
    std::vector<POINT3D> samples;
    dxfSampleArc(arc.centre, arc.radius, count, {1, 0, 0}, 1.0, float(arc.start), float(arc.end), samples, nullptr);
    // The arc's own segments share the vertex's widths out evenly; its
    // first point is the vertex itself, its last the next vertex.
    entries.pop_back();
    // count points bound count - 1 segments. Widths 1 to 3 over 5 points give a step of 0.5 and
    // segments 1 to 1.5, 1.5 to 2, 2 to 2.5 and 2.5 to 3.
    const float step = (a.endWidth - a.startWidth) / float(count - 1);
    for (int k = 0; k + 1 < count; ++k) {
      const POINT3D q = k == 0 ? p : samples[size_t(k)];
      entries.push_back({q, a.startWidth + float(k) * step, a.startWidth + float(k + 1) * step});
    }
  }
  compact(entries, closed);
  const int m = int(entries.size());
  if (m < 2) return;
  bool wide = false;
  for (const DxfWideVertex& e : entries) wide = wide || e.startWidth > 0.0f || e.endWidth > 0.0f;
  const int segments = closed ? m : m - 1;
  if (!wide) {
    for (const DxfWideVertex& e : entries) points_.push_back(e.p);
    for (int i = 0; i < segments; ++i) addChainedEdge(i, (i + 1) % m);
  } else {
    points_ = DXFWideOutline(entries, closed);
    mode_ = Mode::kFaces;
    for (int i = 0; i < segments; ++i) {
      const int j = (i + 1) % m;
      // Where the band narrows to nothing at entry j, its two sides are one point and the face
      // becomes a triangle: a first segment from width 2 to 0 gives 1, 0, 2, -1.
      const int d = dxfSamePoint(points_[size_t(2 * j)], points_[size_t(2 * j + 1)]) ? -1 : 2 * j + 1;
      indices_.insert(indices_.end(), {2 * i + 1, 2 * i, 2 * j});
      if (d >= 0) indices_.push_back(d);
      indices_.push_back(-1);
    }
  }
  if (r.thickness != 0.0f) dxfExtrudeByVector({0.0f, 0.0f, r.thickness});
  place(r.extrusion, points_);
}

void DXFLWPolylineGenerator::draw(const DxfPlacement* place) const { writeIndexed(true, place); }

DXFPolylineGenerator::DXFPolylineGenerator(const DXFPolyline& r) : DXFGenerator(1, r.color, Mode::kLines) {
  const SortedArray<POINT3D>* points = r.points();
  if (!points || points->count() == 0) return;
  points_.assign(points->elements(), points->elements() + points->count());
  // A planar polyline's vertices lie at its elevation in object coordinates.
  if (r.planar() && r.elevationGiven)
    for (POINT3D& p : points_) p.z = r.elevation;
  // The polyface bit is tested first, then the mesh bit. A band needs a bulge and both widths
  // above 0; what remains goes to buildPolyline().
  if (r.flags & kPolyFace) buildPolyface(r);
  else if (r.flags & kPolyMesh) buildMesh(r);
  else if (r.hasBulge && r.startWidth > 0.0f && r.endWidth > 0.0f) buildWideBand(r);
  else buildPolyline(r);
  if (r.planar()) place(r.extrusion, points_);
}

// A repeated last corner marks a triangle: (4, 5, 6, 6) is stored as 4, 5, 6, -1, where -1 ends
// the face.
void DXFPolylineGenerator::addFace(int a, int b, int c, int d) {
  indices_.insert(indices_.end(), {a, b, c});
  if (d != c) indices_.push_back(d);
  indices_.push_back(-1);
}

// Neighbouring vertices that share a point give no edge: a closed map 0, 1, 1, 2 yields 0-1, 1-2
// and 2-0. With two vertices the closing edge would only run back over the first.
void dxfPolylineEdges(const DXFPolyline& r, const std::function<void(int, int)>& edge) {
  const std::vector<int>& map = r.map();
  const size_t n = map.size();
  for (size_t k = 1; k < n; ++k)
    if (map[k - 1] != map[k]) edge(map[k - 1], map[k]);
  if ((r.flags & kPolyClosed) && n > 2 && map[n - 1] != map[0]) edge(map[n - 1], map[0]);
}

bool dxfPolygonMeshFaces(const DXFPolyline& r, const DxfQuadFn& face) {
  const long long m = r.mCount, n = r.nCount;
  if (m < 2 || n < 2 || m * n > r.vertexCount()) return false;
  const std::vector<int>& map = r.map();
  const auto idx = [&](long long i, long long j) { return map[size_t(i * n + j)]; };
  const bool closedM = (r.flags & kPolyClosed) != 0, closedN = (r.flags & kPolyClosedN) != 0;
  // Each quad walks along one row and back along the next, an order the wrap quads keep. M = 3 and
  // N = 4 give 6 quads when open; closed both ways adds 3, 2 and 1, making M x N = 12.
  for (long long i = 0; i + 1 < m; ++i)
    for (long long j = 0; j + 1 < n; ++j) face(idx(i, j), idx(i, j + 1), idx(i + 1, j + 1), idx(i + 1, j));
  if (closedM)
    for (long long j = 0; j + 1 < n; ++j) face(idx(m - 1, j), idx(m - 1, j + 1), idx(0, j + 1), idx(0, j));
  if (closedN)
    for (long long i = 0; i + 1 < m; ++i) face(idx(i, n - 1), idx(i, 0), idx(i + 1, 0), idx(i + 1, n - 1));
  if (closedM && closedN) face(idx(m - 1, n - 1), idx(m - 1, 0), idx(0, 0), idx(0, n - 1));
  return true;
}

void dxfPolyfaceFaces(const DXFPolyline& r, const DxfQuadFn& face) {
  const std::vector<int>& map = r.map();
  // The record kept only faces whose numbers name arrived vertices.
  for (const DxfPolyFace& f : r.faces()) {
    int v[4];
    // Vertex numbers count from 1, and a minus sign only marks an edge as hidden, so -3 reads
    // map[2].
    for (int k = 0; k < 4; ++k) v[k] = map[size_t(std::llabs(static_cast<long long>(f.v[k])) - 1)];
    face(v[0], v[1], v[2], v[3]);
  }
}

bool dxfIsTwoPointEdge(const DXFPolyline& record) {
  return (record.flags & kPoly3D) && !record.planar() && record.vertexCount() == 2 && record.faceCount == 0 &&
         record.points() && record.points()->count() == 2;
}

void DXFPolylineGenerator::buildPolyline(const DXFPolyline& r) {
  dxfPolylineEdges(r, [this](int a, int b) { addChainedEdge(a, b); });
  if (r.thickness != 0.0f) dxfExtrudeByVector({0.0f, 0.0f, r.thickness});
}

void DXFPolylineGenerator::buildMesh(const DXFPolyline& r) {
  mode_ = Mode::kFaces;
  if (!dxfPolygonMeshFaces(r, [this](int a, int b, int c, int d) { addFace(a, b, c, d); })) {
    dxfLog(2, "Polygon mesh without its M x N vertices skipped in line", dxfCurrentLine());
    release();
  }
}

void DXFPolylineGenerator::buildPolyface(const DXFPolyline& r) {
  mode_ = Mode::kFaces;
  dxfPolyfaceFaces(r, [this](int a, int b, int c, int d) { addFace(a, b, c, d); });
}

void DXFPolylineGenerator::buildWideBand(const DXFPolyline& r) {
  const bool closed = (r.flags & kPolyClosed) != 0;
  std::vector<DxfWideVertex> entries;
  // The map indexes the record's points, so it has to be read before points_ is replaced by the
  // outline.
  for (int k : r.map()) entries.push_back({points_[size_t(k)], r.startWidth, r.endWidth});
  compact(entries, closed);
  const int m = int(entries.size());
  mode_ = Mode::kFaces;
  if (m < 2) {
    release();
    return;
  }
  points_ = DXFWideOutline(entries, closed);
  // Even outline points are on the plus side, odd ones on the minus side.
  const int segments = closed ? m : m - 1;
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % m;
    addFace(2 * i + 1, 2 * i, 2 * j, 2 * j + 1);
  }
  if (r.thickness == 0.0f) return;
  // The band's copy on top, and the walls along both sides and, open, its
  // two ends.
  const int count = int(points_.size());
  // count is taken before the sweep doubles the points, so that i + count is the swept copy of
  // point i. An open band of two entries has count 4: its walls are 0, 2, 6, 4 and 3, 1, 5, 7, its
  // ends 1, 0, 4, 5 and 2, 3, 7, 6.
  dxfExtrudeByVector({0.0f, 0.0f, r.thickness});
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % m;
    addFace(2 * i, 2 * j, 2 * j + count, 2 * i + count);
    addFace(2 * j + 1, 2 * i + 1, 2 * i + 1 + count, 2 * j + 1 + count);
  }
  if (!closed) {
    addFace(1, 0, count, 1 + count);
    addFace(2 * m - 2, 2 * m - 1, 2 * m - 1 + count, 2 * m - 2 + count);
  }
}

void DXFPolylineGenerator::draw(const DxfPlacement* place) const {
  const size_t minPoints = mode_ == Mode::kFaces ? 3 : 2;
  if (points_.size() >= minPoints && indices_.size() >= 3) writeIndexed(true, place);
}

}  // namespace dxfio
