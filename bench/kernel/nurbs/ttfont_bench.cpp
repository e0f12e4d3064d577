// DejaVu Sans (about 6,000 glyphs) beside FreeType, in one run:
//   - Font: the file read and every glyph's outline built (every contour a
//     closed quadratic NURBS curve), then released; FreeType opens the face,
//     loads every glyph unscaled and decomposes its outline, then closes it.
//   - Outlines: the same outlines only, on a font already read and a face
//     already open.
// The argument is the glyph count; the summary after the table gives the
// time per glyph and our time over FreeType's.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <benchmark/benchmark.h>

#include "bench_growth.h"
#include "geokern/nurbs.h"
#include "geokern/ttfont.h"

namespace {

// Every contour of every glyph as a curve; answers the control points made.
long buildOutlines(const TTFONT* font) {
  const POINT3D unit{1, 1, 1};
  long points = 0;
  for (int g = 0; g < font->numGlyphs; ++g)
    for (int c = 0; c < font->glyphs[g].numContours; ++c) {
      NURBS* curve = Contour_2_NURBS(&font->glyphs[g], c, font->unitsPerEm, 0.0, &unit);
      points += curve->numPts;
      Free_NURBS(curve);
    }
  return points;
}

// FreeType's side: the decomposition's segments, counted.
int segment(const FT_Vector*, void* n) {
  ++*static_cast<long*>(n);
  return 0;
}
int conic(const FT_Vector*, const FT_Vector*, void* n) {
  ++*static_cast<long*>(n);
  return 0;
}
int cubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* n) {
  ++*static_cast<long*>(n);
  return 0;
}
const FT_Outline_Funcs kCount{segment, segment, conic, cubic, 0, 0};

long decomposeAll(FT_Face face) {
  long segments = 0;
  for (FT_Long g = 0; g < face->num_glyphs; ++g)
    if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Decompose(&face->glyph->outline, &kCount, &segments);
  return segments;
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

TTFONT* readOurs(benchmark::State& state) {
  TTFONT* font = Read_TTFONT(DEJAVU_SANS, 3, 1, 0x409);
  if (font->status != kTtfontRead) state.SkipWithError("cannot read " DEJAVU_SANS);
  return font;
}

void font(benchmark::State& state) {
  for (auto _ : state) {
    TTFONT* f = readOurs(state);
    benchmark::DoNotOptimize(buildOutlines(f));
    Free_TTFONT(f);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void freeTypeFont(benchmark::State& state) {
  for (auto _ : state) {
    FT_Face face = nullptr;
    if (FT_New_Face(library(), DEJAVU_SANS, 0, &face) != 0) {
      state.SkipWithError("FreeType cannot open " DEJAVU_SANS);
      break;
    }
    benchmark::DoNotOptimize(decomposeAll(face));
    FT_Done_Face(face);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void outlines(benchmark::State& state) {
  TTFONT* f = readOurs(state);
  for (auto _ : state) benchmark::DoNotOptimize(buildOutlines(f));
  Free_TTFONT(f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void freeTypeOutlines(benchmark::State& state) {
  FT_Face face = nullptr;
  if (FT_New_Face(library(), DEJAVU_SANS, 0, &face) != 0) {
    state.SkipWithError("FreeType cannot open " DEJAVU_SANS);
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decomposeAll(face));
  FT_Done_Face(face);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
  TTFONT* probe = Read_TTFONT(DEJAVU_SANS, 3, 1, 0x409);
  const long glyphs = probe->numGlyphs;
  Free_TTFONT(probe);
  const struct {
    const char* name;
    void (*run)(benchmark::State&);
  } families[] = {{"Font/dejavu", font},
                  {"FreeTypeFont/dejavu", freeTypeFont},
                  {"Outlines/dejavu", outlines},
                  {"FreeTypeOutlines/dejavu", freeTypeOutlines}};
  for (const auto& family : families)
    benchmark::RegisterBenchmark(family.name, family.run)->Arg(glyphs)->Unit(benchmark::kMillisecond);
  benchgrowth::compare("Font/dejavu", "FreeTypeFont/dejavu");
  benchgrowth::compare("Outlines/dejavu", "FreeTypeOutlines/dejavu");
  return benchgrowth::run(argc, argv);
}
