// The decimator's mesh model: building the records, the error quadrics of
// the preparation, the collapse loop with its fold-over guard, compaction
// and vertex normals.
#include "decim_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace decim {

namespace {

// A triangle whose area is below this share of its longest edge squared
// adds no plane term: it is a sliver whose normal is mostly rounding.  The
// test follows the triangle's own size, so the same shape decimates alike in
// any unit: an absolute area would drop every plane of a fine mesh.
constexpr float kMinAreaShare = 0.00001f;
// Weight of the point term that ties every vertex to where it started; it
// keeps A positive definite (eigenvalues at least 1).
constexpr float kPointWeight = 1.0f;
constexpr int kColorLevels = 255;
// Vertex indices stay below the mark bits.
constexpr int kMaxVertices = DecimVertex::kIndexMask;

}  // namespace

// ---- records -------------------------------------------------------------------

DecimVertex::DecimVertex() { quadric.zero(); }

DecimEdge* DecimVertex::findEdge(const DecimVertex* other) const {
  for (int i = 0; i < edges.count(); ++i) {
    DecimEdge* e = edges[i];
    if (e->first == other || e->second == other) return e;
  }
  return nullptr;
}

void DecimTriangle::replaceCorner(DecimVertex* old, DecimVertex* fresh) {
  for (DecimVertex*& c : corner)
    if (c == old) {
      c = fresh;
      return;
    }
}

DecimVertex* DecimTriangle::thirdCorner(const DecimVertex* a, const DecimVertex* b) const {
  if (corner[0] == a || corner[0] == b) return (corner[1] == a || corner[1] == b) ? corner[2] : corner[1];
  return corner[0];
}

void DecimTriangle::otherTwo(const DecimVertex* v, DecimVertex** a, DecimVertex** b) const {
  if (corner[0] == v) {
    *a = corner[1];
    *b = corner[2];
  } else if (corner[1] == v) {
    *a = corner[2];
    *b = corner[0];
  } else {
    *a = corner[0];
    *b = corner[1];
  }
}

void DecimEdge::replaceEnd(DecimVertex* old, DecimVertex* fresh) {
  if (first == old)
    first = fresh;
  else if (second == old)
    second = fresh;
}

void DecimEdge::replaceTriangle(DecimTriangle* old, DecimTriangle* fresh) {
  const int i = triangles.indexOf(old);
  if (i >= 0) triangles[i] = fresh;
}

// ---- building -------------------------------------------------------------------

DecimModel::DecimModel() = default;

DecimModel::~DecimModel() {
  for (int i = 0; i < vertices.count(); ++i) vertexPool_.release(vertices[i]);
  for (int i = 0; i < triangles.count(); ++i) trianglePool_.release(triangles[i]);
  heap.visitUnordered([](DecimEdge* e, void* self) { static_cast<DecimModel*>(self)->releaseEdge(e); }, this);
  heap.destroy();
  for (int i = 0; i < parked_.count(); ++i) releaseEdge(parked_[i]);
  if (inHand_) releaseEdge(inHand_);
  for (int i = 0; i < data.count(); ++i) delete data[i];
}

int DecimModel::addPoints(int n, const POINT3D* points) {
  const int first = vertices.count();
  vertices.reserve(n);
  // A closed mesh has about two triangles and three edges per vertex: room
  // for them now spares the arrays many regrowths while triangles arrive.
  if (n > 0 && n < kMaxVertices) {
    triangles.reserve(2 * n);
    heap.reserveBuild(3 * n);
  }
  for (int i = 0; i < n; ++i) {
    DecimVertex* v = vertexPool_.make();
    v->position = points[i];
    vertices.push(v);
  }
  return first;
}

DecimEdge* DecimModel::findOrAddEdge(DecimVertex* a, DecimVertex* b) {
  if (DecimEdge* e = a->findEdge(b)) return e;
  DecimEdge* e = edgePool_.make();
  e->first = a;
  e->second = b;
  heap.add(e);
  a->edges.addUnique(e);
  b->edges.addUnique(e);
  return e;
}

