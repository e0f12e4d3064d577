/*
 * Brings Inventor text into the test window by two roads and measures what arrives. One road hands
 * the parse and conversion steps to the import's own read; the other runs the text check, Coin's
 * parse, the graph check and the action in turn. Both leave their objects in the window's scene,
 * which is copied out, flattened from groups to leaves and read facet by facet. The facet list is
 * flat, each corner count standing ahead of its indices, and the measures and the range check rest
 * on that layout.
 */
#include "import_fixture.h"

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "coin_check.h"
#include "geokern/array.h"
#include "kyrelhost/plugins.h"
#include "sgbridge/coin_read.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/support.h"

namespace sgtest {

ImportTest::ImportTest() { kyrelhost::bindTools(); }

int ImportTest::readTriangles(const std::string& text) {
  sgbridge::CoinRead read;
  read.text = text;
  read.parse = [&](sgbridge::CoinReadKeeper*) {
    sgbridge::CoinReadKeeper::Input input{text};
    input.setBuffer(text.data(), text.size());
    return SoDB::readAll(&input);
  };
  read.convert = [](SoSeparator* root) {
    SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
    action.apply(root);
    return !action.refused();
  };
  // The window may already hold objects from an earlier import. New ones join at the end of the
  // scene, so those from this position on are the ones this read added.
  const size_t before = scene().size();
  if (!sgbridge::readThroughCoin(read)) return -1;
  const std::vector<GEN3D*> all = scene();
  int triangles = 0;
  for (const REP3D* leaf : leaves(std::vector<GEN3D*>(all.begin() + long(before), all.end())))
    for (const std::vector<int>& facet : facetsOf(leaf)) triangles += int(facet.size()) - 2;
  return triangles;
}

std::vector<GEN3D*> ImportTest::scene() const {
  std::vector<GEN3D*> out;
  for (int i = 0; i < arraySize(window_->scene); ++i) out.push_back(static_cast<GEN3D*>(window_->scene[i]));
  return out;
}

// Each check must pass before the next step sees the input. A refusal is a plain false that a test
// may expect, while a parse error of Coin also fails the test.
bool ImportTest::importText(const std::string& text) {
  if (!SoToJ3DAction::checkText(text.data(), text.size())) return false;
  CoinScene parsed(text);
  if (!parsed.ok()) {
    ADD_FAILURE() << parsed.messages();
    return false;
  }
  if (!SoToJ3DAction::checkGraph(parsed.root())) return false;
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.apply(parsed.root());
  return !action.refused();
}

// The three segments close the loop (0,0), (1,0), (0,1). The face set is destroyed whether or not
// the face was built, so a failed build leaves nothing open for the next caller.
bool buildOneFaceSet() {
  if (!xavStartFaceSet() || !xavStartFace()) return false;
  xavAddSegment(0, 0, 0, 1, 0, 0), xavAddSegment(1, 0, 0, 0, 1, 0), xavAddSegment(0, 1, 0, 0, 0, 0);
  const bool built = xavEndFace() == 1 && xavEndFaceSet() != nullptr;
  xavDestroyFaceSet();
  return built;
}

REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

std::vector<GEN3D*> members(GEN3D* group) {
  std::vector<GEN3D*> out;
  if (group && (group->status & kKindGroup))
    for (GEN3D* c = static_cast<GROUP3D*>(group)->child; c; c = c->next) out.push_back(c);
  return out;
}

// Goes depth first and keeps the order of the members. Objects that are neither group, curve nor
// shape are dropped, and the trees must hold no null.
std::vector<REP3D*> leaves(const std::vector<GEN3D*>& trees) {
  std::vector<REP3D*> out;
  for (GEN3D* t : trees) {
    if (t->status & kKindGroup) {
      const std::vector<REP3D*> inner = leaves(members(t));
      out.insert(out.end(), inner.begin(), inner.end());
    } else if (t->status & (kKindCurve | kKindShape)) {
      out.push_back(rep(t));
    }
  }
  return out;
}

std::vector<std::vector<int>> facetsOf(const REP3D* r) { return testkit::countedLists(r->facets, r->numFacets); }

::testing::AssertionResult indicesInRange(const REP3D* r) {
  int at = 0;
  for (int f = 0; f < r->numFacets; ++f) {
    if (at >= r->facetLen) return ::testing::AssertionFailure() << "facet list shorter than its counts";
    const int k = r->facets[at];
    // The last index of the facet stands at at + k, so that must stay below facetLen: the list 3,
    // 0, 1, 2 has length 4 and passes with 0 + 3.
    if (k < 1 || at + k >= r->facetLen) return ::testing::AssertionFailure() << "facet " << f << " runs past";
    for (int j = 1; j <= k; ++j)
      if (r->facets[at + j] < 0 || r->facets[at + j] >= r->numPts)
        return ::testing::AssertionFailure() << "facet " << f << " names point " << r->facets[at + j];
    at += k + 1;
  }
  for (int e = 0; e < r->numEdges; ++e)
    if (r->edges[e].first < 0 || r->edges[e].first >= r->numPts || r->edges[e].second < 0 ||
        r->edges[e].second >= r->numPts)
      return ::testing::AssertionFailure() << "edge " << e << " out of range";
  return ::testing::AssertionSuccess();
}

double meshArea(const REP3D* r) {
  double area = 0;
  // A facet of fewer than three corners adds nothing. Triangle areas add up unsigned, so the sum
  // is exact for flat convex facets.
  for (const std::vector<int>& f : facetsOf(r))
    for (size_t k = 1; k + 1 < f.size(); ++k) {
      const POINT3D &a = r->points[f[0]], &b = r->points[f[k]], &c = r->points[f[k + 1]];
      const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
  return area;
}

Rings ringsOf(const REP3D* r) {
  Rings rings;
  for (int k = 0; k < r->numPts; ++k) {
    const POINT3D& p = r->points[k];
    const double radius = std::hypot(p.x, p.z);
    // Each test adds 0 or 1. The radius is the distance from the y axis, which tells the top ring
    // from the apex at the same height.
    rings.base += std::abs(p.y + 1) < 1e-5 && std::abs(radius - 1) < 1e-5;
    rings.top += std::abs(p.y - 1) < 1e-5 && std::abs(radius - 1) < 1e-5;
    rings.apex += std::abs(p.y - 1) < 1e-5 && radius < 1e-5;
  }
  return rings;
}

void freeListedTrees(WINDOW3D* window, const std::vector<void*>& kept) {
  const std::set<void*> keep(kept.begin(), kept.end());
  // Freeing one tree can change the list, so each pass frees a single root and then gathers the
  // group members afresh. The loop ends only because a freed object leaves the list.
  for (bool found = true; found;) {
    found = false;
    std::set<void*> inGroups;
    for (int i = 0; i < arraySize(window->allObjects); ++i)
      for (GEN3D* m : members(static_cast<GEN3D*>(window->allObjects[i]))) inGroups.insert(m);
    for (int i = 0; i < arraySize(window->allObjects) && !found; ++i) {
      void* obj = window->allObjects[i];
      if (keep.count(obj) || inGroups.count(obj)) continue;
      Free_GEN3D(static_cast<GEN3D*>(obj));
      found = true;
    }
  }
}

}  // namespace sgtest
