/*
 * Builds small test objects: point and facet lists go through shapeFrom, point runs through
 * curveFrom, and groupOf chains finished objects under one parent. WindowScope swaps the current
 * window, held in the global gWindow, for a test's span. Objects meant for that window must be
 * built after the scope opens.
 */
#include "shapes.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "geokern/bounds.h"

namespace testkit {
namespace {

REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

GEN3D* shapeFrom(const std::vector<POINT3D>& points, const std::vector<int>& facets) {
  return kyrelhost::makeMeshShape(points, facets);
}

GEN3D* curveFrom(const std::vector<POINT3D>& points, bool open) {
  return Cree_forme_courbe(points.data(), int(points.size()), open ? 1 : 2);
}

const std::vector<POINT3D> kCubePoints = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                          {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
// Counter-clockwise seen from outside; the top (y = 1) face last.
const std::vector<int> kCubeSides = {4, 0, 1, 2, 3,  4, 0, 4, 5, 1, 4, 1, 5, 6, 2,
                                     4, 2, 6, 7, 3,  4, 3, 7, 4, 0};
const std::vector<int> kCubeTop = {4, 4, 7, 6, 5};

}  // namespace

GEN3D* makeShape(std::initializer_list<POINT3D> points, std::initializer_list<int> facets) {
  return shapeFrom(points, facets);
}

GEN3D* unitCube() {
  std::vector<int> facets = kCubeSides;
  facets.insert(facets.end(), kCubeTop.begin(), kCubeTop.end());
  return shapeFrom(kCubePoints, facets);
}

GEN3D* openBox() { return shapeFrom(kCubePoints, kCubeSides); }

GEN3D* bicubicPatch(int steps) { return kyrelhost::makeBicubicPatch(steps); }

GEN3D* grid(int nx, int nz) {
  std::vector<POINT3D> points;
  for (int j = 0; j <= nz; ++j)
    for (int i = 0; i <= nx; ++i) points.push_back(POINT3D{float(i), 0, float(j)});
  std::vector<int> facets;
  const int row = nx + 1;
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      // Points are stored row by row along x. With nx = 2, row is 3, so the quad at i = 1, j = 0
      // is 1, 4, 5, 2, whose winding faces +y.
      const int p = j * row + i;
      facets.insert(facets.end(), {4, p, p + row, p + row + 1, p + 1});
    }
  GEN3D* g = shapeFrom(points, facets);
  rep(g)->gridRow = row;
  return g;
}

GEN3D* polyline(int n) {
  std::vector<POINT3D> points;
  for (int i = 0; i < n; ++i) points.push_back(POINT3D{float(i), 0, 0});
  return curveFrom(points, true);
}

GEN3D* circle(int n, double r) {
  std::vector<POINT3D> points;
  // The first point is not repeated at the end; the closed kind passed by curveFrom joins last to
  // first.
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    points.push_back(POINT3D{float(r * std::cos(a)), float(r * std::sin(a)), 0});
  }
  return curveFrom(points, false);
}

GEN3D* groupOf(std::initializer_list<GEN3D*> members) {
  auto* group = static_cast<GROUP3D*>(Init_GEN3D(kKindGroup, nullptr));
  GEN3D** link = &group->child;
  for (GEN3D* m : members) {
    // Drops any earlier sibling link, so the last member ends the chain. An object listed twice
    // would link to itself.
    m->next = nullptr;
    *link = m;
    link = &m->next;
  }
  // Runs after linking, so the box can take in the members.
  Update_Box_GEN3D(group);
  return group;
}

WindowScope::WindowScope(const kyrelhost::WindowSettings& settings)
    : saved_(gWindow) {
  window_ = kyrelhost::openWindow(settings);
}

WindowScope::~WindowScope() {
  kyrelhost::closeWindow(window_);
  // Restored after closing, so nested scopes must end in reverse order.
  gWindow = saved_;
}

}  // namespace testkit
