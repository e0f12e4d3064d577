// Marks of a quad-smoothed shape's derived edges, the stretch marks that
// bound an interactive edit to the dragged neighbourhood, and the tension
// change.
//
// The derived edges of control edge e are consecutive: m = 2r of them for a
// smoothed edge (1 at rank 0), one otherwise, in control edge order.  The
// walk stops at the smoothed object's edge count, so a mesh that no longer
// matches its control mesh is never written past.
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "quadsmooth_internal.h"

namespace {

// Calls f(e, first, count) for each control edge with its derived edges,
// clipped to the smoothed object's edges.
template <class F>
void forDerived(REP3D* smoothed, F f) {
  // The checks here cover the callers too: f is never called unless the record exists and ctrl is
  // a representation, so a lambda may use the control object it captured without testing it again.
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!s || !geokern::isRep(smoothed->ctrl)) return;
  REP3D* ctrl = geokern::asRep(smoothed->ctrl);
  const int m = s->levels > 0 ? 2 * s->levels : 1;
  int at = 0;
  for (int e = 0; e < ctrl->numEdges && at < smoothed->numEdges; ++e) {
    const bool smooth = geokern::tagOf(ctrl->edgeOccur, e) & kTagSmoothEdge;
    int count = smooth ? m : 1;
    // Only the last run can be clipped, because at still moves on by the full count. With rank 2
    // (m = 4), three smoothed control edges and 10 derived edges, the calls are f(0, 0, 4), f(1,
    // 4, 4) and f(2, 8, 2); at then reaches 12 and the loop ends.
    if (at + count > smoothed->numEdges) count = smoothed->numEdges - at;
    f(e, at, count);
    at += smooth ? m : 1;
  }
}

bool isQuadShape(GEN3D* obj) { return geokern::isShape(obj) && geokern::quadRecordOf(obj) && geokern::isShape(geokern::asRep(obj)->ctrl); }

// f on every quad-smoothed shape of the tree, groups walked through.
template <class F>
void forQuadShapes(GEN3D* tree, F f) {
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) forQuadShapes(c, f);
  } else if (isQuadShape(tree)) {
    f(geokern::asRep(tree));
  }
}

// Adds kTagChanged in widening passes: selected points and their edge neighbours, then every edge
// and facet at those points, then all corners of those facets. One selected point inside a regular
// quad grid with no earlier marks gives 5 points, then 16 edges and 12 facets, and 21 points in
// the end. Marks already present are kept and spread as well.
void setStretchMarks(REP3D* c) {
  TOPOLOGY* t = GetTopologyREP3D(c, kTopoVertexEdges | kTopoVertexFacets);
  if (!t || !geokern::edgesInRange(c)) return;
  const auto mark = [&](int kind, int i) { MarkOccurREP3D(c, kind, i, kTagChanged); };
  bool anySelected = false;
  for (int i = 0; i < c->numPts; ++i) anySelected = anySelected || (geokern::tagOf(c->ptOccur, i) & kTagSelected);
  // With nothing selected the whole mesh counts as changed; the passes below carry the point marks
  // on to the edges and facets.
  if (!anySelected) {
    for (int i = 0; i < c->numPts; ++i) mark(kOccurPoint, i);
  } else {
    // The loop tests kTagSelected and writes kTagChanged, so a neighbour marked here does not
    // spread the mark further: the drag reaches exactly one ring of edges.
    for (int i = 0; i < c->numPts; ++i) {
      if (!(geokern::tagOf(c->ptOccur, i) & kTagSelected)) continue;
      mark(kOccurPoint, i);
      const int* row = t->vertexEdges[i];
      for (int j = 1; j <= row[0]; ++j) {
        const EDGE& e = c->edges[row[j]];
        mark(kOccurPoint, e.first == i ? e.second : e.first);
      }
    }
  }
  for (int i = 0; i < c->numPts; ++i) {
    if (!(geokern::tagOf(c->ptOccur, i) & kTagChanged)) continue;
    for (int j = 1; j <= t->vertexEdges[i][0]; ++j) mark(kOccurEdge, t->vertexEdges[i][j]);
    for (int j = 1; j <= t->vertexFacets[i][0]; ++j) mark(kOccurFacet, t->vertexFacets[i][j]);
  }
  // Facet rows are packed, a corner count followed by that many point indices, hence the step of
  // row[0] + 1. This pass has to stay last: if it ran before the loop over changed points, the
  // added corners would pull in another ring of edges and facets.
  const int* row = c->facets;
  for (int f = 0; f < c->numFacets; ++f, row += row[0] + 1)
    if (geokern::tagOf(c->facetOccur, f) & kTagChanged)
      for (int k = 1; k <= row[0]; ++k) mark(kOccurPoint, row[k]);
}

}  // namespace

void QuarnSmoothSetBrokenMarksREP3D(REP3D* smoothed) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!s) return;
  REP3D* ctrl = geokern::asRep(smoothed->ctrl);
  forDerived(smoothed, [&](int e, int first, int count) {
    if (!(geokern::tagOf(ctrl->edgeOccur, e) & kTagSmoothEdge)) {
      MarkOccurREP3D(smoothed, kOccurEdge, first, kTagSubdivEdge);
      return;
    }
    // Without crease records, or for an edge kept straight, the derived edges keep the tags they
    // have.
    if (!s->creases || s->creases[kCreaseRecordBytes * e + geokern::kStateByte] == kEdgeStraight) return;
    // Is_lisse gives 0 when neither end runs on smoothly, and only then do the derived edges
    // become creases. A result of 1, 2 or 3 means at least one smooth end and leaves them plain
    // subdivision edges.
    const uint8_t bits = Is_lisse(smoothed, e) == 0 ? uint8_t(kTagCrease | kTagSubdivEdge) : kTagSubdivEdge;
    for (int i = first; i < first + count; ++i) {
      // The full mask wipes hidden and changed marks as well, so those have to be set after this
      // function, not before.
      UnmarkOccurREP3D(smoothed, kOccurEdge, i, 0xff);
      MarkOccurREP3D(smoothed, kOccurEdge, i, bits);
    }
  });
}

