// Ear clipping of every facet of a facet list in 3D about its normal.
#include <cstring>

#include "geokern/earclip.h"
#include "geokern/facettri.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "layer_foundation.h"
#include "scratch.h"

using geokern::cross;
using geokern::D3;
using geokern::d3;
using geokern::dot;
using geokern::norm;

namespace {

constexpr double kSliverHeight = GEOKERN_EAR_SLIVER_HEIGHT;

// Inside or on the border of the triangle abc: on each side the point lies
// on the centroid's side or on the side's line.
bool inTriangle(const D3& p, const D3& a, const D3& b, const D3& c) {
  // The centroid is the reference for the inner side, so the test works for either winding.
  const D3 g = (1.0 / 3) * (a + b + c);
  const D3 corners[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    const D3& s = corners[k];
    const D3 side = corners[(k + 1) % 3] - s;
    // A zero product counts as inside. When the triangle has collapsed to a line, the second cross
    // product vanishes, so points pass whatever their place.
    if (dot(cross(side, p - s), cross(side, g - s)) < 0) return false;
  }
  return true;
}

double distanceToLine(const D3& p, const D3& a, const D3& b) {
  const D3 d = b - a;
  const double len = norm(d);
  // When a and b coincide there is no direction to divide by, so the distance to that point is
  // used.
  return len > 0 ? norm(cross(d, p - a)) / len : norm(p - a);
}

// Clips the facet [n, ...] (n > 4) ear by ear, writing triangles at *out.
int clipFacet(const int* facet, const POINT3D* points, int** out) {
  const int n = facet[0];
  POINT3D normal;
  Normal_facet(&normal, points, facet);
  polygon::Scratch<uint8_t> concave(n + 1), live(n + 1);
  for (int k = 1; k <= n; ++k) {
    const int p = k == 1 ? n : k - 1, q = k == n ? 1 : k + 1;
    concave[k] = ConcaveCorner(facet, points, facet[p], facet[k], facet[q], &normal);
    live[k] = 1;
  }
  // Both walks step before testing, so they never return k itself as long as another corner is
  // live.
  auto before = [&](int k) {
    do k = k == 1 ? n : k - 1;
    while (!live[k]);
    return k;
  };
  auto after = [&](int k) {
    do k = k == n ? 1 : k + 1;
    while (!live[k]);
    return k;
  };
  int alive = n, written = 0;
  bool first = true;
  while (alive >= 3) {
    bool clipped = false;
    for (int i = 1; i <= n && !clipped; ++i) {
      if (!live[i]) continue;
      const int p = before(i), q = after(i);
      // Each clip gives two corners new neighbours, so the flag is recomputed on every visit but
      // the very first, where nothing has been clipped yet.
      if (!first) concave[i] = ConcaveCorner(facet, points, facet[p], facet[i], facet[q], &normal);
      first = false;
      if (concave[i]) continue;
      const D3 P = d3(points[facet[p]]), I = d3(points[facet[i]]), Q = d3(points[facet[q]]);
      bool blocked = false;
      for (int k = 1; k <= n && !blocked; ++k)
        blocked = live[k] && concave[k] && k != i && k != p && k != q && inTriangle(d3(points[facet[k]]), P, I, Q);
      if (blocked) continue;
      int* t = *out;
      t[0] = 3;
      t[1] = facet[p];
      t[2] = facet[i];
      t[3] = facet[q];
      // The cursor moves only for a triangle that is tall enough. A sliver's four ints are
      // overwritten by the next triangle, yet its corner is still removed below so that the ring
      // keeps shrinking.
      if (distanceToLine(P, I, Q) >= kSliverHeight) {
        *out = t + 4;
        ++written;
      }
      live[i] = 0;
      --alive;
      clipped = true;
    }
    // A full scan without an ear ends the loop, and the count stays below n - 2.
    if (!clipped) break;
  }
  return written;
}

}  // namespace

int* LaTriangulation(const int* facets, int facetCount, const POINT3D* points, int* count) {
  *count = 0;
  long expected = 0;
  const int* f = facets;
  for (int i = 0; i < facetCount; f += f[0] + 1, ++i)
    if (f[0] >= 3) expected += f[0] - 2;
  if (!expected) return nullptr;
  // This is an upper bound at four ints per triangle: facets of 5 and 3 corners give 3 + 1 = 4
  // triangles, or 16 ints. Skipped slivers leave the tail unused, so readers must go by *count.
  int* list = static_cast<int*>(Alloc(int(4 * expected), sizeof(int)));
  int* cursor = list;
  f = facets;
  for (int i = 0; i < facetCount; f += f[0] + 1, ++i) {
    if (f[0] < 3) continue;
    *count += f[0] > 4 ? clipFacet(f, points, &cursor) : TriangulSmallFacet(f, points, &cursor, nullptr);
  }
  return list;
}
