// NURBS curves and surfaces.  Those of degree 1 to 3 whose control points
// are all there, and surfaces without trimming, are filed as NURBS; the
// others are sampled (trimmed surfaces within their trimming loops).
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoProfileCoordinateElement.h>
#include <Inventor/lists/SoNodeList.h>
#include <Inventor/nodes/SoIndexedNurbsCurve.h>
#include <Inventor/nodes/SoIndexedNurbsSurface.h>
#include <Inventor/nodes/SoNurbsCurve.h>
#include <Inventor/nodes/SoNurbsProfile.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoProfile.h>

#include <cstdint>
#include <vector>

#include "convert/so_to_j3d_traversal.h"

using so_to_j3d::isA;

// The control points: n of them, in order or through the index list;
// false when one is missing.  Homogeneous (x w, y w, z w, w) either way.
bool SoToJ3DAction::Traversal::controlPoints(SoCallbackAction* action, int64_t n, const SoMFInt32* index,
                                             std::vector<SbVec4f>* out) {
  const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
  if (!e || n <= 0) return false;
  const int available = e->getNum();
  // An index list longer than n is accepted, and its extra entries are not read. A short list, or
  // too few coordinates when there is no list, fails before out is touched.
  if (index && index->getNum() < n) return false;
  if (!index && available < n) return false;
  out->reserve(size_t(n));
  for (int64_t i = 0; i < n; ++i) {
    const int64_t at = index ? (*index)[int(i)] : i;
    // A negative entry among the first n, such as a -1 terminator, counts as a missing point.
    // Points already appended stay in out, so a caller must drop out when the result is false, as
    // both callers here do.
    if (at < 0 || at >= available) return false;
    if (e->is3D()) {
      const SbVec3f& p = e->get3(int(at));
      // A plain 3D point gets weight 1, which makes its homogeneous form equal to the point
      // itself.
      out->emplace_back(p[0], p[1], p[2], 1.0f);
    } else {
      out->push_back(e->get4(int(at)));
    }
  }
  return true;
}

std::vector<float> SoToJ3DAction::Traversal::knotsOf(const SoMFFloat& f) {
  return std::vector<float>(f.getValues(0), f.getValues(0) + f.getNum());
}

// Both curve nodes end here; a null coordIndex means the control points are the first n current
// coordinates, in order. A curve is either passed to the builder whole or sampled, never both.
void SoToJ3DAction::Traversal::nurbsCurve(SoCallbackAction* action, SoNode* node, int n, const SoMFFloat& knotVector,
                                          SoMFInt32* coordIndex) {
  const SbMatrix& m = action->getModelMatrix();
  // The degree is not stored in the node but follows from the counts: 8 knots over 4 control
  // points give 8 - 4 - 1 = 3. The sum is done in 64 bits so that an extreme n cannot overflow it.
  const int64_t degree = int64_t(knotVector.getNum()) - n - 1;
  const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
  const int available = e ? e->getNum() : 0;
  // With an index list only its length is tested here; its entries go to the builder together with
  // the number of coordinates available.
  const bool enough = n > 0 && (coordIndex ? coordIndex->getNum() >= n : available >= n);
  if (enough && degree >= 1 && degree <= 3) {
    const float* knots = knotVector.getValues(0);
    const int numKnots = knotVector.getNum();
    if (coordIndex) {
      // The element holds either 3D or homogeneous points, so the array pointer asked for has to
      // match is3D().
      if (e->is3D())
        builder.addIndexedNurbsCurve(int(degree), m, n, available, e->getArrayPtr3(), coordIndex->getNum(),
                                     coordIndex->getValues(0), numKnots, knots);
      else
        builder.addIndexedNurbsCurve(int(degree), m, n, available, e->getArrayPtr4(), coordIndex->getNum(),
                                     coordIndex->getValues(0), numKnots, knots);
    } else if (e->is3D()) {
      builder.addNurbsCurve(int(degree), m, n, e->getArrayPtr3(), numKnots, knots);
    } else {
      builder.addNurbsCurve(int(degree), m, n, e->getArrayPtr4(), numKnots, knots);
    }
    return;
  }
  (void)node;
  // This point is reached by a degree outside 1 to 3 or by too few points. The next test drops
  // degrees below 1 and missing points, so what gets sampled is degree 4 and up, such as 5 points
  // with 10 knots.
  NurbsCurveInput in{int(degree), {}, knotsOf(knotVector)};
  if (degree < 1 || !controlPoints(action, n, coordIndex, &in.points)) return;
  AddSampledCurve(builder, m, in);
}

