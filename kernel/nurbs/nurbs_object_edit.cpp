// Edits of a NURBS curve object's record that the object then shows: the
// curve reversed, and the seam of a closed curve moved to a display point.
#include <algorithm>

#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "nurbs_display.h"

namespace {

using namespace geokern::nurbs;

// Tag bytes follow their elements when [first, count) runs backwards.
void reverseTags(Occur& set, int count, int first) {
  if (set.tags && set.count == count && first < count) std::reverse(set.tags + first, set.tags + count);
}

}  // namespace

void Inverser_NURBS(GEN3D* obj) {
  NURBS* c = curveRecord(obj);
  if (!c) return;
  auto* r = static_cast<REP3D*>(obj);
  const int points = r->numPts, edges = r->numEdges;
  Renverser_NURBS(c);
  Update_Forme_Topo_REP3D(obj);
  if (r->status & kStatusCtrlPoints) {
    // The tags cover the control polygon, reversed point for point.
    reverseTags(r->ptOccur, c->numPts, 0);
    reverseTags(r->edgeOccur, c->numPts - 1, 0);
    return;
  }
  // The samples of the reversed curve are the old ones backwards: display
  // point k is old point n - 1 - k, or n - k on a closed curve (point 0, the
  // seam, stays); edge k is old edge count - 1 - k either way.
  if (r->numPts != points || r->numEdges != edges) return;
  reverseTags(r->ptOccur, points, r->status & kStatusOpen ? 0 : 1);
  reverseTags(r->edgeOccur, edges, 0);
}

void Changer_Fermeture_NURBS_REP3D(REP3D* obj, const POINT3D* pick) {
  NURBS* c = curveRecord(obj);
  if (!c || (obj->status & kStatusOpen) || !pick) return;
  TAB* samples = Calcul_NURBS_Par_Segments(c, obj->uDisc);
  if (!samples) return;
  Changer_Fermeture_NURBS(c, Tps_TAB(pick, samples));
  Free_TAB(samples);
  Update_Forme_Topo_REP3D(obj);
}
