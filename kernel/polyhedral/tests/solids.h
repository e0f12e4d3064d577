// Small closed and open polyhedra as polygon solids, for the tests and the
// benchmarks of the polygon-solid kernel.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "boolsolid.h"

namespace solids {

using Point = std::array<double, 3>;

// Points and faces (indices, counter-clockwise seen from outside).
struct Mesh {
  std::vector<Point> points;
  std::vector<std::vector<int>> faces;
};

Mesh cube(double size = 1);
// The unit cube without its top face.
Mesh openBox();
// The unit cube whose top face is split in two along x = 0.5, so that the
// front and back faces each meet the top along one long edge against two
// short ones.
Mesh splitTopCube();
// Icosahedron subdivided `levels` times, on the unit sphere.
Mesh icosphere(int levels);
// Torus of rings x sides quads about the z axis.
Mesh torus(int rings, int sides, double major, double minor);

// Every point scaled by s, then moved by d.
Mesh moved(Mesh m, double s, const Point& d = {0, 0, 0});

// Turned about x, then y, then z (radians), then moved by d.
Mesh rotated(Mesh m, double ax, double ay, double az, const Point& d);
// The box between two corners.
Mesh box(const Point& lo, const Point& hi);
// Both meshes as one (b's indices shifted).
Mesh merged(Mesh a, const Mesh& b);

// A solid whose polygons follow the faces in order (pools must be open).
BOOL_SOLID* solidOf(const Mesh& m);
// The polygons of a solid in list order.
std::vector<BOOL_POLYGON*> polygonsOf(const BOOL_SOLID* s);
std::vector<BOOL_VERTEX*> ringOf(const BOOL_POLYGON* p);
std::vector<Point> pointsOf(const BOOL_VERTEX* ring);

// Empty when every `across` is mutual along the same line: the polygon
// across an edge has an edge overlapping it, linked back.  Otherwise what
// is wrong with the first bad link.
std::string linkFault(const BOOL_SOLID* s);
// Edges without a polygon across.
int unlinkedEdges(const BOOL_SOLID* s);

// Area of a polygon from its Newell vector (bridged holes cancel out), and
// the sum over a solid's polygons (0 for null).
double polygonArea(const BOOL_POLYGON* p);
double solidArea(const BOOL_SOLID* s);

}  // namespace solids
