// The trimmed-patch mesher's inside marking: the parity of the loops round
// each face, spread from faces whose parity stands across the edges, each
// loop along an edge toggling it.
#include <CGAL/centroid.h>

#include "nurbs/trimmed_mesher.h"

namespace trimmed {

bool Mesher::inDomain(Cdt::Face_handle f) const {
  const Point c = CGAL::centroid(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
  const Box& d = surface_.domain();
  const double u = surface_.uOf(c), v = surface_.vOf(c);
  return u > d.u0 && u < d.u1 && v > d.v0 && v < d.v1;
}

// Whether crossing edge i of f toggles the parity: once per loop along
// the edge.
bool Mesher::crossesLoops(Cdt::Face_handle f, int i) const {
  return f->is_constrained(i) &&
         cdt_.number_of_enclosing_constraints(f->vertex(Cdt::cw(i)), f->vertex(Cdt::ccw(i))) % 2 == 1;
}
void Mesher::setParity(Cdt::Face_handle f, bool odd) {
  f->info().odd = odd;
  f->info().inside = clipped_ ? !odd && inDomain(f) : odd;
}

// The finite faces round the vertices just added: the only ones an
// insertion makes or changes.
std::vector<Cdt::Face_handle> Mesher::facesAround(const std::vector<Cdt::Vertex_handle>& added) {
  ++walk_;
  std::vector<Cdt::Face_handle> around;
  for (const Cdt::Vertex_handle& v : added) {
    const Cdt::Face_circulator first = cdt_.incident_faces(v);
    Cdt::Face_circulator f = first;
    do {
      if (f->info().seen != walk_ && !cdt_.is_infinite(f)) {
        f->info().seen = walk_;
        around.push_back(f);
      }
    } while (++f != first);
  }
  return around;
}

// The parity of the loops around each of faces (finite, each once),
// spread into them from the faces beside them whose parity stands: the
// other finite faces (the loops only ever gain vertices, so a face no
// insertion touched keeps its parity) and the infinite ones, outside
// every loop.  Returns the faces found inside.
std::vector<Cdt::Face_handle> Mesher::markInside(const std::vector<Cdt::Face_handle>& faces) {
  const int unknown = ++walk_, known = ++walk_;
  for (const Cdt::Face_handle& f : faces) f->info().seen = unknown;
  const auto parityOf = [this](Cdt::Face_handle f) { return !cdt_.is_infinite(f) && f->info().odd; };
  std::vector<Cdt::Face_handle> pending;
  for (const Cdt::Face_handle& f : faces)
    for (int i = 0; i < 3; ++i) {
      const Cdt::Face_handle n = f->neighbor(i);
      if (n->info().seen == unknown) continue;
      setParity(f, parityOf(n) != crossesLoops(f, i));
      f->info().seen = known;
      pending.push_back(f);
      break;
    }
  while (!pending.empty()) {
    const Cdt::Face_handle f = pending.back();
    pending.pop_back();
    for (int i = 0; i < 3; ++i) {
      const Cdt::Face_handle n = f->neighbor(i);
      if (n->info().seen != unknown) continue;
      setParity(n, f->info().odd != crossesLoops(f, i));
      n->info().seen = known;
      pending.push_back(n);
    }
  }
  std::vector<Cdt::Face_handle> inside;
  for (const Cdt::Face_handle& f : faces)
    if (f->info().inside) inside.push_back(f);
  return inside;
}

}  // namespace trimmed
