/*
 * Uses Open CASCADE as the yardstick for the IGES tests: it reads files again from disk and
 * rebuilds the reader's B-splines as Open CASCADE geometry. The functions that take a path run
 * ReadFile, TransferRoots and OneShape in that order on a new reader, then count the shapes or
 * measure how far given points lie from them. The B-spline code divides homogeneous points by
 * their weights and folds repeated knots into runs, the form Geom_BSplineCurve and
 * Geom_BSplineSurface take. OcctSurface does this once in its constructor and then answers value()
 * and project() from the state it keeps.
 */
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_CheckTool.hxx>
#include <Interface_InterfaceModel.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>

#include "iges_fixture.h"

namespace igestest {

// A file that cannot be read gives the default result with read still false, which tells it from a
// file that reads but holds no edges.
OcctRead occtRead(const std::string& path) {
  OcctRead result;
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return result;
  result.read = true;
  // The checks are gathered before TransferRoots, so fails tells of the file's entities and not of
  // their conversion to shapes.
  Interface_CheckTool tool(reader.Model());
  Interface_CheckIterator checks = tool.CompleteCheckList();
  // Counts checks, not messages: one check holding three fails adds 1.
  for (checks.Start(); checks.More(); checks.Next())
    if (checks.Value()->HasFailed()) ++result.fails;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  // An indexed map holds a shape once, whatever its orientation, so an edge shared by two faces
  // counts once: a box with shared edges gives 12, not the 24 met by walking its faces.
  TopTools_IndexedMapOfShape edges, faces;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  result.edges = edges.Extent();
  result.faces = faces.Extent();
  return result;
}

namespace {

// The distinct shapes of a kind in Open CASCADE's transfer of the file;
// false when it cannot read the file.
bool transferredShapes(const std::string& path, TopAbs_ShapeEnum kind, TopTools_IndexedMapOfShape& out) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return false;
  reader.TransferRoots();
  // The shapes outlive the reader, as they hold their geometry by reference-counted handles. The
  // map is added to, not cleared first.
  TopExp::MapShapes(reader.OneShape(), kind, out);
  return true;
}

}  // namespace

// Each point's distance to the nearest edge: the edges' boxes prune, each
// remaining edge's curve is projected on over its own parameter range (the
// ends count too).
double occtEdgeDistance(const std::string& path, const std::vector<POINT3D>& points) {
  TopTools_IndexedMapOfShape edges;
  // -1 stands for no measurement, here and when no edge has a curve; a real distance is never
  // negative. With edges but no points the result is 0.
  if (!transferredShapes(path, TopAbs_EDGE, edges)) return -1;
  struct Edge {
    Handle(Geom_Curve) curve;
    double first, last;
    Bnd_Box box;
  };
  std::vector<Edge> curves;
  for (int i = 1; i <= edges.Extent(); ++i) {
    Edge e;
    e.curve = BRep_Tool::Curve(TopoDS::Edge(edges(i)), e.first, e.last);
    // A degenerate edge, such as a sphere's pole, has no curve in space and cannot be measured.
    if (e.curve.IsNull()) continue;
    BRepBndLib::Add(edges(i), e.box);
    curves.push_back(e);
  }
  if (curves.empty()) return -1;
  // The result is the largest of the points' nearest distances, so one stray point among many
  // decides it.
  double worst = 0;
  for (const POINT3D& p : points) {
    const gp_Pnt point(p.x, p.y, p.z);
    double best = 1e300;
    for (const Edge& e : curves) {
      // The box encloses its edge, so its distance is a lower bound: with best at 3, an edge whose
      // box is 5 away cannot improve it and skips the costly projection. The start at 1e300 lets
      // the first edge through.
      if (e.box.Distance(Bnd_Box(point, point)) >= best) continue;
      // A perpendicular foot may not exist within the range: for a line from (0,0,0) to (10,0,0)
      // and the point (13,4,0) there is none, and the end gives the distance 5.
      best = std::min({best, point.Distance(e.curve->Value(e.first)), point.Distance(e.curve->Value(e.last))});
      GeomAPI_ProjectPointOnCurve projection(point, e.curve, e.first, e.last);
      if (projection.NbPoints() > 0) best = std::min(best, projection.LowerDistance());
    }
    worst = std::max(worst, best);
  }
  return worst;
}

