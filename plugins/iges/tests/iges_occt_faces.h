// Open CASCADE's faces of an IGES file, for the surface tests: how many
// its reader transfers, their areas and centres, and the model's size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "iges_fixture.h"

namespace igestest {

class OcctFaces {
 public:
  // IGESControl_Reader's transfer of every root of the file.
  explicit OcctFaces(const std::string& path);
  ~OcctFaces();
  OcctFaces(const OcctFaces&) = delete;
  OcctFaces& operator=(const OcctFaces&) = delete;

  int count() const;
  // BRepGProp::SurfaceProperties of each face, in the transfer's order.
  std::vector<double> areas() const;
  double totalArea() const;
  // The centre of mass of each face's area, in the same order.
  std::vector<Vec3> centres() const;
  // The diagonal of the shape's box.
  double size() const;
  // The volume the faces enclose with the origin, each counted by the side
  // it faces (its surface's normal, turned when the face is reversed):
  // positive for a closed part whose faces all face out.  Summed over
  // Open CASCADE's own triangulation of the faces.
  double signedVolume() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The area Open CASCADE reads from a file, in millimetres: for each group
// of two-point paths that closes one polygon (a mesh facet as the writer
// puts it), that polygon's, plus its transferred faces' (BRepGProp).
double occtWrittenArea(const std::string& path);

// Open CASCADE's NURBS copy of a file's shape (BRepBuilderAPI_NurbsConvert)
// written to target by IGESControl_Writer in millimetres, faces mode;
// false when either step fails.
bool occtNurbsCopy(const std::string& source, const std::string& target);

}  // namespace igestest
