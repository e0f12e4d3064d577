/*
 * Measures IGES files through Open CASCADE for the surface tests and makes NURBS copies of them.
 * OcctFaces reads and transfers its file in the constructor and keeps the faces with their common
 * box; its const methods work from that list, in the same order, and compute their results anew at
 * each call. The two free functions open readers of their own. occtWrittenArea takes mesh facets
 * straight from the parsed model and transfers shapes only when the file holds something besides
 * groups and paths.
 */
#include "iges_occt_faces.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESBasic_Group.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESGeom_CopiousData.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cmath>
#include <utility>

namespace igestest {

struct OcctFaces::Impl {
  struct Face {
    TopoDS_Face face;
    Bnd_Box box;
  };
  std::vector<Face> faces;
  Bnd_Box box;
};

OcctFaces::OcctFaces(const std::string& path) : impl_(std::make_unique<Impl>()) {
  IGESControl_Reader reader;
  // A file that cannot be read leaves the object empty: count() and size() give 0, and the lists
  // are empty.
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    Impl::Face f;
    f.face = TopoDS::Face(faces(i));
    BRepBndLib::Add(f.face, f.box);
    // The common box grows with each face; size() takes its diagonal, which also sets how fine
    // signedVolume() meshes.
    impl_->box.Add(f.box);
    impl_->faces.push_back(f);
  }
}

OcctFaces::~OcctFaces() = default;

int OcctFaces::count() const { return int(impl_->faces.size()); }

std::vector<double> OcctFaces::areas() const {
  std::vector<double> out;
  for (const Impl::Face& f : impl_->faces) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(f.face, props);
    // Surface properties use unit density, so the mass is the area.
    out.push_back(props.Mass());
  }
  return out;
}

std::vector<Vec3> OcctFaces::centres() const {
  std::vector<Vec3> out;
  for (const Impl::Face& f : impl_->faces) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(f.face, props);
    // The centre can lie off a curved face: a half cylinder's is inside the curve, not on it.
    const gp_Pnt c = props.CentreOfMass();
    out.push_back({c.X(), c.Y(), c.Z()});
  }
  return out;
}

double OcctFaces::totalArea() const {
  double sum = 0;
  for (double a : areas()) sum += a;
  return sum;
}

double OcctFaces::size() const {
  // A void box has no corners to measure between, so an object without faces has size 0.
  if (impl_->box.IsVoid()) return 0;
  return std::sqrt(impl_->box.SquareExtent());
}

double OcctFaces::signedVolume() const {
  // Fine against the part: the volume of a few sides' chords stays below a
  // thousandth of the part's.
  constexpr double kDeflection = 1e-3, kAngle = 0.1;
  // Each triangle spans a tetrahedron with the origin, of signed volume p.(q x r)/6: the corners
  // (1,0,0), (0,1,0), (0,0,1) give 1/6. Over a closed part the pieces outside it cancel, wherever
  // the origin lies.
  double volume = 0;
  for (const Impl::Face& f : impl_->faces) {
    // The constructor does the meshing and stores the triangulation on the face, where the next
    // lines fetch it. Standard_False makes the deflection a length, not a ratio: a part with
    // diagonal 200 gets 0.2.
    BRepMesh_IncrementalMesh mesh(f.face, kDeflection * size(), Standard_False, kAngle);
    TopLoc_Location where;
    const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(f.face, where);
    if (t.IsNull()) continue;
    // The triangles follow the surface's normal, not the face's orientation; swapping two corners
    // of a reversed face flips its sign.
    const bool reversed = f.face.Orientation() == TopAbs_REVERSED;
    for (int k = 1; k <= t->NbTriangles(); ++k) {
      int a = 0, b = 0, c = 0;
      t->Triangle(k).Get(a, b, c);
      if (reversed) std::swap(b, c);
      // Nodes are stored in the face's local frame; without its location, moved faces would be
      // summed in the wrong place.
      const gp_XYZ p = t->Node(a).Transformed(where.Transformation()).XYZ();
      const gp_XYZ q = t->Node(b).Transformed(where.Transformation()).XYZ();
      const gp_XYZ r = t->Node(c).Transformed(where.Transformation()).XYZ();
      volume += p.Dot(q.Crossed(r)) / 6;
    }
  }
  return volume;
}

