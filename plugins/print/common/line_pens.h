// The three pens of the drivers that draw with the platform's lines (the
// printer and the BMP driver): solid, dotted and dash-dot, geometric, of
// one width and colour.  The style's lengths are fractions of the page's
// dots per inch (dotted 1/16 on, 1/14 off; dash-dot 1/7, 1/14, 1/16, 1/14),
// truncated, in the context's device units.
#pragma once

#include "kyrelplatform/drawing.h"
#include "toolhost/toolhost.h"

namespace printdrv {

enum class LineKind { kSolid, kDotted, kDashDot };

class LinePens {
 public:
  LinePens() = default;
  ~LinePens() { release(); }
  LinePens(const LinePens&) = delete;
  LinePens& operator=(const LinePens&) = delete;

  // Deletes the pens held, then makes the three for the context; false
  // (none held) when one cannot be made.
  bool make(HDC dc, float dotsPerInch, int width, COLORREF colour);
  // Deletes the pens held (none must be selected).
  void release();
  bool held() const { return solid_ != nullptr; }
  HGDIOBJ pen(LineKind kind) const;

 private:
  HGDIOBJ solid_ = nullptr, dotted_ = nullptr, dashDot_ = nullptr;
};

// The hooks of a driver drawing with these pens; null leaves a cell clear.
struct LINE_HOOKS {
  DEVPRINT_Colour colour;
  DEVPRINT_Line line, dotted, dashDot;
  DEVPRINT_Text text;
  DEVPRINT_Bitmap bitmap;
};
// PRST's common part: writes the hooks and stores the state in printInfos.
void writeLineHooks(void* state, const LINE_HOOKS& hooks);

// A line in one of the pens: selected, drawn from (x1, y1) to (x2, y2),
// then the pen selected before is put back.
void drawLine(HDC dc, const LinePens& pens, LineKind kind, int x1, int y1, int x2, int y2);

}  // namespace printdrv
