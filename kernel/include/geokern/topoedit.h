// Topological editing of curves and meshes: edge removal and hole filling,
// doubled facets, cutting by a plane and splitting into connected parts,
// insertion of points and edges, and the ring, support-edge and slice tools
// built on that insertion.
//
// Working object: an object with a control mode in control-point mode is
// edited through its control object and regenerated afterwards; where a
// function says so, a controlled object outside control-point mode first
// loses its control and is edited itself.
//
// Bad arguments (an index outside its table, an edge that is not a side of
// the facet named with it, a fraction outside (0, 1), adjacency tables that
// are not consistent) change nothing and set the last error.  Every edit
// keeps the tag sets in step with their elements and drops the topology.
#pragma once

#include "geokern/object.h"

// One point placed by the vertex ring.
struct RING_POINT_INFO {
  int index;         // the point's index once inserted
  double distance;   // distance from its vertex
  POINT3D vertex;    // position of that vertex
  POINT3D direction; // unit vector from the vertex along the ring's edge
};

// Flags of the ring tools.
constexpr int kRingNormals = 1;   // write the normals asked for
constexpr int kRingOutline = 4;   // return the outline curves
// Flag of AddEdges2FacesREP3D: the facets split off are selected.
constexpr int kInsertSelectSplit = 2;

GEOKERN_BEGIN_C

// ---- Edge removal and hole filling --------------------------------------------------

// Deletes edge e of the object (of the control mesh of a smoothed object in
// control-point mode; any other controlled object is left alone).  A closed
// curve opens at the edge (points, screen records and point tags rotated so
// that it starts at the far end of e); an open curve stays.  On a shape the
// two facets beside e merge into one following the first facet's
// orientation (appended last, untagged); a border facet loses the end
// points of e that no other facet uses, or goes when both are shared (a
// triangle goes with the points only it used); an edge of more than two
// facets, or of none, changes nothing.  A smoothed object is regenerated.
GEOKERN_API void KillEdgeREP3D(REP3D* object, int e);
// Deletes the selected edges of every curve and shape of the tree
// (controlled objects through their control objects): one selected edge
// with KillEdgeREP3D, several by removing their end points; curves of one
// edge and shapes of four or fewer only lose the edge selection.  The tree
// is then regenerated and its topology dropped.
GEOKERN_API void KillEdgeGEN3D(GEN3D* tree);
// Removes the listed points with every facet around them and closes each
// hole with one facet oriented like the facets around it.  All tag sets of
// the edited mesh are released.  Nothing for a shape without facets, a
// NURBS-backed one, a controlled one that is not a smoothed mesh in
// control-point mode, or a list naming a point outside the shape.
GEOKERN_API void KillPtsGenFacetsREP3D(REP3D* shape, const int* points, int count);
// KillPtsGenFacetsREP3D of the selected points of every shape of the tree
// that keeps at least three points; the point selection is released.
GEOKERN_API void KillPtsGenFacetsGEN3D(GEN3D* tree);

// ---- Doubled facets -------------------------------------------------------------------

// Facets are equal when they have the same corners (within kEpsilon) in the
// same cyclic order, read either way round.  Keeps one facet of every set of
// equal facets of the shape's own mesh and removes the others with the
// points only they used.
GEOKERN_API void KillSameFacetsREP3D(REP3D* shape);
// For every shape of the tree (the control mesh of a smoothed object):
// removes every facet that has an equal partner, keeps the others in the
// order of their centres (tags following them), then splits the vertices
// this leaves with separate fans.  Smoothed objects are regenerated.
GEOKERN_API void KillMultipleFacetsGEN3D(GEN3D* tree);

// ---- Plane cuts and connected parts ---------------------------------------------------

