/*
 * Judges a kernel mesh by its raw tables: points, edges, and a facet list where a count word
 * precedes each facet's corners. isValidMesh checks ranges, counts, tags and the match of edges to
 * facet sides; the functions after it walk the same tables without bounds checks, so they need
 * input that would pass it. Closedness is counted on undirected sides, orientation on directed
 * ones, and expectClosedSolid combines them with two volume signs.
 */
#include "mesh_checks.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "geokern/objnormals.h"
#include "geokern/occur.h"

namespace testkit {
namespace {

const REP3D* rep(const GEN3D* obj) { return static_cast<const REP3D*>(obj); }

// Facet sides as undirected pairs, degenerate sides skipped.
std::vector<std::pair<int, int>> sidesOf(const REP3D* r) {
  // Repeats are kept: a side shared by two facets is listed twice, which isClosedMesh counts and
  // isValidMesh folds away in a set.
  std::vector<std::pair<int, int>> sides;
  for (int f = 0, at = 0; f < r->numFacets; ++f) {
    const int k = r->facets[at];
    for (int j = 0; j < k; ++j) {
      // The modulo closes the loop: for k = 3 the pairs are corners 0-1, 1-2 and 2-0.
      const int a = r->facets[at + 1 + j], b = r->facets[at + 1 + (j + 1) % k];
      if (a != b) sides.emplace_back(std::min(a, b), std::max(a, b));
    }
    at += k + 1;
  }
  return sides;
}

// Smaller index first, as in sidesOf, so an edge stored as (5, 2) matches the side (2, 5).
std::pair<int, int> key(const EDGE& e) { return {std::min(e.first, e.second), std::max(e.first, e.second)}; }

}  // namespace

std::vector<std::vector<int>> countedLists(const int* list, int count) {
  std::vector<std::vector<int>> out;
  // The list 3 7 8 9 2 4 5 with count 2 gives {7, 8, 9} and {4, 5}.
  for (int k = 0; k < count; list += list[0] + 1, ++k) out.emplace_back(list + 1, list + 1 + list[0]);
  return out;
}

::testing::AssertionResult isValidMesh(const GEN3D* obj) {
  if (!(obj->status & (kKindCurve | kKindShape))) return ::testing::AssertionFailure() << "not a curve or shape";
  const REP3D* r = rep(obj);
  std::set<std::pair<int, int>> edges;
  for (int i = 0; i < r->numEdges; ++i) {
    const EDGE& e = r->edges[i];
    if (e.first < 0 || e.first >= r->numPts || e.second < 0 || e.second >= r->numPts)
      return ::testing::AssertionFailure() << "edge " << i << " out of range";
    if (!edges.insert(key(e)).second) return ::testing::AssertionFailure() << "edge " << i << " repeated";
  }
  int at = 0;
  for (int f = 0; f < r->numFacets; ++f) {
    if (at >= r->facetLen) return ::testing::AssertionFailure() << "facet " << f << " past the list";
    const int k = r->facets[at];
    // The count word needs room too: at 4, a count of 3 requires facetLen to be at least 8.
    if (k < 1 || at + k + 1 > r->facetLen) return ::testing::AssertionFailure() << "facet " << f << " count " << k;
    for (int j = 1; j <= k; ++j)
      if (r->facets[at + j] < 0 || r->facets[at + j] >= r->numPts)
        return ::testing::AssertionFailure() << "facet " << f << " index out of range";
    at += k + 1;
  }
  if (at != r->facetLen) return ::testing::AssertionFailure() << "facet list length " << r->facetLen << " != " << at;
  // A tag set in use covers exactly its elements and counts them right.
  const struct {
    const char* name;
    const Occur& set;
    int elements;
  } sets[] = {{"point", r->ptOccur, r->numPts}, {"edge", r->edgeOccur, r->numEdges}, {"facet", r->facetOccur, r->numFacets}};
  for (const auto& s : sets) {
    if (!s.set.tags) continue;
    if (s.set.count != s.elements)
      return ::testing::AssertionFailure() << s.name << " tags cover " << s.set.count << " of " << s.elements;
    if (!IsValidOccur(&s.set)) return ::testing::AssertionFailure() << s.name << " tag counters wrong";
  }
  if (obj->status & kKindCurve) {
    // Five points make five edges when closed, four when open; an open curve without points
    // expects 0, not -1.
    const int expected = (obj->status & kStatusOpen) && r->numPts > 0 ? r->numPts - 1 : r->numPts;
    if (r->numFacets != 0) return ::testing::AssertionFailure() << "curve with facets";
    if (r->numEdges != expected) return ::testing::AssertionFailure() << "curve edges " << r->numEdges;
    return ::testing::AssertionSuccess();
  }
  const auto sides = sidesOf(r);
  const std::set<std::pair<int, int>> sideSet(sides.begin(), sides.end());
  if (sideSet != edges) return ::testing::AssertionFailure() << "edges differ from the facet sides";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult isClosedMesh(const GEN3D* obj) {
  const REP3D* r = rep(obj);
  std::map<std::pair<int, int>, int> facetsOn;
  for (const auto& side : sidesOf(r)) ++facetsOn[side];
  for (int i = 0; i < r->numEdges; ++i) {
    const auto found = facetsOn.find(key(r->edges[i]));
    // An edge no facet uses counts as 0 and fails, as does a border edge with 1.
    const int n = found == facetsOn.end() ? 0 : found->second;
    if (n != 2) return ::testing::AssertionFailure() << "edge " << i << " on " << n << " facets";
  }
  return ::testing::AssertionSuccess();
}

int eulerCharacteristic(const GEN3D* obj) {
  const REP3D* r = rep(obj);
  return r->numPts - r->numEdges + r->numFacets;
}

::testing::AssertionResult isConsistentlyOriented(const GEN3D* obj) {
  const REP3D* r = rep(obj);
  // Keys keep their direction: neighbours running 2-5 and 5-2 fill two entries of one, while a
  // flipped neighbour brings 2-5 to two.
  std::map<std::pair<int, int>, int> sides;
  const int* f = r->facets;
  for (int i = 0; i < r->numFacets; ++i, f += f[0] + 1)
    for (int j = 1; j <= f[0]; ++j)
      if (f[j] != f[j % f[0] + 1]) ++sides[{f[j], f[j % f[0] + 1]}];
  for (const auto& [side, n] : sides)
    if (n > 1)
      return ::testing::AssertionFailure() << "side " << side.first << "-" << side.second << " run " << n
                                           << " times the same way";
  return ::testing::AssertionSuccess();
}

double signedVolume(const GEN3D* obj) {
  const REP3D* r = rep(obj);
  double v = 0;
  const POINT3D* p = r->points;
  const int* f = r->facets;
  for (int i = 0; i < r->numFacets; ++i, f += f[0] + 1)
    for (int j = 2; j + 1 <= f[0]; ++j) {
      // Corners are 1-based after the count word, so five corners give 1-2-3, 1-3-4 and 1-4-5.
      // Each adds a·(b×c)/6; the unit points on x, y and z, in that order, add 1/6.
      const POINT3D &a = p[f[1]], &b = p[f[j]], &c = p[f[j + 1]];
      v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
            double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) + double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
           6;
    }
  return v;
}

void expectClosedSolid(GEN3D* obj) {
  // A null object ends this function here; the EXPECT_ checks below each report without stopping
  // the next.
  ASSERT_TRUE(obj);
  EXPECT_TRUE(isValidMesh(obj));
  EXPECT_TRUE(isClosedMesh(obj));
  EXPECT_TRUE(isConsistentlyOriented(obj));
  EXPECT_GT(signedVolume(obj), 0);
  EXPECT_GT(VolumeForme(obj), 0);
}

}  // namespace testkit
