/*
 * Builds small meshes as plain point and face-index lists, turns them into polygon solids, and
 * reads solids back to check and measure them. The mesh functions take and return values, so a
 * test can nest them, for example a rotated, scaled icosphere. solidOf then makes one polygon per
 * face, and the result goes to the kernel. polygonsOf, ringOf and pointsOf flatten the kernel's
 * linked lists into vectors, on which the link checks and the areas are built.
 */
#include "solids.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

namespace solids {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Needs a non-zero vector; a zero one would divide by zero and give NaN coordinates.
Point normalized(Point p) {
  double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  return {p[0] / len, p[1] / len, p[2] / len};
}

// Edge (a, b) overlaps edge (c, d) on one line: collinear and sharing more
// than a point.
bool overlaps(const double* a, const double* b, const double* c, const double* d) {
  double u[3], len = 0;
  for (int k = 0; k < 3; ++k) {
    u[k] = b[k] - a[k];
    len += u[k] * u[k];
  }
  len = std::sqrt(len);
  auto along = [&](const double* p) {
    double s = 0;
    for (int k = 0; k < 3; ++k) s += (p[k] - a[k]) * u[k] / len;
    return s;
  };
  auto off = [&](const double* p) {
    double s = along(p), d2 = 0;
    for (int k = 0; k < 3; ++k) {
      double e = p[k] - a[k] - s * u[k] / len;
      d2 += e * e;
    }
    return std::sqrt(d2);
  };
  const double tol = 1e-3;
  // Both ends of cd must lie on the infinite line through a and b; how far they reach along it is
  // tested next.
  if (off(c) > tol || off(d) > tol) return false;
  // Sorting the two ends makes the test ignore direction, since neighbouring faces run their
  // shared edge in opposite ways. With a = (1,0,1), b = (0,0,1), c = (0,0,1) and d = (0.5,0,1), cd
  // spans 0.5 to 1 of a length of 1, so they share 0.5. Edges that merely touch share 0 and fail.
  double lo = std::fmin(along(c), along(d)), hi = std::fmax(along(c), along(d));
  return std::fmin(hi, len) - std::fmax(lo, 0.0) > tol;
}

}  // namespace

Mesh cube(double size) {
  Mesh m;
  for (int i = 0; i < 8; ++i) m.points.push_back({size * (i & 1), size * ((i >> 1) & 1), size * ((i >> 2) & 1)});
  // Bits 0, 1 and 2 of a point's index pick its x, y and z. The faces are z low, z high, y low, y
  // high, x low, x high; openBox and splitTopCube rely on the top being face 1.
  m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return m;
}

Mesh openBox() {
  Mesh m = cube();
  m.faces.erase(m.faces.begin() + 1);
  return m;
}

Mesh splitTopCube() {
  Mesh m = cube();
  m.points.push_back({0.5, 0, 1});  // 8
  m.points.push_back({0.5, 1, 1});  // 9
  m.faces[1] = {4, 8, 9, 6};
  m.faces.push_back({8, 5, 7, 9});
  return m;
}

Mesh icosphere(int levels) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  Mesh m;
  for (Point p : std::vector<Point>{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                    {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}})
    m.points.push_back(normalized(p));
  m.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      // The sorted pair lets two triangles that run an edge in opposite directions find the same
      // midpoint, so the mesh stays closed without duplicate points. One level turns 12 points and
      // 20 faces into 42 and 80.
      auto key = std::minmax(a, b);
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      const Point &p = m.points[a], &q = m.points[b];
      // The sum is computed before push_back can reallocate the points and leave p and q dangling.
      m.points.push_back(normalized({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
      return middle[key] = int(m.points.size()) - 1;
    };
    std::vector<std::vector<int>> faces;
    for (const auto& f : m.faces) {
      int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
      faces.push_back({f[0], a, c});
      faces.push_back({f[1], b, a});
      faces.push_back({f[2], c, b});
      faces.push_back({a, b, c});
    }
    m.faces = std::move(faces);
  }
  return m;
}

Mesh torus(int rings, int sides, double major, double minor) {
  Mesh m;
  for (int i = 0; i < rings; ++i) {
    const double u = 2 * kPi * i / rings;
    for (int j = 0; j < sides; ++j) {
      const double v = 2 * kPi * j / sides;
      const double r = major + minor * std::cos(v);
      m.points.push_back({r * std::cos(u), r * std::sin(u), minor * std::sin(v)});
    }
  }
  // The modulo joins the last ring and side to the first: with 8 rings of 4 sides, at(8, 4) is 0.
  auto at = [&](int i, int j) { return (i % rings) * sides + (j % sides); };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  return m;
}

// A negative s mirrors the points but leaves the face order alone, so the faces would then turn
// inward.
Mesh moved(Mesh m, double s, const Point& d) {
  for (Point& p : m.points)
    for (int k = 0; k < 3; ++k) p[k] = p[k] * s + d[k];
  return m;
}

