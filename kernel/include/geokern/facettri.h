// Triangulation of the facets of shapes in place, by each object's own
// triangulation method, with the small per-facet splitters and the concave
// corner tests; and the merging of triangle pairs back into quads.
//
// Facets are count-prefixed index lists; positions inside a facet count
// from 1 and wrap from n to 1, point indices from 0.  Not reentrant: the
// per-facet scratch and the Seidel tables are module state during a call.
#pragma once

#include <cstdint>

#include "geokern/object.h"

// Triangulation methods held in the stamp ('tric', 'trim'); above
// kTriangulSplit the GLU tessellator.
constexpr int kTriangulTriangle = 0;
constexpr int kTriangulSeidel = 1;
constexpr int kTriangulSplit = 2;

// Flags of ConvexAndTriangulREP3D.
constexpr uint32_t kTriTagEdges = 0x0002;      // with kTriAppendEdges: tag the appended edges kTagWork
constexpr uint32_t kTriSmoothedSource = 0x0004;  // a source with vertex normals: informative, no splitter reads it
constexpr uint32_t kTriAppendEdges = 0x0008;   // append the new inner edges to the edge list
constexpr uint32_t kTriQuads = 0x0040;         // also split every facet of exactly 4 points
constexpr uint32_t kTriLarge = 0x0080;         // also split every facet of more than maxPoints points
constexpr uint32_t kTriNonPlanar = 0x0100;     // also split every warped facet (TypeFacette kFacetWarped)
constexpr uint32_t kTriPathConvex = 0x1000;    // convexify the shape, then zigzag-split
constexpr uint32_t kTriPathTriangle = 0x2000;  // constrained Delaunay (facets with holes); may add points
constexpr uint32_t kTriPathSeidel = 0x4000;    // Seidel's algorithm per facet
constexpr uint32_t kTriPathNone = 0x8000;      // facets of more than 4 points give no triangles

// One opaque 12-byte record per facet, carried along with its facet.
struct FacetRecord {
  uint8_t bytes[12];
};

GEOKERN_BEGIN_C

// The method held in the object's ('tric', 'trim') stamp; 0 without one.
GEOKERN_API int GetTriangulMethod(GEN3D* obj);
// One stamp holding method, shared by every node of the tree.  Returns 0.
GEOKERN_API int SetTriangulMethod(GEN3D* tree, int method);
// Removes the stamp from every node of the tree, control trees included.
GEOKERN_API void FreeTriangulMethod(GEN3D* tree);

// Whether the corner C between P and N turns against the unit normal n by
// more than kEpsilon ((C - P) x (N - C) . n < -kEpsilon).
GEOKERN_API bool ConcaveCorner(const int* facet, const POINT3D* points, int prev, int corner, int next,
                               const POINT3D* normal);
// Whether some corner of the facet is concave about its Normal_facet.
GEOKERN_API bool FacetHasConcaveCorner(const int* facet, const POINT3D* points);

// Per-facet splitters.  Each writes its triangles [3, a, b, c] at *facets
// and advances it, and, when edges and *edges are not null, its new inner
// edges as index pairs at *edges, advancing it; the caller provides the
// room.  Both return the number of triangles written.
// Facets of at most four points: a triangle is copied; a quad gives two
// triangles split along the diagonal whose triangles are closer in area (a
// tie takes the diagonal 2-4), or one triangle when a corner has collapsed
// (its triangles' doubled areas under kEpsilon, times the quad's squared
// longest side when that is under a unit); any other facet nothing.
GEOKERN_API int TriangulSmallFacet(const int* facet, const POINT3D* points, int** facets, int** edges);
// Zigzag split of a convex facet of n points into n - 2 triangles and at
// most n - 3 edges, from its first corner not lying between its
// neighbours; nothing when every corner does.
GEOKERN_API int ConvexSplitFacet(const int* facet, const POINT3D* points, int** facets, int** edges);

// Triangulates the selected facets of the shape in place: facets of warped
// shape (kTriNonPlanar), of more than maxPoints points (kTriLarge), quads
// (kTriQuads), and every facet with a concave corner, each by the path of
// the flags (a facet of at most four points by TriangulSmallFacet).  A shape
// with no selected facet is left as it is (facet tag kTagWork cleared).
// Otherwise the topology is dropped, the facet list, count and facet tag set
// replaced, and, with kTriAppendEdges, the new inner edges appended (edge
// tag set along); a path that adds points or leaves bridge edges makes the
// edges be rebuilt from the facets instead.  Companion lists (each the
// address of a pointer; null or pointing to null when absent) are replaced
// by lists for the new facets: cornerIndices and cornerValues laid out like
// the facet list (a triangle's corner takes the value its point had in the
// source facet; a point the Triangle path added, the value of the source
// corner nearest to it), facetRecords one record per facet, repeated for
// the triangles of a facet.  cornerIndices and facetRecords are not carried
// on the Triangle path.  The replaced lists are freed.
// On the Seidel and Triangle paths (facets of more than four points) every
// distinct corner of a facet without holes is a corner of its triangles,
// in any order of its corners.  Corners at one place (an index repeated, a
// facet closed on its first point, two points equal) are one corner: the
// triangles keep at least one of them, and may drop the others.  A warped
// facet whose split in its mean plane would drop a distinct corner (one
// folded back onto a side when seen along the normal) is split over its
// own corners instead, as a reader fans it.  Debug builds check this
// promise, distinct corners only.
GEOKERN_API void ConvexAndTriangulREP3D(REP3D* shape, uint32_t flags, int** cornerIndices, FacetRecord** facetRecords,
                                        int maxPoints, int** cornerValues);
// ConvexAndTriangulREP3D without companion lists on every shape of the tree
// (groups recursively in child order; other kinds skipped).
GEOKERN_API void ConvexAndTriangulGEN3D(GEN3D* tree, uint32_t flags, int maxPoints);

// Merges pairs of triangles across edges tagged kTagWork into quads without
// concave corners, each triangle joining at most one quad; the quad keeps
// its first triangle's winding.  When a quad was made the facet list is the
// quads followed by the facets that joined none, the topology is dropped and
// the edges rebuilt; otherwise the shape is unchanged.
GEOKERN_API void QuadrangulREP3D(REP3D* shape);

GEOKERN_END_C
