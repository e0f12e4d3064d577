// The export mesh generator: any object flattened into one record of
// points, facets, edges, normals, texture coordinates and NURBS records,
// made from a private working copy (the object itself is never changed).
#pragma once

#include <cstdint>

#include "geokern/nurbs.h"
#include "geokern/object.h"

// Request bits of Generate_New.
constexpr int kExportFacetNormals = 0x1;
constexpr int kExportVertexNormals = 0x2;
constexpr int kExportSmoothed = 0x4;      // a smoothed object itself rather than its control mesh
constexpr int kExportSimplify = 0x8;      // merge coplanar facets, then drop colinear points
constexpr int kExportNoEdges = 0x10;      // a shape without edges gets none made from its facets (facet writers)
constexpr int kExportCreaseAngle = 0x20;  // split normals at the crease angle (with the preference on)
constexpr int kExportTriQuads = 0x40;
constexpr int kExportWriterMark = 0x80;   // set by every exporter; read by nothing, it only marks the word as a writer's
constexpr int kExportNurbs = 0x100;       // hand the NURBS record over; every other bit dropped
constexpr int kExportSplitNormals = 0x200;
constexpr int kExportCache = 0x400;       // keep the results in the temporary cache
constexpr int kExportTriLarge = 0x1000;
constexpr int kExportTriWarped = 0x2000;
constexpr int kExportUVs = 0x4000;

// The generator's result; every absent array is null with a zero count.
// The record owns its arrays, except that while `cached` is 1 the points,
// facets and the four normal arrays belong to the temporary cache (held for
// the record's life, so a flush of the cache keeps them).  Release it with
// Generate_Close only.
struct EXPORT_MESH {
  int32_t reserved;          // always 0
  int32_t* facets;           // count-prefixed facets back to back
  int32_t facetCount;
  int32_t facetLen;          // ints in facets
  POINT3D* points;
  int32_t pointCount;
  int32_t normalMode;        // 0 flat (one split normal per facet), 1 vertex normals and their split copies
  int32_t cached;
  EDGE* edges;
  int32_t edgeCount;
  POINT3D* vertexNormals;    // one per point
  POINT3D* splitNormals;     // addressed by normalIndices
  int32_t splitCount;
  POINT3D* facetNormals;     // one per facet
  int32_t* normalIndices;    // facet-list layout
  int32_t uvCount;
  float (*uvs)[2];
  int32_t* uvIndices;        // facet-list layout
  NURBS* curve;              // a NURBS-backed curve's record (kExportNurbs)
  PATCH_NURBS* patch;        // a NURBS-backed shape's record (kExportNurbs)
  void* reservedPointer;     // never set; released when not null
};

// The point function of an exporter: moves the point into export space in
// place (mode 1).
typedef void (*EXPORT_POINT_FN)(POINT3D* point, int mode);

GEOKERN_BEGIN_C

// Flattens obj into a new record as the request bits ask; pointFn, when
// given, is called once for every addressable point of the working copy,
// and for a NURBS-backed object once for each of its mesh points and each
// of its control points, so a handed-over NURBS record lies in the same
// space as the mesh.
// An object whose points all coincide gives the all-zero record.  Every
// normal of the record is unit length: a facet without area takes the
// normal of a neighbour (else of the object), so no normal carries the
// kernel's no-normal marker.  A curve keeps its points in their order,
// repeated points included.  A shape that has facets but no edges (as the
// import bridge hands meshes on) gets its facet sides as edges, each once,
// unless kExportNoEdges says the writer takes facets only.
// With kExportCache a request equal to an earlier one (same bits, point
// function and running tool) for the unchanged object returns that call's
// points, facets and normals at once, without edges; requests for UVs or
// NURBS records neither use nor fill the cache.  Null when UVs were
// asked for and none could be made, or when the working copy could not be
// made (last error set).
GEOKERN_API EXPORT_MESH* Generate_New(GEN3D* obj, int flags, EXPORT_POINT_FN pointFn);
// Releases the record and the arrays it owns; null does nothing.
GEOKERN_API void Generate_Close(EXPORT_MESH* mesh);

GEOKERN_END_C
