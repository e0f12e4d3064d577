/*
 * Builds the indexed triangle meshes the decimator tests run on and hands them to a decimator.
 * Each generator fills a TriMesh whose triangles are index triples into its own points, with a
 * consistent winding. The points go to the decimator first, because the triangles name them by
 * index; the vertex check then works on the model.
 */
#include "decim_fixture.h"

#include <cmath>
#include <map>
#include <utility>

TriMesh tetrahedron() {
  return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
}

TriMesh flatGrid(int n) {
  TriMesh m;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m.points.push_back({float(i), float(j), 0});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // A row holds n + 1 points, so c lies straight above a. For n = 3, i = 1, j = 1 this gives a
      // = 5, b = 6, c = 9, d = 10, and both triangles share the diagonal 5-10.
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      m.triangles.insert(m.triangles.end(), {a, b, d, a, d, c});
    }
  return m;
}

namespace {

POINT3D unit(double x, double y, double z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  return {float(x / len), float(y / len), float(z / len)};
}

}  // namespace

TriMesh icosphere(int levels) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  TriMesh m;
  const double base[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (const auto& p : base) m.points.push_back(unit(p[0], p[1], p[2]));
  m.triangles = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
  for (int l = 0; l < levels; ++l) {
    // Two triangles share an edge and walk it in opposite directions, so the key is the sorted
    // pair. Without this lookup each would add its own midpoint and the sphere would come apart
    // along its edges.
    std::map<std::pair<int, int>, int> mid;
    auto middle = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      const POINT3D& p = m.points[a];
      const POINT3D& q = m.points[b];
      // p and q point into the vector that grows here; the new point is fully computed before
      // push_back can move the storage.
      m.points.push_back(unit(double(p.x) + q.x, double(p.y) + q.y, double(p.z) + q.z));
      return mid[key] = int(m.points.size()) - 1;
    };
    std::vector<int> next;
    for (size_t i = 0; i < m.triangles.size(); i += 3) {
      const int a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
      const int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    m.triangles.swap(next);
  }
  return m;
}

void feed(decim::MeshDecimator& d, const TriMesh& m) {
  d.addPoints(int(m.points.size()), m.points.data());
  for (size_t i = 0; i < m.triangles.size(); i += 3) d.addTriangle(m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]);
}

int checkAllVertices(decim::DecimModel& m) {
  for (int i = 0; i < m.vertices.count(); ++i)
    if (int code = m.checkVertex(m.vertices[i])) return code;
  return 0;
}
