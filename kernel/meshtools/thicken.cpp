// Thickness for the objects of a tree: curves become tubes, shapes their
// offset surface or a closed shell.  A vertex's offset point is where the
// offset planes of its facets meet, so planar regions and sharp corners keep
// their shape.
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/meshtools.h"
#include "geokern/move.h"
#include "geokern/views.h"
#include "geokern/linalg.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/primitives.h"
#include "geokern/reorder.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_model.h"

using geokern::asRep;

namespace {

// Message number given to the host when progress starts; the thickening test looks for it in
// decimal, 27651.
constexpr int kThickMessage = 0x6C03;

// Each product is formed in double, so float coordinates lose nothing before the sum.
double dot(const POINT3D& a, const POINT3D& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// The point X with N_k . X = N_k . P + t for three facet normals; false when
// the system is singular.
bool meetThreePlanes(const POINT3D* n[3], const POINT3D& p, double t, double out[3]) {
  // One plane per row. For the unit cube's corner at the origin the normals are (-1, 0, 0), (0,
  // -1, 0) and (0, 0, -1); with t = 1 each right-hand side is 1 and the solution is (-1, -1, -1).
  double A[9], b[3];
  for (int k = 0; k < 3; ++k) {
    A[3 * k] = n[k]->x;
    A[3 * k + 1] = n[k]->y;
    A[3 * k + 2] = n[k]->z;
    b[k] = dot(*n[k], p) + t;
  }
  // Triangularisation comes first and the solver then takes the same A and b. Either step can
  // report a singular system, and out is left unwritten in that case.
  if (!Triangularise_matrice(A, b, 3)) return false;
  unsigned char ok = 0;
  const double* x = Resoud_matrice(A, b, 3, &ok);
  if (!ok || !x) return false;
  std::memcpy(out, x, sizeof(double) * 3);
  return true;
}

// Offset position of vertex v. fan holds a count and then the indices of the facets around v, and
// facetAt turns such an index into the facet's corner list. Where possible the result is the
// average meeting point of the facets' offset planes; otherwise the line along w is cut with the
// first facet's offset plane; failing that, the point moves by t along w.
POINT3D offsetPoint(REP3D* q, int v, const int* fan, const int* const* facetAt, const POINT3D* facetNormals,
                    const POINT3D& w, double t) {
  const POINT3D& p = q->points[v];
  const int k = fan[0];
  const POINT3D along{float(p.x + t * w.x), float(p.y + t * w.y), float(p.z + t * w.z)};
  if (k < 1) return along;
  // A warped facet has no single plane to offset, so the vertex just follows its normal. With up
  // to two facets the first one decides, with more the first three.
  if (TypeFacette(q->points, facetAt[fan[1]]) == kFacetWarped) return along;
  if (k > 2 && (TypeFacette(q->points, facetAt[fan[2]]) == kFacetWarped ||
                TypeFacette(q->points, facetAt[fan[3]]) == kFacetWarped))
    return along;
  double sum[3] = {0, 0, 0};
  int found = 0;
  if (k >= 3) {
    // Three facets give a single triple, since rotating it changes nothing. Larger fans use each
    // run of three consecutive facets, wrapping at the end: with four, the triples are 1-2-3,
    // 2-3-4, 3-4-1 and 4-1-2.
    const int runs = k == 3 ? 1 : k;
    for (int r = 0; r < runs; ++r) {
      const POINT3D* n[3] = {&facetNormals[fan[1 + r % k]], &facetNormals[fan[1 + (r + 1) % k]],
                             &facetNormals[fan[1 + (r + 2) % k]]};
      double x[3];
      // Triples with coplanar or otherwise dependent normals have no single meeting point and stay
      // out of the average. In a flat region they all drop out, found stays 0 and the line below
      // takes over.
      if (!meetThreePlanes(n, p, t, x)) continue;
      for (int c = 0; c < 3; ++c) sum[c] += x[c];
      ++found;
    }
  }
  if (found > 0) return POINT3D{float(sum[0] / found), float(sum[1] / found), float(sum[2] / found)};
  // The line through P along w meets the first facet's offset plane.
  POINT3D dir = w;
  // Rounding noise in the normal is cut off, so that a point on an axis-aligned plane moves
  // exactly along the axis and keeps its other coordinates.
  if (std::fabs(dir.x) < 1e-4f) dir.x = 0;
  if (std::fabs(dir.y) < 1e-4f) dir.y = 0;
  if (std::fabs(dir.z) < 1e-4f) dir.z = 0;
  const POINT3D& n1 = facetNormals[fan[1]];
  POINT3D centroid;
  Centre_gravite_facette(&centroid, q, facetAt[fan[1]]);
  const double denom = dot(n1, dir);
  // A direction lying in the facet's plane never reaches the offset plane, and dividing by it
  // would blow up.
  if (std::fabs(denom) < 1e-12) return along;
  // Solves N . (P + s dir) = N . C + t, with C the facet's centroid. If P lies in the facet's
  // plane, t = 1 and dir leans 60 degrees from the normal, denom is 0.5 and s is 2: the step grows
  // so that the distance between the planes stays t.
  const double s = (dot(n1, centroid) + t - dot(n1, p)) / denom;
  return POINT3D{float(p.x + s * dir.x), float(p.y + s * dir.y), float(p.z + s * dir.z)};
}

// Works on a cleaned copy and returns a new object owned by the caller, or null when no points,
// facets or adjacency are left to work with. The source shape and the caller's arrays are only
// read.
GEN3D* thickenShape(GEN3D* shape, double t, int mode, const POINT3D* callerNormals, const int* callerCounts) {
  GEN3D* qObj = CleanUp_forme(shape, 0);
  if (!qObj) return nullptr;
  REP3D* q = asRep(qObj);
  const int n = q->numPts;
  TOPOLOGY* topo = GetTopologyREP3D(q, kTopoOrdered);
  if (n < 1 || q->numFacets < 1 || !topo || !topo->vertexFacets || !topo->edgeFacets) {
    Free_GEN3D(qObj);
    return nullptr;
  }
  // The caller's arrays serve only while they still match the cleaned copy.
  const bool sameCounts = asRep(shape)->numPts == n && asRep(shape)->numEdges == q->numEdges;
  POINT3D* facetNormals = dataComputeFacetNormals(q, false);
  // The own pointers stay null when the caller's arrays are used, so the cleanup at the end cannot
  // release memory that belongs to the caller.
  POINT3D* ownNormals = sameCounts && callerNormals ? nullptr : dataComputeVertexNormals(q, kNormalsAverage, nullptr);
  const POINT3D* w = ownNormals ? ownNormals : callerNormals;
  int* ownCounts = sameCounts && callerCounts ? nullptr : NumFacByEdge(q);
  const int* counts = ownCounts ? ownCounts : callerCounts;
  // Facet lists differ in length, so their starts are collected once for access by index. The
  // pointers lead into q and hold only as long as qObj lives.
  std::vector<const int*> facetAt;
  for (const int* f = q->facets; int(facetAt.size()) < q->numFacets; f += f[0] + 1) facetAt.push_back(f);

  const bool shell = (mode & kThickShell) != 0;
  // For a shell the announced total is 2n and the loop reports n to 2n - 1; a plain offset reports
  // 0 to n - 1.
  const int total = shell ? 2 * n : n;
  std::vector<POINT3D> offsets(static_cast<size_t>(n));
  if (_KRUN_InitWait) _KRUN_InitWait(kThickMessage, 1, total, 0);
  for (int v = 0; v < n; ++v) {
    offsets[size_t(v)] = offsetPoint(q, v, topo->vertexFacets[v], facetAt.data(), facetNormals, w[v], t);
    if (_KRUN_DoWait) _KRUN_DoWait(shell ? n + v : v);
  }
  if (_KRUN_CloseWait) _KRUN_CloseWait();

  // The result: Q's geometry rebuilt, without point tags or adjacency.
  GEN3D* rObj = Copy_GEN3D(qObj);
  REP3D* r = asRep(rObj);
  FreeOccur(&r->ptOccur);
  FreeTopoGEN3D(r);
  std::vector<int> facets;
  int numFacets = q->numFacets;
  if (!shell) {
    // A plain offset keeps the numbering: point i of the result is the moved point i, so the
    // facets stay valid as copied.
    std::memcpy(r->points, offsets.data(), sizeof(POINT3D) * size_t(n));
  } else {
    for (const int* f : facetAt) {  // inner copy reversed
      facets.push_back(f[0]);
      for (int i = f[0]; i >= 1; --i) facets.push_back(f[i]);
    }
    // The offset copy keeps its winding, with indices shifted by n because its points are stored
    // after the original ones. With the other wall reversed, both look away from the material
    // between them when t is positive.
    for (const int* f : facetAt) {
      facets.push_back(f[0]);
      for (int i = 1; i <= f[0]; ++i) facets.push_back(f[i] + n);
    }
    numFacets *= 2;
    for (int e = 0; e < q->numEdges; ++e) {
      // Only edges used by a single facet need a side wall. A closed shape has none, so its shell
      // is two separate closed walls.
      if (counts[e] != 1 || topo->edgeFacets[e][0] < 1) continue;
      const int a = q->edges[e].first, b = q->edges[e].second;
      // The quad runs against its facet's side, whichever way the edge is stored.
      const int* f = facetAt[size_t(topo->edgeFacets[e][1])];
      // Looks for a followed by b in the facet's cycle; the index i % f[0] + 1 leads from the last
      // corner back to the first, so with four corners i = 4 is compared with f[1].
      bool forward = false;
      for (int i = 1; i <= f[0]; ++i)
        if (f[i] == a && f[i % f[0] + 1] == b) forward = true;
      const int s0 = forward ? a : b, s1 = forward ? b : a;
      // The quad takes the edge as s0 to s1 below and s1 + n to s0 + n above, opposite to both
      // walls, which is what keeps the orientation consistent. With n = 9, side 0 to 1 gives the
      // quad 0, 1, 10, 9.
      facets.insert(facets.end(), {4, s0, s1, s1 + n, s0 + n});
      ++numFacets;
    }
    // These are r's own arrays; the new contents come from q and the local vectors, so they can go
    // before the copies are made.
    Free(r->points);
    Free(r->facets);
    Free(r->proj);
    r->points = static_cast<POINT3D*>(Alloc(2 * n, int(sizeof(POINT3D))));
    std::memcpy(r->points, q->points, sizeof(POINT3D) * size_t(n));
    std::memcpy(r->points + n, offsets.data(), sizeof(POINT3D) * size_t(n));
    r->proj = static_cast<PROJ_POINT*>(Alloc(2 * n, int(sizeof(PROJ_POINT))));
    r->numPts = 2 * n;
    r->facets = static_cast<int*>(Alloc(int(facets.size()), int(sizeof(int))));
    std::memcpy(r->facets, facets.data(), sizeof(int) * facets.size());
    r->facetLen = int(facets.size());
    r->numFacets = numFacets;
    // Facet tags are kept by index, and the indices now mean other facets.
    FreeOccur(&r->facetOccur);
    // With a negative thickness the offset copy lies inside the original, so the two walls change
    // roles and all facets have to be turned.
    if (t < 0) Invert_Faces_GEN3D(r);
  }
  // The copied edges still describe q, so they are rebuilt once the points and facets are final.
  Cree_aretes_forme(r);
  Free(facetNormals);
  Free(ownNormals);
  Free(ownCounts);
  Free_GEN3D(qObj);
  return rObj;
}

// Sweeps a circle along the curve. The circle stands at the first point, across the first tangent
// or, if the caller gives normals, across the first of them; the other entries are not read.
// Returns null for fewer than 3 circle points or 2 curve points.
GEN3D* tube(GEN3D* curve, double t, int circlePoints, const POINT3D* normals) {
  REP3D* c = asRep(curve);
  if (circlePoints < 3 || c->numPts < 2) return nullptr;
  POINT3D axis;
  if (normals) {
    axis = normals[0];
  } else {
    POINT3D* tangents = Tangentes(c, 0);
    if (!tangents) return nullptr;
    axis = tangents[0];
    Free(tangents);
  }
  POINT3D* ring = Creer_cercle(&c->points[0], &axis, t / 2, circlePoints);
  if (!ring) return nullptr;
  GEN3D* profile = Cree_forme_courbe(ring, circlePoints, 2);
  Free(ring);
  GEN3D* out = Sweep_GEN3D(profile, curve, 16, 1.0, 0, 1);
  Free_GEN3D(profile);
  return out;
}

// A straight curve moves sideways in the working plane: by (dy, -dx, 0)
// there, (dx, dy) its first chord, scaled to the thickness.
GEN3D* movedSideways(GEN3D* curve, double t) {
  REP3D* c = asRep(curve);
  POINT3D a = c->points[0], b = c->points[1];
  float *a1 = &a.x, *a2 = &a.y, *a3 = &a.z, *b1 = &b.x, *b2 = &b.y, *b3 = &b.z;
  // The pointers are redirected to the coordinates that act as the working plane's axes, so the
  // same arithmetic serves whichever plane is current.
  getCurWorkingCoords(&a, &a1, &a2, &a3);
  getCurWorkingCoords(&b, &b1, &b2, &b3);
  const double dx = double(*b1) - *a1, dy = double(*b2) - *a2;
  const double len = std::hypot(dx, dy);
  // Two coincident points give no direction, so the shift stays zero and the result is a copy in
  // place. Otherwise a chord (2, 0) with t = 0.5 gives (0, -0.5) in the working plane.
  POINT3D delta{0, 0, 0};
  if (len > 0) {
    float *d1 = &delta.x, *d2 = &delta.y, *d3 = &delta.z;
    getCurWorkingCoords(&delta, &d1, &d2, &d3);
    *d1 = float(dy / len * t);
    *d2 = float(-dx / len * t);
    *d3 = 0;
  }
  GEN3D* out = Copy_GEN3D(curve);
  Move_GEN3D(out, &delta);
  return out;
}

// The offset of a plane curve within its plane: the trace of the second
// point of an L-shaped profile swept along the curve in a frame whose
// second axis is the curve's normal.
GEN3D* offsetCurve(GEN3D* curve, double t) {
  REP3D* c = asRep(curve);
  if (c->numPts < 2) return nullptr;
  POINT3D normal;
  Normale_liste(&normal, c->points, c->numPts);
  // Points on one line span no plane and yield the no-normal value, so the curve is shifted
  // instead.
  if (normal.x <= kNoNormal || normal.y <= kNoNormal || normal.z <= kNoNormal) return movedSideways(curve, t);
  const POINT3D unitX{1, 0, 0}, unitY{0, 1, 0};
  auto projected = [&](const POINT3D& axis) {
    const double d = dot(axis, normal);
    return POINT3D{float(axis.x - d * normal.x), float(axis.y - d * normal.y), float(axis.z - d * normal.z)};
  };
  // The frame's first axis is world X with its part along the normal removed. If the normal is
  // itself along X nothing remains, and Y is used instead.
  POINT3D first = projected(unitX);
  if (std::fabs(first.x) < 1e-4f && std::fabs(first.y) < 1e-4f && std::fabs(first.z) < 1e-4f) first = projected(unitY);
  MAT4x4 toWorld, toFrame;
  SetChgRep_MAT4x4(&toWorld, &c->points[0], &first, &normal);
  Invert_MAT4x4(&toFrame, &toWorld);
  // The sweep runs in the frame's coordinates on a copy, so the curve itself does not move;
  // toWorld brings the trace back afterwards.
  GEN3D* local = Copy_GEN3D(curve);
  ApplyMatrix2POINT3D(asRep(local)->points, asRep(local)->numPts, &toFrame);
  const POINT3D section[3] = {{0, 0, 0}, {float(t), 0, 0}, {float(t), float(t), 0}};
  GEN3D* profile = Cree_forme_courbe(section, 3, 1);
  GEN3D* swept = Sweep_GEN3D(profile, local, 16, 1.0, 0, 0);
  Free_GEN3D(profile);
  Free_GEN3D(local);
  if (!swept || !(swept->status & kKindShape)) {
    Free_GEN3D(swept);
    return nullptr;
  }
  const bool open = (curve->status & kStatusOpen) != 0;
  const int n = c->numPts;
  std::vector<POINT3D> trace;
  REP3D* s = asRep(swept);
  // The swept points are laid out differently in the two cases. An open curve stores three profile
  // points per slice, so the second one is at 1, 4, 7 and so on. A closed one stores a whole row
  // of n for each profile point, so the second row runs from n to 2n - 1, which is 4 to 7 for a
  // square.
  if (open) {
    for (int i = 1; i < s->numPts; i += 3) trace.push_back(s->points[i]);
  } else {
    for (int i = n; i < 2 * n && i < s->numPts; ++i) trace.push_back(s->points[i]);
  }
  Free_GEN3D(swept);
  if (trace.size() < 2) return nullptr;
  ApplyMatrix2POINT3D(trace.data(), int(trace.size()), &toWorld);
  return Cree_forme_courbe(trace.data(), int(trace.size()), open ? 1 : 2);
}

}  // namespace

// Returns a new tree and leaves the given one as it was. Groups are rebuilt member by member in
// the same order, and a group is returned even if no member gives a result. The optional arrays
// describe one object's points and edges, so they are not handed down to members.
GEN3D* Thick_REP3D(GEN3D* tree, double thickness, int circlePoints, int mode, POINT3D* normals, int* edgeFacetCounts) {
  if (!tree) return nullptr;
  if (tree->status & kKindGroup) {
    GEN3D* group = Init_GEN3D(kKindGroup, tree);
    GEN3D** link = &static_cast<GROUP3D*>(group)->child;
    for (GEN3D* c = static_cast<GROUP3D*>(tree)->child; c; c = c->next) {
      GEN3D* made = Thick_REP3D(c, thickness, circlePoints, mode, nullptr, nullptr);
      if (!made) continue;  // members that give nothing are left out
      made->next = nullptr;
      *link = made;
      // link is the place where the next result goes, so skipped members leave no gap in the list.
      link = &made->next;
    }
    return group;
  }
  // The mode is compared as a whole here, while shapes test the shell bit: a curve is offset only
  // when the mode is exactly kThickOffsetCurve, and any other value makes a tube.
  if (tree->status & kKindCurve) return mode == kThickOffsetCurve ? offsetCurve(tree, thickness) : tube(tree, thickness, circlePoints, normals);
  if (tree->status & kKindShape) return thickenShape(tree, thickness, mode, normals, edgeFacetCounts);
  // Other kinds, such as lights, have no thickness to gain and pass through as copies.
  return Copy_GEN3D(tree);
}

// Entry without precomputed arrays: normals and edge counts are then worked out for each shape.
GEN3D* Thick_GEN3D(GEN3D* tree, double thickness, int circlePoints, int mode) {
  return Thick_REP3D(tree, thickness, circlePoints, mode, nullptr, nullptr);
}