void DecimModel::addTriangle(int i, int j, int k) {
  if (i == j || j == k || k == i) return;
  DecimTriangle* t = trianglePool_.make();
  t->corner[0] = vertices[i];
  t->corner[1] = vertices[j];
  t->corner[2] = vertices[k];
  triangles.push(t);
  DecimEdge* e1 = findOrAddEdge(t->corner[0], t->corner[1]);
  DecimEdge* e2 = findOrAddEdge(t->corner[1], t->corner[2]);
  DecimEdge* e3 = findOrAddEdge(t->corner[2], t->corner[0]);
  e1->triangles.addUnique(t);
  e2->triangles.addUnique(t);
  e3->triangles.addUnique(t);
}

void DecimModel::setVerbose(int flag) {
  verbose = flag;
  heap.setVerbose(flag);
}

// ---- preparation ------------------------------------------------------------------

void DecimModel::addPlaneConstraint() {
  for (int i = 0; i < triangles.count(); ++i) {
    DecimTriangle* t = triangles[i];
    DecimPlane plane;
    const DecimVec3 p0 = toVec(t->corner[0]->position), p1 = toVec(t->corner[1]->position),
                    p2 = toVec(t->corner[2]->position);
    const float area = plane.ofTriangle(p0, p1, p2);
    const float longest = std::max(
        {squaredLength(difference(p1, p0)), squaredLength(difference(p2, p1)), squaredLength(difference(p0, p2))});
    if (!(area >= kMinAreaShare * longest) || !(area > 0)) continue;
    DecimQuadric k;
    k.ofPlane(plane);
    for (DecimVertex* c : t->corner) c->quadric.addTo(k);
  }
}

// A plane through each boundary edge at right angles to its triangle keeps
// the border in place.  A triangle of zero area has no normal to stand on
// and gives no term.
void DecimModel::addBoundaryConstraint() {
  struct Ctx {
    float weight;
  } ctx{boundaryWeight};
  heap.visit(
      [](DecimEdge* e, void* user) {
        if (!e->isBoundary()) return;
        const DecimTriangle* t = e->triangles[0];
        DecimPlane face;
        const float area =
            face.ofTriangle(toVec(t->corner[0]->position), toVec(t->corner[1]->position), toVec(t->corner[2]->position));
        if (!(area > 0)) return;
        const DecimVec3 a = toVec(e->first->position);
        const DecimVec3 n = cross(difference(toVec(e->second->position), a), DecimVec3{face.a, face.b, face.c});
        DecimPlane side;
        side.throughPoint(n, a);
        DecimQuadric k;
        k.ofPlane(side);
        k.scale(static_cast<Ctx*>(user)->weight);
        e->first->quadric.addTo(k);
        e->second->quadric.addTo(k);
      },
      &ctx);
}

void DecimModel::prepare() {
  const int n = vertices.count();
  hasColors = colors.count() == n;
  hasNormals = normals.count() == n;
  hasData = data.count() > 0 && data[0]->count() == n;
  // Every channel gets one value per vertex, so that the collapses and the
  // compaction keep all of them aligned with the vertices.
  if (hasData)
    for (int c = 1; c < data.count(); ++c) {
      DecimArray<float>& ch = *data[c];
      if (ch.count() > n) ch.reallocate(n);
      if (n > 0) ch.extendTo(n - 1);
    }
  hasAttributes = hasColors || hasNormals || hasData;
  boundaryConstraint = boundaryWeight > 0;
  // The colour term pulls vertices along colour borders in the plane of
  // their neighbours; it is switched off for good.
  colorConstraint = 0;

  for (int i = 0; i < n; ++i) vertices[i]->index = i;

  if (verbose) std::printf("compute plane constraint...\n");
  addPlaneConstraint();
  if (boundaryConstraint) {
    if (verbose) std::printf("compute boundary constraint...\n");
    addBoundaryConstraint();
  }
  for (int i = 0; i < n; ++i) {
    DecimQuadric k;
    k.ofPoint(toVec(vertices[i]->position), kPointWeight);
    vertices[i]->quadric.addTo(k);
  }
  if (verbose) std::printf("compute data constraint...\n");
  if (verbose) std::printf("compute cost & candidat...\n");
  heap.visit([](DecimEdge* e, void* self) { static_cast<DecimModel*>(self)->computeCost(e); }, this);
  if (verbose) std::printf("sorting edges...\n");
  heap.build();
  liveTriangles = triangles.count();
  initialTriangles = liveTriangles;
}