// Each profile gives a piece of outline in the surface's (u, v) plane, and linked pieces are
// chained into one loop.
std::vector<TrimLoop> SoToJ3DAction::Traversal::trimLoops(SoCallbackAction* action) {
  std::vector<TrimLoop> loops;
  const SoNodeList& profiles = action->getProfile();
  const SoProfileCoordinateElement* pc = SoProfileCoordinateElement::getInstance(action->getState());
  const int available = pc ? pc->getNum() : 0;
  for (int k = 0; k < profiles.getLength(); ++k) {
    auto* profile = static_cast<SoProfile*>(profiles[k]);
    std::vector<SbVec3f> points;  // (u w, v w, w)
    bool complete = true;
    for (int i = 0; i < profile->index.getNum() && complete; ++i) {
      const int at = profile->index[i];
      // One index out of range discards the whole profile: its piece stays empty, though it can
      // still open a new, empty loop below.
      complete = at >= 0 && at < available;
      if (!complete) break;
      if (pc->is2D()) points.emplace_back(pc->get2(at)[0], pc->get2(at)[1], 1.0f);
      else points.push_back(pc->get3(at));
    }
    TrimLoop piece;
    if (complete && isA(profile, SoNurbsProfile::getClassTypeId())) {
      const std::vector<float> knots = knotsOf(static_cast<SoNurbsProfile*>(profile)->knotVector);
      // The degree comes from the counts as for curves: knots less points less 1.
      piece = SampleProfileCurve(int(int64_t(knots.size()) - int64_t(points.size()) - 1), points, knots);
    } else if (complete) {
      // A profile without knots is a polyline, so its points are only divided by their weight: (2,
      // 4, 2) becomes (1, 2). Points of weight 0 have no finite position and are skipped.
      for (const SbVec3f& p : points)
        if (p[2] != 0) piece.emplace_back(p[0] / p[2], p[1] / p[2]);
    }
    // The first profile opens a loop whatever its linkage, since there is none to join yet.
    const bool joins = profile->linkage.getValue() == SoProfile::ADD_TO_CURRENT && !loops.empty();
    if (!joins) loops.emplace_back();
    TrimLoop& loop = loops.back();
    // A piece often starts where the last one ended; dropping a point equal to its predecessor
    // avoids a zero-length edge there. The comparison is exact.
    for (const SbVec2f& p : piece)
      if (loop.empty() || !(loop.back() == p)) loop.push_back(p);
  }
  return loops;
}

void SoToJ3DAction::Traversal::nurbsSurface(SoCallbackAction* action, int numU, int numV, const SoMFFloat& uKnots,
                                            const SoMFFloat& vKnots, SoMFInt32* coordIndex) {
  const SbMatrix& m = action->getModelMatrix();
  const int64_t total = int64_t(numU) * int64_t(numV);
  const int64_t uDegree = int64_t(uKnots.getNum()) - numU - 1, vDegree = int64_t(vKnots.getNum()) - numV - 1;
  const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
  const int available = e ? e->getNum() : 0;
  // Each count is tested on its own because two negative ones would give a positive total. The
  // upper limit keeps the total within the int positions controlPoints uses to read the index
  // list.
  const bool counts = numU > 0 && numV > 0 && total <= INT32_MAX;
  const bool enough = counts && (coordIndex ? coordIndex->getNum() >= total : available >= total);
  const bool trimmed = action->getProfile().getLength() > 0;
  // The builder calls below take no trimming loops, so a trimmed surface is sampled even when its
  // degrees are low.
  if (enough && !trimmed && uDegree >= 1 && uDegree <= 3 && vDegree >= 1 && vDegree <= 3) {
    const int du = int(uDegree), dv = int(vDegree);
    if (coordIndex) {
      if (e->is3D())
        builder.addIndexedNurbsSurface(du, dv, m, numU, numV, available, e->getArrayPtr3(), coordIndex->getNum(),
                                       coordIndex->getValues(0), uKnots.getNum(), uKnots.getValues(0),
                                       vKnots.getNum(), vKnots.getValues(0));
      else
        builder.addIndexedNurbsSurface(du, dv, m, numU, numV, available, e->getArrayPtr4(), coordIndex->getNum(),
                                       coordIndex->getValues(0), uKnots.getNum(), uKnots.getValues(0),
                                       vKnots.getNum(), vKnots.getValues(0));
    } else if (e->is3D()) {
      builder.addNurbsSurface(du, dv, m, numU, numV, e->getArrayPtr3(), uKnots.getNum(), uKnots.getValues(0),
                              vKnots.getNum(), vKnots.getValues(0));
    } else {
      builder.addNurbsSurface(du, dv, m, numU, numV, e->getArrayPtr4(), uKnots.getNum(), uKnots.getValues(0),
                              vKnots.getNum(), vKnots.getValues(0));
    }
    return;
  }
  if (!counts || uDegree < 1 || vDegree < 1) return;
  NurbsSurfaceInput in{int(uDegree), int(vDegree), numU, numV, {}, knotsOf(uKnots), knotsOf(vKnots)};
  if (!controlPoints(action, total, coordIndex, &in.points)) return;
  // The loops are gathered only once the control points are known to be complete; an untrimmed
  // surface passes an empty list.
  AddSampledSurface(builder, m, in, trimmed ? trimLoops(action) : std::vector<TrimLoop>{});
}

void SoToJ3DAction::Traversal::plainNurbsCurve(SoCallbackAction* action, SoNurbsCurve* c) {
  nurbsCurve(action, c, c->numControlPoints.getValue(), c->knotVector, nullptr);
}

void SoToJ3DAction::Traversal::indexedNurbsCurve(SoCallbackAction* action, SoIndexedNurbsCurve* c) {
  nurbsCurve(action, c, c->numControlPoints.getValue(), c->knotVector, &c->coordIndex);
}

void SoToJ3DAction::Traversal::plainNurbsSurface(SoCallbackAction* action, SoNurbsSurface* s) {
  nurbsSurface(action, s->numUControlPoints.getValue(), s->numVControlPoints.getValue(), s->uKnotVector,
               s->vKnotVector, nullptr);
}

void SoToJ3DAction::Traversal::indexedNurbsSurface(SoCallbackAction* action, SoIndexedNurbsSurface* s) {
  nurbsSurface(action, s->numUControlPoints.getValue(), s->numVControlPoints.getValue(), s->uKnotVector,
               s->vKnotVector, &s->coordIndex);
}