// Each point's distance to the nearest face's surface: the faces' boxes
// prune, each remaining surface is projected on over its own bounds.
double occtFaceDistance(const std::string& path, const std::vector<Vec3>& points) {
  TopTools_IndexedMapOfShape faces;
  if (!transferredShapes(path, TopAbs_FACE, faces)) return -1;
  // Shape healing's projection also finds points on the surface's bounds,
  // where no perpendicular foot need exist; one per face, built once (its
  // set-up is most of a projection's time).
  struct Face {
    Handle(ShapeAnalysis_Surface) analysis;
    Bnd_Box box;
  };
  std::vector<Face> surfaces;
  for (int i = 1; i <= faces.Extent(); ++i) {
    // This is the whole surface under the face; its trimming loops play no part in the gap, so a
    // point over a hole in a plane face has gap 0.
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(faces(i)));
    if (surface.IsNull()) continue;
    Face f;
    f.analysis = new ShapeAnalysis_Surface(surface);
    BRepBndLib::Add(faces(i), f.box);
    surfaces.push_back(f);
  }
  if (surfaces.empty()) return -1;
  double worst = 0;
  for (const Vec3& p : points) {
    const gp_Pnt point(p[0], p[1], p[2]);
    double best = 1e300;
    for (const Face& f : surfaces) {
      if (f.box.Distance(Bnd_Box(point, point)) >= best) continue;
      // Called for its side effect: it stores the distance that Gap() returns on the next line,
      // and the parameters it returns are not needed.
      f.analysis->ValueOfUV(point, Precision::Confusion());
      best = std::min(best, f.analysis->Gap());
    }
    worst = std::max(worst, best);
  }
  return worst;
}

std::vector<Vec3> occtValues(const iges::BsplineCurve& c, const std::vector<double>& parameters) {
  std::vector<double> knots;
  std::vector<int> mults;
  // Folds equal neighbours, compared exactly, into one knot with a multiplicity: 0,0,0,0,1,1,1,1
  // becomes knots 0,1 with multiplicities 4,4. The constructor throws if these do not fit the
  // number of poles and the degree.
  for (int k = 0; k < c.knotCount; ++k) {
    if (!knots.empty() && c.knots[k] == knots.back()) {
      ++mults.back();
      continue;
    }
    knots.push_back(c.knots[k]);
    mults.push_back(1);
  }
  TColgp_Array1OfPnt poles(1, c.pointCount);
  TColStd_Array1OfReal weights(1, c.pointCount);
  for (int i = 0; i < c.pointCount; ++i) {
    // A point is stored multiplied by its weight, so (2,4,6) with weight 2 is the pole (1,2,3).
    // The weight must not be zero. Open CASCADE's arrays count from 1 here, hence i + 1.
    const float* h = c.points + i * iges::kHomogeneous;
    poles.SetValue(i + 1, gp_Pnt(double(h[0]) / h[3], double(h[1]) / h[3], double(h[2]) / h[3]));
    weights.SetValue(i + 1, h[3]);
  }
  TColStd_Array1OfReal K(1, int(knots.size()));
  TColStd_Array1OfInteger M(1, int(mults.size()));
  for (size_t k = 0; k < knots.size(); ++k) {
    K.SetValue(int(k) + 1, knots[k]);
    M.SetValue(int(k) + 1, mults[k]);
  }
  // The constructor takes the degree, one less than the order: order 4 is a cubic.
  const Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, weights, K, M, iges::bsplineOrder(c) - 1);
  std::vector<Vec3> out;
  for (double u : parameters) {
    const gp_Pnt p = curve->Value(u);
    out.push_back({p.X(), p.Y(), p.Z()});
  }
  return out;
}

