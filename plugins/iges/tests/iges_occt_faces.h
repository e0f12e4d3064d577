// Open CASCADE's faces of an IGES file, for the surface tests: how many
// its reader transfers, their areas, and how far points lie from them.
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
  // The largest distance from a point to the nearest face's surface within
  // the face's parameter bounds; -1 without faces.
  double distance(const std::vector<Vec3>& points) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace igestest
