// The trimmed-patch mesher's triangulation: the grid points inserted, the
// loops' edges as constraints (counting the vertices their crossings add),
// the surface evaluated at the vertices, and the kept triangles emitted.
#include "nurbs/trimmed_mesher.h"

#include "nurbs/trimmed_stages.h"

namespace trimmed {
namespace {

bool same(const POINT3D& a, const POINT3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// The domain's rectangle, when given, is one more loop: inside it the
// parity of the trimming loops is the opposite of the count's.  False
// when the loops cross each other too often.
bool Mesher::build(const std::vector<Point>& grid, const std::vector<std::vector<Point>>& loops,
                   const std::vector<Point>& domainLoop) {
  cdt_.insert(grid.begin(), grid.end());
  size_t points = grid.size();
  for (const std::vector<Point>& line : loops) points += line.size();
  for (const std::vector<Point>& line : loops)
    if (!constrain(line, points)) return false;
  clipped_ = !domainLoop.empty();
  if (clipped_ && !constrain(domainLoop, points + domainLoop.size())) return false;
  const auto all = cdt_.finite_face_handles();
  markInside(std::vector<Cdt::Face_handle>(all.begin(), all.end()));
  return true;
}

// The kept triangles, anticlockwise in the parameter plane; triangles
// that a pole or a fold flattens onto a segment on the surface are left
// out.
bool Mesher::emit(TrimmedMesh* out) {
  for (Cdt::Face_handle f : cdt_.finite_face_handles()) {
    if (!f->info().inside) continue;
    const Cdt::Vertex_handle v[3] = {f->vertex(0), f->vertex(1), f->vertex(2)};
    const POINT3D &a = pointOf(v[0]), &b = pointOf(v[1]), &c = pointOf(v[2]);
    if (same(a, b) || same(b, c) || same(c, a)) continue;
    for (const Cdt::Vertex_handle& h : v) {
      if (h->info().index < 0) {
        h->info().index = int(out->uv.size());
        out->uv.emplace_back(float(surface_.uOf(h->point())), float(surface_.vOf(h->point())));
        out->points.push_back(h->info().point);
      }
      out->triangles.push_back(h->info().index);
    }
  }
  return !out->triangles.empty();
}

// One loop's edges as constraints, each on its own so that the vertices
// its crossings add are counted as they come.
bool Mesher::constrain(const std::vector<Point>& line, size_t points) {
  for (size_t k = 0, n = line.size(); k < n; ++k) {
    cdt_.insert_constraint(line[k], line[(k + 1) % n]);
    if (cdt_.number_of_vertices() > points + kMaxCrossings) return false;
  }
  return true;
}

const POINT3D& Mesher::pointOf(Cdt::Vertex_handle v) {
  VertexInfo& info = v->info();
  if (!info.evaluated) {
    info.point = surface_.at(surface_.uOf(v->point()), surface_.vOf(v->point()));
    info.evaluated = true;
  }
  return info.point;
}

}  // namespace trimmed
