// The printer driver: the printed view drawn on the printer's page through
// its device context, with the page set-up the host keeps for it between
// runs (PRINT_PRIVATE_INFO).
//
// OPEN shows the page set-up when nothing is stored or the command has
// "setup" (then the run ends after the dialog), makes the printer context
// from the stored record, puts the page's metrics in device pixels into the
// tool's record and asks the host's "print" tool; RTRN runs the print
// (PRST, PRDO, PREN); PRDO prints one page clipped to the printable area.
//
// Refusals (alert kMsgOutputNotOpened, nothing printed): a page whose
// metrics do not fit the record's 16-bit fields (above kMaxPagePixels or
// negative), a document that cannot be started, and one whose end fails
// (the printer then leaves no file).
#pragma once

#include <cstdint>

#include "kyrelplatform/printer.h"
#include "print/common/print_driver.h"

namespace prdrv {

// The largest page metric the tool's record holds.
constexpr int kMaxPagePixels = 32767;
// Lines are drawn this wide, in device pixels.
constexpr int kPenWidth = 3;

// The record the host keeps for the driver (_TRUN_printSetPrivateInfo),
// byte for byte.  Lengths are in the unit: thousandths of an inch when
// unit is 1, hundredths of a millimetre when 0.
struct PRINT_PRIVATE_INFO {
  char driver[256];
  char device[256];
  char port[256];
  uint8_t landscape;  // 1: the DEVMODE says landscape
  uint8_t unused0;
  uint8_t unit;
  uint8_t unused1;
  int32_t paperWidth;
  int32_t paperHeight;
  int32_t margins[4];  // left, top, right, bottom
  int32_t paperCode;   // the DEVMODE's paper size
  uint8_t devMode[148];  // the DEVMODE's first bytes, kept as they are
};
static_assert(sizeof(PRINT_PRIVATE_INFO) == 948);

int prOPEN(void** slot, TOOLEVENT* event);
int prEXIT(void** slot);
int prRTRN(void* state, TOOLEVENT* event);
int prPRST(void* state);
int prPRDO(void* state);
int prPREN(void* state);

void prColour(PRINTINFO* info, const unsigned char rgb[3]);
void prLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void prDottedLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void prDashDotLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void prText(PRINTINFO* info, int x, int y, const char* text);
void prBitmap(PRINTINFO* info, int x, int y, void* bitmap);

}  // namespace prdrv
