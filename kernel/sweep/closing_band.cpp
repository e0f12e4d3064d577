// The closing band of a sweep along a closed path.  Frames carried round a
// loop (projected from section to section, say) may bring the last section
// back turned against the first: skinned point to point, the band between
// them would then cross the tube.  Only the band's first-section ends move;
// the sections themselves stay as laid.
#include <cmath>
#include <vector>

#include "geokern/box.h"
#include "geokern/vecmath.h"
#include "sweep_internal.h"

namespace geokern {

namespace {

// The profile's edges run j -> j + 1 (and back to 0 when closed).
bool isOneRun(const REP3D* profile, bool closed) {
  const int n = profile->numPts;
  if (profile->numEdges != (closed ? n : n - 1)) return false;
  for (int j = 0; j < profile->numEdges; ++j)
    if (profile->edges[j].first != j || profile->edges[j].second != (j + 1) % n) return false;
  return true;
}

POINT3D unit(POINT3D v) {
  const double d = Norme_POINT3D(&v);
  if (d > 0) DivSelf3D(&v, d);
  return v;
}

// The first-section partner of every last-section point: a turn by the
// best-aligned offset for a closed profile, a mirror for an open one;
// empty when the band stays as it is.
std::vector<int> partners(const REP3D* skin, int ns, int count, bool closed) {
  auto F = [&](int j) { return skin->points[j * count]; };
  auto L = [&](int j) { return skin->points[j * count + count - 1]; };
  std::vector<int> map(size_t(ns), 0);
  if (closed) {
    std::vector<POINT3D> first, last;
    for (int j = 0; j < ns; ++j) {
      first.push_back(F(j));
      last.push_back(L(j));
    }
    POINT3D cf, cl, u;
    Centre_geometrique_liste(&cf, first.data(), ns);
    Centre_geometrique_liste(&cl, last.data(), ns);
    u = unit(*Sub3D(&u, &cf, &cl));
    const POINT3D l0 = L(0);
    double best = -kFloatBig;
    int s = 0;
    for (int j = 0; j < ns; ++j) {
      POINT3D v, f = F(j);
      v = unit(*Sub3D(&v, &f, &l0));
      const double d = Scalaire_POINTS3D(&u, &v);
      if (d > best + kEpsilon) {
        best = d;
        s = j;
      }
    }
    if (s == 0) return {};
    for (int j = 0; j < ns; ++j) map[size_t(j)] = (j + s) % ns;
    return map;
  }
  const POINT3D l0 = L(0), fFirst = F(0), fLast = F(ns - 1);
  if (!(Distance3D(&l0, &fLast) < Distance3D(&l0, &fFirst))) return {};
  for (int j = 0; j < ns; ++j) map[size_t(j)] = ns - 1 - j;
  return map;
}

}  // namespace

bool RelinkClosingBand(REP3D* skin, const REP3D* profile, int count) {
  const bool closed = !(profile->status & kStatusOpen);
  const int ns = profile->numPts;
  if (count < 3 || ns < 2 || skin->numPts != ns * count || !isOneRun(profile, closed)) return false;
  const int strips = profile->numEdges;
  // The skin holds only quads, so facet f starts at 5 f.
  if (skin->numFacets != strips * count || skin->facetLen != 5 * skin->numFacets) return false;
  const std::vector<int> map = partners(skin, ns, count, closed);
  if (map.empty()) return false;
  auto moved = [&](int v) { return v % count == 0 ? map[size_t(v / count)] * count : v; };
  for (int j = 0; j < ns; ++j) {
    EDGE& e = skin->edges[(count - 1) + 2 * count * j];
    if (e.first == j * count + count - 1 && e.second == j * count) e.second = moved(e.second);
  }
  for (int j = 0; j < strips; ++j) {
    int* quad = skin->facets + 5 * ((count - 1) + count * j);
    for (int c = 1; c <= 4; ++c) quad[c] = moved(quad[c]);
  }
  return true;
}

}  // namespace geokern
