/*
 * Turns DXF entity records into mesh results kept in memory and expands block insertions into
 * copies of those results. Most entity methods check the record, have a helper build points with
 * edges or facets, and pass the mesh to add, which extrudes, range-checks, names and stores it.
 * XLINEs and 3D faces go into the builder's point, edge and face lists instead, and become results
 * when generate runs. The insert walk meshes a builder's own lists first, then adds copies from
 * its inserted blocks, then applies the base point. The flags running_ and generated_ steer that
 * order across builders.
 */
#include "dxf/containers/dxf_mesh_builder.h"

#include <algorithm>
#include <cmath>

#include "dxf/dxf_log.h"
#include "dxf/entities/dxf_arc.h"
#include "dxf/generators/dxf_polyline_gen.h"
#include "geokern/nurbs_eval.h"

namespace dxfio {
namespace {

// A conic's point count follows its radius in these units: 12 points
// below one unit, 12 per unit above, at most kMaxArcPoints.
constexpr double kConicRadiusUnit = 10.0;

// Shared by all walks and read again before each copy; dxfSetCopyLimits replaces it.
DxfCopyLimits copyLimits{kMaxInsertedResults, kMaxInsertedPoints};

bool isZero(const POINT3D& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

// Without a given extrusion, or with a direction DxfOcs refuses, the points stay as they are, so
// object coordinates are taken for world ones.
void toWorld(const DXFExtrusion& extrusion, std::vector<POINT3D>& points) {
  DxfOcs ocs;
  if (!extrusion.given() || !ocs.set(extrusion.direction())) return;
  for (POINT3D& p : points) p = ocs.toWorld(p);
}

// Samples welded into one point list (dxfComparePoints), their edges
// renumbered; edges whose ends weld into one point are dropped.  Samples
// beyond the float range cannot be compared: they are kept as they are,
// and the result is refused when it is added.
DxfMeshParts welded(const std::vector<POINT3D>& samples, const std::vector<EDGE>& edges) {
  DxfMeshParts parts;
  if (!std::all_of(samples.begin(), samples.end(), dxfFinite)) {
    parts.points = samples;
    parts.edges = edges;
    return parts;
  }
  SortedArray<POINT3D> points(int(samples.size()), &dxfComparePoints);
  // index[i] is the welded point that sample i became, so insert must answer an index that later
  // inserts do not shift. Samples A, B, A give 0, 1, 0: edges 0-1 and 1-2 become 0-1 and 1-0, the
  // same pair, and addEdge keeps only the first.
  std::vector<int> index;
  index.reserve(samples.size());
  for (const POINT3D& p : samples) index.push_back(points.insert(p));
  parts.points.assign(points.elements(), points.elements() + points.count());
  for (const EDGE& e : edges) parts.addEdge(index[size_t(e.first)], index[size_t(e.second)]);
  return parts;
}

DxfMeshResult conicMesh(const DXFConic& conic) {
  // Copies, because dxfNormalizeAngles changes its arguments and the record is const.
  float start = conic.start, end = conic.end;
  dxfNormalizeAngles(start, end);
  // A radius of 25 enters as 2.5 units. The second argument, an arc's included angle in
  // lwPolylineMesh, is a constant 0 here, so the count depends on the radius alone.
  const int n = dxfArcSegmentCount(double(conic.radius) / kConicRadiusUnit, 0.0);
  std::vector<POINT3D> samples;
  std::vector<EDGE> edges;
  // Edges arrive as pairs of sample indices. Where the first and last sample coincide, welding
  // joins them and the curve closes.
  dxfSampleConic(conic, start, end, n, samples, [&](int a, int b) { edges.push_back({a, b}); });
  return dxfMakeResult(kDxfCurveResult, welded(samples, edges));
}

// Vertices at the polyline's elevation with the points of their bulge
// arcs (the arc helpers' sampling), joined in order and, closed, back to
// the first.
DxfMeshResult lwPolylineMesh(const DXFLWPolyline& r) {
  const size_t n = r.vertices.size();
  // A null mesh is not an error here: add answers -1 for it.
  if (n < 2) return nullptr;
  const bool closed = (r.flags & kPolyClosed) != 0;
  std::vector<POINT3D> samples;
  for (size_t i = 0; i < n; ++i) {
    const DxfLWVertex& a = r.vertices[i];
    const POINT3D p{a.x, a.y, r.elevation};
    samples.push_back(p);
    // A bulge belongs to the segment that starts at its vertex. The last vertex's segment is the
    // closing one, so in an open polyline its bulge is ignored; in a closed one b wraps round to
    // vertex 0.
    if (a.bulge == 0.0f || (i + 1 == n && !closed)) continue;
    const DxfLWVertex& b = r.vertices[(i + 1) % n];
    DxfBulgeArc arc{};
    // When no arc can be made, nothing is inserted and the segment becomes a straight edge between
    // its two vertices.
    if (!dxfBulgeArc(p, {b.x, b.y, r.elevation}, a.bulge, arc)) continue;
    std::vector<POINT3D> inner;
    const int count = dxfArcSegmentCount(arc.radius, std::fabs(arc.included));
    dxfSampleArc(arc.centre, arc.radius, count, {1, 0, 0}, 1.0, float(arc.start), float(arc.end), inner, nullptr);
    // Its ends are the two vertices themselves.
    if (inner.size() > 2) samples.insert(samples.end(), inner.begin() + 1, inner.end() - 1);
  }
  // Mapped before welding, so the points compared are the ones that are stored.
  toWorld(r.extrusion, samples);
  // The samples already lie in drawing order, arc points between their vertices, so neighbours are
  // simply joined: four samples of a closed outline give 0-1, 1-2, 2-3 and 3-0.
  std::vector<EDGE> edges;
  const int m = int(samples.size());
  for (int i = 1; i < m; ++i) edges.push_back({i - 1, i});
  // With two samples the closing edge would only repeat the first one backwards.
  if (closed && m > 2) edges.push_back({m - 1, 0});
  DxfMeshParts parts = welded(samples, edges);
  // Happens when all vertices weld into one point.
  if (parts.edges.empty()) return nullptr;
  return dxfMakeResult(kDxfCurveResult, parts);
}

DxfMeshResult polylineMesh(const DXFPolyline& r) {
  const SortedArray<POINT3D>* points = r.points();
  if (!points || points->count() == 0) return nullptr;
  DxfMeshParts parts;
  // Copied in their stored order and not welded again, because the faces and edges below refer to
  // the points by index. The elevation is written to this copy only.
  parts.points.assign(points->elements(), points->elements() + points->count());
  // A planar polyline's vertices lie at its elevation in object coordinates.
  if (r.planar() && r.elevationGiven)
    for (POINT3D& p : parts.points) p.z = r.elevation;
  const auto quad = [&](int a, int b, int c, int d) { parts.addQuad(a, b, c, d); };
  uint32_t status = kDxfShapeResult;
  // The polyface flag is tested first, so it wins if both flags are set.
  if (r.flags & kPolyFace) {
    dxfPolyfaceFaces(r, quad);
  } else if (r.flags & kPolyMesh) {
    if (!dxfPolygonMeshFaces(r, quad)) {
      dxfLog(2, "Polygon mesh without its M x N vertices skipped in line", dxfCurrentLine());
      return nullptr;
    }
  } else {
    dxfPolylineEdges(r, [&](int a, int b) { parts.addEdge(a, b); });
    status = kDxfCurveResult;
  }
  if (parts.edges.empty() && parts.facetCount == 0) return nullptr;
  // Only planar polylines are in object coordinates; the others already hold world points.
  if (r.planar()) toWorld(r.extrusion, parts.points);
  return dxfMakeResult(status, parts);
}

DxfMeshResult quadMesh(const DXFQuadEntity& r) {
  // A triangle repeats its third corner as the fourth. Then n is 3 and the call below is
  // addQuad(0, 1, 2, 2), which stores a three-corner facet; otherwise it is addQuad(0, 1, 2, 3).
  const int n = dxfSamePoint(r.slots[2], r.slots[3]) ? 3 : 4;
  DxfMeshParts parts;
  parts.points.assign(r.slots, r.slots + n);
  parts.addQuad(0, 1, 2, n - 1);
  toWorld(r.extrusion, parts.points);
  return dxfMakeResult(kDxfShapeResult, parts);
}

// Kernel records go back through the kernel's own free functions, also on the early return of
// splineMesh.
struct FreeNurbs {
  void operator()(NURBS* curve) const { Free_NURBS(curve); }
};
struct FreeTab {
  void operator()(TAB* tab) const { Free_TAB(tab); }
};

// The curve as a kernel NURBS record sampled kDxfSplineSteps times per
// knot span.  The record's knot points (one per knot) are filled from
// index degree on with the fit points, framed by the tangents that were
// given, or else the control points, as far as the array reaches: a file
// may give more fit points than there are knots.
DxfMeshResult splineMesh(const DXFSpline& r) {
  const int n = int(r.controls.size()), p = r.curveDegree();
  std::unique_ptr<NURBS, FreeNurbs> curve(Allouer_NURBS(n, p));
  r.fillCurve(*curve);
  std::vector<POINT3D> knotPoints;
  if (!r.fitPoints.empty()) {
    // Bit 1 marks a given start tangent, bit 2 a given end tangent.
    if (r.tangentBits & 1) knotPoints.push_back(r.startTangent);
    knotPoints.insert(knotPoints.end(), r.fitPoints.begin(), r.fitPoints.end());
    if (r.tangentBits & 2) knotPoints.push_back(r.endTangent);
  } else {
    for (const DxfControlPoint& c : r.controls) knotPoints.push_back({c.x, c.y, c.z});
  }
  // For degree 3, entry 0 goes to knot 3 and entry 1 to knot 4; the loop ends with the shorter of
  // the two lists.
  for (int k = p, i = 0; k < curve->numKnots && i < int(knotPoints.size()); ++k, ++i)
    curve->knotPts[k] = knotPoints[size_t(i)];
  std::unique_ptr<TAB, FreeTab> table(New_TAB(0, nullptr));
  if (!Calcul2_NURBS_Par_Segments(curve.get(), kDxfSplineSteps, table.get()) || table->length < 1) return nullptr;
  DxfMeshParts parts;
  parts.points.reserve(size_t(table->length));
  for (int i = 0; i < table->length; ++i) {
    const POINT4D& q = table->points[i];
    parts.points.push_back({q.x, q.y, q.z});
    // Consecutive samples have distinct indices, so the edges skip addEdge, and samples at the
    // same place are not welded.
    if (i > 0) parts.edges.push_back({i - 1, i});
  }
  DxfMeshResult result = dxfMakeResult(kDxfSplineResult, parts);
  // The result owns the curve from here on. Release and copy look at nurbs only when the status
  // carries kStatusNurbs.
  result->nurbs = curve.release();
  // The samples form a single row, so its length is the whole point count.
  result->gridRow = result->numPts;
  result->uDisc = kDxfSplineSteps;
  result->vDisc = kDxfSplineSteps;
  return result;
}

bool allFinite(const REP3D& r) {
  for (int i = 0; i < r.numPts; ++i)
    if (!dxfFinite(r.points[i])) return false;
  return true;
}

}  // namespace

// Answers the replaced limits so that a caller can put them back afterwards.
DxfCopyLimits dxfSetCopyLimits(DxfCopyLimits limits) {
  const DxfCopyLimits previous = copyLimits;
  copyLimits = limits;
  return previous;
}

// Walks the insertions below one generate() depth first with an explicit
// stack: a block generates before its results are copied, a block already
// on the stack is not entered again, and the copies are counted against
// the limits.
class DxfInsertWalk {
 public:
  explicit DxfInsertWalk(DXFLayerList& list) : list_(list) {}

