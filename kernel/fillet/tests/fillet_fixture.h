// Shapes of the fillet tests and the marking of their edges and points.
#pragma once

#include <cmath>
#include <numbers>
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../fillet_internal.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace fillettest {

inline REP3D* shapeOf(GEN3D* obj) { return static_cast<REP3D*>(obj); }

// The unit cube, its facets reversed when inside out (every corner concave).
inline GEN3D* cubeFacing(bool insideOut) {
  GEN3D* cube = testkit::unitCube();
  if (!insideOut) return cube;
  REP3D* r = shapeOf(cube);
  for (int pos = 0; pos < r->facetLen; pos += r->facets[pos] + 1)
    for (int a = pos + 1, b = pos + r->facets[pos]; a < b; ++a, --b) std::swap(r->facets[a], r->facets[b]);
  Cree_aretes_forme(cube);
  return cube;
}

// The edge of the shape between the two points, or -1.
inline int edgeBetween(const REP3D* s, POINT3D a, POINT3D b) {
  for (int i = 0; i < s->numEdges; ++i) {
    const POINT3D& p = s->points[s->edges[i].first];
    const POINT3D& q = s->points[s->edges[i].second];
    if ((Egal_POINT3D(&p, &a) && Egal_POINT3D(&q, &b)) || (Egal_POINT3D(&p, &b) && Egal_POINT3D(&q, &a))) return i;
  }
  return -1;
}

inline int pointAt(const REP3D* s, POINT3D a) {
  for (int i = 0; i < s->numPts; ++i)
    if (Egal_POINT3D(&s->points[i], &a)) return i;
  return -1;
}

// Four facets round a vertex whose neighbours go up and down in turn.
inline GEN3D* saddle() {
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0.5f}, {0, 1, -0.5f}, {-1, 0, 0.5f}, {0, -1, -0.5f}},
                            {3, 0, 1, 2, 3, 0, 2, 3, 3, 0, 3, 4, 3, 0, 4, 1});
}

inline GEN3D* octahedron() {
  return testkit::makeShape({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                            {3, 0, 2, 4, 3, 2, 1, 4, 3, 1, 3, 4, 3, 3, 0, 4,
                             3, 2, 0, 5, 3, 1, 2, 5, 3, 3, 1, 5, 3, 0, 3, 5});
}

// A flat fan of five triangles round the origin.
inline GEN3D* fiveFan() {
  std::vector<POINT3D> pts{{0, 0, 0}};
  for (int k = 0; k < 5; ++k) {
    const double a = 2 * std::numbers::pi * k / 5;
    pts.push_back({float(std::cos(a)), float(std::sin(a)), 0});
  }
  return testkit::makeShape({pts[0], pts[1], pts[2], pts[3], pts[4], pts[5]},
                            {3, 0, 1, 2, 3, 0, 2, 3, 3, 0, 3, 4, 3, 0, 4, 5, 3, 0, 5, 1});
}

inline GEN3D* flatGrid() { return testkit::grid(2, 2); }
inline GEN3D* openBoxShape() { return testkit::openBox(); }

// The unit cube with its top (y = 1) split in two at x = 0.5: the points
// (0.5, 1, 0) and (0.5, 1, 1) have three edges and three facets, two of
// them coplanar.
inline GEN3D* splitTopCube() {
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                             {0.5f, 1, 0}, {0.5f, 1, 1}},
                            {5, 0, 3, 8, 2, 1,  5, 4, 5, 6, 9, 7,  4, 0, 4, 7, 3,  4, 1, 2, 6, 5,
                             4, 0, 1, 5, 4,  4, 3, 7, 9, 8,  4, 8, 9, 6, 2});
}

// An L-shaped prism (the L in x, z, height 1 in y), facets facing out: its
// re-entrant vertical edge is concave, so the corners at its two ends mix
// a concave edge with two convex ones.
inline GEN3D* lPrism() {
  return testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}, {0, 0, 2},
                             {0, 1, 0}, {2, 1, 0}, {2, 1, 1}, {1, 1, 1}, {1, 1, 2}, {0, 1, 2}},
                            {6, 0, 1, 2, 3, 4, 5,  6, 6, 11, 10, 9, 8, 7,  4, 0, 6, 7, 1,  4, 1, 7, 8, 2,
                             4, 2, 8, 9, 3,  4, 3, 9, 10, 4,  4, 4, 10, 11, 5,  4, 5, 11, 6, 0});
}

