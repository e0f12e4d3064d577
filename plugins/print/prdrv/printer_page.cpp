// The printer driver: page set-up, the printer context, the page and its
// hooks.
#include "prdrv/printer_page.h"

#include <cmath>
#include <cstring>
#include <string>

#include "geokern/dib.h"
#include "geokern/memory.h"
#include "geokern/prefs.h"
#include "geokern/units.h"
#include "kyrelplugin/entry.h"
#include "print/common/line_pens.h"

namespace prdrv {

namespace {

using printdrv::kMsgOutputNotOpened;
using printdrv::LineKind;

constexpr const char* kDocumentName = "Kyrel document";
// The record's unit codes and what one unit is in inches.
constexpr uint8_t kUnitThousandthsOfInch = 1;
constexpr double kThousandthOfInch = 0.001, kHundredthOfMm = 1.0 / 2540;
constexpr float kZoomPercent = 100;

// The run's printer context (from OPEN to the end of PRDO) and pens.
HDC gPrinter = nullptr;
printdrv::LinePens gPens;

void deletePrinter() {
  gPens.release();
  if (gPrinter) DeleteDC(gPrinter);
  gPrinter = nullptr;
}

EXT_TOOL* runningTool() { return gTargetContext ? _KRUN_extFindToolById(gTargetContext->toolId) : nullptr; }

// A DEVNAMES block of the record's three names (default flag 0).
HGLOBAL devNamesOf(const PRINT_PRIVATE_INFO& r) {
  const std::string names = std::string(r.driver) + '\0' + r.device + '\0' + r.port + '\0';
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DEVNAMES) + names.size());
  auto* d = static_cast<DEVNAMES*>(GlobalLock(block));
  if (!d) return nullptr;
  d->wDriverOffset = sizeof(DEVNAMES);
  d->wDeviceOffset = uint16_t(d->wDriverOffset + std::strlen(r.driver) + 1);
  d->wOutputOffset = uint16_t(d->wDeviceOffset + std::strlen(r.device) + 1);
  std::memcpy(reinterpret_cast<char*>(d) + sizeof(DEVNAMES), names.data(), names.size());
  GlobalUnlock(block);
  return block;
}

// A global block holding a copy of the record's DEVMODE bytes.
HGLOBAL devModeOf(const PRINT_PRIVATE_INFO& r) {
  HGLOBAL block = GlobalAlloc(GHND, sizeof r.devMode);
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, r.devMode, sizeof r.devMode);
    GlobalUnlock(block);
  }
  return block;
}

// Copies the name at offset of a DEVNAMES block (size bytes) into out,
// cut to fit; "" when the offset lies outside.
void nameAt(const char* block, size_t size, uint16_t offset, char (&out)[256]) {
  out[0] = '\0';
  if (offset >= size) return;
  const size_t length = strnlen(block + offset, std::min(size - offset, sizeof out - 1));
  std::memcpy(out, block + offset, length);
  out[length] = '\0';
}

// The dialog's answer as a record; false when a block is unreadable or
// both the driver and the device names are empty.
bool recordOf(const PAGESETUPDLGA& d, PRINT_PRIVATE_INFO* r) {
  *r = PRINT_PRIVATE_INFO{};
  const auto* names = static_cast<const char*>(GlobalLock(d.hDevNames));
  const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(d.hDevMode));
  const bool readable = names && mode && GlobalSize(d.hDevNames) >= sizeof(DEVNAMES) &&
                        GlobalSize(d.hDevMode) >= sizeof(DEVMODEA);
  if (readable) {
    const auto* header = reinterpret_cast<const DEVNAMES*>(names);
    const size_t size = GlobalSize(d.hDevNames);
    nameAt(names, size, header->wDriverOffset, r->driver);
    nameAt(names, size, header->wDeviceOffset, r->device);
    nameAt(names, size, header->wOutputOffset, r->port);
    r->landscape = (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE;
    r->paperCode = mode->dmPaperSize;
    std::memcpy(r->devMode, mode, sizeof r->devMode);
  }
  if (names) GlobalUnlock(d.hDevNames);
  if (mode) GlobalUnlock(d.hDevMode);
  r->unit = (d.Flags & PSD_INTHOUSANDTHSOFINCHES) ? kUnitThousandthsOfInch : 0;
  r->paperWidth = d.ptPaperSize.x;
  r->paperHeight = d.ptPaperSize.y;
  r->margins[0] = d.rtMargin.left;
  r->margins[1] = d.rtMargin.top;
  r->margins[2] = d.rtMargin.right;
  r->margins[3] = d.rtMargin.bottom;
  return readable && (r->driver[0] || r->device[0]);
}