  int run(DXFMeshBuilder& root) {
    enter(root);
    int rootSteps = 0;
    while (!stack_.empty()) {
      // A reference into stack_: enter pushes a frame and may move the vector, so top must not be
      // used after that call.
      Frame& top = stack_.back();
      DXFMeshBuilder& builder = *top.builder;
      const SortedArray<DXFInsert>* inserts = builder.inserts();
      if (!inserts || top.next >= inserts->count()) {
        // Each finished frame overwrites this value. The root's frame lies at the bottom and
        // finishes last, so its count is the one returned. All copies together count as one step,
        // which makes 3 the highest answer.
        rootSteps = top.steps + int(top.copied);
        leave(builder);
        stack_.pop_back();
        continue;
      }
      const DXFInsert& insert = *inserts->element(top.next);
      // A missing container or one of another kind casts to null, and the insert is passed over.
      auto* block = dynamic_cast<DXFMeshBuilder*>(list_.container(insert.blockIndex));
      // If A inserts B and B inserts A, the walk meets A still running while it works on B, and
      // skips that insert.
      if (block && block->running_) {
        dxfLog(2, "Insertion of a block into itself skipped:", block->name().c_str());
        block = nullptr;
      }
      // next is not advanced, so the same insert is met again after the pop, now with generated_
      // set. Later inserts of the block copy its finished results without generating it again.
      if (block && !block->generated_) {
        enter(*block);  // top is stale from here; this insert is copied once the block is done
        continue;
      }
      if (block && copy(*block, insert, builder)) top.copied = true;
      ++top.next;
    }
    return rootSteps;
  }

