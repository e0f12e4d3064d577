// Layer queries and commands over the current window: moving objects
// between layers, reference counts, hiding and locking.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/layer.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "shapes.h"
#include "testkit.h"

namespace {

// Walks the window's layer array and compares full names, so the pointer returned is the window's
// own record. It goes stale once that layer's record is removed, so each check looks it up again.
LAYER* record(const char* name) {
  for (int i = 0, n = arraySize(gWindow->layers); i < n; ++i) {
    auto* l = static_cast<LAYER*>(gWindow->layers[i]);
    if (std::strcmp(l->name, name) == 0) return l;
  }
  return nullptr;
}

// An absent record reads as 0, just like a record nobody uses. Tests that need the record to be
// gone compare record(name) with nullptr instead.
int references(const char* name) {
  const LAYER* l = record(name);
  return l ? l->references : 0;
}

// The comma goes before each name but the first, so the expected strings show both content and
// order.
std::string joined(ARRAY names) {
  std::string s;
  for (int i = 0, n = arraySize(names); i < n; ++i) s += std::string(i ? "," : "") + static_cast<char*>(names[i]);
  return s;
}

class Layers : public ::testing::Test {
 protected:
  // window_ is built before the body runs, so the three objects are created while "A" is the
  // active layer and start there, giving "A" a count of 3.
  Layers() : window_(settings()) {
    for (GEN3D*& o : objects_) {
      o = testkit::polyline(2);
      kyrelhost::addToScene(window_.get(), o);
    }
  }
  static kyrelhost::WindowSettings settings() {
    kyrelhost::WindowSettings s;
    s.activeLayer = "A";
    return s;
  }
  testkit::WindowScope window_;
  GEN3D* objects_[3];
};

TEST_F(Layers, ReferenceCountsFollowTheObjects) {
  EXPECT_EQ(references("A"), 3);
  ARRAY two = nullptr;
  two = arrayAddEntry(two, objects_[0]);
  two = arrayAddEntry(two, objects_[1]);
  // Emptying the event log here means the last event read below can only come from layerSetShapes
  // or what follows it.
  kyrelhost::clearEvents();
  layerSetShapes("B", two);
  // Frees just the array; the objects stay in the scene and are used again below.
  Free(two);
  EXPECT_EQ(references("A"), 1);
  EXPECT_EQ(references("B"), 2);
  EXPECT_EQ(kyrelhost::events().back(), "dataInvalScene");

  // With false as the last argument the whole layer is renamed: the record "B" is gone and its
  // count of 2 is found under "C".
  layerChangeName("B", "C", false);
  EXPECT_EQ(record("B"), nullptr);
  EXPECT_EQ(references("C"), 2);
  EXPECT_STREQ(layerGetName(objects_[1]), "C");
}

TEST_F(Layers, ChangeNameOfVisibleObjectsOnly) {
  // With one of three objects hidden, the rename limited to visible ones moves two, leaving 1 on
  // "A" and 2 on "B".
  dataSetGEN3DStatus(objects_[2], kStatusVisible, false);
  layerChangeName("A", "B", true);
  EXPECT_EQ(references("A"), 1);
  EXPECT_STREQ(layerGetName(objects_[2]), "A");
  EXPECT_EQ(references("B"), 2);
}

TEST_F(Layers, ShapesComeVisibleFirstThenHidden) {
  // Hiding the first object makes visible-first order (1, 2, 0) differ from creation order (0, 1,
  // 2), so the test can tell them apart.
  dataSetGEN3DStatus(objects_[0], kStatusVisible, false);
  ARRAY all = layerGetShapes("A", false);
  ASSERT_EQ(arraySize(all), 3);
  EXPECT_EQ(all[0], objects_[1]);
  EXPECT_EQ(all[1], objects_[2]);
  EXPECT_EQ(all[2], objects_[0]);
  Free(all);
  ARRAY visible = layerGetShapes("A", true);
  EXPECT_EQ(arraySize(visible), 2);
  Free(visible);
  // A layer that does not exist gives a null array, not an empty one.
  EXPECT_EQ(layerGetShapes("Nothing", false), nullptr);
}

TEST_F(Layers, HideAndLockReachGroupMembers) {
  GEN3D* a = testkit::polyline(2);
  GEN3D* b = testkit::polyline(3);
  GEN3D* group = testkit::groupOf({a, b});
  layerSetName(group, "A");
  kyrelhost::addToScene(window_.get(), group);

  layerSetHiddenStatus("A", true);
  EXPECT_TRUE(layerIsHidden("A"));
  EXPECT_EQ(record("A")->hidden, 1);
  for (GEN3D* o : {objects_[0], objects_[2], group, a, b}) EXPECT_FALSE(o->status & kStatusVisible);
  layerSetHiddenStatus("A", false);
  EXPECT_FALSE(layerIsHidden("A"));
  for (GEN3D* o : {objects_[1], group, a, b}) EXPECT_TRUE(o->status & kStatusVisible);

  layerSetLockedStatus("A", true);
  EXPECT_TRUE(layerIsLocked("A"));
  for (GEN3D* o : {objects_[0], group, b}) EXPECT_TRUE(o->status & kStatusLocked);
  layerSetLockedStatus("A", false);
  EXPECT_FALSE(layerIsLocked("A"));
  EXPECT_FALSE(b->status & kStatusLocked);
}

TEST_F(Layers, UnknownNamesAnswerNothingAndChangeNothing) {
  const uint32_t status = objects_[0]->status;
  EXPECT_EQ(layerGetTime("Missing"), 0u);
  EXPECT_FALSE(layerIsLocked("Missing"));
  // An unknown layer counts as hidden but not as locked.
  EXPECT_TRUE(layerIsHidden("Missing"));
  layerSetHiddenStatus("Missing", true);
  layerSetLockedStatus("Missing", true);
  EXPECT_EQ(objects_[0]->status, status);
  // The setters must not create a record for a name they do not find, so "A" remains the only one.
  EXPECT_EQ(arraySize(gWindow->layers), 1);
  EXPECT_NE(layerGetTime("A"), 0u);
}

TEST_F(Layers, NameListsAndTopLevelLayers) {
  layerSetName(objects_[1], "B");
  // Layer G holds only a group member: not a top-level scene object.
  GEN3D* member = testkit::polyline(2);
  GEN3D* group = testkit::groupOf({member, testkit::polyline(2)});
  layerSetName(member, "G");
  kyrelhost::addToScene(window_.get(), group);

  ARRAY layers = winGetLayers();
  EXPECT_EQ(joined(layers), "A,B");
  arrayFreeArray(layers);

  ARRAY objs = nullptr;
  // The layers of these objects are B, A, G and A again. Each name is listed once, where it first
  // appears, which gives "B,A,G" and puts "G" at index 2.
  for (GEN3D* o : {objects_[1], objects_[0], member, objects_[2]}) objs = arrayAddEntry(objs, o);
  ARRAY names = layerGetLayers(objs);
  EXPECT_EQ(joined(names), "B,A,G");
  EXPECT_EQ(layerNameIsInList(names, "G"), 2);
  EXPECT_EQ(layerNameIsInList(names, "Z"), -1);
  EXPECT_EQ(layerNameIsInList(names, nullptr), -1);
  arrayFreeArray(names);
  Free(objs);
}

}  // namespace
