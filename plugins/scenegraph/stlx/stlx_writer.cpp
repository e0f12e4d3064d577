// The STL writer: every shape as one ASCII solid of triangles.
#include <cmath>

#include "geokern/array.h"
#include "geokern/exportmesh.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/query.h"
#include "geokern/vecmath.h"
#include "kyrelplugin/output_file.h"
#include "stlx/stlx.h"
#include "toolhost/toolhost.h"

namespace {

// Triangulated facets with facet normals.
constexpr int kMeshFlags = 0x32C4;

// A degenerate facet's normal holds the kernel's no-normal marker: it is
// written 0 0 0.
POINT3D facetNormal(const EXPORT_MESH& mesh, int j) {
  if (!mesh.facetNormals || j >= mesh.facetCount) return {0, 0, 0};
  const POINT3D n = mesh.facetNormals[j];
  if (n.x == float(kNoNormal) || n.y == float(kNoNormal) || n.z == float(kNoNormal)) return {0, 0, 0};
  return n;
}

bool writeSolid(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, int k) {
  out.print("solid Objet%d\n", k);
  const int32_t* facet = mesh.facets;
  const int32_t* end = facet ? facet + mesh.facetLen : nullptr;
  for (int j = 0; j < mesh.facetCount && facet < end && *facet >= 0 && end - facet > *facet; ++j) {
    const POINT3D n = facetNormal(mesh, j);
    out.print("    facet normal %f %f %f\n       outer loop\n", double(n.x), double(n.y), double(n.z));
    for (int c = 1; c <= *facet; ++c) {
      const int32_t i = facet[c];
      const POINT3D p = i >= 0 && i < mesh.pointCount ? mesh.points[i] : POINT3D{0, 0, 0};
      out.print("          vertex %f %f %f\n", double(p.x), double(p.y), double(p.z));
    }
    out.put("       endloop\n    endfacet\n");
    facet += *facet + 1;
  }
  return out.print("endsolid Objet%d\n", k);
}

}  // namespace

bool WriteStl(ARRAY shapes, const char* path) {
  kyrelplugin::OutputFile out;
  if (!out.open(UnixPath2MsDOSPath(path))) return false;
  ARRAY all = dataGetShapesArray(shapes);
  bool ok = true;
  for (int i = 0, n = arraySize(all), k = 0; i < n && ok; ++i) {
    auto* obj = static_cast<GEN3D*>(all[i]);
    if (obj->status & kKindCurve) continue;
    EXPORT_MESH* mesh = Generate_New(obj, kMeshFlags, _TRUN_ctxtTransformIO);
    if (!mesh) {
      ok = false;
      break;
    }
    ok = writeSolid(out, *mesh, ++k);
    Generate_Close(mesh);
  }
  Free(all);
  return ok && out.commit();
}