 private:
  // The progress of one builder, kept while the blocks it inserts are worked on above it.
  struct Frame {
    DXFMeshBuilder* builder;
    int next = 0;  // insert record
    int steps = 0;
    bool copied = false;
  };

  void enter(DXFMeshBuilder& builder) {
    builder.running_ = true;
    // The builder's own meshes are made before any copy arrives, so they precede the copies in
    // results_.
    const int steps = builder.ownMeshes();
    stack_.push_back({&builder, 0, steps, false});
  }

  // The order matters: the base point move follows the last copy, so that copies move too, and
  // generated_ is set only when the results are ready to be copied. With base point (10, 0, 0), a
  // point at x = 12 ends at x = 2 before an insertion places it.
  static void leave(DXFMeshBuilder& builder) {
    builder.releaseInserts();
    builder.moveByBasePoint();
    builder.running_ = false;
    builder.generated_ = true;
  }

  // Copies of every result of block into `into`; true when one was added.
  bool copy(const DXFMeshBuilder& block, const DXFInsert& insert, DXFMeshBuilder& into) {
    const DxfPlacement place = dxfInsertPlacement(insert, 0, 0);
    bool added = false;
    for (int j = 0; j < block.resultCount(); ++j) {
      // This reference survives the push_back below because block is never into: into is running,
      // and run passes only blocks that are not.
      const REP3D& source = block.result(j);
      // With 90 points used of 100, a result of 10 still fits and one of 11 does not. The test is
      // made for each insertion, so a smaller block can still fit after a larger one was refused;
      // capped_ only keeps the log to one line.
      if (copies_ >= copyLimits.results || points_ + source.numPts > copyLimits.points) {
        if (!capped_) dxfLog(2, "Insertion copies beyond the limit skipped in", into.name().c_str());
        capped_ = true;
        return added;
      }
      // Counted before placement, so copies dropped for their range use up the limits as well.
      ++copies_;
      points_ += source.numPts;
      // The copy is placed, not the source, which later insertions need unchanged.
      DxfMeshResult copy = dxfCopyResult(source);
      if (!dxfPlaceResult(*copy, place)) {
        dxfLog(2, "Inserted copy placed beyond the float range dropped in", into.name().c_str());
        continue;
      }
      // A source named "Arc 3" that is result 0 of its block becomes "Arc 3 Grp. 0".
      dxfNameResult(*copy, source.name, " Grp.", j);
      into.results_.push_back(std::move(copy));
      added = true;
    }
    return added;
  }

