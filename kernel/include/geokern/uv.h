// Texture coordinates of shapes, kept in two stamps of class 'uvuv':
//   'uvvx' the table: int32 n, then n (float u, float v) pairs, then 8 bytes
//          not read (zero when the kernel makes it): 8n + 12 bytes;
//   'uvfa' the corner index list: int32 m, then m ints laid out like the
//          facet list (each corner a table index), then 4 bytes not read:
//          4m + 8 bytes.
// A table fits its shape when n is the expected size: R x C samples for a
// NURBS patch, (s + closedU) x (r + closedV) for a controlled grid of r rows
// of s points (none when the point count is not a multiple of s), the point
// count for any other shape.  Only patches and controlled grids support UVs
// (compute them without being forced).
#pragma once

#include <cstdint>

#include "geokern/object.h"

constexpr uint32_t kUVClass = FOURCC('u', 'v', 'u', 'v');
constexpr uint32_t kUVTable = FOURCC('u', 'v', 'v', 'x');
constexpr uint32_t kUVIndices = FOURCC('u', 'v', 'f', 'a');

GEOKERN_BEGIN_C

// 1 when every curve and shape of the tree supports UVs (so a curve or a
// plain mesh gives 0).
GEOKERN_API uint8_t uvGEN3DSupportsUVs(GEN3D* tree);
// Recomputes the UV stamps of every shape of the tree (groups recursively;
// other kinds left alone): both stamps are dropped, then, when the shape
// supports UVs or force is nonzero, a table is stored (patch parameters
// scaled to [0, 1], chord lengths along a grid's rows and columns, or a
// spherical mapping about the box centre) and, where table entries do not
// match points one to one, an index list of the facet list's length.
GEOKERN_API void uvUpdateUV_GEN3D(GEN3D* tree, uint8_t force);
// The first pair of the shape's table, or null when it has none.  The table
// is returned when n is -1 or check is 0, or when the shape supports UVs for
// n points and the table fits; otherwise both stamps are dropped (null).
GEOKERN_API float* uvGetVertexUVs_REP3D(REP3D* shape, int32_t n, uint8_t check);
// The first int of the shape's index list, or null when it has none; with
// check, a list holding fewer than m ints is dropped first.  facets is not
// read.
GEOKERN_API int32_t* uvGetFacesUVs_REP3D(REP3D* shape, int32_t m, const int32_t* facets, uint8_t check);
// The table's entry count; 0 without a table or when it does not fit.
GEOKERN_API int32_t uvGetNbUVs_REP3D(REP3D* shape);
// The pair of point i through its table entry; (-1, -1) without a fitting
// table or for an entry outside it.
GEOKERN_API void uvGetUVofVertex(REP3D* shape, int32_t i, float* u, float* v);
// Drops both stamps and stores copies of the blocks (sizes read from their
// first ints); a null index block stores no index list.
GEOKERN_API void uvSetREP3DUV(REP3D* shape, const void* table, const void* indices);
// Swaps u and v in every fitting table of the tree.  On a shape: the number
// of entries swapped, 1 when its table does not fit, 0 without one; 0 on a
// group.
GEOKERN_API int uvExchangeUVs_GEN3D(GEN3D* tree);
// Reverse the u (v) values of every fitting table of the tree: entry i
// takes the value of entry n - 1 - i.  On a shape: 1 when its table does
// not fit, else 0; 0 on a group.
GEOKERN_API int uvReverseUs_GEN3D(GEN3D* tree);
GEOKERN_API int uvReverseVs_GEN3D(GEN3D* tree);

GEOKERN_END_C
