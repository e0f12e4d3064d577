#include <cstring>
#include <string>
#include <vector>

#include "geokern/binding.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "testkit.h"

namespace {

// A host record that answers only the names it was given and records every
// lookup.
struct RecordingHost {
  HOST_IMPORT record{};
  std::vector<std::string> asked;
  std::vector<HOST_IMPORT*> selves;
  std::vector<std::string> known;
  // One symbol serves for every known name, so a test should make only one name known at a time if
  // it checks the address.
  HOST_SYMBOL symbol{};
};

RecordingHost* gRecording = nullptr;

// A plain function cannot see the fixture, so it works through gRecording, which must be set
// before KyrelImport is called.
HOST_SYMBOL* recordingLookup(HOST_IMPORT* self, const char* name) {
  gRecording->asked.emplace_back(name);
  gRecording->selves.push_back(self);
  for (const auto& k : gRecording->known)
    if (k == name) return &gRecording->symbol;
  return nullptr;
}

// Never called; only its address is compared.
void fakeInitWait(int, int, int, int) {}

class Binding : public testing::Test {
 protected:
  void SetUp() override {
    host_.record.lookup = recordingLookup;
    gRecording = &host_;
  }
  void TearDown() override {
    gRecording = nullptr;
    kyrelhost::bind();
  }
  RecordingHost host_;
};

const char* const kServiceOrder[] = {
    "InitWait", "DoWait", "CloseWait", "kyrglInitView", "kyrglViewCoord2ScreenCoord",
    "kyrglPersProjectPOINT3D", "kyrglProjectPOINT3D", "kyrglInverse_ptX", "kyrglInverse_ptY",
    "kyrglInverse_ptZ", "cloneBehavior", "alrtAlert", "Emergency_exit", "getNumTypeFromLightType",
    "getLightControlPoints", "setLightControlPoints", "getCameraControlPoints",
    "setCameraControlPoints", "setCameraAngle", "getLightTypeFromTypeNum",
    "rendu_get_angle_cassure", "AnimUpdateFormeInitialPosition", "dataInvalScene", "dataInvalView",
    "extFindToolById"};

// No name is known here, so each lookup answers null, and the import must still go on to the last
// one.
TEST_F(Binding, LooksUpTheTwentyFiveNamesInOrderWithTheRecordItself) {
  KyrelImport(&host_.record);
  ASSERT_EQ(host_.asked.size(), 25u);
  for (size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(host_.asked[i], kServiceOrder[i]);
    EXPECT_EQ(host_.selves[i], &host_.record);
  }
}

TEST_F(Binding, ALookupKnowingOnlyInitWaitFillsOnlyThatSlot) {
  // Saved before the import because a null answer must leave the old pointer in place and not
  // clear it.
  KRUN_DoWait doWait = _KRUN_DoWait;
  KRUN_AlrtAlert alert = _KRUN_alrtAlert;
  host_.known = {"InitWait"};
  host_.symbol.address = reinterpret_cast<void*>(&fakeInitWait);
  KyrelImport(&host_.record);
  EXPECT_EQ(_KRUN_InitWait, &fakeInitWait);
  EXPECT_EQ(_KRUN_DoWait, doWait);
  EXPECT_EQ(_KRUN_alrtAlert, alert);
}

TEST_F(Binding, ASecondImportAnsweringNothingChangesNothing) {
  KRUN_InitWait initWait = _KRUN_InitWait;
  KRUN_FindTool findTool = _KRUN_extFindToolById;
  KRUN_AngleCassure crease = _KRUN_rendu_get_angle_cassure;
  KyrelImport(&host_.record);
  EXPECT_EQ(_KRUN_InitWait, initWait);
  EXPECT_EQ(_KRUN_extFindToolById, findTool);
  EXPECT_EQ(_KRUN_rendu_get_angle_cassure, crease);
  // This slot's name is not in kServiceOrder, so the import never asks for it and it stays null.
  EXPECT_EQ(_KRUN_SetWaitPosition, nullptr);
}

TEST(StandInHost, AnswersEveryServiceAndFindsToolsById) {
  for (const char* name : kServiceOrder) EXPECT_NE(kyrelhost::hostImport()->lookup(kyrelhost::hostImport(), name), nullptr) << name;
  EXPECT_EQ(kyrelhost::hostImport()->lookup(kyrelhost::hostImport(), "noSuchService"), nullptr);
  const int id = kyrelhost::registerTool("ribx", "/plugins/ribx.so", nullptr);
  EXT_TOOL* tool = _KRUN_extFindToolById(id);
  ASSERT_NE(tool, nullptr);
  EXPECT_STREQ(tool->name, "ribx");
  EXPECT_EQ(_KRUN_extFindToolById(id + 100), nullptr);
}

TEST(StandInHost, KeepsLightAndCameraControlPoints) {
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  const POINT3D pts[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  _KRUN_setLightControlPoints(light, pts);
  POINT3D got[4];
  _KRUN_getLightControlPoints(light, got);
  EXPECT_EQ(got[3].z, 12.0f);
  // Only the round trip is checked, type 3 to its number and back, not the number in between.
  EXPECT_EQ(_KRUN_getLightTypeFromTypeNum(_KRUN_getNumTypeFromLightType(3)), 3);
  GEN3D* camera = Init_GEN3D(kKindCamera, nullptr);
  POINT3D eye{1, 0, 0}, target{0, 0, 0}, third{0, 1, 0}, e, t, u;
  _KRUN_setCameraControlPoints(camera, &eye, &target, &third);
  _KRUN_getCameraControlPoints(camera, &e, &t, &u);
  EXPECT_EQ(e.x, 1.0f);
  EXPECT_EQ(u.y, 1.0f);
  Free_GEN3D(light);
  Free_GEN3D(camera);
}

}  // namespace
