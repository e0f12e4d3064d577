// The STL writer: every shape as one ASCII solid of triangles.
#include <cmath>

#include "geokern/array.h"
#include "geokern/exportmesh.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/query.h"
#include "geokern/vecmath.h"
#include "kyrelplatform/float_text.h"
#include "kyrelplugin/output_file.h"
#include "stlx/stlx.h"
#include "toolhost/toolhost.h"

namespace {

using kyrelplatform::FloatText;

// Every facet a triangle (quads, large and warped facets split too), a
// smoothed object as its smoothed surface; facets only, no edges made.
constexpr int kMeshFlags = kExportSmoothed | kExportTriQuads | kExportWriterMark | kExportFacetNormals |
                           kExportTriLarge | kExportTriWarped | kExportNoEdges;

// The generator gives every facet a unit normal; a facet it gave none
// takes its own, from its first three corners.
POINT3D facetNormal(const EXPORT_MESH& mesh, int j, const int32_t* facet) {
  if (mesh.facetNormals && j < mesh.facetCount) return mesh.facetNormals[j];
  POINT3D n{0, 0, 1};
  if (*facet >= 3) Normale(&n, &mesh.points[facet[1]], &mesh.points[facet[2]], &mesh.points[facet[3]]);
  return n;
}

// Facets whose corners all name points of the mesh.
bool cornersInRange(const EXPORT_MESH& mesh, const int32_t* facet) {
  for (int c = 1; c <= *facet; ++c)
    if (facet[c] < 0 || facet[c] >= mesh.pointCount) return false;
  return true;
}

// Calls write(j, facet) for every facet of the mesh whose corners all name
// points of it, until write answers false; the walk stops at a count that
// overruns the list too.
template <class Write>
void forEachFacet(const EXPORT_MESH& mesh, Write write) {
  const int32_t* facet = mesh.facets;
  const int32_t* end = facet ? facet + mesh.facetLen : nullptr;
  for (int j = 0; j < mesh.facetCount && facet < end && *facet >= 0 && end - facet > *facet; ++j) {
    if (cornersInRange(mesh, facet) && !write(j, facet)) return;
    facet += *facet + 1;
  }
}

bool hasFacet(const EXPORT_MESH& mesh) {
  bool any = false;
  forEachFacet(mesh, [&](int, const int32_t*) {
    any = true;
    return false;
  });
  return any;
}

// Writes the solid; *facets counts the facets written.
bool writeSolid(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, int k, long* facets) {
  out.print("solid Objet%d\n", k);
  forEachFacet(mesh, [&](int j, const int32_t* facet) {
    ++*facets;
    const POINT3D n = facetNormal(mesh, j, facet);
    out.print("    facet normal %s %s %s\n       outer loop\n", FloatText(n.x).c_str(), FloatText(n.y).c_str(),
              FloatText(n.z).c_str());
    for (int c = 1; c <= *facet; ++c) {
      const POINT3D p = mesh.points[facet[c]];
      out.print("          vertex %s %s %s\n", FloatText(p.x).c_str(), FloatText(p.y).c_str(), FloatText(p.z).c_str());
    }
    out.put("       endloop\n    endfacet\n");
    return true;
  });
  return out.print("endsolid Objet%d\n", k);
}

}  // namespace

bool WriteStl(ARRAY shapes, const char* path) {
  kyrelplugin::OutputFile out;
  if (!out.open(UnixPath2MsDOSPath(path))) return false;
  ARRAY all = dataGetShapesArray(shapes);
  bool ok = true;
  long facets = 0;
  for (int i = 0, n = arraySize(all), k = 0; i < n && ok; ++i) {
    auto* obj = static_cast<GEN3D*>(all[i]);
    if (obj->status & kKindCurve) continue;
    EXPORT_MESH* mesh = Generate_New(obj, kMeshFlags, _TRUN_ctxtTransformIO);
    if (!mesh) {
      ok = false;
      break;
    }
    // A solid without a facet is a mesh without vertices, which readers
    // refuse along with the whole file; like a curve, it takes no number.
    if (hasFacet(*mesh)) ok = writeSolid(out, *mesh, ++k, &facets);
    Generate_Close(mesh);
  }
  Free(all);
  // A file of empty solids (or none) would pass for a written model.
  if (ok && facets == 0) {
    errSetStrError("Nothing to export: an STL file holds facets only, and the shapes have none");
    return false;
  }
  return ok && out.commit();
}