// The candidate starts at the midpoint, so a singular system still leaves a
// defined position; its error is then the full quadric form there.  The
// error of a sum of squares is never negative: a negative value is
// cancellation in floats and reads as 0.
void DecimModel::computeCost(DecimEdge* e) {
  DecimQuadric q;
  q.sum(e->first->quadric, e->second->quadric);
  const DecimVec3 a = toVec(e->first->position);
  const DecimVec3 b = toVec(e->second->position);
  e->candidate = scaled(sum(a, b), 0.5f);
  const float cost = q.solveOptimum(e->candidate) ? q.errorAtOptimum(e->candidate) : q.errorAt(e->candidate);
  e->cost = std::isless(cost, 0.0f) ? 0 : cost;
}

// ---- the collapse loop -------------------------------------------------------------

void DecimModel::park(DecimEdge* e) {
  parked_.push(e);
  e->parked = parked_.count() - 1;
}

// Into the heap first: when that fails the edge is still parked.
void DecimModel::unpark(DecimEdge* e) {
  if (e->parked < 0) return;
  heap.insert(e);
  const int i = e->parked;
  parked_.removeAt(i);
  if (i < parked_.count()) parked_[i]->parked = i;
  e->parked = -1;
}

void DecimModel::releaseEdge(DecimEdge* e) { edgePool_.release(e); }

namespace {

DecimVec3 faceNormal(const DecimVec3& a, const DecimVec3& b, const DecimVec3& c) {
  return cross(difference(b, a), difference(c, a));
}

bool hasCorner(const DecimTriangle* t, const DecimVertex* v) {
  return t->corner[0] == v || t->corner[1] == v || t->corner[2] == v;
}

// Whether moving `moved` (a corner of each live triangle around it that
// does not hold `partner`) to `to` turns any of those triangles over.  Each
// triangle is taken once, through the edge to the corner that follows
// `moved`.
bool flipsAround(const DecimVertex* moved, const DecimVertex* partner, const DecimVec3& to) {
  const DecimVec3 from = toVec(moved->position);
  for (int i = 0; i < moved->edges.count(); ++i) {
    const DecimEdge* f = moved->edges[i];
    const DecimVertex* next = f->otherEnd(moved);
    if (next == partner) continue;
    for (int j = 0; j < f->triangles.count(); ++j) {
      const DecimTriangle* t = f->triangles[j];
      if (!t->alive() || hasCorner(t, partner)) continue;
      DecimVertex *a, *b;
      t->otherTwo(moved, &a, &b);
      if (a != next) continue;
      const DecimVec3 pa = toVec(a->position), pb = toVec(b->position);
      const DecimVec3 before = faceNormal(from, pa, pb);
      const DecimVec3 after = faceNormal(to, pa, pb);
      if (squaredLength(before) > 0 && !(dot(before, after) > 0)) return true;
    }
  }
  return false;
}

// Whether a triangle on corners p, x, y that does not hold `q` is alive.
bool triangleExists(const DecimVertex* p, const DecimVertex* x, const DecimVertex* y, const DecimVertex* q) {
  const DecimEdge* g = p->findEdge(x);
  if (!g) return false;
  for (int i = 0; i < g->triangles.count(); ++i) {
    const DecimTriangle* s = g->triangles[i];
    if (s->alive() && !hasCorner(s, q) && hasCorner(s, y)) return true;
  }
  return false;
}

// Whether every common neighbour of p and q (the marked ones) closes a
// live triangle of e; otherwise the merged edges would carry three
// triangles.
bool linkHolds(const DecimEdge* e, const DecimVertex* p, const DecimVertex* q) {
  for (int i = 0; i < q->edges.count(); ++i) {
    const DecimVertex* o = q->edges[i]->otherEnd(q);
    if (o == p || !o->marked()) continue;
    bool closes = false;
    for (int j = 0; j < e->triangles.count() && !closes; ++j) {
      const DecimTriangle* t = e->triangles[j];
      closes = t->alive() && t->thirdCorner(p, q) == o;
    }
    if (!closes) return false;
  }
  return true;
}

// Whether a triangle around q would land on the corners of one around p
// (the tetrahedron folding into a double-sided sheet).  Both other corners
// of such a triangle are neighbours of p, so only marked pairs are looked
// up.
bool landsOnATriangle(const DecimVertex* p, const DecimVertex* q) {
  for (int i = 0; i < q->edges.count(); ++i) {
    const DecimEdge* f = q->edges[i];
    for (int j = 0; j < f->triangles.count(); ++j) {
      const DecimTriangle* t = f->triangles[j];
      if (!t->alive() || hasCorner(t, p)) continue;
      DecimVertex *x, *y;
      t->otherTwo(q, &x, &y);
      if (x->marked() && y->marked() && triangleExists(p, x, y, q)) return true;
    }
  }
  return false;
}

}  // namespace