// The page set-up dialog over the stored record (or none); true when the
// user confirmed and the new record is stored.
bool pageSetup() {
  const auto* stored = static_cast<const PRINT_PRIVATE_INFO*>(_TRUN_printGetPrivateInfo());
  PAGESETUPDLGA d{};
  d.lStructSize = sizeof d;
  if (stored) {
    d.hDevMode = devModeOf(*stored);
    d.hDevNames = devNamesOf(*stored);
    d.rtMargin = RECT{stored->margins[0], stored->margins[1], stored->margins[2], stored->margins[3]};
    d.Flags = PSD_MARGINS |
              (stored->unit == kUnitThousandthsOfInch ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS);
  } else {
    const int unit = gPrefsPtr ? gPrefsPtr->lengthUnit : kUnitPlain;
    d.Flags = unit == kUnitFeetFraction || unit == kUnitFeetDecimal ? PSD_INTHOUSANDTHSOFINCHES
                                                               : PSD_INHUNDREDTHSOFMILLIMETERS;
  }
  PRINT_PRIVATE_INFO record;
  const bool ok = PageSetupDlgA(&d) && recordOf(d, &record);
  if (ok) _TRUN_printSetPrivateInfo(&record, int(sizeof record));
  GlobalFree(d.hDevMode);
  GlobalFree(d.hDevNames);
  return ok;
}

// The printer context of the stored record; null when it cannot be made.
HDC printerOf(const PRINT_PRIVATE_INFO& r) {
  HGLOBAL block = devModeOf(r);
  const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(block));
  HDC dc = mode ? CreateDCA(r.driver, r.device, nullptr, mode) : nullptr;
  if (mode) GlobalUnlock(block);
  GlobalFree(block);
  return dc;
}

// The page metrics in device pixels (y upward from the bottom edge);
// false when one does not fit the record's 16-bit field.
bool pageMetrics(HDC dc, const PRINT_PRIVATE_INFO& r, EXT_TOOL* tool) {
  const double dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  const double f = r.unit == kUnitThousandthsOfInch ? kThousandthOfInch : kHundredthOfMm;
  const double width = std::trunc(dpiX * r.paperWidth * f), height = std::trunc(dpiY * r.paperHeight * f);
  const double m[8] = {0,
                       0,
                       width,
                       height,
                       std::trunc(dpiX * r.margins[0] * f),
                       std::trunc(dpiY * r.margins[3] * f),
                       width - std::trunc(dpiX * r.margins[2] * f),
                       height - std::trunc(dpiY * r.margins[1] * f)};
  for (double v : m)
    if (!(v >= 0 && v <= kMaxPagePixels)) return false;
  for (int i = 0; i < 8; ++i) tool->pageMetrics[i] = int16_t(m[i]);
  tool->dpi = float(dpiX);
  tool->zoom = kZoomPercent;
  return true;
}

void line(LineKind kind, int x1, int y1, int x2, int y2) {
  if (gPrinter) printdrv::drawLine(gPrinter, gPens, kind, x1, y1, x2, y2);
}

float penDpi(const PRINTINFO* info) { return info && info->tool ? info->tool->dpi : float(kPrinterDotsPerInch); }

}  // namespace

int prOPEN(void** slot, TOOLEVENT* event) {
  *slot = Alloc(1, sizeof(int32_t));
  deletePrinter();
  const bool setup = _TRUN_protoMatchOption(_TRUN_protoGetResult(event), "setup");
  if (!_TRUN_printGetPrivateInfo() || setup) {
    const bool confirmed = pageSetup();
    if (setup || !confirmed) {
      _TRUN_protoReturn();
      return 0;
    }
  }
  const auto* record = static_cast<const PRINT_PRIVATE_INFO*>(_TRUN_printGetPrivateInfo());
  EXT_TOOL* tool = runningTool();
  gPrinter = record && tool ? printerOf(*record) : nullptr;
  if (!gPrinter) {
    _TRUN_protoReturn();
    return 0;
  }
  if (!pageMetrics(gPrinter, *record, tool) || !gPens.make(gPrinter, tool->dpi, kPenWidth, RGB(0, 0, 0))) {
    deletePrinter();
    _KRUN_alrtAlert(kMsgOutputNotOpened);
    _TRUN_protoReturn();
    return 0;
  }
  _TRUN_protoAppendVarCmd("nosetup", protoFlag, 0, "driver", protoString, tool->name, nullptr);
  if (record->landscape) _TRUN_protoAppendCmd("landscape", protoFlag, 0);
  _TRUN_protoSend(gToolNames[kToolPrint]);
  return 0;
}

