// Kernel meshes in the outside references' plain form.
#pragma once

#include "outside_mesh.h"
#include "mesh_checks.h"

namespace testkit {

inline outside::Mesh outsideMesh(const REP3D* mesh) {
  outside::Mesh m;
  m.points.reserve(size_t(mesh->numPts));
  for (int i = 0; i < mesh->numPts; ++i) m.points.push_back({mesh->points[i].x, mesh->points[i].y, mesh->points[i].z});
  m.facets = countedLists(mesh->facets, mesh->numFacets);
  return m;
}

}  // namespace testkit
