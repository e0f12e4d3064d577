// Font files through the TrueType reader, for the Windows Unicode and the
// Macintosh Roman maps, and what it reads through the outline code: every
// contour as a curve, and every glyph a byte code reaches and a short
// string as curve objects in a stand-in window.  Whatever an input makes is released again: the
// allocator's live blocks must come back to where they were.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "font_builder.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/testing.h"
#include "geokern/ttfont.h"
#include "kyrelhost/host.h"
#include "scratch_file.h"

namespace {

void outlines(TTFONT* font) {
  if (!font->glyphs) return;
  const POINT3D unit{1, 1, 1};
  for (int g = 0; g < font->numGlyphs; ++g)
    for (int c = 0; c < font->glyphs[g].numContours; ++c) {
      NURBS* curve = Contour_2_NURBS(&font->glyphs[g], c, font->unitsPerEm, 0.0, &unit);
      if (!curve || !Check_NURBS(curve)) __builtin_trap();
      const POINT3D &first = curve->ctrlPts[0], &last = curve->ctrlPts[curve->numPts - 1];
      if (first.x != last.x || first.y != last.y) __builtin_trap();
      Free_NURBS(curve);
    }
  // Each glyph a byte code reaches, once, as curve objects; then a short
  // string with kerning and a gap.
  std::vector<bool> seen(font->numGlyphs);
  const POINT3D pen{1, 0, 0};
  for (int code = 0; code < 256; ++code) {
    const uint16_t g = Glyph_Index_TTFONT(font, uint16_t(code));
    if (seen[g]) continue;
    seen[g] = true;
    Free_GEN3D(Char_2_REP3D(font, uint16_t(code), &unit, &pen));
  }
  const float origin[2] = {0, 0};
  Free_GEN3D(String_2_REP3D(font, "AV \xE9", origin, &unit));
}

void readAll(const char* path) {
  const int selectors[][3] = {{3, 1, 0x409}, {1, 0, 0}};
  for (const auto& s : selectors) {
    TTFONT* font = Read_TTFONT(path, s[0], s[1], s[2]);
    if (!font || font->image) __builtin_trap();
    for (int code = 0; code < 0x10000; code += 97)
      if (font->glyphs && Glyph_Index_TTFONT(font, uint16_t(code)) >= font->numGlyphs) __builtin_trap();
    outlines(font);
    Free_TTFONT(font);
  }
}

bool scratch(const char* path, const void* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The window, and what the kernel makes once on first use (read through a
// small good font), come before the first input and are not counted
// against it.
bool setUp() {
  kyrelhost::bind();
  kyrelhost::openWindow();
  const std::vector<uint8_t> font = fonttest::assemble(fonttest::lettersFont().tables()).bytes;
  const char* path = fuzz::scratchPath("ttfont");
  if (!scratch(path, font.data(), font.size())) std::abort();
  readAll(path);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const bool ready = setUp();
  return ready ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  const char* path = fuzz::scratchPath("ttfont");
  if (!scratch(path, data, size)) std::abort();
  const long live = geokernLiveBlocks();
  readAll(path);
  if (geokernLiveBlocks() != live) __builtin_trap();
  return 0;
}
