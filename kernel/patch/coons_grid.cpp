// Point grids of the Coons constructions turned into quadrilateral meshes.
#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/patch.h"

GEN3D* RectMeshREP3D(POINT3D* const* rows, int rowCount, int rowLength) {
  auto* mesh = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  if (rowCount <= 0 || rowLength <= 0 || !rows) return mesh;
  const int n = rowCount * rowLength;
  mesh->numPts = n;
  mesh->gridRow = rowLength;
  mesh->points = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  for (int r = 0; r < rowCount; ++r)
    for (int c = 0; c < rowLength; ++c) mesh->points[r * rowLength + c] = rows[r][c];
  mesh->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));

  const int quads = (rowCount - 1) * (rowLength - 1);
  if (quads > 0) {
    mesh->numFacets = quads;
    mesh->facetLen = 5 * quads;
    mesh->facets = static_cast<int*>(Alloc(mesh->facetLen, sizeof(int)));
    int* f = mesh->facets;
    for (int r = 0; r + 1 < rowCount; ++r)
      for (int c = 0; c + 1 < rowLength; ++c) {
        const int a = r * rowLength + c, b = a + rowLength;
        *f++ = 4;
        *f++ = a;
        *f++ = a + 1;
        *f++ = b + 1;
        *f++ = b;
      }
  }

  const int edges = rowCount * (rowLength - 1) + (rowCount - 1) * rowLength;
  if (edges > 0) {
    mesh->numEdges = edges;
    mesh->edges = static_cast<EDGE*>(Alloc(edges, sizeof(EDGE)));
    EDGE* e = mesh->edges;
    auto alongRow = [&](int r) {
      for (int c = 0; c + 1 < rowLength; ++c) *e++ = {r * rowLength + c, r * rowLength + c + 1};
    };
    for (int r = 0; r + 1 < rowCount; ++r) {
      alongRow(r);
      // Across: from row r + 1 back to row r, the last column included.
      for (int c = 0; c < rowLength; ++c) *e++ = {(r + 1) * rowLength + c, r * rowLength + c};
    }
    alongRow(rowCount - 1);
  }
  Update_Box_GEN3D(mesh);
  return mesh;
}
