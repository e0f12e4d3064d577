// Whole shapes drawn by the drivers themselves: clipped edges, facets in
// painter's order and their depth-cue shades.
#include <algorithm>
#include <cmath>

#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/projection.h"
#include "geokern/topology.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "print_driver.h"

namespace printdrv {

bool outsideView(const GEN3D* obj) { return obj->status & kStatusViewBeyond; }

void printEdges(PRINTINFO* info, REP3D* obj) { ForEachProjectedEdge(obj, _TRUN_devPrintScaleLine, info); }

std::vector<PAINTED_FACET> paintersOrder(REP3D* obj) {
  std::vector<PAINTED_FACET> order;
  if (obj->numFacets <= 0 || !obj->facets || !obj->proj) return order;
  int** table = Cree_tab_Facettes(obj);
  order.reserve(size_t(obj->numFacets));
  for (int f = 0; f < obj->numFacets; ++f) {
    const int* facet = table[f];
    if (facet[0] <= 0) continue;
    double sum = 0;
    for (int i = 1; i <= facet[0]; ++i) sum += obj->proj[facet[i]].depth;
    order.push_back({facet, sum / facet[0]});
  }
  Free(table);
  // Exact depths are a strict weak ordering; NaN compares with nothing, so
  // it is ordered apart.
  std::sort(order.begin(), order.end(), [](const PAINTED_FACET& a, const PAINTED_FACET& b) {
    if (std::isnan(a.depth) || std::isnan(b.depth)) return !std::isnan(a.depth) && std::isnan(b.depth);
    return a.depth > b.depth;
  });
  return order;
}

void facetShade(const EXT_TOOL* tool, const REP3D* obj, double depth, ShadeRounding rounding, unsigned char out[3]) {
  const VIEW3D* view = GET_VIEW();
  const int shades = gWindow && gWindow->shadesPerColour > 1 ? gWindow->shadesPerColour : 1;
  const double step = obj->depthCueStep;
  const double past = std::max(depth - double(obj->minDepth), 0.0);
  // Depths are filled on the perspective road, which a parallel view the
  // host draws for a print (parallelByHost) takes too.
  const bool cued = tool && tool->depthCue && view && view->perspective && step > 0;
  // NaN and huge quotients stop at the last shade too.
  const double steps = cued ? std::trunc(past / step) : 0;
  const int k = steps >= 0 ? int(std::min(steps, double(shades - 1))) : shades - 1;
  for (int c = 0; c < 3; ++c) {
    const int v = obj->rgb[c];
    out[c] = static_cast<unsigned char>(rounding == ShadeRounding::kProduct
                                            ? v - v * k / shades
                                            : int(std::trunc(v - double(v) * k / shades)));
  }
}

}  // namespace printdrv
