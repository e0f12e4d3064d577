// The drivers' three line pens.
#include "line_pens.h"

#include <cmath>
#include <initializer_list>

namespace printdrv {

namespace {

// Parts of an inch of the styles' lengths.
constexpr float kDotOn = 16, kGap = 14, kDash = 7;

HGDIOBJ makePen(int width, COLORREF colour, uint32_t count, const uint32_t* lengths) {
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  const uint32_t style = PS_GEOMETRIC | (count ? PS_USERSTYLE : PS_SOLID);
  return ExtCreatePen(style, uint32_t(width), &brush, count, lengths);
}

// Lengths of a style: fractions of an inch truncated, at least one unit.
uint32_t length(float dotsPerInch, float part) {
  const float v = std::isfinite(dotsPerInch) ? std::trunc(dotsPerInch / part) : 0;
  return v >= 1 ? uint32_t(std::fmin(v, 1e6f)) : 1;
}

}  // namespace

bool LinePens::make(HDC dc, float dotsPerInch, int width, COLORREF colour) {
  release();
  // The lengths are logical units: LPtoDP gives them in the device's (x
  // for the on lengths, y for the gaps).
  POINT logical[2] = {{int(length(dotsPerInch, kDotOn)), int(length(dotsPerInch, kGap))},
                      {int(length(dotsPerInch, kDash)), int(length(dotsPerInch, kGap))}};
  LPtoDP(dc, logical, 2);
  const uint32_t dotted[2] = {uint32_t(logical[0].x), uint32_t(logical[0].y)};
  const uint32_t dashDot[4] = {uint32_t(logical[1].x), uint32_t(logical[1].y), uint32_t(logical[0].x),
                               uint32_t(logical[0].y)};
  solid_ = makePen(width, colour, 0, nullptr);
  dotted_ = makePen(width, colour, 2, dotted);
  dashDot_ = makePen(width, colour, 4, dashDot);
  if (solid_ && dotted_ && dashDot_) return true;
  release();
  return false;
}

void LinePens::release() {
  for (HGDIOBJ* p : {&solid_, &dotted_, &dashDot_}) {
    if (*p) DeleteObject(*p);
    *p = nullptr;
  }
}

HGDIOBJ LinePens::pen(LineKind kind) const {
  switch (kind) {
    case LineKind::kDotted: return dotted_;
    case LineKind::kDashDot: return dashDot_;
    default: return solid_;
  }
}

void writeLineHooks(void* state, const LINE_HOOKS& hooks) {
  devprintcolor = hooks.colour;
  devprintline = hooks.line;
  devprintdotdotline = hooks.dotted;
  devprintdotlongdotline = hooks.dashDot;
  devprinttext = hooks.text;
  devprintbmap = hooks.bitmap;
  if (printInfos) printInfos->driverState = state;
}

void drawLine(HDC dc, const LinePens& pens, LineKind kind, int x1, int y1, int x2, int y2) {
  HGDIOBJ pen = pens.pen(kind);
  if (!pen) return;
  HGDIOBJ previous = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  if (previous) SelectObject(dc, previous);
}

}  // namespace printdrv
