// The planar straight-line-graph triangulator used by the Triangle driver:
// the input/output record and entry point of the Triangle library, built
// over a constrained Delaunay triangulation.  Internal to the kernel.
#pragma once

// Lists are flat: points as x, y pairs, triangles as corner triples,
// segments and edges as index pairs, holes and regions as x, y pairs.
struct triangulateio {
  double* pointlist;
  double* pointattributelist;
  int* pointmarkerlist;
  int numberofpoints;
  int numberofpointattributes;

  int* trianglelist;
  double* triangleattributelist;
  double* trianglearealist;
  int* neighborlist;
  int numberoftriangles;
  int numberofcorners;
  int numberoftriangleattributes;

  int* segmentlist;
  int* segmentmarkerlist;
  int numberofsegments;

  double* holelist;
  int numberofholes;

  double* regionlist;
  int numberofregions;

  int* edgelist;
  int* edgemarkerlist;
  double* normlist;
  int numberofedges;
};

extern "C" {

// Only the switches "pzeY" and "pzY" are served: a planar straight-line
// graph with zero-based indices, no points added on segments, and with "e"
// the edges in the output.
// Every input point keeps its index in the output point list (a repeated
// point stays there unused; triangles use its first copy); the points where
// segments cross follow.  Triangles (anticlockwise, 3 corners) cover the
// region bounded by the segments, without the regions holding a hole point
// and without what lies outside the segments; with "e" the edges list
// every side of them once.  Markers, attributes, segments and neighbours
// are not output (their lists stay null); out's hole and region lists are
// in's.  Output
// lists come from AllocSafe: release them with FreeSafe.  Bad input
// (other switches, an index out of range, a non-finite coordinate) and
// failures of the triangulation take the kernel's fatal-error path with
// their text; when that path returns, out holds no point and no triangle.
void triangulate(const char* switches, triangulateio* in, triangulateio* out, triangulateio* vorout);
}
