// Small objects for the tests, built through the stand-in host's mesh
// builders, and a stand-in window for a test's span.  The builders make
// objects in the current window (if any) like any kernel constructor; the
// caller frees them with Free_GEN3D.  The invariant checkers come along
// (mesh_checks.h).
#pragma once

#include <initializer_list>

#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "mesh_checks.h"

namespace testkit {

// A shape from points and count-prefixed facets, edges built from the
// facets, screen records and box set.
GEN3D* makeShape(std::initializer_list<POINT3D> points, std::initializer_list<int> facets);
// The cube [0, 1]^3: 8 points, 6 quads facing out, 12 edges.
GEN3D* unitCube();
// The cube without its top (y = 1) face: 8 points, 5 quads, 12 edges.
GEN3D* openBox();
// A flat grid of nx by nz quads of side 1 in the plane y = 0.
GEN3D* grid(int nx, int nz);
// A bicubic NURBS-backed shape: a PATCH_NURBS over the 4 x 4 control
// points (i, h, j), i along u and j along v, h = 1 at the four inner points
// and 0 elsewhere, unit weights, clamped knots on [0, 1] (one span each
// way).  Its display mesh is the patch's sample grid at `steps` samples per
// span: steps + 1 rows (row k at v = k / steps) of steps + 1 points (column c
// at u = c / steps), quads facing +y, open both ways.
GEN3D* bicubicPatch(int steps);
// An open curve of n points along x: (0, 0, 0), (1, 0, 0), ...
GEN3D* polyline(int n);
// A closed curve of n points on the circle of radius r about the origin in
// the plane z = 0.
GEN3D* circle(int n, double r);
// A group of the objects in order.
GEN3D* groupOf(std::initializer_list<GEN3D*> members);

// Opens a stand-in window for a test and closes it at the end.
class WindowScope {
 public:
  explicit WindowScope(const kyrelhost::WindowSettings& settings = {});
  ~WindowScope();
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;
  WINDOW3D* get() const { return window_; }
  WINDOW3D* operator->() const { return window_; }

 private:
  WINDOW3D* window_;
  WINDOW3D* saved_;
};

}  // namespace testkit
