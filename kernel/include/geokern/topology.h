// Topology tables of curves and shapes (the TOPOLOGY record in REP3D), the
// stand-alone adjacency builders and the facet-list utilities used with
// them, and the conversion of non-manifold shapes into manifold ones.
//
// An object's tables are jagged int tables allocated outside garbage
// tracking; every change of points, edges or facets drops them with
// FreeTopoGEN3D, and a table that exists is returned as it is.  The tables
// returned by the Cree_* builders and Flux_sommets are the caller's, made in
// the current garbage set: release a jagged table with Free(rows[0]) then
// Free(rows), a flat array with Free.
//
// Facet positions inside a count-prefixed facet are counted from 1 and wrap
// from n to 1.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Fan-ordering status (TOPOLOGY::status).
constexpr int kTopoStatusConsistent = 0;
constexpr int kTopoStatusNonManifoldEdge = 1;  // an edge of > 2 facets at a border point
constexpr int kTopoStatusCountsDisagree = 2;   // a point's edge and facet counts or fan disagree
constexpr int kTopoStatusIsolated = 3;         // a point without edges or facets

GEOKERN_BEGIN_C

// Builds the requested tables that are missing (bits as the kTopo* flags;
// kTopoOrdered also builds the other three) and returns the object's record;
// null for an object that is neither curve nor shape.  kTopoOrdered turns the
// facet-to-edges rows into the signed form and orders the vertex rows into
// fans; the status tells whether that succeeded (the old rows are kept when
// it did not).  A first status 3 removes the unused points
// (CleanAlonePtsGEN3D) and builds once more.  Shows the host's progress
// display while building the edge and facet tables.
GEOKERN_API TOPOLOGY* GetTopologyREP3D(GEN3D* obj, uint32_t bits);
// Releases the four tables of every curve and shape of the tree (groups
// recursively); flags and status become 0.
GEOKERN_API void FreeTopoGEN3D(GEN3D* tree);
// Deep copy of src's tables and flags into dst (the status is not copied).
// dst's own tables are released first: dst must not share src's tables.
GEOKERN_API void CopyTopoREP3D(REP3D* dst, const REP3D* src);

// The layout of a point grid: rows of REP3D::gridRow points, point (r, c)
// at r * gridRow + c, one quad per cell.  closedU: each row's last point
// joins its first; closedV: the last row joins the first.
struct QUAD_GRID_INFO {
  uint8_t closedU;
  uint8_t closedV;
};

// Releases the four tables of a grid mesh and builds them all again, fans
// ordered: flags kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets |
// kTopoOrdered and status kTopoStatusConsistent for every manifold grid (a
// torus grid included); the tables are those GetTopologyREP3D builds.
// Given a smoothed object (kCtrlSmoothing) it fills its control mesh's
// tables.  Null, every table left as it was, when the mesh is not a grid of
// the layout: fewer than two rows of two points, a point count that is not
// whole rows, a facet that is not a quad or a facet count other than the
// layout's cells.
GEOKERN_API TOPOLOGY* FillQuadMeshTopoREP3D(GEN3D* obj, const QUAD_GRID_INFO* gridInfo);

// Two ints per edge: the facets on it in facet order, -1 when absent (a third
// facet overwrites the second).  Sides are matched to edges through the
// vertex-to-edges rows.
GEOKERN_API int* Cree_aretes_facettes(GEN3D* obj, int** vertexToEdges);
// Signed facet-to-edges table: per facet [n', one entry per non-degenerate
// side: e + 1 along edge e, ~e against it, 0 when no edge joins the side].
GEOKERN_API int** Cree_fac_aretes(GEN3D* obj, int** vertexToEdges);
// One pointer per facet to its count word in the facet list (valid until the
// list moves).
GEOKERN_API int** Cree_tab_Facettes(GEN3D* obj);
// The corner count of each facet.
GEOKERN_API int* Cree_facettes_nbaretes(GEN3D* obj);
// The number of facet sides lying on each edge.
GEOKERN_API int* NumFacByEdge(GEN3D* obj);
// One row per point: [incident edge count c, border flag, then c pairs
// (edge, other end point) in edge order]; the flag is 1 when one of the
// point's edges has fewer than two facets in edgeToFacets.
GEOKERN_API int** Flux_sommets(GEN3D* obj, int** edgeToFacets);

// Ints taken by the first n facets of a facet list.
GEOKERN_API int OffsetFacet(const int* list, int n);
// Position of value in an array of modulo entries, searched from start
// (reduced modulo) over count entries, wrapping; -1 when absent.
GEOKERN_API int CyclicIntExiste(int value, const int* array, int modulo, int count, int start);
// Corner (from 1) of point in a count-prefixed facet, searched cyclically
// from corner start; 0 when absent.
GEOKERN_API int CyclicFacExiste(int point, const int* facet, int start);
// The point after corner (from 1).  A side that is the first pass of a
// bridge into a hole (the same two points met again the other way round
// later in the facet) is stepped over: *next is then the point after the
// bridge's return, and the result 1 when that point differs from the one
// before corner.  Otherwise *next is the plain successor and the result 0.
// A successor equal to the corner's point answers 0 without setting *next.
GEOKERN_API uint8_t SuccPtInFac(int corner, const int* facet, int* next);
// The same towards the preceding corner.
GEOKERN_API uint8_t PrecPtInFac(int corner, const int* facet, int* prev);

// Splits every point of a shape with more edges than facets + 1 into one
// point per fan of facets (fans joined across its two-facet edges): fans
// after the first get new copies of the point, appended.  Edges rebuilt,
// point tags and screen records follow the point count.  True when a point
// was split.
GEOKERN_API bool DuplicateManifoldPtREP3D(GEN3D* obj);
// A new tree: groups become groups of the converted children, objects other
// than shapes plain copies, shapes copies in which every facet beyond the
// first two of an edge gets its own copies of the edge's end points and
// every vertex with separate fans is split (a smoothed shape: its control
// mesh, then the copy is regenerated).  The source is unchanged.
GEOKERN_API GEN3D* Manifold2NonManifoldGEN3D(GEN3D* obj);

GEOKERN_END_C
