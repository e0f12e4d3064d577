// ToolsImport and the data cells of the host-service table.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kyrelhost/plugins.h"
#include "toolhost/toolhost.h"

namespace {

// The host's names, in the order ToolsImport asks for them.
// clang-format off
const char* const kBoundNames[] = {
    "alrtMakeAlert1", "alrtMakeAlert2", "extFindRealNameById", "extFindToolId",
    "extFindToolByName", "extFindTool", "extSaveIOToolConfig", "CheckInQuiet_Array",
    "CheckInQuiet_GEN3D", "CheckIn_GEN3D", "CheckOut_GEN3D", "CheckOutQuiet_GEN3D",
    "ctxtTransformIO", "ctxtPrintBegin", "ctxtPrintDo", "ctxtPrintEnd",
    "ctxtRefreshScreen", "ctxtGetInfos", "protoGetResult", "protoAppendResult",
    "protoReturn", "protoMatch", "protoAppendCmd", "protoAppendString",
    "protoAppendVarString", "protoAppendVarCmd", "protoSetResult", "protoSetCmd",
    "protoMatchOption", "protoMatchString", "protoSend", "widgetSetClass",
    "ctxtGrabReturn", "bmapLoad", "bmapSave", "bmapGetFilename",
    "bmapConvertToDevice", "bmapConvertToType", "bmapGetNewBitmapBuffer", "bmapCreateBitmap",
    "bmapGetWidth", "bmapGetHeight", "bmapSetPixelLine", "bmapFree",
    "ndlgNewDialog", "ndlgOpenDialog", "ctxtOpenDialogPtr", "ctxtOpenDialog",
    "ctxtCloseDialog", "ndlgEndModalDialog", "ndlgModalDialog", "ndlgHideItem",
    "ndlgActivateItem", "ndlgIsActivateItem", "ndlgSetDialogTitle", "ndlgSetTextItem",
    "ndlgToggleItem", "ndlgAddItem", "ndlgSetItemValidMethod", "ndlgMakeEditTextEdited",
    "ndlgDeactivateItem", "ndlgIsEnableItem", "ndlgEnableItem", "ndlgDisableItem",
    "ndlgSetOkButton", "ndlgGetTextItem", "ndlgSpecialItem", "ndlgMakeAutoLaunchButton",
    "ndlgAttachBitmapUserItem", "ndlgAttachCallbackUserItem", "ndlgAttachLazyCallbackUserItem", "ndlgAttachDrawMethodUserItem",
    "ndlgInvalItem", "ndlgInvalDialogs", "ndlgSetItemBounds", "ndlgGetItemBounds",
    "ndlgSetScrollValue", "ndlgSetScrollLimits", "ndlgGetScrollValue", "ndlgGetPopupChoice",
    "ndlgSetPopupChoice", "ndlgSetPopupList", "ndlgSetTextFloat", "ndlgSetTextInteger",
    "ndlgSetTextWorld", "ndlgSetTextPOINT3D", "ndlgSetTextROT3D", "ndlgSetTextAngle",
    "ndlgVerifyFloat", "ndlgVerifyWorld", "ndlgVerifyShort", "ndlgVerifyInt",
    "ndlgVerifyAngle", "ndlgVerifyCoordXYZ", "ndlgVerifyRotXYZ", "ndlgGetTreeRoot",
    "ndlgAddTreeNode", "ndlgDeleteTreeNode", "ndlgDeleteAllTreeNodes", "ndlgSetTreeFeatures",
    "ndlgTreeAddBitmap", "ndlgTreeInitBitmaps", "ndlgTreeDeleteBitmaps", "ndlgSetValidDropMethod",
    "ndlgTreeIsChildNodeOf", "ndlgTreeGetSelectedItems", "ndlgTreeSetNodeData", "ndlgTreeGetNodeData",
    "ndlgTreeGetNodeName", "ndlgTreeSetNodeName", "ndlgTreeFindNodeData", "ndlgUnfoldTree",
    "ndlgExpandTreeNode", "ndlgTreeSetItemSelectionState", "ndlgTreeIsItemSelected", "ndlgTreeGetNextBrother",
    "ndlgTreeGetPrevBrother", "ndlgTreeGetParent", "ndlgTreeItemHasChildren", "ndlgTreeSetEditHook",
    "ndlgTreeSetSelectionHook", "ndlgTreeSetMenuHook", "ndlgAddTabPage", "ndlgGetTabRect",
    "ndlgSetTabPageNumber", "ndlgGetPort", "ndlgGetUniqueId", "ndlgAddAutomaticButton",
    "ndlgAddBitmapButton", "ndlgRegisterSquareToolBar", "ndlgSetBackgroundColor", "ndlgSetItemBackgroundColor",
    "ndlgSetItemTextColor", "Pref_SavePrefs", "kyrColorRecToColor", "kyrColorToColorRec",
    "Get_angle_SPOT3D", "Get_lights", "Get_angle_CAMERA3D", "Get_current_view",
    "Get_cameras", "Set_angle_SPOT3D", "Set_angle_CAMERA3D", "rendu_cherche_matiere",
    "rendu_get_basic_params", "AttacheMatiereRecurs", "devPrintScaleLine", "printSpoolAll",
    "printGetPage", "printSetPrivateInfo", "printGetPrivateInfo", "catFlushTmpDir",
    "catCreateTmpDir", "menuToggleLang", "colorMakeRGBPreview", "devGetScreenRow",
    "Make_BitMap", "Libere_BitMap", "devDrawBitmap", "devReverseArrayRGB",
    "Make_scene2D_In", "devCreateToolsPalette", "devCloseToolsPalette", "winChangeDrawingMode",
    "winGetDrawingMode", "winGetActiveLayer", "evtPostEventNoArgs", "mScribeIsRun",
    "mScribeActivate", "devMeasureText", "devMeasureHText", "devGetColor",
    "ShowSouris", "HideSouris", "initSmoothedShape",
};
// Names whose cells are exported but which ToolsImport must never ask for. The first test expects
// these cells to be null after a bind, so a name that gains a binding has to move from this list
// to its place in kBoundNames.
const char* const kUnboundNames[] = {
    "ndlgAddSensitiveButtonZone", "ndlgAttach3DButtonToUserItem", "ndlgAttachAlphaBitmap",
    "ndlgAttachBackgroundHook", "ndlgAttachDblCallbackUserItem", "ndlgAttachDialogHook",
    "ndlgAttachEventHook", "ndlgAttachHelpToItem", "ndlgAttachPaletteToDialog",
    "ndlgAttachPopupUserItem", "ndlgAttachRCallbackUserItem", "ndlgDestroyItem",
    "ndlgDrawBackground", "ndlgDrawItemBackground", "ndlgEndEditText",
    "ndlgEndSuperModalDialog", "ndlgGetAttachedPalette", "ndlgGetBarStyle",
    "ndlgGetDialogCtxtID", "ndlgGetNumItemsOfDialog", "ndlgGetScrollInfinite",
    "ndlgGetScrollInitialPosition", "ndlgGetScrollStep", "ndlgGetSliderPositionBehaviour",
    "ndlgGetUsedSensitiveZone", "ndlgGetvolatileDataFlag", "ndlgGiveFocusToFirstEditItem",
    "ndlgHilightUserItem", "ndlgInvalDialog", "ndlgIsHiddenDialog",
    "ndlgIsHiddenItem", "ndlgItemSetValidMethod", "ndlgLinkEditToSlider",
    "ndlgLinkSliderToEdit", "ndlgLinkSpinToEdit", "ndlgPrepareUnfoldTree",
    "ndlgSetBackgroundGradient", "ndlgSetBoldText", "ndlgSetCurrentItemInDialog",
    "ndlgSetDragItem", "ndlgSetDropItem", "ndlgSetEditBehaviour",
    "ndlgSetScrollInfinite", "ndlgSetScrollInitialPosition", "ndlgSetScrollStep",
    "ndlgSetSliderCursor", "ndlgSetSliderPositionBehaviour", "ndlgSetSpecificPropertiesUserItem",
    "ndlgSetvolatileDataFlag", "ndlgSuperModalDialog", "ndlgTreeDeselectItems",
    "ndlgTreeEditNodeName", "ndlgTreeFind", "ndlgTreeIsTreeNodeExpanded",
    "ndlgTreeSetDeleteHook", "bmapAlphaBlend", "bmapBlendWithColor",
    "bmapConvertFromDevice", "bmapGetAlphaBitmap", "bmapGetRGBALine",
    "bmapGetRGBLine", "bmapGetType", "bmapResize",
    "bmapTransparencyBlend", "AttacheMatiere", "devGetBmapRow",
    "devGetPaletteDialog", "resizeToolPanels", "setCameraTo",
    "setCameraToCurrentView", "setCurrentViewToCamera", "setLightTo",

};
// clang-format on

constexpr size_t kBound = sizeof kBoundNames / sizeof kBoundNames[0];
// Used only in the total check of the first test, whereas kBound also sizes the fake's target
// array and bounds the order check.
constexpr size_t kUnbound = sizeof kUnboundNames / sizeof kUnboundNames[0];

// A host that answers every name with its own symbol, except the names it
// does not know; it remembers the names it was asked, in order.
struct FakeHost {
  // The part handed to ToolsImport. Its second member is the callback through which every name is
  // resolved.
  HOST_IMPORT record{{}, lookup};
  // The symbols handed out so far, by name. The tests compare each cell with the address stored
  // here.
  std::map<std::string, HOST_SYMBOL> symbols;
  // Names answered with a null symbol. They are still recorded in asked, so they count towards the
  // positions of the names after them.
  std::vector<std::string> unknown;
  std::vector<std::string> asked;
  // Only the addresses of these bytes matter. One byte per bound name is enough to give each name
  // of a full pass a different address.
  unsigned char targets[kBound] = {};
  // Shifts the address given to each position, so that a second pass over the same names yields
  // different addresses from the first.
  int generation = 0;

