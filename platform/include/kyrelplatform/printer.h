// The printer and its page set-up dialog.
//
// Stand-in model:
// - There is one printer, a PostScript file printer at kPrinterDotsPerInch:
//   its device context's units are pixels at that resolution, y downward,
//   on the paper its DEVMODE names (A4 without one; landscape swaps the
//   sides).  Drawing on it (kyrelplatform/drawing.h) becomes PostScript.
// - A document (StartDocA ... EndDoc) becomes one PostScript file at the
//   path given by platformSetPrinterOutput, written beside it under a
//   hidden name and renamed over it only when every write, the flush and
//   the close succeeded; a failed or abandoned document leaves no file
//   and whatever the path held.  Without a path StartDocA fails.
// - PageSetupDlgA shows nothing.  It answers as scripted
//   (platformScriptPageSetup), else confirms: the paper of the DEVMODE it
//   was given (A4 portrait without one) and the margins it was given with
//   PSD_MARGINS, else 10 mm, in the unit its flags ask for.
#pragma once

#include "kyrelplatform/drawing.h"

constexpr int kPrinterDotsPerInch = 600;

// DEVMODE fields flags.
constexpr uint32_t DM_ORIENTATION = 0x1;
constexpr uint32_t DM_PAPERSIZE = 0x2;
constexpr uint32_t DM_PAPERLENGTH = 0x4;
constexpr uint32_t DM_PAPERWIDTH = 0x8;
// Orientations.
constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;
// Paper codes this printer knows; any other takes the DEVMODE's paper
// width and length (DM_PAPERWIDTH, DM_PAPERLENGTH).
constexpr int16_t DMPAPER_LETTER = 1;
constexpr int16_t DMPAPER_A4 = 9;

// The printer's settings, in the 148-byte layout stored by callers.
// Lengths in tenths of a millimetre.
struct DEVMODEA {
  char dmDeviceName[32];
  uint16_t dmSpecVersion;
  uint16_t dmDriverVersion;
  uint16_t dmSize;
  uint16_t dmDriverExtra;
  uint32_t dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;
  int16_t dmPaperWidth;
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  char dmFormName[32];
  uint16_t dmLogPixels;
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
  uint32_t dmDisplayFlags;
  uint32_t dmDisplayFrequency;
  uint32_t dmICMMethod;
  uint32_t dmICMIntent;
  uint32_t dmMediaType;
  uint32_t dmDitherType;
  uint32_t dmReserved1;
  uint32_t dmReserved2;
};
static_assert(sizeof(DEVMODEA) == 148);

// A global block: these offsets, then the zero-terminated names.
struct DEVNAMES {
  uint16_t wDriverOffset;
  uint16_t wDeviceOffset;
  uint16_t wOutputOffset;
  uint16_t wDefault;
};

// Page set-up flags.
constexpr uint32_t PSD_MARGINS = 0x2;
constexpr uint32_t PSD_INTHOUSANDTHSOFINCHES = 0x4;
constexpr uint32_t PSD_INHUNDREDTHSOFMILLIMETERS = 0x8;

struct PAGESETUPDLGA {
  uint32_t lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // DEVMODEA block, or null; the dialog may replace it
  HGLOBAL hDevNames;  // DEVNAMES block, or null; the dialog may replace it
  uint32_t Flags;
  POINT ptPaperSize;  // out: paper in the unit
  RECT rtMinMargin;
  RECT rtMargin;  // in with PSD_MARGINS, out always: left, top, right, bottom in the unit
  void* hInstance;
  intptr_t lCustData;
  void* lpfnPageSetupHook;
  void* lpfnPagePaintHook;
  const char* lpPageSetupTemplateName;
  HGLOBAL hPageSetupTemplate;
};

struct DOCINFOA {
  int cbSize;
  const char* lpszDocName;
  const char* lpszOutput;
  const char* lpszDatatype;
  uint32_t fwType;
};

// What the next page set-up dialogs answer until scripted again.  paper: a
// paper code, or 0 for paperWidth x paperLength (tenths of a millimetre);
// -1 keeps the DEVMODE's.  orientation: DMORIENT_*, or 0 to keep it.
struct PAGE_SETUP_SCRIPT {
  bool confirm;
  int16_t paper;
  int16_t paperWidth, paperLength;
  int16_t orientation;
};

extern "C" {

// The printer's device context for that device (driver and device names
// must not be empty); the DEVMODE (copied) gives its paper.  Null otherwise.
// Deleted with DeleteDC (a document still open is abandoned).
KYREL_PLATFORM_API HDC CreateDCA(const char* driver, const char* device, const char* port, const DEVMODEA* mode);

// A document: a positive job number, or 0 or less when no output path is
// set, a document is already open, or its file cannot be made.
KYREL_PLATFORM_API int StartDocA(HDC dc, const DOCINFOA* info);
KYREL_PLATFORM_API int StartPage(HDC dc);
// Positive on success; 0 or less when no page or document is open or a
// write failed (the document then fails at EndDoc).
KYREL_PLATFORM_API int EndPage(HDC dc);
// Positive when the file is complete at its path; otherwise 0 or less,
// nothing left.
KYREL_PLATFORM_API int EndDoc(HDC dc);
KYREL_PLATFORM_API int AbortDoc(HDC dc);

// The dialog: true when confirmed (the record filled, DEVMODE and DEVNAMES
// blocks made when it held none), false when cancelled or the record is
// not valid (its size, a block that is not one).
KYREL_PLATFORM_API int PageSetupDlgA(PAGESETUPDLGA* dialog);

// Where the next documents are written (copied); null or "" sets none.
KYREL_PLATFORM_API void platformSetPrinterOutput(const char* path);
// The answer of the next page set-up dialogs; null restores the default.
KYREL_PLATFORM_API void platformScriptPageSetup(const PAGE_SETUP_SCRIPT* script);
}