Mesh rotated(Mesh m, double ax, double ay, double az, const Point& d) {
  for (Point& p : m.points) {
    double x = p[0], y = p[1], z = p[2];
    // t holds the new y until z has been computed from the old one; the other two turns do the
    // same.
    double t = y * std::cos(ax) - z * std::sin(ax);
    z = y * std::sin(ax) + z * std::cos(ax);
    y = t;
    t = x * std::cos(ay) + z * std::sin(ay);
    z = -x * std::sin(ay) + z * std::cos(ay);
    x = t;
    t = x * std::cos(az) - y * std::sin(az);
    y = x * std::sin(az) + y * std::cos(az);
    x = t;
    p = {x + d[0], y + d[1], z + d[2]};
  }
  return m;
}

Mesh box(const Point& lo, const Point& hi) {
  Mesh m = cube();
  // The exact test against 0 works because cube() yields exactly 0 or 1. Each lo must be below its
  // hi, or the faces can turn inward.
  for (Point& p : m.points)
    for (int k = 0; k < 3; ++k) p[k] = p[k] == 0 ? lo[k] : hi[k];
  return m;
}

Mesh merged(Mesh a, const Mesh& b) {
  // Taken before b's points are appended: with two cubes it is 8, and b's face {0, 2, 3, 1}
  // becomes {8, 10, 11, 9}.
  const int shift = int(a.points.size());
  a.points.insert(a.points.end(), b.points.begin(), b.points.end());
  for (std::vector<int> f : b.faces) {
    for (int& i : f) i += shift;
    a.faces.push_back(f);
  }
  return a;
}

BOOL_SOLID* solidOf(const Mesh& m) {
  BOOL_POLYGON* head = nullptr;
  BOOL_POLYGON* tail = nullptr;
  std::vector<double> buffer;
  for (const auto& f : m.faces) {
    buffer.clear();
    for (int i : f) buffer.insert(buffer.end(), m.points[i].begin(), m.points[i].end());
    auto* pts = reinterpret_cast<const double(*)[3]>(buffer.data());
    BOOL_POLYGON* p = BoolPolygonFromPoints(pts, int(f.size()), nullptr, 1);
    if (tail) tail->next = p;
    else head = p;
    tail = p;
  }
  return BoolSolidFromPolygons(head);
}

std::vector<BOOL_POLYGON*> polygonsOf(const BOOL_SOLID* s) {
  std::vector<BOOL_POLYGON*> out;
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) out.push_back(p);
  return out;
}

std::vector<BOOL_VERTEX*> ringOf(const BOOL_POLYGON* p) {
  std::vector<BOOL_VERTEX*> out;
  BOOL_VERTEX* v = p->ring;
  // The test comes last because the walk starts on the vertex that also ends it. A null next ends
  // an open contour, such as a section chain.
  if (v) do {
      out.push_back(v);
      v = v->next;
    } while (v && v != p->ring);
  return out;
}

std::vector<Point> pointsOf(const BOOL_VERTEX* ring) {
  std::vector<Point> out;
  const BOOL_VERTEX* v = ring;
  if (v) do {
      out.push_back({v->point[0], v->point[1], v->point[2]});
      v = v->next;
    } while (v && v != ring);
  return out;
}

std::string linkFault(const BOOL_SOLID* s) {
  for (BOOL_POLYGON* p : polygonsOf(s))
    for (BOOL_VERTEX* v : ringOf(p)) {
      // An edge without a link is no fault here; unlinkedEdges counts those.
      if (!v->across) continue;
      bool back = false;
      for (BOOL_VERTEX* w : ringOf(v->across))
        if (w->across == p && overlaps(v->point, v->next->point, w->point, w->next->point)) back = true;
      if (!back) {
        std::ostringstream os;
        os << "edge from (" << v->point[0] << ", " << v->point[1] << ", " << v->point[2]
           << ") has no overlapping edge linked back";
        return os.str();
      }
    }
  return "";
}

int unlinkedEdges(const BOOL_SOLID* s) {
  int n = 0;
  for (BOOL_POLYGON* p : polygonsOf(s))
    for (BOOL_VERTEX* v : ringOf(p)) n += v->across == nullptr;
  return n;
}

double polygonArea(const BOOL_POLYGON* p) {
  double n[3] = {0, 0, 0};
  const std::vector<Point> pts = pointsOf(p->ring);
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point& a = pts[i];
    // The wrap closes the ring. For the unit square (0,0), (1,0), (1,1), (0,1), the edge from
    // (1,1) to (0,1) alone adds 2 to n[2], and half of that is the area 1.
    const Point& b = pts[(i + 1) % pts.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

double solidArea(const BOOL_SOLID* s) {
  double a = 0;
  if (s)
    for (const BOOL_POLYGON* p : polygonsOf(s)) a += polygonArea(p);
  return a;
}

}  // namespace solids
