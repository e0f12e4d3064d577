// Style materials and ramps: the named entries of each ramp kind, the HSL
// kinds against the colorsys formulas in double precision, the range
// materials, and a refused ramp keeping the old one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "kyrelrender/material.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"
#include "row_name.h"

using rendertest::Context;
using rendertest::rowName;
using rendertest::CountingMemory;

namespace {

// The channels are ints so that differences can be negative and printing gives numbers rather than
// characters. The defaulted comparison is what lets EXPECT_EQ take whole colours.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Reads the entry byte by byte in memory order, red at the lowest address, so the result doesn't
// depend on the machine's byte order.
Rgba entry(const uint32_t* table, int i) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(table + i);
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// A style of the context with slot colour 0 and a ramp kind, as the style
// preparation leaves it.
rt_style* rampStyle(rt_context* c, const float colour[3], int kind) {
  rt_style* s = rt_get_style(c, 1);
  std::copy(colour, colour + 3, s->slot_colours[0]);
  s->ramp_kind = kind;
  return s;
}

// Builds a ramp from the style alone, with no object, and copies it out so that the table can be
// freed here. The checks inside don't stop the test: a build that leaves the table null yields an
// empty vector, so callers must assert the size before indexing.
std::vector<Rgba> buildRamp(rt_context* c, const float colour[3], int kind) {
  uint32_t* table = nullptr;
  int32_t count = 0;
  EXPECT_EQ(rt_build_style_ramp(nullptr, rampStyle(c, colour, kind), &table, &count), 0);
  EXPECT_EQ(count, RT_RAMP_ENTRIES);
  std::vector<Rgba> out;
  for (int i = 0; table && i < count; ++i) out.push_back(entry(table, i));
  rt_free(table);
  return out;
}

// Entries from..to (inclusive) all hold one colour.
struct Span {
  int from, to;
  Rgba colour;
};

// The runs need not cover the table; entries between them go unchecked. In the expected bytes the
// base colour is rounded first and scaled values are then cut down: 0.5 * 255 = 127.5 gives 128,
// while half of 255, also 127.5, gives 127.
struct RampCase {
  const char* label;
  float colour[3];
  int kind;
  std::vector<Span> runs;
};

constexpr int kTop = RT_RAMP_ENTRIES - 1;

// Bytes worked out by hand from each kind's rule.  Orange (1, 0.5, 0) is
// (255, 128, 0), half (127, 64, 0).  (0.5, 0.25, 0.75) is (128, 64, 191):
// cool to warm starts from 0.2 of it, (25, 12, 38), blue plus 51, and ends
// at 0.966 of it, (123, 61, 184), red and green plus 51.
const RampCase kRampCases[] = {
    {"two tones", {1, 0.5f, 0}, RT_RAMP_TWO_TONES, {{0, 127, {127, 64, 0, 255}}, {128, kTop, {255, 128, 0, 255}}}},
    {"four tones",
     {1, 0, 0},
     RT_RAMP_FOUR_TONES,
     {{0, 89, {127, 0, 0, 255}}, {90, 127, {153, 0, 0, 255}}, {128, 139, {178, 0, 0, 255}},
      {140, kTop, {255, 0, 0, 255}}}},
    {"dither by 16",
     {1, 0.5f, 0},
     RT_RAMP_DITHER_16,
     {{16, 16, {255, 128, 0, 255}}, {17, 17, {127, 64, 0, 255}}, {254, 254, {255, 128, 0, 255}},
      {255, 255, {127, 64, 0, 255}}}},
    {"dither by 32",
     {1, 0.5f, 0},
     RT_RAMP_DITHER_32,
     {{0, 31, {127, 64, 0, 255}}, {224, 251, {255, 128, 0, 255}}, {252, kTop, {127, 64, 0, 255}}}},
    {"cool to warm",
     {0.5f, 0.25f, 0.75f},
     RT_RAMP_COOL_TO_WARM,
     {{0, 0, {25, 12, 89, 255}}, {kTop, kTop, {174, 112, 184, 255}}}},
    {"cool to warm of white clamped at 255",
     {1, 1, 1},
     RT_RAMP_COOL_TO_WARM,
     {{0, 0, {51, 51, 102, 255}}, {kTop, kTop, {255, 255, 246, 255}}}},
    {"slot colour beyond the range clamped first",
     {2, 0.5f, -1},
     RT_RAMP_TWO_TONES,
     {{kTop, kTop, {255, 128, 0, 255}}}},
    {"unknown kind, zero entries", {1, 1, 1}, 9, {{0, kTop, {0, 0, 0, 0}}}},
};

class RampEntries : public testing::TestWithParam<RampCase> {};

TEST_P(RampEntries, HoldTheNamedColours) {
  const RampCase& rc = GetParam();
  Context ctx;
  const std::vector<Rgba> ramp = buildRamp(ctx.get(), rc.colour, rc.kind);
  // Fatal on purpose: the loops below index up to the last entry and would run off a shorter
  // vector.
  ASSERT_EQ(int(ramp.size()), RT_RAMP_ENTRIES);
  for (const Span& run : rc.runs)
    for (int i = run.from; i <= run.to; ++i) EXPECT_EQ(ramp[size_t(i)], run.colour) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RampEntries, testing::ValuesIn(kRampCases), rowName<RampCase>);

// ---- HSL in double precision, as Python's colorsys writes it ----

struct Hls {
  // Hue is a fraction of a full turn, in [0, 1), and lightness comes before saturation, so brace
  // lists must keep the order h, l, s.
  double h, l, s;
};

// Expects channels already within 0..1. Orange (1, 0.5, 0) has l = 0.5 and s = 1; rc, gc, bc are
// 0, 0.5, 1, so h = 0.5 / 6, about 0.083, a twelfth of a turn.
Hls rgbToHls(double r, double g, double b) {
  const double maxc = std::max({r, g, b}), minc = std::min({r, g, b});
  const double sumc = maxc + minc, rangec = maxc - minc, l = sumc / 2;
  // Greys, black and white included, must leave here: their range is zero and the divisions below
  // would be by zero. Their hue is arbitrary and set to 0.
  if (minc == maxc) return {0, l, 0};
  const double s = l <= 0.5 ? rangec / sumc : rangec / (2.0 - maxc - minc);
  const double rc = (maxc - r) / rangec, gc = (maxc - g) / rangec, bc = (maxc - b) / rangec;
  double h;
  // The largest channel picks the base of the hue, 0, 2 or 4 sixths of a turn, and the other two
  // shift it by at most one sixth either way. On a tie the earlier test wins, as with olive, whose
  // red and green are equal.
  if (r == maxc)
    h = bc - gc;
  else if (g == maxc)
    h = 2.0 + rc - bc;
  else
    h = 4.0 + gc - rc;
  // A red-dominant colour with more blue than green comes out negative here: (0.9, 0.1, 0.5) gives
  // -0.5 / 6, about -0.083, which the next step wraps to 0.917.
  h = std::fmod(h / 6.0, 1.0);
  if (h < 0) h += 1;  // Python's % takes the sign of the divisor
  return {h, l, s};
}

// One channel as a function of hue: it climbs from m1 to m2 over the first sixth of the turn,
// stays at m2 until a half, falls back by two thirds and rests at m1. The wrap is needed because
// callers pass hues shifted by a third, which can leave 0..1 at either end.
double hueValue(double m1, double m2, double hue) {
  hue = std::fmod(hue, 1.0);
  if (hue < 0) hue += 1;
  if (hue < 1.0 / 6) return m1 + (m2 - m1) * hue * 6.0;
  if (hue < 0.5) return m2;
  if (hue < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - hue) * 6.0;
  return m1;
}

void hlsToRgb(Hls c, double out[3]) {
  if (c.s == 0) {
    out[0] = out[1] = out[2] = c.l;
    return;
  }
  // m2 is the largest channel and m1 the smallest, with the lightness midway between them. For
  // orange, m2 = 1 and m1 = 0; the shifted hues 0.417, 0.083 and -0.25 then give back 1, 0.5 and
  // 0.
  const double m2 = c.l <= 0.5 ? c.l * (1.0 + c.s) : c.l + c.s - c.l * c.s;
  const double m1 = 2.0 * c.l - m2;
  out[0] = hueValue(m1, m2, c.h + 1.0 / 3);
  out[1] = hueValue(m1, m2, c.h);
  out[2] = hueValue(m1, m2, c.h - 1.0 / 3);
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The entry i of kinds 3 and 5 from the kinds' rules over colorsys.
Rgba hslEntry(int kind, const float colour[3], int i) {
  // Clamped before the conversion, so (1.5, -0.2, 0.5) is treated as (1, 0, 0.5).
  const Hls base = rgbToHls(clamp01(colour[0]), clamp01(colour[1]), clamp01(colour[2]));
  const double t = i / 255.0;
  // Lightness kind: lightness goes from half the base to all of it, while saturation grows from
  // none to 1.5 times the base, capped at 1; a fully saturated colour reaches the cap at entry
  // 170. Hue sweep: the hue makes one whole turn and ends where it began, while lightness climbs
  // from black to the base.
  Hls c;
  if (kind == RT_RAMP_LIGHTNESS)
    c = {base.h, clamp01(base.l * 0.5 + t * base.l * 0.5), clamp01(1.5 * t * base.s)};
  else
    c = {std::fmod(base.h + t, 1.0), clamp01(base.l * t), clamp01(base.s)};
  double rgb[3];
  hlsToRgb(c, rgb);
  // Cut down, not rounded, so a tiny arithmetic difference near a whole number can move a byte by
  // one. That is why the comparison allows a gap of 1.
  return {int(rgb[0] * 255), int(rgb[1] * 255), int(rgb[2] * 255), 255};
}

struct HslCase {
  const char* label;
  float colour[3];
};

// The rows reach each branch of the conversion: each channel as the largest, lightness on both
// sides of one half (dark and pale), a tie for the largest (olive), and the early return for zero
// range (grey and black).
const HslCase kHslColours[] = {
    {"red", {1, 0, 0}},
    {"orange", {1, 0.5f, 0}},
    {"sky", {0.2f, 0.4f, 0.8f}},
    {"magenta", {0.9f, 0.1f, 0.5f}},
    {"green", {0.3f, 0.8f, 0.3f}},
    {"teal", {0.1f, 0.7f, 0.5f}},
    {"olive", {0.75f, 0.75f, 0.2f}},
    {"violet", {0.55f, 0.2f, 0.9f}},
    {"dark", {0.1f, 0.05f, 0.2f}},
    {"pale", {0.9f, 0.95f, 0.8f}},
    {"grey", {0.6f, 0.6f, 0.6f}},
    {"black", {0, 0, 0}},
    {"beyond the range", {1.5f, -0.2f, 0.5f}},
};

class HslRamps : public testing::TestWithParam<HslCase> {};

TEST_P(HslRamps, MatchColorsysWithinOneByte) {
  const HslCase& hc = GetParam();
  Context ctx;
  // Both kinds reuse style 1 of the same context; buildRamp sets its colour and kind anew each
  // time.
  for (int kind : {RT_RAMP_LIGHTNESS, RT_RAMP_HUE_SWEEP}) {
    const std::vector<Rgba> ramp = buildRamp(ctx.get(), hc.colour, kind);
    ASSERT_EQ(int(ramp.size()), RT_RAMP_ENTRIES);
    for (int i = 0; i < RT_RAMP_ENTRIES; ++i) {
      const Rgba want = hslEntry(kind, hc.colour, i), got = ramp[size_t(i)];
      const int gaps[3] = {std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)};
      for (int gap : gaps) EXPECT_LE(gap, 1) << "kind " << kind << " entry " << i << " got " << got << " want " << want;
      EXPECT_EQ(got.a, 255);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Colours, HslRamps, testing::ValuesIn(kHslColours), rowName<HslCase>);

TEST(StyleRamp, LightnessOfAGreyRunsFromHalfItsLightnessToAll) {
  Context ctx;
  const float grey[3] = {0.6f, 0.6f, 0.6f};
  const std::vector<Rgba> ramp = buildRamp(ctx.get(), grey, RT_RAMP_LIGHTNESS);
  ASSERT_EQ(int(ramp.size()), RT_RAMP_ENTRIES);
  for (const Rgba& c : ramp) {
    EXPECT_EQ(c.g, c.r);
    EXPECT_EQ(c.b, c.r);
  }
  EXPECT_NEAR(ramp.front().r, 0.3 * 255, 1);
  EXPECT_NEAR(ramp.back().r, 0.6 * 255, 1);
  // Neighbours may be equal: the bytes run only from about 76 to 153, fewer values than there are
  // entries.
  EXPECT_TRUE(std::is_sorted(ramp.begin(), ramp.end(), [](const Rgba& a, const Rgba& b) { return a.r < b.r; }));
}

// ---- range materials ----

struct Styled {
  // Declared first, so the context exists before the object and style are made in it. The object
  // may be null, so each test asserts it before use.
  Context ctx;
  rt_object* object;
  rt_style* style;
  Styled() {
    object = rendertest::buildObject(ctx.get(), 1, rendertest::cube());
    style = rt_get_style(ctx.get(), 1);
    // Each range and channel gets its own value, such as (0.1, 0.11, 0.12) for range 0 and (0.4,
    // 0.41, 0.42) for range 3, so mixed-up ranges or channels would show.
    for (int i = 0; i < RT_GEOMETRY_COUNT; ++i)
      for (int k = 0; k < 3; ++k) style->slot_colours[i][k] = 0.1f * float(i + 1) + 0.01f * float(k);
  }
};

TEST(StyleMaterials, RangesTakeThePrivateMaterialsInTheSlotColours) {
  Styled s;
  ASSERT_NE(s.object, nullptr);
  s.style->ramp_kind = RT_RAMP_TWO_TONES;
  ASSERT_EQ(rt_apply_style_materials(s.object, s.style), 0);
  for (int i = 0; i < RT_GEOMETRY_COUNT; ++i) {
    rt_material* m = s.object->range_materials[i];
    ASSERT_EQ(m, s.object->private_materials[i]) << i;
    // Compared exactly: the slot colours must arrive as the same floats, with no conversion to
    // bytes on the way.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m->properties.colour[k], s.style->slot_colours[i][k]) << i;
    EXPECT_EQ(m->properties.shading_model, i == 0 ? RT_SHADING_RAMP : RT_SHADING_FLAT) << i;
    if (i > 0) {
      EXPECT_EQ(m->ramp, nullptr) << i;
    }
  }
  rt_material* range0 = s.object->range_materials[0];
  ASSERT_NE(range0->ramp, nullptr);
  EXPECT_EQ(range0->ramp_count, RT_RAMP_ENTRIES);
  // Slot colour 0 (0.1, 0.11, 0.12) is (26, 28, 31); the top half is it whole.
  EXPECT_EQ(entry(range0->ramp, kTop), (Rgba{26, 28, 31, 255}));
  // Half of each rounded byte, cut down: 31 / 2 = 15.5 gives 15.
  EXPECT_EQ(entry(range0->ramp, 0), (Rgba{13, 14, 15, 255}));
}

TEST(StyleMaterials, KindZeroShadesFlatAndKeepsTheRamp) {
  Styled s;
  ASSERT_NE(s.object, nullptr);
  s.style->ramp_kind = RT_RAMP_DITHER_16;
  ASSERT_EQ(rt_apply_style_materials(s.object, s.style), 0);
  rt_material* range0 = s.object->range_materials[0];
  const uint32_t* ramp = range0->ramp;
  s.style->ramp_kind = RT_RAMP_NONE;
  ASSERT_EQ(rt_apply_style_materials(s.object, s.style), 0);
  EXPECT_EQ(range0->properties.shading_model, RT_SHADING_FLAT);
  // The same pointer, not just equal contents: going flat changes the shading model and neither
  // frees nor rebuilds the table.
  EXPECT_EQ(range0->ramp, ramp);
  EXPECT_EQ(range0->ramp_count, RT_RAMP_ENTRIES);
}

TEST(StyleMaterials, NoStyleOrAStyleOffChangesNothing) {
  Styled s;
  ASSERT_NE(s.object, nullptr);
  // The material in place before any style is applied; both calls must leave it there instead of
  // swapping in the private one.
  rt_material* own = s.object->range_materials[0];
  s.style->on = 0;
  EXPECT_EQ(rt_apply_style_materials(s.object, s.style), 0);
  EXPECT_EQ(rt_apply_style_materials(s.object, nullptr), 0);
  EXPECT_EQ(s.object->range_materials[0], own);
  EXPECT_EQ(s.object->range_materials[1], nullptr);
  EXPECT_EQ(s.object->private_materials[0]->properties.shading_model, 0);
}

TEST(StyleMaterials, ARefusedRampKeepsTheOldOne) {
  // Declared outside the inner block so that it outlives the context, and the final count is taken
  // after everything has been freed.
  CountingMemory memory;
  {
    Styled s;
    ASSERT_NE(s.object, nullptr);
    s.style->ramp_kind = RT_RAMP_TWO_TONES;
    ASSERT_EQ(rt_apply_style_materials(s.object, s.style), 0);
    rt_material* range0 = s.object->range_materials[0];
    const uint32_t* old = range0->ramp;
    // Copied by value, so the later check still has the old colour even if the table's contents
    // were overwritten.
    const Rgba oldTop = entry(old, kTop);
    s.style->ramp_kind = RT_RAMP_FOUR_TONES;
    // White makes the two ramps easy to tell apart: the old top entry is (26, 28, 31), the new one
    // would be (255, 255, 255).
    for (int k = 0; k < 3; ++k) s.style->slot_colours[0][k] = 1;
    // Refuses from the first request on; 0 below lifts the refusal.
    memory.refuseFrom(1);
    EXPECT_EQ(rt_apply_style_materials(s.object, s.style), -1);
    memory.refuseFrom(0);
    EXPECT_NE(std::string(s.ctx.message()).find("out of memory"), std::string::npos) << s.ctx.message();
    EXPECT_EQ(range0->ramp, old);
    EXPECT_EQ(range0->ramp_count, RT_RAMP_ENTRIES);
    EXPECT_EQ(entry(range0->ramp, kTop), oldTop);
    // The other ranges are coloured all the same.
    EXPECT_EQ(s.object->range_materials[3]->properties.colour[0], s.style->slot_colours[3][0]);
    // Asked again with memory, the new ramp replaces the old.
    EXPECT_EQ(rt_apply_style_materials(s.object, s.style), 0);
    // The lowest of the four tones, half of white: 127.5 cut down to 127. The old ramp held (13,
    // 14, 15) here.
    EXPECT_EQ(entry(range0->ramp, 0), (Rgba{127, 127, 127, 255}));
  }
  EXPECT_EQ(memory.live(), 0);
}

}  // namespace