namespace {

using Side = std::pair<gp_Pnt, gp_Pnt>;

// The area of the polygon its sides close (chained end to start in either
// direction); 0 when they close no single loop.
double polygonArea(const std::vector<Side>& sides) {
  if (sides.size() < 3) return 0;
  constexpr double kSame = 1e-9;
  std::vector<gp_Pnt> loop = {sides[0].first, sides[0].second};
  std::vector<bool> used(sides.size(), false);
  used[0] = true;
  for (size_t n = 1; n < sides.size(); ++n) {
    bool found = false;
    // Looks for an unused side that touches the loop's last point with either end: AB, CB, CD, AD
    // chain to A,B,C,D,A.
    for (size_t k = 0; k < sides.size() && !found; ++k) {
      if (used[k]) continue;
      if (sides[k].first.IsEqual(loop.back(), kSame)) loop.push_back(sides[k].second), found = true;
      else if (sides[k].second.IsEqual(loop.back(), kSame)) loop.push_back(sides[k].first), found = true;
      if (found) used[k] = true;
    }
    // Two separate triangles stop here: once the first has closed, no unused side touches its end.
    if (!found) return 0;
  }
  if (!loop.back().IsEqual(loop.front(), kSame)) return 0;
  // The cross products sum to twice the area as a vector, in whatever plane the polygon lies: the
  // unit square gives (0,0,2), so area 1.
  gp_Vec twice(0, 0, 0);
  for (size_t k = 0; k + 1 < loop.size(); ++k) twice += gp_Vec(loop[k].XYZ()).Crossed(gp_Vec(loop[k + 1].XYZ()));
  return twice.Magnitude() / 2;
}

// The sides of a group whose members are all two-point paths; empty for
// any other group.
std::vector<Side> pathSides(const Handle(IGESBasic_Group)& group) {
  std::vector<Side> sides;
  for (int j = 1; j <= group->NbEntities(); ++j) {
    const Handle(IGESGeom_CopiousData) path = Handle(IGESGeom_CopiousData)::DownCast(group->Entity(j));
    // One member of another kind discards the whole group, which polygonArea then counts as 0.
    if (path.IsNull() || path->NbPoints() != 2) return {};
    sides.emplace_back(path->Point(1), path->Point(2));
  }
  return sides;
}

}  // namespace

// The facet groups are read from the model Open CASCADE parses, in its
// units: transferring a mesh of a hundred thousand paths into edges would
// take most of a test's time.
double occtWrittenArea(const std::string& path) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return 0;
  const Handle(IGESData_IGESModel) model = reader.IGESModel();
  const double millimetres = model->GlobalSection().UnitValue();  // per file unit
  double area = 0;
  bool other = false;
  // Group areas are in squared file units, hence the factor applied twice: at 25.4 mm per unit,
  // one square unit is 645.16 mm2. Loose paths add nothing and do not call for a transfer.
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const Handle(IGESData_IGESEntity) entity = model->Entity(i);
    if (const Handle(IGESBasic_Group) group = Handle(IGESBasic_Group)::DownCast(entity); !group.IsNull())
      area += polygonArea(pathSides(group)) * millimetres * millimetres;
    else if (Handle(IGESGeom_CopiousData)::DownCast(entity).IsNull())
      other = true;
  }
  // Facet paths transfer as edges, so adding only faces counts no facet twice. Transferred shapes
  // are already in millimetres and need no factor.
  if (!other) return area;
  reader.TransferRoots();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(reader.OneShape(), TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(faces(i), props);
    area += props.Mass();
  }
  return area;
}

bool occtNurbsCopy(const std::string& source, const std::string& target) {
  IGESControl_Reader reader;
  if (reader.ReadFile(source.c_str()) != IFSelect_RetDone) return false;
  reader.TransferRoots();
  BRepBuilderAPI_NurbsConvert convert(reader.OneShape());
  if (!convert.IsDone()) return false;
  // Mode 0 writes faces, not B-rep solids. The && below keeps a shape the writer refuses from
  // reaching the target file.
  IGESControl_Writer writer("MM", 0);
  return writer.AddShape(convert.Shape()) && writer.Write(target.c_str());
}

}  // namespace igestest