bool DecimModel::collapseAllowed(const DecimEdge* e) const {
  DecimVertex* p = e->first;
  DecimVertex* q = e->second;
  for (int i = 0; i < p->edges.count(); ++i) p->edges[i]->otherEnd(p)->mark();
  const bool folds = !linkHolds(e, p, q) || landsOnATriangle(p, q);
  for (int i = 0; i < p->edges.count(); ++i) p->edges[i]->otherEnd(p)->unmark();
  if (folds) return false;
  return !flipsAround(p, q, e->candidate) && !flipsAround(q, p, e->candidate);
}

int DecimModel::decimate() {
  if (verbose) std::printf("decimate...\n");
  while (heap.count() > 0) {
    DecimEdge* e = heap.popMin();
    inHand_ = e;
    if (!e->alive()) {
      inHand_ = nullptr;
      releaseEdge(e);
      continue;
    }
    if (e->isStale()) {
      computeCost(e);
      // An edge that would be popped straight back is taken at once.
      if (!heap.wouldLead(e)) {
        heap.insert(e);
        inHand_ = nullptr;
        continue;
      }
    }
    if (liveTriangles <= targetTriangles) {
      // Back in, unchanged: a later, lower target may take it.
      heap.insert(e);
      inHand_ = nullptr;
      break;
    }
    if (!collapseAllowed(e)) {
      park(e);
      inHand_ = nullptr;
      continue;
    }
    collapse(e);
  }
  return compact();
}

void DecimModel::interpolateAttributes(const DecimVertex* p, const DecimVertex* q, const DecimVec3& candidate) {
  const int i = p->index & DecimVertex::kIndexMask;
  const int j = q->index & DecimVertex::kIndexMask;
  const float dp = length(difference(candidate, toVec(p->position)));
  const float dq = length(difference(candidate, toVec(q->position)));
  // Both ends on the candidate: halfway.
  const float t = dp + dq > 0 ? std::min(1.0f, dp / (dp + dq)) : 0.5f;
  if (hasColors) {
    const int k = int(t * kColorLevels);
    for (int c = 0; c < 4; ++c)
      colors[i].b[c] = uint8_t((colors[i].b[c] * (kColorLevels - k) + colors[j].b[c] * k) / kColorLevels);
  }
  if (hasNormals) {
    DecimVec3 n = sum(scaled(normals[i], 1 - t), scaled(normals[j], t));
    const float len = length(n);
    if (len > 0) divide(n, len);
    normals[i] = n;
  }
  if (hasData)
    for (int c = 0; c < data.count(); ++c) {
      DecimArray<float>& ch = *data[c];
      ch[i] = (1 - t) * ch[i] + t * ch[j];
    }
}