  DXFLayerList& list_;
  std::vector<Frame> stack_;
  // One walk object serves one generate call, so the counts start at 0 for each.
  long long copies_ = 0, points_ = 0;
  bool capped_ = false;
};

DXFMeshBuilder::~DXFMeshBuilder() = default;

std::unique_ptr<DXFBlock> DXFMeshBuilder::make(const std::string& name) {
  return std::make_unique<DXFMeshBuilder>(name);
}

int DXFMeshBuilder::add(DxfMeshResult mesh, const char* prefix, float thickness, const DXFExtrusion& extrusion,
                        int slot, int sourceLine) {
  if (!mesh) return -1;
  // A negative thickness extrudes to the opposite side.
  if (thickness != 0.0f) {
    DxfOcs ocs;
    ocs.set(extrusion.direction());
    const POINT3D n = ocs.normal();
    mesh = dxfExtrudeResult(*mesh, {n.x * thickness, n.y * thickness, n.z * thickness});
  }
  // Checked after the extrusion, because the shift can itself leave the float range.
  if (!allFinite(*mesh)) return dxfRefuseBeyondFloats(slot, sourceLine);
  // The count before the append is the index the result gets, so the first one in an empty builder
  // ends in 0.
  dxfNameResult(*mesh, prefix, nullptr, resultCount());
  results_.push_back(std::move(mesh));
  return resultCount() - 1;
}

int DXFMeshBuilder::xline(const DXFXLine& record, int sourceLine) {
  // Set before anything can fail, so that messages logged further down can name the source line.
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotXLine);
  const POINT3D& b = record.base;
  const POINT3D end{b.x + record.direction.x, b.y + record.direction.y, b.z + record.direction.z};
  // Tested before either point is added, so a refused record leaves no stray point behind.
  if (!dxfFinite(end)) return dxfRefuseBeyondFloats(kSlotXLine, sourceLine);
  const int edge[2] = {addEdgePoint(b), addEdgePoint(end)};
  return addEdge(edge);
}

int DXFMeshBuilder::trace(const DXFTrace& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotTrace);
  return add(quadMesh(record), "Trace", record.thickness, record.extrusion, kSlotTrace, sourceLine);
}

int DXFMeshBuilder::solid(const DXFSolid& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotSolid);
  return add(quadMesh(record), "DXFSolid", record.thickness, record.extrusion, kSlotSolid, sourceLine);
}