void QuarnSmoothSetHiddenMarksREP3D(REP3D* smoothed) {
  if (!geokern::quadRecordOf(smoothed)) return;
  REP3D* ctrl = geokern::asRep(smoothed->ctrl);
  // Clearing first lets derived edges reappear once their control edge is no longer hidden; the
  // walk below only adds marks.
  UnmarkAllOccurREP3D(smoothed, kOccurEdge, kTagHidden);
  forDerived(smoothed, [&](int e, int first, int count) {
    if (geokern::tagOf(ctrl->edgeOccur, e) & kTagHidden)
      for (int i = first; i < first + count; ++i) MarkOccurREP3D(smoothed, kOccurEdge, i, kTagHidden);
  });
}

// Copies kTagChanged from the control edges to their derived edges, so the control marks must be
// in place first. It adds marks only; QuarnUnmarkChangingEdges takes them off.
int QuarnMarkChangingEdges(REP3D* smoothed) {
  if (!geokern::quadRecordOf(smoothed)) return 0;
  REP3D* ctrl = geokern::asRep(smoothed->ctrl);
  forDerived(smoothed, [&](int e, int first, int count) {
    if (geokern::tagOf(ctrl->edgeOccur, e) & kTagChanged)
      for (int i = first; i < first + count; ++i) MarkOccurREP3D(smoothed, kOccurEdge, i, kTagChanged);
  });
  return 0;
}

void QuarnUnmarkChangingEdges(REP3D* smoothed) {
  if (geokern::quadRecordOf(smoothed)) UnmarkAllOccurREP3D(smoothed, kOccurEdge, kTagChanged);
}

void SetMarks2StretchQuarnSmoothingGEN3D(GEN3D* tree) {
  forQuadShapes(tree, [](REP3D* r) { setStretchMarks(geokern::asRep(r->ctrl)); });
}

void UnsetMarks2StretchQuarnSmoothingGEN3D(GEN3D* tree) {
  forQuadShapes(tree, [](REP3D* r) {
    UnmarkAllOccurREP3D(geokern::asRep(r->ctrl), kOccurPoint | kOccurEdge | kOccurFacet, kTagChanged);
  });
}

void SetSmoothOptimGEN3D(GEN3D* tree) {
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) SetSmoothOptimGEN3D(c);
    return;
  }
  if (!geokern::isShape(tree) || !(tree->status & kStatusBeingModified) || !(tree->status & kCtrlSmoothing)) return;
  if (isQuadShape(tree)) QuarnMarkChangingEdges(geokern::asRep(tree));
  else if (geokern::asRep(tree)->ctrlInfo) UpdateSmoothPtsREP3D(tree);
}

void ResetSmoothOptimGEN3D(GEN3D* tree) {
  forQuadShapes(tree, [](REP3D* r) {
    // The status bit must still be set when this runs; a shape whose bit was cleared earlier keeps
    // its changed marks.
    if (r->status & kStatusBeingModified) QuarnUnmarkChangingEdges(r);
  });
}

// Changes the weights of the elements tagged kTagTension, then recomputes the object. With a
// weight of 0.5 and t = 0.2, a nonzero set gives 0.2 and a zero set gives 0.7. Shapes carry
// tension on control edges, curves on control vertices; 0 comes back when there are no weights to
// change.
int UpdateQuarnTension(GEN3D* obj, double t, int set) {
  if (!geokern::quadRecordOf(obj) || !geokern::isRep(geokern::asRep(obj)->ctrl)) return 0;
  REP3D* smoothed = geokern::asRep(obj);
  REP3D* c = geokern::asRep(smoothed->ctrl);
  if (geokern::isShape(smoothed) && geokern::isShape(c)) {
    if (!HasAlphaBlending(c, kBlendEdges)) return 0;
    double* w = GetAllAlphaBlending(c, kBlendEdges);
    for (int e = 0; e < c->numEdges; ++e)
      if (geokern::tagOf(c->edgeOccur, e) & kTagTension) w[e] = set ? t : w[e] + t;
    // The marks must precede the pole computation, which skips edges without kTagChanged while the
    // shape is being modified.
    setStretchMarks(c);
    QuarnSmoothPolesREP3D(smoothed);
    return QuarnSmoothPtsREP3D(smoothed);
  }
  if (!HasAlphaBlending(c, kBlendVertices)) return 0;
  double* w = GetAllAlphaBlending(c, kBlendVertices);
  for (int i = 0; i < c->numPts; ++i)
    if (geokern::tagOf(c->ptOccur, i) & kTagTension) w[i] = set ? t : w[i] + t;
  for (int i = 0; i < c->numPts && i < smoothed->numPts; ++i) smoothed->points[i] = c->points[i];
  return Lissage3D_flexible(smoothed, kFlexibleCurved);
}