void DecimModel::collapse(DecimEdge* e) {
  DecimVertex* p = e->first;
  DecimVertex* q = e->second;

  // Every triangle around q, reached through each of its edges: a triangle
  // met a second time no longer holds q, so the walk needs no set.
  for (int i = 0; i < q->edges.count(); ++i) {
    const DecimEdge* f = q->edges[i];
    for (int j = 0; j < f->triangles.count(); ++j) f->triangles[j]->replaceCorner(q, p);
  }

  for (int i = 0; i < e->triangles.count(); ++i) {
    DecimTriangle* t = e->triangles[i];
    if (!t->alive()) continue;
    DecimVertex* w = t->thirdCorner(p, q);
    if (DecimEdge* pw = p->findEdge(w)) pw->triangles.remove(t);
    if (DecimEdge* qw = q->findEdge(w)) qw->triangles.remove(t);
    t->kill();
    --liveTriangles;
  }

  p->edges.remove(e);
  q->edges.remove(e);
  const DecimVec3 candidate = e->candidate;
  e->kill();
  if (inHand_ == e) inHand_ = nullptr;
  releaseEdge(e);

  for (int i = 0; i < p->edges.count(); ++i) p->edges[i]->otherEnd(p)->mark();
  for (int i = 0; i < q->edges.count(); ++i) {
    DecimEdge* f = q->edges[i];
    DecimVertex* o = f->otherEnd(q);
    if (o->marked()) {
      DecimEdge* g = p->findEdge(o);
      g->triangles.addAll(f->triangles);
      o->edges.remove(f);
      f->kill();
      // A dead edge is released when it leaves the heap.
      unpark(f);
    } else {
      f->replaceEnd(q, p);
      p->edges.addUnique(f);
    }
  }
  for (int i = 0; i < p->edges.count(); ++i) p->edges[i]->otherEnd(p)->unmark();

  if (hasAttributes) interpolateAttributes(p, q, candidate);

  p->position = {candidate.x, candidate.y, candidate.z};
  p->quadric.addTo(q->quadric);
  q->kill();

  for (int i = 0; i < p->edges.count(); ++i) {
    DecimEdge* f = p->edges[i];
    f->markStale();
    unpark(f);
  }
}

// ---- compaction and normals ------------------------------------------------------------

int DecimModel::compact() {
  for (int i = 0; i < vertices.count();) {
    DecimVertex* v = vertices[i];
    if (v->alive()) {
      v->index = i++;
      continue;
    }
    vertexPool_.release(v);
    vertices.removeAt(i);
    if (hasAttributes) {
      if (hasColors) colors.removeAt(i);
      if (hasNormals) normals.removeAt(i);
      if (hasData)
        for (int c = 0; c < data.count(); ++c) data[c]->removeAt(i);
    }
  }
  vertices.shrink();
  if (hasAttributes) {
    if (hasColors) colors.shrink();
    if (hasNormals) normals.shrink();
    if (hasData)
      for (int c = 0; c < data.count(); ++c) data[c]->shrink();
  }
  for (int i = 0; i < triangles.count();) {
    if (triangles[i]->alive()) {
      ++i;
      continue;
    }
    trianglePool_.release(triangles[i]);
    triangles.removeAt(i);
  }
  triangles.shrink();
  liveTriangles = triangles.count();
  return liveTriangles;
}

void DecimModel::computeNormals(int flag) {
  const int n = vertices.count();
  if (n > 0) normals.extendTo(n - 1);
  for (int i = 0; i < n; ++i) {
    normals[i] = {0, 0, 0};
    vertices[i]->index = i;
  }
  for (int i = 0; i < triangles.count(); ++i) {
    const DecimTriangle* t = triangles[i];
    if (!t->alive()) continue;
    DecimVec3 nrm = faceNormal(toVec(t->corner[0]->position), toVec(t->corner[1]->position),
                               toVec(t->corner[2]->position));
    const float len = length(nrm);
    if (flag == 0 && len > 0) divide(nrm, len);
    for (const DecimVertex* c : t->corner) addTo(normals[c->index & DecimVertex::kIndexMask], nrm);
  }
  for (int i = 0; i < n; ++i) {
    const float len = length(normals[i]);
    if (len > 0) divide(normals[i], len);
  }
  hasNormals = 1;
  // The collapses and the compaction carry the normals from now on.
  hasAttributes = 1;
}

}  // namespace decim
