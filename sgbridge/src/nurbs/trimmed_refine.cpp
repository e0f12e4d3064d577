// The trimmed-patch mesher's refinement: vertices added where the surface
// leaves the triangles, at an edge's middle or a triangle's centroid,
// round after round, each round looking only at what the last one made.
#include <CGAL/spatial_sort.h>

#include <cmath>

#include "nurbs/trimmed_mesher.h"

namespace trimmed {
namespace {

// A triangle whose centroid's lift, as its edges' middles foretell it,
// stays below this share of the checked tolerance passes without a look.
constexpr double kSureShare = 0.5;
constexpr int kMaxRefineRounds = 32;

Cdt::Vertex_handle startAt(Cdt::Vertex_handle v, const POINT3D& p) {
  if (!v->info().evaluated) {
    v->info().point = p;
    v->info().evaluated = true;
  }
  return v;
}

}  // namespace

// Triangles the surface leaves get a vertex where it does: an edge whose
// middle (in the plane) lies off the planes of the triangles beside it
// on the surface is split there, and a triangle whose edges stay on the
// surface gets its centroid when the surface leaves its plane there;
// round after round, within the point bound.  A round looks only at the
// triangles the round before made: every triangle an insertion makes or
// changes has the new vertex as a corner, and the others were checked
// already.
void Mesher::refine() {
  std::vector<Cdt::Face_handle> faces;
  for (Cdt::Face_handle f : cdt_.finite_face_handles())
    if (f->info().inside) faces.push_back(f);
  std::vector<Split> edges;
  std::vector<Point> centres;
  std::vector<Cdt::Vertex_handle> added;
  for (int round = 0; round < kMaxRefineRounds && !faces.empty(); ++round) {
    ++edgeRound_;
    edges.clear();
    centres.clear();
    for (Cdt::Face_handle f : faces) {
      if (!f->info().inside) continue;
      bool split = false;
      for (int i = 0; i < 3; ++i) {
        if (f->info().edgeRound[i] == edgeRound_) continue;
        f->info().edgeRound[i] = edgeRound_;
        const Cdt::Face_handle n = f->neighbor(i);
        n->info().edgeRound[n->index(f)] = edgeRound_;
        const Cdt::Vertex_handle a = f->vertex(Cdt::ccw(i)), b = f->vertex(Cdt::cw(i));
        const POINT3D& m = middleOf(f, i);
        if (offFaces(m, f, i) > tolerance_) {
          edges.push_back({a, b, m});
          split = true;
        }
      }
      if (split) continue;
      const POINT3D &a = pointOf(f->vertex(0)), &b = pointOf(f->vertex(1)), &d = pointOf(f->vertex(2));
      // The surface's lift over the triangle's plane at its centroid is
      // near 4/9 of its lifts over the edges' middles added (exactly so
      // where the surface is quadratic over the triangle): the centroid
      // is looked at only where that leaves doubt.
      double lifts = 0;
      for (int i = 0; i < 3; ++i) lifts += lift(middleOf(f, i), a, b, d);
      if (4.0 / 9.0 * std::abs(lifts) <= kSureShare * tolerance_) continue;
      const Point c = CGAL::centroid(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
      if (offPlane(surfaceAt(c), a, b, d) > tolerance_) centres.push_back(c);
    }
    const size_t adding = edges.size() + centres.size();
    if (adding == 0 || adding > budget_) return;
    budget_ -= adding;
    added.clear();
    for (const Split& e : edges) splitAtMiddle(e, &added);
    CGAL::spatial_sort(centres.begin(), centres.end());
    Cdt::Face_handle hint;
    for (const Point& c : centres) {
      const Cdt::Vertex_handle v = cdt_.insert(c, hint);
      added.push_back(v);
      hint = v->face();
    }
    faces = markInside(facesAround(added));
  }
}

// How far the surface over the middle of edge i of f leaves the planes
// of the triangles beside the edge: across the surface, not along it,
// where an uneven parametrisation moves the point without any bend (the
// middle of a cone's or a trapezoid's diagonal).
double Mesher::offFaces(const POINT3D& m, Cdt::Face_handle f, int i) {
  const Cdt::Face_handle n = f->neighbor(i);
  const POINT3D &a = pointOf(f->vertex(Cdt::ccw(i))), &b = pointOf(f->vertex(Cdt::cw(i)));
  double off = offPlane(m, a, b, pointOf(f->vertex(i)));
  if (!cdt_.is_infinite(n) && n->info().inside) off = std::max(off, offPlane(m, a, b, pointOf(n->vertex(n->index(f)))));
  return off;
}

// The surface over the middle of edge i of f in the plane (see
// FaceInfo::middle); the vertex a split puts there starts with it.
const POINT3D& Mesher::middleOf(Cdt::Face_handle f, int i) {
  const Cdt::Vertex_handle a = f->vertex(Cdt::ccw(i)), b = f->vertex(Cdt::cw(i));
  FaceInfo& mine = f->info();
  if (mine.middleEnds[i][0] == &*a && mine.middleEnds[i][1] == &*b) return mine.middle[i];
  const Cdt::Face_handle n = f->neighbor(i);
  const int j = n->index(f);
  FaceInfo& beyond = n->info();
  if (beyond.middleEnds[j][0] == &*b && beyond.middleEnds[j][1] == &*a) {
    mine.middle[i] = beyond.middle[j];
  } else {
    mine.middle[i] = beyond.middle[j] = surfaceAt(CGAL::midpoint(a->point(), b->point()));
    beyond.middleEnds[j][0] = &*b, beyond.middleEnds[j][1] = &*a;
  }
  mine.middleEnds[i][0] = &*a, mine.middleEnds[i][1] = &*b;
  return mine.middle[i];
}

// A vertex at the middle of edge a-b.  On a loop the middle splits the
// constraint, when it leaves the triangles on either side turning as
// they did and does not leave the hull (the middle of a loop edge need
// not lie exactly on it); an edge flipped away by this round's earlier
// vertices still gets its middle, inside the region as it was.
void Mesher::splitAtMiddle(const Split& e, std::vector<Cdt::Vertex_handle>* added) {
  const Cdt::Vertex_handle a = e.a, b = e.b;
  const Point m = CGAL::midpoint(a->point(), b->point());
  Cdt::Face_handle f;
  int i = 0;
  if (!cdt_.is_edge(a, b, f, i) || !f->is_constrained(i)) {
    added->push_back(startAt(cdt_.insert(m, a->face()), e.middle));
    return;
  }
  const Cdt::Face_handle n = f->neighbor(i);
  if (keepsTurning(f, i, m) && keepsTurning(n, n->index(f), m))
    added->push_back(startAt(cdt_.insert(m, Cdt::EDGE, f, i), e.middle));
}

// Whether m on edge i of face f leaves the two triangles it makes of f
// anticlockwise; for the infinite face, whether m stays off its side.
bool Mesher::keepsTurning(Cdt::Face_handle f, int i, const Point& m) const {
  const Point &p = f->vertex(Cdt::ccw(i))->point(), &q = f->vertex(Cdt::cw(i))->point();
  if (cdt_.is_infinite(f)) return CGAL::orientation(q, p, m) != CGAL::RIGHT_TURN;
  const Point& r = f->vertex(i)->point();
  return CGAL::orientation(r, p, m) == CGAL::LEFT_TURN && CGAL::orientation(r, m, q) == CGAL::LEFT_TURN;
}

}  // namespace trimmed
