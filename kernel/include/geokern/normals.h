// Normals, planarity and centres of point lists and facets, and the length
// of a polyline.
//
// Facets are count-prefixed index lists into a POINT3D array; polygons are
// point arrays closed implicitly.  A normal component that cannot be
// computed holds kNoNormal.  Means over nothing fall back to the plain mean
// of the vertices there are, else the origin.  Nothing here allocates.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// (b - a) x (c - a) with components below kEpsilon zeroed first, normalised
// when a component reaches kEpsilon, else returned near zero.
GEOKERN_API POINT3D* Normale(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* c);
// The same product, not normalised.
GEOKERN_API POINT3D* ProduitVectorielTriangle(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* c);
// Newell normal of the facet, normalised when a component reaches kEpsilon
// or, for a facet whose longest side is shorter than a unit, kEpsilon times
// the square of that side (the test follows the facet's own scale); else
// returned near zero.
GEOKERN_API POINT3D* Normal_facet(POINT3D* out, const POINT3D* points, const int* facet);
// Unit normal of a closed polygon of n points.  When it cannot be computed,
// each component along which the first two points differ by less than
// kEpsilon is kNoNormal (all three for n <= 1 or coincident points).
GEOKERN_API POINT3D* Normale_liste(POINT3D* out, const POINT3D* points, int n);
// TypeFacette's answers.
constexpr int kFacetDegenerate = -1;
constexpr int kFacetWarped = 0;
constexpr int kFacetPlanar = 1;  // every vertex within kPlanarEpsilon of the first vertex's plane

// kFacetDegenerate, kFacetPlanar or kFacetWarped.
GEOKERN_API int TypeFacette(const POINT3D* points, const int* facet);
// Both facets non-degenerate and planar with parallel normals (within
// kEpsilon); offsets are not compared.
GEOKERN_API unsigned char CoplanarFacet(const POINT3D* A, const int* f, const POINT3D* B, const int* g);
// Signed working-plane code (4, 5, 6) that the triangle faces most, positive
// when it turns positively in that plane; also written to *code when given.
GEOKERN_API int Determine_plan_plus_perp(const POINT3D* a, const POINT3D* b, const POINT3D* c, int* code);
// Mean of n points (the origin for n <= 0).
GEOKERN_API POINT3D* Centre_gravite_liste(POINT3D* out, const POINT3D* points, int n);
GEOKERN_API POINT3D* Barycentre_Liste(POINT3D* out, const POINT3D* points, int n);
// Mean of the facet's vertices.
GEOKERN_API POINT3D* Barycentre_Facet(POINT3D* out, const int* facet, const POINT3D* points);
// Mean of the facet's corners: vertices where the boundary runs straight on
// do not count (a repeated vertex does).
GEOKERN_API POINT3D* Barycenter_Facet_REP3D(POINT3D* out, const POINT3D* points, const int* facet);
// Vertices weighted by the area of the triangle they make with their two
// neighbours.
GEOKERN_API POINT3D* MassCenter_Facet(POINT3D* out, const int* facet, const POINT3D* points);
// Sum of the segment lengths, the closing one too when closed is 1.
GEOKERN_API double Longueur_courbe(const POINT3D* points, int n, unsigned char closed);

GEOKERN_END_C
