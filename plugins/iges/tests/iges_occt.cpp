#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_CheckTool.hxx>
#include <Interface_InterfaceModel.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include "iges_fixture.h"

namespace igestest {

OcctRead occtRead(const std::string& path) {
  OcctRead result;
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return result;
  result.read = true;
  Interface_CheckTool tool(reader.Model());
  Interface_CheckIterator checks = tool.CompleteCheckList();
  for (checks.Start(); checks.More(); checks.Next())
    if (checks.Value()->HasFailed()) ++result.fails;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  TopTools_IndexedMapOfShape edges, faces;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  result.edges = edges.Extent();
  result.faces = faces.Extent();
  return result;
}

}  // namespace igestest
