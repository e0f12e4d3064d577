// The BMP driver: its road, its canvas and its hooks.
#include "bmpdrv/bmp_canvas.h"

#include <cstring>

#include "geokern/dib.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/entry.h"
#include "print/common/line_pens.h"

namespace bmpdrv {

namespace {

using printdrv::kMsgOutputNotOpened;
using printdrv::LineKind;

constexpr COLORREF kWhite = RGB(255, 255, 255);
// Lines are one pixel wide on the screen-resolution picture.
constexpr int kPenWidth = 1;

// The pens of the run, from PRST until the canvas is released.
printdrv::LinePens gPens;

BMP_STATE* stateOf(PRINTINFO* info) { return info ? static_cast<BMP_STATE*>(info->driverState) : nullptr; }

// Pens, bitmap and memory context, whichever are still held.
void releaseCanvas(BMP_STATE* s) {
  gPens.release();
  if (!s) return;
  if (s->memory && s->bitmap) SelectObject(s->memory, s->previousBitmap);
  if (s->bitmap) DeleteObject(s->bitmap);
  if (s->memory) DeleteDC(s->memory);
  s->memory = nullptr;
  s->bitmap = nullptr;
  s->previousBitmap = nullptr;
}

// The run ends without a picture.
void refuse() {
  _KRUN_alrtAlert(kMsgOutputNotOpened);
  _TRUN_protoReturn();
}

// The picture's sides from the corners; false when the area is not
// positive, a side is above kMaxSide, or a corner is missing.
bool areaOf(BMP_STATE* s, const char* answer, int* width, int* height) {
  if (!_TRUN_protoMatch(answer, "topleft", protoPoint, s->topLeft) ||
      !_TRUN_protoMatch(answer, "bottomright", protoPoint, s->bottomRight))
    return false;
  const long long w = (long long)s->bottomRight[0] - s->topLeft[0];
  const long long h = (long long)s->bottomRight[1] - s->topLeft[1];
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  *width = int(w), *height = int(h);
  return true;
}

void line(PRINTINFO* info, LineKind kind, int x1, int y1, int x2, int y2) {
  if (BMP_STATE* s = stateOf(info); s && s->memory) printdrv::drawLine(s->memory, gPens, kind, x1, y1, x2, y2);
}

}  // namespace

int bmpOPEN(void** slot, TOOLEVENT*) {
  auto* s = static_cast<BMP_STATE*>(Alloc(1, sizeof(BMP_STATE)));
  *slot = s;
  s->tool = gTargetContext ? _KRUN_extFindToolById(gTargetContext->toolId) : nullptr;
  if (!s->tool) {
    _TRUN_protoReturn();
    return 0;
  }
  s->tool->colour = 1;
  s->tool->dpi = kBmpDotsPerInch;
  s->tool->zoom = kBmpZoom;
  _TRUN_protoAppendCmd("save", protoFlag, 0);
  _TRUN_protoAppendCmd("ext", protoString, ".bmp");
  _TRUN_protoAppendCmd("name", protoString, msgGetMessage(s->tool->realNameId));
  _TRUN_protoSend(gToolNames[kToolBrowser]);
  return 0;
}

int bmpRTRN(void* state, TOOLEVENT* event) {
  auto* s = static_cast<BMP_STATE*>(state);
  const char* answer = _TRUN_protoGetResult(event);
  char* path = nullptr;
  if (_TRUN_protoMatch(answer, "file", protoString, &path)) {
    Free(s->path);
    s->path = path;
    _TRUN_protoAppendVarCmd("notscaled", protoFlag, 0, "canlandscape", protoFlag, 0, "nosetup", protoFlag, 0,
                            "nomargins", protoFlag, 0, "usersize", protoFlag, 0, "driver", protoString,
                            s->tool->name, nullptr);
    _TRUN_protoSend(gToolNames[kToolPrint]);
    return 0;
  }
  if (!_TRUN_protoMatch(answer, "printok", protoFlag, nullptr)) {
    _TRUN_protoReturn();
    return 0;
  }
  int width = 0, height = 0;
  if (!s->path || !areaOf(s, answer, &width, &height)) {
    refuse();
    return 0;
  }
  const int16_t metrics[8] = {0, 0, int16_t(width), int16_t(height), 0, 0, int16_t(width), int16_t(height)};
  std::memcpy(s->tool->pageMetrics, metrics, sizeof metrics);
  _TRUN_ctxtPrintBegin();
  return 0;
}

int bmpPRST(void* state) {
  auto* s = static_cast<BMP_STATE*>(state);
  printdrv::writeLineHooks(s, {bmpColour, bmpLine, bmpDottedLine, bmpDashDotLine, bmpText, nullptr});
  releaseCanvas(s);
  HDC screen = GetDC(nullptr);
  s->memory = CreateCompatibleDC(screen);
  SetBkMode(s->memory, TRANSPARENT);
  SetTextColor(s->memory, kWhite);
  s->bitmap = CreateCompatibleBitmap(screen, s->tool->pageMetrics[2], s->tool->pageMetrics[3]);
  ReleaseDC(nullptr, screen);
  if (s->bitmap) {
    s->previousBitmap = SelectObject(s->memory, s->bitmap);
    HGDIOBJ brush = SelectObject(s->memory, GetStockObject(BLACK_BRUSH));
    PatBlt(s->memory, 0, 0, s->tool->pageMetrics[2], s->tool->pageMetrics[3], PATCOPY);
    SelectObject(s->memory, brush);
  }
  // The area's sides are checked (kMaxSide) and the bitmap of the largest
  // fits a block: what fails here is memory.
  if (!s->bitmap || !gPens.make(s->memory, s->tool->dpi, kPenWidth, kWhite)) {
    releaseCanvas(s);
    _KRUN_alrtAlert(kMsgOutOfMemory);
    _TRUN_ctxtPrintEnd();
    return 0;
  }
  _TRUN_ctxtPrintDo();
  return 0;
}

int bmpPREN(void* state) {
  auto* s = static_cast<BMP_STATE*>(state);
  // The writer's last error says why (the path refused, or a write that
  // failed): the alert only says that no picture was written.
  if (s->memory && s->bitmap && !SaveBmpFromDDB(s->memory, s->bitmap, s->path))
    _KRUN_alrtAlert(kMsgExportFailed);
  releaseCanvas(s);
  _TRUN_protoReturn();
  return 0;
}

int bmpEXIT(void** slot) {
  auto* s = static_cast<BMP_STATE*>(*slot);
  releaseCanvas(s);
  if (s) Free(s->path);
  Free(*slot);
  *slot = nullptr;
  return 0;
}

void bmpColour(PRINTINFO* info, const unsigned char rgb[3]) {
  BMP_STATE* s = stateOf(info);
  if (s && s->memory && rgb) gPens.make(s->memory, s->tool->dpi, kPenWidth, RGB(rgb[0], rgb[1], rgb[2]));
}

void bmpLine(PRINTINFO* info, int x1, int y1, int x2, int y2) { line(info, LineKind::kSolid, x1, y1, x2, y2); }
void bmpDottedLine(PRINTINFO* info, int x1, int y1, int x2, int y2) { line(info, LineKind::kDotted, x1, y1, x2, y2); }
void bmpDashDotLine(PRINTINFO* info, int x1, int y1, int x2, int y2) {
  line(info, LineKind::kDashDot, x1, y1, x2, y2);
}

void bmpText(PRINTINFO* info, int x, int y, const char* text) {
  if (BMP_STATE* s = stateOf(info); s && s->memory && text) TextOutA(s->memory, x, y, text, int(std::strlen(text)));
}

}  // namespace bmpdrv