// The re-entrant top corner of the L prism.
constexpr POINT3D kLInnerTop{1, 1, 1};

// A vertex whose first and last fan edges run on in one straight line: a
// flat interior vertex at the origin of four facets, one of them a quad
// with a straight angle there.
inline GEN3D* straightVertex() {
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0.4f, 1, 0}, {-0.4f, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                            {3, 0, 1, 2,  3, 0, 2, 3,  3, 0, 3, 4,  4, 0, 4, 5, 1});
}

struct ShapeRow {
  const char* name;
  GEN3D* (*make)();
  std::vector<std::pair<POINT3D, POINT3D>> marked; // empty: every edge, unless byLink or tagged is set
  int fanPoint = -1;                                // with byLink: edges of this point's fan
  std::vector<int> byLink;
  std::vector<POINT3D> tagged;
};

inline void PrintTo(const ShapeRow& row, std::ostream* os) { *os << row.name; }

// Marks the row's edges and points on the shape.
inline void markRow(GEN3D* obj, const ShapeRow& row) {
  REP3D* s = shapeOf(obj);
  if (!row.byLink.empty()) {
    const TOPOLOGY* topo = GetTopologyREP3D(obj, 15);
    for (int k : row.byLink) MarkOccurREP3D(s, kOccurEdge, topo->vertexEdges[row.fanPoint][k + 1], kTagFilletMark);
  } else if (row.marked.empty() && row.tagged.empty()) {
    for (int i = 0; i < s->numEdges; ++i) MarkOccurREP3D(s, kOccurEdge, i, kTagFilletMark);
  }
  for (const auto& [a, b] : row.marked) {
    const int edge = edgeBetween(s, a, b);
    ASSERT_GE(edge, 0);
    MarkOccurREP3D(s, kOccurEdge, edge, kTagFilletMark);
  }
  for (const POINT3D& t : row.tagged) MarkOccurREP3D(s, kOccurPoint, pointAt(s, t), kTagFilletMark);
}

inline const std::vector<ShapeRow>& shapeTable() {
  static const std::vector<ShapeRow> rows = {
      {"CubeOneEdge", testkit::unitCube, {{{0, 0, 0}, {1, 0, 0}}}, -1, {}, {}},
      {"CubeTwoEdges", testkit::unitCube, {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}}, -1, {}, {}},
      {"CubeThreeEdges", testkit::unitCube,
       {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}}}, -1, {}, {}},
      {"CubeTwelveEdges", testkit::unitCube, {}, -1, {}, {}},
      {"OpenBoxVerticalEdge", openBoxShape, {{{0, 0, 0}, {0, 1, 0}}}, -1, {}, {}},
      {"Octahedron", octahedron, {}, -1, {}, {}},
      {"Saddle", saddle, {}, -1, {}, {}},
      {"RoundedCubeCorner", testkit::unitCube, {}, 0, {}, {{0, 0, 0}}},
      {"RoundedFiveFanCentre", fiveFan, {}, 0, {}, {{0, 0, 0}}},
      {"FiveFanEdgesZeroAndTwo", fiveFan, {}, 0, {0, 2}, {}},
      {"FourEdgesOneMarked", flatGrid, {}, 4, {0}, {}},
      {"FourEdgesOpposite", flatGrid, {}, 4, {0, 2}, {}},
      {"FourEdgesAdjacent", flatGrid, {}, 4, {0, 1}, {}},
      {"FourEdgesThree", flatGrid, {}, 4, {0, 1, 2}, {}},
      {"SplitTopAllEdges", splitTopCube, {}, -1, {}, {}},
      {"LPrismAllEdges", lPrism, {}, -1, {}, {}},
      {"LPrismInnerTwo", lPrism, {{{1, 1, 1}, {1, 0, 1}}, {{1, 1, 1}, {2, 1, 1}}}, -1, {}, {}},
      {"StraightVertexAll", straightVertex, {}, 0, {0, 1, 2, 3}, {}},
  };
  return rows;
}

}  // namespace fillettest
