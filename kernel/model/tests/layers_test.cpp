/*
 * Checks the life of a window's layer records through the objects that refer to them. Creating,
 * copying, renaming or freeing an object moves a reference count, and a record disappears when its
 * last object leaves it. The fixture opens a window whose active layer is "A", so new objects land
 * there unless a source object or layerSetName says otherwise. Tests free their objects themselves
 * and mostly end by expecting window->layers to be null, which shows that no reference was left
 * behind.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/layer.h"
#include "geokern/stamps.h"
#include "geokern/testing.h"
#include "geokern/window.h"
#include "shapes.h"
#include "testkit.h"

namespace {

class LayersTest : public ::testing::Test {
 protected:
  LAYER* record(const char* name) {
    for (int i = 0, n = arraySize(window->layers); i < n; ++i) {
      auto* l = static_cast<LAYER*>(window->layers[i]);
      if (std::strcmp(l->name, name) == 0) return l;
    }
    return nullptr;
  }
  // Gives 0 when the record is gone, which the stress test relies on after its last object is
  // freed.
  int references(const char* name) {
    LAYER* l = record(name);
    return l ? l->references : 0;
  }
  testkit::WindowScope window{kyrelhost::WindowSettings{16, 4, 8, "A"}};
};

TEST_F(LayersTest, RecordLivesAsLongAsItsObjects) {
  // A mesh, a curve and a camera: the kind of object makes no difference to the count.
  GEN3D* objs[3] = {testkit::unitCube(), testkit::polyline(2), Init_GEN3D(kKindCamera, nullptr)};
  EXPECT_EQ(arraySize(window->layers), 1);
  EXPECT_EQ(references("A"), 3);
  EXPECT_STREQ(layerGetName(objs[1]), "A");
  for (GEN3D* o : objs) Free_GEN3D(o);
  // Releasing the last record also resets the array pointer to null, so this is stricter than a
  // size of 0.
  EXPECT_EQ(window->layers, nullptr);
}

// Copies share the layer stamp, so the counts do not move.
TEST_F(LayersTest, CopySharesTheLayerStamp) {
  GEN3D* obj = testkit::unitCube();
  GEN3D* copy = Copy_GEN3D(obj);
  EXPECT_EQ(references("A"), 1);
  // Compares addresses, not text: both objects must hold the very same stamp.
  EXPECT_EQ(stampFind(copy, fourcc("layr"), fourcc("name")), stampFind(obj, fourcc("layr"), fourcc("name")));
  // Renaming the copy must detach it from the shared stamp. "A" keeps its count of 1 through obj,
  // and goes away when obj is freed.
  layerSetName(copy, "B");
  EXPECT_EQ(references("B"), 1);
  EXPECT_EQ(references("A"), 1);
  Free_GEN3D(obj);
  EXPECT_EQ(record("A"), nullptr);
  EXPECT_STREQ(layerGetName(copy), "B");
  Free_GEN3D(copy);
  EXPECT_EQ(window->layers, nullptr);
}

// A copy lands on its source's layer: the layer new objects are put on
// neither gains a record nor sees an object put on it.
TEST_F(LayersTest, CopyLeavesTheActiveLayerAlone) {
  GEN3D* obj = testkit::unitCube();
  char active[] = "B";
  // The window is pointed at a local buffer for a moment, so the saved pointer has to be put back
  // before the test ends.
  char* saved = window->activeLayerName;
  window->activeLayerName = active;
  GEN3D* onB = testkit::unitCube();
  const uint32_t lastUse = record("B")->lastUse;
  // Moves the clock on before copying. Without the shift, a wrong touch of "B" could store the
  // same time again and go unnoticed.
  geokernTestShiftClock(1000);
  GEN3D* copy = Copy_GEN3D(obj);
  geokernTestShiftClock(0);
  window->activeLayerName = saved;
  EXPECT_STREQ(layerGetName(copy), "A");
  EXPECT_EQ(record("B")->lastUse, lastUse);
  EXPECT_EQ(references("B"), 1);
  EXPECT_EQ(references("A"), 1);
  for (GEN3D* o : {obj, onB, copy}) Free_GEN3D(o);
  EXPECT_EQ(window->layers, nullptr);
}

TEST_F(LayersTest, MovingAnObjectReleasesItsOldLayer) {
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::unitCube();
  // Both cubes start on "A". The first move takes its count from 2 to 1, the second empties it and
  // removes the record.
  layerSetName(a, "B");
  EXPECT_EQ(references("A"), 1);
  layerSetName(b, "B");
  EXPECT_EQ(record("A"), nullptr);
  EXPECT_EQ(references("B"), 2);
  layerSetName(b, "B");  // the same layer again
  EXPECT_EQ(references("B"), 2);
  Free_GEN3D(a);
  Free_GEN3D(b);
  EXPECT_EQ(window->layers, nullptr);
}

// A thousand layered objects released in any order give every reference
// back to the record that counted it.
TEST_F(LayersTest, ManyObjectsReleaseTheirCountsInAnyOrder) {
  constexpr int kObjects = 1200;
  // Every stride shares no factor with 1200, so k * stride % 1200 visits each index exactly once.
  // Stride 1 frees in creation order, 1199 goes 0, 1199, 1198 and so on downward, and 7 jumps
  // about.
  for (int stride : {1, kObjects - 1, 7}) {
    std::vector<GEN3D*> objs(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      objs[i] = testkit::polyline(2);
      if (i % 3 == 0) layerSetName(objs[i], "B");
    }
    // Every third object moved to "B": 400 there and 800 left on "A".
    int leftA = kObjects / 3 * 2, leftB = kObjects / 3;
    ASSERT_EQ(references("A"), leftA);
    ASSERT_EQ(references("B"), leftB);
    for (int k = 0; k < kObjects; ++k) {
      const int i = int((long(k) * stride) % kObjects);
      Free_GEN3D(objs[i]);
      --(i % 3 == 0 ? leftB : leftA);
      // Checks after each 200 releases; the last check, at k = 1199, expects both counts to be 0.
      if (k % 200 == 199) {
        ASSERT_EQ(references("A"), leftA) << stride << " " << k;
        ASSERT_EQ(references("B"), leftB) << stride << " " << k;
      }
    }
    EXPECT_EQ(window->layers, nullptr) << stride;
  }
}

TEST_F(LayersTest, NamesKeepNineteenCharacters) {
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::unitCube();
  // Both 26-letter names are cut to the same 19 characters, so the two objects share one record.
  layerSetName(a, "abcdefghijklmnopqrstuvwxyz");
  layerSetName(b, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_STREQ(layerGetName(a), "abcdefghijklmnopqrs");
  EXPECT_EQ(references("abcdefghijklmnopqrs"), 2);
  Free_GEN3D(a);
  Free_GEN3D(b);
}

TEST_F(LayersTest, GroupsAndSourcesGiveTheirLayer) {
  GEN3D* src = testkit::polyline(3);
  layerSetName(src, "S");
  // An object made from a source takes the source's layer "S" rather than the active one. The
  // group below gets "A", whatever layer its member is on.
  GEN3D* child = Init_GEN3D(kKindShape, src);
  EXPECT_STREQ(layerGetName(child), "S");
  EXPECT_EQ(references("S"), 2);
  GEN3D* g = testkit::groupOf({child});
  EXPECT_STREQ(layerGetName(g), "A");
  // Frees the child along with the group; otherwise "S" would still have a reference at the end.
  Free_GEN3D(g);
  Free_GEN3D(src);
  EXPECT_EQ(window->layers, nullptr);
}

TEST_F(LayersTest, ObjectWithoutLayerHasNoName) {
  GEN3D* obj = testkit::unitCube();
  // Removing the name stamp by hand also gives the reference back. Deleting the layer of an object
  // that has none, or of a null object, must then do nothing.
  stampFree(obj, fourcc("layr"), fourcc("name"));
  EXPECT_EQ(layerGetName(obj), nullptr);
  EXPECT_EQ(window->layers, nullptr);
  layerDeleteLayer(obj);
  layerDeleteLayer(nullptr);
  Free_GEN3D(obj);
}

}  // namespace