int prRTRN(void*, TOOLEVENT* event) {
  if (_TRUN_protoMatch(_TRUN_protoGetResult(event), "printok", protoFlag, nullptr)) {
    _TRUN_ctxtPrintBegin();
    _TRUN_ctxtPrintDo();
    _TRUN_ctxtPrintEnd();
  } else {
    _TRUN_protoReturn();
  }
  return 0;
}

int prPRST(void* state) {
  printdrv::writeLineHooks(state, {prColour, prLine, prDottedLine, prDashDotLine, prText, prBitmap});
  return 0;
}

int prPRDO(void*) {
  if (!gPrinter) return 0;
  const DOCINFOA doc{int(sizeof(DOCINFOA)), kDocumentName, nullptr, nullptr, 0};
  if (StartDocA(gPrinter, &doc) <= 0) {
    deletePrinter();
    _KRUN_alrtAlert(kMsgOutputNotOpened);
    return 0;
  }
  StartPage(gPrinter);
  const int16_t* m = printInfos && printInfos->tool ? printInfos->tool->pageMetrics : nullptr;
  SelectClipRgn(gPrinter, nullptr);
  if (m) {
    // The printable area, y downward; in landscape the vertical bounds come
    // the other way round, which is the same rectangle.
    const int top = m[3] - m[7], bottom = m[3] - m[5];
    if (p_landscape) IntersectClipRect(gPrinter, m[4], bottom, m[6], top);
    else IntersectClipRect(gPrinter, m[4], top, m[6], bottom);
  }
  _TRUN_printSpoolAll(printInfos);
  const bool pageEnded = EndPage(gPrinter) > 0;
  const bool printed = EndDoc(gPrinter) > 0 && pageEnded;
  deletePrinter();
  // The document opened: what failed was writing it (the printer's last
  // error says why).
  if (!printed) _KRUN_alrtAlert(kMsgExportFailed);
  return 0;
}

int prPREN(void*) {
  gPens.release();
  _TRUN_protoReturn();
  return 0;
}

int prEXIT(void** slot) {
  deletePrinter();
  Free(*slot);
  *slot = nullptr;
  return 0;
}

void prColour(PRINTINFO* info, const unsigned char rgb[3]) {
  if (gPrinter && rgb) gPens.make(gPrinter, penDpi(info), kPenWidth, RGB(rgb[0], rgb[1], rgb[2]));
}

void prLine(PRINTINFO*, int x1, int y1, int x2, int y2) { line(LineKind::kSolid, x1, y1, x2, y2); }
void prDottedLine(PRINTINFO*, int x1, int y1, int x2, int y2) { line(LineKind::kDotted, x1, y1, x2, y2); }
void prDashDotLine(PRINTINFO*, int x1, int y1, int x2, int y2) { line(LineKind::kDashDot, x1, y1, x2, y2); }

void prText(PRINTINFO*, int x, int y, const char* text) {
  if (!gPrinter || !text) return;
  SetTextColor(gPrinter, RGB(0, 0, 0));
  TextOutA(gPrinter, x, y, text, int(std::strlen(text)));
}

// The host bitmap's whole DIB at the page's origin, at its size (x and y
// are not used); a DIB shorter than its header says is not drawn.
void prBitmap(PRINTINFO*, int, int, void* bitmap) {
  const auto* b = static_cast<const HOST_BITMAP*>(bitmap);
  if (!gPrinter || !b || !b->dib) return;
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(b->dib));
  if (!header) return;
  const size_t size = GlobalSize(b->dib);
  if (size >= sizeof(BITMAPINFOHEADER) && header->biSize >= sizeof(BITMAPINFOHEADER) && header->biWidth > 0 &&
      header->biHeight > 0) {
    const size_t masks = header->biCompression == BI_BITFIELDS && header->biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
    const size_t offset = header->biSize + size_t(PaletteSize(header)) + masks;
    const size_t image =
        (size_t(header->biWidth) * header->biBitCount + 31) / 32 * 4 * size_t(header->biHeight);
    if (offset <= size && image <= size - offset)
      StretchDIBits(gPrinter, 0, 0, b->width, b->height, 0, 0, b->width, b->height,
                    reinterpret_cast<const unsigned char*>(header) + offset, reinterpret_cast<const BITMAPINFO*>(header),
                    DIB_RGB_COLORS, SRCCOPY);
  }
  GlobalUnlock(b->dib);
}

}  // namespace prdrv
