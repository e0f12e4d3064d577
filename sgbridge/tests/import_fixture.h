// Shared helpers of the scene-graph import tests: a stand-in window whose
// scene receives the checked-in objects, Inventor text imported through the
// graph check and the traversal action, and measures of the resulting
// meshes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geokern/object.h"
#include "geokern/window.h"
#include "shapes.h"

namespace sgtest {

class ImportTest : public ::testing::Test {
 protected:
  ImportTest();
  // The window's top-level objects, in check-in order.
  std::vector<GEN3D*> scene() const;
  // Checks the text, parses it with Coin, runs the graph check and, when
  // it accepts, applies the action.  False when a check refuses, Coin
  // reports an error or the action refuses the generated geometry.
  bool importText(const std::string& text);
  // The import's own read of the text (the check, Coin's read under the
  // import's guards, the graph check, the conversion): the triangles it
  // added to the scene (a face of n corners stands for n - 2 of Coin's), or -1
  // where it refuses, the last error saying why.
  int readTriangles(const std::string& text);

  testkit::WindowScope window_;
};

// Builds and destroys a face set of one triangle through the support
// layer, which sets the face-set flag.
bool buildOneFaceSet();

REP3D* rep(GEN3D* obj);
std::vector<GEN3D*> members(GEN3D* group);
// Every curve and shape of the trees, group members in order.
std::vector<REP3D*> leaves(const std::vector<GEN3D*>& trees);
// The facets as index lists.
std::vector<std::vector<int>> facetsOf(const REP3D* r);
// Every facet and edge index names one of the points, and the facet list
// agrees with its counts (meshes may have no edges: see the face-set flag).
::testing::AssertionResult indicesInRange(const REP3D* r);
// Sum of the facets' areas, each taken as a fan from its first corner.
double meshArea(const REP3D* r);
// Names a table row's test after the row.
struct RowName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// Points of a solid about the y axis: on the unit ring at y = -1 and at
// y = 1, and on the axis at y = 1.
struct Rings {
  int base = 0, top = 0, apex = 0;
};
Rings ringsOf(const REP3D* r);

// Frees every object of the window's list of all objects that is not kept,
// trees from their roots so that no member is freed twice.
void freeListedTrees(WINDOW3D* window, const std::vector<void*>& kept);

}  // namespace sgtest
