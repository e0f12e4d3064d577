// The Flash driver: the print road with an options dialog before the file
// browser, options kept in a preference file, and the view's shapes handed
// to the Flash writer (swfkit) during the print run.
//
// A run: OPEN -> "print" -> RTRN "printok" -> options dialog (MDLG ...,
// EDLG OK) -> "browser" -> RTRN "file" -> PRST -> PRDO -> PREN -> EXIT.
// With the option "setup" the run is the dialog alone.  The writer lives
// in PRDO (module-wide, one run at a time); the state from OPEN to EXIT.
#pragma once

#include <cstdint>

#include "geokern/types.h"
#include "kyrelplugin/entry.h"
#include "toolhost/records.h"

namespace swfdrv {

// The options block, stored as is in the preference file.
struct FLASH_OPTIONS {
  int32_t internalEdges;  // 0 or 1
  int32_t crease;         // hundredths of a radian, 0 .. 100
  int32_t silhouette;     // twips, 0 .. 100
  int32_t screenCode;     // 1 or 2: a screen of 512 pixels a code
  uint8_t option;         // kept for the dialog; nothing reads it
  uint8_t unused[3];
};
static_assert(sizeof(FLASH_OPTIONS) == 20, "the preference file's layout");

constexpr const char* kPrefsFile = "o_flash.prf";
constexpr FLASH_OPTIONS kDefaultOptions = {1, 30, 20, 2, 0, {0, 0, 0}};
constexpr int32_t kMaxSlider = 100;
constexpr double kRadiansPerCreaseStep = 0.01;
constexpr int kScreenPixelsPerCode = 512;

// Owned by the run; path is Alloc'd (null until the browser answers).
struct FLASH_STATE {
  char* path;
  int32_t unused;
  int dialog;
  FLASH_OPTIONS options;
  uint8_t setupOnly;
  EXT_TOOL* tool;
};

// The dialog, its items and its ends.
constexpr int kOptionsDialog = 320;
constexpr int kDialogFlags = 13120;
constexpr int kItemInternalEdges = 4;
constexpr int kItemCrease = 5;
constexpr int kItemSilhouette = 8;
constexpr int kItemScreen512 = 9;
constexpr int kItemScreen1024 = 10;
constexpr int kItemOption = 12;
constexpr int kEndOk = 8192;
// The dialog's item texts, host messages.
struct ItemText {
  int item;
  int message;
};
constexpr ItemText kItemTexts[] = {{kItemConfirm, 26371},        {kItemCancel, 26883},    {3, 231683},
                                   {kItemInternalEdges, 231939}, {7, 232195},  {11, 178179},
                                   {kItemScreen512, 232451},     {kItemScreen1024, 232707}, {kItemOption, 233731}};
constexpr int kEndCancel = 8448;

// Alerts: the movie cannot be opened; it could not be written.
constexpr int kMsgOutputNotOpened = 46595;

// The options of the preference file: the defaults when the file has
// another size (the file is then rewritten) or a field is out of its
// range.
FLASH_OPTIONS readOptions();

int flashOPEN(void** slot, TOOLEVENT* event);
int flashEXIT(void** slot);
int flashRTRN(void* state, TOOLEVENT* event);
int flashMDLG(void* state, TOOLEVENT* event);
int flashEDLG(void* state, TOOLEVENT* event);
int flashPRST(void* state);
int flashPRDO(void* state);
int flashPREN(void* state);

}  // namespace swfdrv