int DXFMeshBuilder::spline(const DXFSpline& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotSpline);
  // Zero thickness and an empty extrusion: splines are neither extruded nor mapped from object
  // coordinates.
  return add(splineMesh(record), "Spline", 0.0f, DXFExtrusion{}, kSlotSpline, sourceLine);
}

int DXFMeshBuilder::polyline(const DXFPolyline& record, int sourceLine) {
  // Validity comes first, so an invalid record is not handed to the base class but refused below.
  if (record.isValid() && dxfIsTwoPointEdge(record)) return DXFBlock::polyline(record, sourceLine);
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotPolyline);
  return add(polylineMesh(record), "Polyline", record.thickness, record.extrusion, kSlotPolyline, sourceLine);
}

int DXFMeshBuilder::lwPolyline(const DXFLWPolyline& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotLWPolyline);
  return add(lwPolylineMesh(record), "LWPolyline", record.thickness, record.extrusion, kSlotLWPolyline, sourceLine);
}

int DXFMeshBuilder::line(const DXFLine& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotLine);
  return addLine(record, sourceLine);
}

int DXFMeshBuilder::conic(const DXFConic& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotConic);
  return add(conicMesh(record), "Arc", record.thickness, record.extrusion, kSlotConic, sourceLine);
}

int DXFMeshBuilder::face3D(const DXF3DFace& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return -200;
  POINT3D corners[4];
  const int n = record.outline(corners);
  // Four new points also for a triangle, its third corner again.
  int face[4];
  for (int k = 0; k < 4; ++k) face[k] = addFacePoint(corners[k < n ? k : n - 1]);
  return addFace(face);
}

// The cast is unchecked: argument must have been made from a DXFLayerList pointer.
int DXFMeshBuilder::hook(void* argument) {
  return argument ? generate(*static_cast<DXFLayerList*>(argument)) : 0;
}

// Answers 0 when called on a builder whose own walk is still under way. generated_ is not tested:
// it only spares inserted blocks a second run, while here the released lists leave a repeated call
// nothing to add.
int DXFMeshBuilder::generate(DXFLayerList& list) {
  if (running_) return 0;
  return DxfInsertWalk(list).run(*this);
}

int DXFMeshBuilder::ownMeshes() {
  int steps = 0;
  if (faces_ && facePoints_) {
    DxfMeshParts parts;
    parts.points.assign(facePoints_->elements(), facePoints_->elements() + facePoints_->count());
    for (int i = 0; i < faces_->count(); ++i) {
      const DxfFace& f = *faces_->element(i);
      // The corners of a triangular 3DFACE were added as four separate points, so its last two
      // indices differ and it is stored as a four-corner facet.
      parts.addQuad(f.v[0], f.v[1], f.v[2], f.v[3]);
    }
    DxfMeshResult faces = dxfMakeResult(kDxfFaceMesh, parts);
    // The number -1 leaves the number off: a block "Door" gives "Door Faces".
    dxfNameResult(*faces, name_.c_str(), " Faces", -1);
    results_.push_back(std::move(faces));
    ++steps;
  }
  // Outside the condition, so face points without faces are released too.
  releaseFaces();
  if (edges_ && edgePoints_) {
    DxfMeshParts parts;
    parts.points.assign(edgePoints_->elements(), edgePoints_->elements() + edgePoints_->count());
    // addEdge drops repeated pairs, so the result can have fewer edges than the list.
    for (int i = 0; i < edges_->count(); ++i) parts.addEdge(edges_->element(i)->v[0], edges_->element(i)->v[1]);
    DxfMeshResult edges = dxfMakeResult(kDxfEdgeMesh, parts);
    dxfNameResult(*edges, name_.c_str(), " Edges", -1);
    results_.push_back(std::move(edges));
    ++steps;
  }
  releaseEdges();
  return steps;
}

void DXFMeshBuilder::moveByBasePoint() {
  if (results_.empty() || isZero(base_)) return;
  const DxfPlacement move = dxfTranslation(-double(base_.x), -double(base_.y), -double(base_.z));
  std::vector<DxfMeshResult> kept;
  kept.reserve(results_.size());
  // Dropping a result moves the later ones down, so the number in a name need not match its index
  // afterwards.
  for (DxfMeshResult& r : results_) {
    if (dxfPlaceResult(*r, move)) kept.push_back(std::move(r));
    else dxfLog(2, "Result moved beyond the float range by the base point dropped in", name_.c_str());
  }
  results_.swap(kept);
  // Cleared so that another generate does not move the results a second time.
  base_ = {0.0f, 0.0f, 0.0f};
}

}  // namespace dxfio
