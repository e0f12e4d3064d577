#include "iges_occt_faces.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cmath>

namespace igestest {

struct OcctFaces::Impl {
  struct Face {
    TopoDS_Face face;
    Handle(Geom_Surface) surface;
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    Bnd_Box box;
    // Built once: the projector's grid over the face's bounds.
    std::shared_ptr<GeomAPI_ProjectPointOnSurf> projector;
  };
  std::vector<Face> faces;
  Bnd_Box box;
};

OcctFaces::OcctFaces(const std::string& path) : impl_(std::make_unique<Impl>()) {
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    Impl::Face f;
    f.face = TopoDS::Face(faces(i));
    f.surface = BRep_Tool::Surface(f.face);
    BRepTools::UVBounds(f.face, f.u0, f.u1, f.v0, f.v1);
    BRepBndLib::Add(f.face, f.box);
    if (!f.surface.IsNull()) {
      f.projector = std::make_shared<GeomAPI_ProjectPointOnSurf>();
      f.projector->Init(f.surface, f.u0, f.u1, f.v0, f.v1);
    }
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
    out.push_back(props.Mass());
  }
  return out;
}

std::vector<Vec3> OcctFaces::centres() const {
  std::vector<Vec3> out;
  for (const Impl::Face& f : impl_->faces) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(f.face, props);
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
  if (impl_->box.IsVoid()) return 0;
  return std::sqrt(impl_->box.SquareExtent());
}

double OcctFaces::distance(const std::vector<Vec3>& points) const {
  if (impl_->faces.empty()) return -1;
  double worst = 0;
  for (const Vec3& p : points) {
    const gp_Pnt point(p[0], p[1], p[2]);
    double best = 1e300;
    for (const Impl::Face& f : impl_->faces) {
      if (!f.projector || f.box.Distance(Bnd_Box(point, point)) >= best) continue;
      f.projector->Perform(point);
      if (f.projector->NbPoints() > 0) best = std::min(best, f.projector->LowerDistance());
    }
    worst = std::max(worst, best);
  }
  return worst;
}

}  // namespace igestest
