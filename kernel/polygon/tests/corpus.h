// Polygons of the triangulation tests, read from tests/data, and the
// invariants every triangulation of them must keep.
#pragma once

#include <string>
#include <vector>

#include "geokern/types.h"

namespace polytest {

struct Polygon {
  std::string name;
  bool exactCount = true;  // false: repeated points, check area and coverage only
  std::vector<std::vector<POINT3D>> contours;  // outline (anticlockwise) first, holes clockwise

  int holes() const { return int(contours.size()) - 1; }
  int vertexCount() const;
  int distinctVertices() const;
  // All vertices, contour after contour.
  std::vector<POINT3D> points() const;
  // Count-prefixed contour lists indexing points().
  std::vector<int> contourLists() const;
  // One ring in which each hole hangs on a bridge from the outline vertex
  // nearest to it (distinct outline vertices), indexing points().
  std::vector<int> bridgedRing() const;
  double area() const;
  // Even-odd test over every contour.
  bool inside(double x, double y) const;
};

Polygon loadPolygon(const std::string& name);
// Names of the files of the corpus, without extension.
std::vector<std::string> corpusNames();

struct Triangle {
  POINT3D a, b, c;
};

// Signed area (anticlockwise positive) of a closed point list.
double signedArea(const std::vector<POINT3D>& ring);
double signedArea(const Triangle& t);

// The invariants of a triangulation of p: for polygons without repeated
// points v - 2 + 2 holes triangles (v distinct vertices); for all, no
// clockwise triangle, areas summing to the polygon's, and no triangle
// outside it.
void expectTriangulation(const Polygon& p, const std::vector<Triangle>& triangles);

// A procedural polygon: a wavy circle of n vertices with `holes` square
// holes on a ring inside it.
Polygon waveWithHoles(int n, int holes);

}  // namespace polytest
