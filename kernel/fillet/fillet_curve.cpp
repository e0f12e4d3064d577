// Rounding the tagged corners of a curve: each corner point carrying the
// fillet mark becomes the arc of its record's radius tangent to its two
// segments, from the incoming segment's tangent point to the outgoing one's,
// so the curve keeps its direction.  The ends of an open curve are never
// rounded.
#include "fillet_internal.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"

namespace {

bool marked(const REP3D* curve, int k) {
  const Occur& set = curve->ptOccur;
  return set.tags && k < set.count && (set.tags[k] & kTagFilletMark);
}

void addCorner(REP3D* result, const POINT3D* pts, int prev, int k, int next, double radius, int e) {
  POINT3D in, out;
  Sub3D(&in, &pts[prev], &pts[k]);
  Sub3D(&out, &pts[next], &pts[k]);
  Normalize_POINT3D(&in);
  Normalize_POINT3D(&out);
  POINT3D* arc = CreerArcPoles(&pts[k], radius, &in, &out, e, nullptr);
  AddFilletPoints(result, arc, e > 0 ? 2 * e + 1 : 2);
  Free(arc);
}

}  // namespace

void FilletCurveREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* records, int e) {
  const REP3D* src = static_cast<REP3D*>(source);
  REP3D* res = static_cast<REP3D*>(result);
  const int n = src->numPts;
  const bool open = src->status & kStatusOpen;
  const POINT3D* P = src->points;
  // A curve of one point has no corner to round.
  if (n < 2) {
    AddFilletPoints(res, P, n);
  } else {
    for (int k = 0; k < n; ++k) {
      const bool end = k == 0 || k == n - 1;
      if (marked(src, k) && !(open && end)) {
        addCorner(res, P, (k + n - 1) % n, k, (k + 1) % n, records[k].radius, e);
      } else {
        AddFilletPoints(res, &P[k], 1);
      }
    }
  }
  res->gridRow = res->numPts;
  dataSetGEN3DStatus(result, kStatusOpen, open);
}
