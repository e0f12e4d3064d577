#include "iges_occt_faces.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <cmath>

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
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    Impl::Face f;
    f.face = TopoDS::Face(faces(i));
    BRepBndLib::Add(f.face, f.box);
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

}  // namespace igestest