namespace {

// Distinct knots and their multiplicities of a knot vector.
void knotRuns(int count, const float* k, TColStd_Array1OfReal*& knots, TColStd_Array1OfInteger*& mults) {
  // Gives 0,0,0.5,1,1 as values 0,0.5,1 and runs 2,1,2. Both arrays are allocated here, once their
  // length is known, and the caller must delete them.
  std::vector<double> values;
  std::vector<int> runs;
  for (int i = 0; i < count; ++i) {
    if (!values.empty() && double(k[i]) == values.back()) {
      ++runs.back();
      continue;
    }
    values.push_back(k[i]);
    runs.push_back(1);
  }
  knots = new TColStd_Array1OfReal(1, int(values.size()));
  mults = new TColStd_Array1OfInteger(1, int(runs.size()));
  for (size_t i = 0; i < values.size(); ++i) knots->SetValue(int(i) + 1, values[i]), mults->SetValue(int(i) + 1, runs[i]);
}

}  // namespace

// The projector is set up from surface in the constructor; code that replaces the surface must
// call Init again, or project() would answer for the old one.
struct OcctSurface::Impl {
  Handle(Geom_BSplineSurface) surface;
  // Initialised once: the projector's sampling of the surface is reused.
  GeomAPI_ProjectPointOnSurf projector;
};

OcctSurface::OcctSurface(const iges::BsplineSurface& s) : impl_(std::make_unique<Impl>()) {
  TColgp_Array2OfPnt poles(1, s.countU, 1, s.countV);
  TColStd_Array2OfReal weights(1, s.countU, 1, s.countV);
  for (int j = 0; j < s.countV; ++j)
    for (int i = 0; i < s.countU; ++i) {
      // The net runs through U first: with countU 4, i = 1 and j = 2 reach point 2 * 4 + 1 = 9,
      // which becomes pole (2,3).
      const float* h = s.net + (size_t(j) * s.countU + i) * iges::kHomogeneous;
      poles.SetValue(i + 1, j + 1, gp_Pnt(double(h[0]) / h[3], double(h[1]) / h[3], double(h[2]) / h[3]));
      weights.SetValue(i + 1, j + 1, h[3]);
    }
  TColStd_Array1OfReal *ku, *kv;
  TColStd_Array1OfInteger *mu, *mv;
  knotRuns(s.knotCountU, s.knotsU, ku, mu);
  knotRuns(s.knotCountV, s.knotsV, kv, mv);
  // The degree follows from the counts: 8 knots and 4 points in a direction give 8 - 4 - 1 = 3.
  impl_->surface = new Geom_BSplineSurface(poles, weights, *ku, *kv, *mu, *mv, s.knotCountU - s.countU - 1,
                                           s.knotCountV - s.countV - 1);
  // The surface keeps copies of the knots and multiplicities, so the arrays can go once it is
  // built.
  delete ku, delete kv, delete mu, delete mv;
  double u0, u1, v0, v1;
  impl_->surface->Bounds(u0, u1, v0, v1);
  impl_->projector.Init(impl_->surface, u0, u1, v0, v1);
}

OcctSurface::~OcctSurface() = default;

Vec3 OcctSurface::value(double u, double v) const {
  const gp_Pnt p = impl_->surface->Value(u, v);
  return {p.X(), p.Y(), p.Z()};
}

// Although const, this overwrites the projector's last result, so calls on one object must not run
// at the same time.
bool OcctSurface::project(const Vec3& p, double& u, double& v) const {
  GeomAPI_ProjectPointOnSurf& projection = impl_->projector;
  projection.Perform(gp_Pnt(p[0], p[1], p[2]));
  // Without a solution u and v keep their old values; the caller may read them only after true.
  // With several feet the nearest is taken.
  if (!projection.IsDone() || projection.NbPoints() == 0) return false;
  projection.LowerDistanceParameters(u, v);
  return true;
}

}  // namespace igestest