// Cuts the tree by the plane through the three points.  A curve gives the
// array of its open pieces (an open curve the plane misses, a one-element
// array of its copy; a closed one, null); a shape what BoolPunchWithPlane
// gives; a group one entry per child with a result (a group of its pieces,
// or the single piece).  Null for lights, cameras, colinear points and a
// null argument.  The tree is not changed.
GEOKERN_API ARRAY Couper(GEN3D* tree, POINT3D* p1, POINT3D* p2, POINT3D* p3);
// A new array of new shapes, one per set of facets joined through shared
// edges, facets in source order and points in order of first use; a group
// gives the concatenation of its children's arrays.  Null for other kinds
// and shapes without facets.  Reports progress through the host.
GEOKERN_API ARRAY Split_GEN3D(GEN3D* tree);
// Group_GEN3D of Split_GEN3D's array (a single part stands alone); null when
// the tree holds no shape with facets.
GEOKERN_API GEN3D* Split_Group_GEN3D(GEN3D* tree);

// ---- Insertion of points and edges -----------------------------------------------------

// Inserts count points into edge `edge` of the working object, in order from
// the kept end to the far end (farEnd, or the edge's second end for -1);
// every facet along the edge gains them.  Returns the first new point's
// index; an end vertex's index when points[0] equals it (nothing inserted);
// -1 on bad arguments, a working object that is not a shape or
// inconsistent adjacency.  A controlled object outside control-point mode
// loses its control; with update a controlled one is regenerated.
GEOKERN_API int AddPoints2EdgeREP3D(GEN3D* obj, POINT3D* points, int count, int edge, int farEnd, int update);
// Inserts count new edges across facets: edge i runs from ends[2i] (on
// border edge endEdges[2i] of facet facets[i]) through inner[i * innerCount
// ...] to ends[2i + 1] (on endEdges[2i + 1]), farEnds[i] (or null) naming
// the end of the border edges the inserted points are joined to.  Each
// edge cuts its facet in two; the part split off is appended (selected with
// kInsertSelectSplit).  Blending weights get 0.0 for new elements.  Every
// argument is checked before anything changes.
GEOKERN_API void AddEdges2FacesREP3D(GEN3D* obj, POINT3D* ends, POINT3D* inner, int* farEnds, int* endEdges,
                                     int* facets, int count, int innerCount, int flags);

// ---- Rings, support edges and slices ---------------------------------------------------

// Cuts a ring of edges around each listed vertex, ratio (in (0, 1)) times
// its shortest edge away from it; the small facets are split off and
// selected.  kRingNormals writes (*normals)[i], the mean facet normal at
// vertex i; infos receive one record per placed point (*infoCount their
// number).  Returns the outline curves with kRingOutline, else null.
GEOKERN_API ARRAY AddEdgesAroundVertices(REP3D* shape, int* vertices, int count, double ratio, int flags,
                                         POINT3D** normals, RING_POINT_INFO* infos, int* infoCount);
GEOKERN_API ARRAY AddEdgesAroundVerticesREP3D(GEN3D* obj, int* vertices, int count, double ratio, int flags,
                                              POINT3D** normals, RING_POINT_INFO* infos, int* infoCount);
// Cuts a ring of edges through every facet around an inner edge, at
// fraction t (in (0, 1)) from its end vertices.  Returns the outline curve
// with kRingOutline; kRingNormals writes the edge's normal.
GEOKERN_API GEN3D* AddEdgesAroundEdge(REP3D* shape, int edge, double t, int flags, POINT3D* normal);
GEOKERN_API GEN3D* AddEdgesAroundEdgeREP3D(GEN3D* obj, int edge, double t, int flags, POINT3D* normal);
// Lays a support edge along the edge in each of its facets, through a point
// t (in (0, 1]) of the way from the edge's middle to the facet's centre.
GEOKERN_API GEN3D* AddMoreEdgesAroundEdge(REP3D* shape, int edge, double t, int flags, POINT3D* normal);
GEOKERN_API GEN3D* AddMoreEdgesAroundEdgeREP3D(GEN3D* obj, int edge, double t, int flags, POINT3D* normal);
// A curve gains the point at fraction t of the edge (inserted at the index
// of the edge's second end); a shape a slice across the strip of facets
// from the edge, every point at fraction t along its side.
GEOKERN_API void AddSliceForme(REP3D* obj, int edge, double t);
GEOKERN_API void AddSliceREP3D(GEN3D* obj, int edge, double t);

GEOKERN_END_C