  static HOST_SYMBOL* lookup(HOST_IMPORT* self, const char* name);
};

// The fake that lookup answers from, since lookup ignores its first argument. It must be set
// before ToolsImport is given a fake's record, because lookup dereferences it unchecked.
FakeHost* gFake = nullptr;

// The address depends on the position of the request, counted from 1. With 175 bound names and
// generation 0, the first name gets targets[1] and the last gets targets[175 % 175], that is
// targets[0], so no two names of one pass share an address.
HOST_SYMBOL* FakeHost::lookup(HOST_IMPORT*, const char* name) {
  // Recorded before the unknown check, so a refused name still takes up a position. Otherwise the
  // rebinding test would break: protoReturn, the 21st name, would drop to 20th once the earlier
  // protoGetResult is refused, and the generation shift would bring it back to targets[21], its
  // old address.
  gFake->asked.push_back(name);
  for (const std::string& u : gFake->unknown)
    if (u == name) return nullptr;
  // Creates the entry on first request. Map entries do not move when others are inserted, so
  // symbols returned earlier stay valid for the rest of the pass.
  HOST_SYMBOL& s = gFake->symbols[name];
  s.address = &gFake->targets[(gFake->asked.size() + gFake->generation) % kBound];
  return &s;
}

// The value of the exported cell _TRUN_<name>.
void* cellValue(const std::string& name) {
  // Looks the cell up by its linker name, which works only if the symbol is visible to the dynamic
  // linker. This lets the tests walk lists of names instead of naming each variable.
  void* cell = dlsym(RTLD_DEFAULT, ("_TRUN_" + name).c_str());
  EXPECT_NE(cell, nullptr) << name << " is not exported";
  void* value = nullptr;
  // Copies the raw pointer bytes, so cells of any function pointer type can be read as void*. A
  // missing cell also reads as null, but the expectation above has already failed the test by
  // then, even where null is the expected value.
  if (cell) std::memcpy(&value, cell, sizeof value);
  return value;
}

// Gives each test its own FakeHost, with empty records and generation 0, and makes it the one
// lookup uses.
class ToolsImportTest : public ::testing::Test {
 protected:
  void SetUp() override { gFake = &fake_; }
  void TearDown() override {
    gFake = nullptr;
    // The cells are globals that outlive fake_, so the tools are bound again through kyrelhost
    // once a test has pointed them at the fake.
    kyrelhost::bindTools();
  }
  FakeHost fake_;
};

TEST_F(ToolsImportTest, AsksForEachNameInOrderAndFillsOnlyThoseCells) {
  // 175 bound and 72 unbound names. A forgotten comma would join two adjacent literals into one
  // name, and the total would fall short of 247.
  ASSERT_EQ(kBound + kUnbound, 247u);
  ToolsImport(&fake_.record);
  // Fatal on mismatch, because the loop below indexes asked up to kBound. Equal length together
  // with equal order also rules out repeated or extra requests.
  ASSERT_EQ(fake_.asked.size(), kBound);
  for (size_t i = 0; i < kBound; ++i) {
    EXPECT_EQ(fake_.asked[i], kBoundNames[i]) << "at " << i;
    EXPECT_EQ(cellValue(kBoundNames[i]), fake_.symbols[kBoundNames[i]].address) << kBoundNames[i];
  }
  for (const char* name : kUnboundNames) EXPECT_EQ(cellValue(name), nullptr) << name;
}

// Runs two passes with a different name refused in each. The first shows that a refused name
// leaves its cell alone, and the second that a refusal does not clear a value bound earlier while
// the other cells take their new addresses.
TEST_F(ToolsImportTest, UnknownNamesKeepTheirCellsAndRebindingReplacesTheOthers) {
  // An earlier bind may have filled this cell. Setting it to null first makes any write during the
  // pass visible.
  _TRUN_protoMatch = nullptr;
  fake_.unknown = {"protoMatch"};
  ToolsImport(&fake_.record);
  EXPECT_EQ(_TRUN_protoMatch, nullptr);
  EXPECT_NE(cellValue("protoGetResult"), nullptr);

  // A copy, since the fake's own map is emptied before the second pass.
  const std::map<std::string, HOST_SYMBOL> first = fake_.symbols;
  void* keptGetResult = cellValue("protoGetResult");
  fake_.unknown = {"protoGetResult"};
  fake_.symbols.clear();
  // Positions must start again from 1. With generation 1, protoReturn then moves from targets[21]
  // to targets[22], which is what the last check relies on.
  fake_.asked.clear();
  fake_.generation = 1;
  ToolsImport(&fake_.record);
  EXPECT_EQ(cellValue("protoGetResult"), keptGetResult) << "a name the host no longer knows keeps its value";
  EXPECT_EQ(cellValue("protoMatch"), fake_.symbols["protoMatch"].address);
  EXPECT_NE(cellValue("protoReturn"), first.at("protoReturn").address) << "rebound";
}

// Reads the variables directly, without binding anything, so it sees their initial contents only
// as long as nothing run earlier in the process has changed them.
TEST(ToolhostCells, DataCellsHoldTheirInitialContents) {
  ASSERT_EQ(sizeof gToolNames / sizeof gToolNames[0], 146u);
  EXPECT_STREQ(gToolNames[kToolBrowser], "browser");
  EXPECT_STREQ(gToolNames[kToolPrint], "print");
  EXPECT_STREQ(gToolNames[kToolBoolean], "boolean");
  EXPECT_STREQ(gToolNames[0], "maintool");
  EXPECT_STREQ(gToolNames[145], "drawpoly");
  // The size check alone would miss a gap: an array declared with 146 elements but given fewer
  // initialisers is filled up with null pointers.
  for (const char* name : gToolNames) EXPECT_NE(name, nullptr);
  EXPECT_STREQ(gIOToolNames[1], "12oatlantis");
  EXPECT_STREQ(gPrefsToolNames[2], "4netprefs");
  EXPECT_STREQ(menuLanguage[1], "Francais");
  EXPECT_EQ(gDriverToolNames, nullptr);
  EXPECT_EQ(printInfos, nullptr);
  EXPECT_EQ(p_landscape, 0);
  EXPECT_EQ(devprintline, nullptr);
  EXPECT_EQ(devprintrect, nullptr);
  EXPECT_EQ(widgetNumClasses, 0);
}

// Every service a plug-in calls is answered by the stand-in host.
TEST(ToolhostCells, HostSuppliesEveryCalledService) {
  const char* const called[] = {
      "protoGetResult", "protoMatch", "protoMatchOption", "protoAppendCmd", "protoAppendVarCmd",
      "protoAppendResult", "protoSend", "protoReturn", "extFindRealNameById", "extFindToolId",
      "alrtMakeAlert1", "alrtMakeAlert2", "ctxtTransformIO", "ctxtOpenDialog", "ndlgModalDialog",
      "ndlgEndModalDialog", "ctxtCloseDialog", "ndlgSetDialogTitle", "ndlgSetTextItem",
      "ndlgActivateItem", "ndlgDeactivateItem", "ndlgToggleItem", "ndlgEnableItem",
      "ndlgDisableItem", "ndlgMakeEditTextEdited", "ndlgIsActivateItem", "ndlgGetTextItem",
      "ndlgSetTextInteger", "ndlgSetTextWorld", "ndlgVerifyShort", "ndlgVerifyWorld",
      "ndlgSetScrollLimits", "ndlgSetScrollValue", "ndlgGetScrollValue", "ctxtPrintBegin",
      "ctxtPrintDo", "ctxtPrintEnd", "printSpoolAll", "printGetPage", "printSetPrivateInfo",
      "printGetPrivateInfo", "devPrintScaleLine", "devGetScreenRow", "rendu_get_basic_params",
      "Get_lights", "Get_cameras", "Get_angle_SPOT3D", "Get_angle_CAMERA3D", "Get_current_view",
      "CheckInQuiet_Array", "CheckInQuiet_GEN3D", "CheckIn_GEN3D", "CheckOutQuiet_GEN3D",
      "ctxtRefreshScreen", "kyrColorRecToColor", "initSmoothedShape", "AttacheMatiereRecurs",
  };
  // Guards the list itself: a lost entry, or two literals joined by a missing comma, would
  // otherwise just leave a service unchecked.
  ASSERT_EQ(sizeof called / sizeof called[0], 57u);
  // Binds here instead of relying on an earlier test's TearDown, so the test also works when run
  // alone or in another order.
  kyrelhost::bindTools();
  for (const char* name : called) EXPECT_NE(cellValue(name), nullptr) << name;
}

}  // namespace
