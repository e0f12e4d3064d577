// Procedural 2D textures: the patterns at chosen points, the value curve,
// the preview pixel by pixel and through token 33, and pictures of every
// pattern that ImageMagick reads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "geokern/picture.h"
#include "image_tools.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/noise.h"
#include "render_fixture.h"

using rendertest::Context;
using rendertest::CountingMemory;

namespace {

// Checks procedural 2D textures from single evaluations up to whole pictures. A texture is given a
// ramp that turns a pattern value into recognisable channels, its type and numbers are set, and
// rt_texture2d_eval is compared with colours worked out by hand or from the noise functions. The
// preview is then held to those evaluations byte for byte, and the preview token to the direct
// preview call. Evaluation reads curve coefficients stored in the texture, so a changed bias or
// gain needs them computed again first; the preview computes its own.
constexpr float kPi = 3.14159265f;
// A bias past the curve's upper limit, as close to it as floats go.
const float kBiasPastLimit = std::nextafter(0.9999999f, 1.0f);

// A texture of the context with the channel ramp and its curve prepared.
struct RampTexture {
  // Declared before t because t is allocated from it, and destroyed after the destructor body has
  // freed t.
  Context ctx;
  rt_texture2d* t;
  RampTexture() : t(rt_alloc_texture2d(ctx.get())) {
    // With this ramp a value v shows as red v, green v / 2, blue v / 4 and alpha v, so 0.5 gives
    // 0.5, 0.25, 0.125, 0.5 and a mixed-up channel is noticed.
    rendertest::installChannelRamp(t->colormap);
    prepare();
  }
  ~RampTexture() { rt_free_texture2d(&t); }
  // Call this again after setting bias or gain and before rt_texture2d_eval, or the evaluation
  // works with the old coefficients.
  void prepare() { rt_curve_coefficients(t->bias, t->gain, t->bias_coefficients, t->gain_coefficients); }
};

struct Pattern2DCase {
  const char* label;
  int type;
  float frequency, turbulence, bias, gain;
  float u, v;
  float rgba[4];  // expected; alpha 0.7 where the pattern must leave it
};

// Differs from the alphas the other rows expect, so an alpha that was never written can be told
// from one that was.
constexpr float kUntouched = 0.7f;

// The point (0.3, 0.4) lies 0.5 from the origin, which is the spheres value itself; at frequency
// pi the rings and waves take sin(pi / 2) = 1, giving (1 + 1) / 2 = 1. Stripes at v = 1/6 take
// sin(pi / 6) = 0.5, giving 0.75. The cells and sine colours feed each channel its own component,
// so v = 0.75 shows as green 0.375.
const Pattern2DCase kPattern2DCases[] = {
    {"checks_even_cell", RT_PATTERN_CHECKS, 10, 0, 0.5f, 0.5f, 0.5f, 0.5f, {0, 0, 0, 0}},
    {"checks_odd_cell", RT_PATTERN_CHECKS, 10, 0, 0.5f, 0.5f, 1.5f, 0.5f, {1, 0.5f, 0.25f, 1}},
    {"checks_negative_odd_cell", RT_PATTERN_CHECKS, 10, 0, 0.5f, 0.5f, -0.5f, 0.5f, {1, 0.5f, 0.25f, 1}},
    {"grid_on_a_line", RT_PATTERN_GRID, 10, 0, 0.5f, 0.5f, 0.95f, 0.5f, {1, 0.5f, 0.25f, 1}},
    {"grid_off_the_lines", RT_PATTERN_GRID, 10, 0, 0.5f, 0.5f, 0.5f, 0.5f, {0, 0, 0, 0}},
    // Bricks: row 0 has its vertical line at u 0.9 .. 1, row 1 at 0.4 .. 0.5.
    {"bricks_row0_line", RT_PATTERN_BRICKS, 10, 0, 0.5f, 0.5f, 0.95f, 0.5f, {1, 0.5f, 0.25f, 1}},
    {"bricks_row0_gap", RT_PATTERN_BRICKS, 10, 0, 0.5f, 0.5f, 0.45f, 0.5f, {0, 0, 0, 0}},
    {"bricks_row1_line", RT_PATTERN_BRICKS, 10, 0, 0.5f, 0.5f, 0.45f, 1.5f, {1, 0.5f, 0.25f, 1}},
    {"bricks_row1_gap", RT_PATTERN_BRICKS, 10, 0, 0.5f, 0.5f, 0.95f, 1.5f, {0, 0, 0, 0}},
    {"spheres", RT_PATTERN_SPHERES, 10, 0, 0.5f, 0.5f, 0.3f, 0.4f, {0.5f, 0.25f, 0.125f, 0.5f}},
    {"waves", RT_PATTERN_WAVES, kPi, 0, 0.5f, 0.5f, 0.3f, 0.4f, {1, 0.5f, 0.25f, 1}},
    {"rings_without_turbulence", RT_PATTERN_RINGS, kPi, 0, 0.5f, 0.5f, 0.3f, 0.4f, {1, 0.5f, 0.25f, 1}},
    {"stripes_without_turbulence", RT_PATTERN_STRIPES, kPi, 0, 0.5f, 0.5f, 7, 1.0f / 6, {0.75f, 0.375f, 0.1875f, 0.75f}},
    {"cells_by_component", RT_PATTERN_CELLS, 10, 0, 0.5f, 0.5f, 0.25f, 0.75f, {0.25f, 0.375f, 0, 0}},
    {"sine_colours_by_component", RT_PATTERN_SINE_COLOURS, 1, 0, 0.5f, 0.5f, 0, kPi / 6, {0.5f, 0.375f, 0.125f, 0.5f}},
    {"noise_vector_without_turbulence", RT_PATTERN_NOISE_VECTOR, 10, 0, 0.5f, 0.5f, 0.3f, 0.4f, {0, 0, 0, kUntouched}},
    // Any other type: sin(v) / 2 + 1/2, the turbulence ignored.
    {"other_type", 99, 10, 0.3f, 0.5f, 0.5f, 5, kPi / 2, {1, 0.5f, 0.25f, 1}},
    {"bias_past_the_limit_keeps_0", RT_PATTERN_SPHERES, 10, 0, kBiasPastLimit, 0.5f, 0, 0, {0, 0, 0, 0}},
    {"bias_past_the_limit_lifts_0.3", RT_PATTERN_SPHERES, 10, 0, kBiasPastLimit, 0.5f, 0.3f, 0, {1, 0.5f, 0.25f, 1}},
    {"bias_below_the_limit_drops_0.3", RT_PATTERN_SPHERES, 10, 0, 1e-8f, 0.5f, 0.3f, 0, {0, 0, 0, 0}},
};

class Pattern2D : public testing::TestWithParam<Pattern2DCase> {};

TEST_P(Pattern2D, GivesItsColour) {
  const Pattern2DCase& row = GetParam();
  RampTexture texture;
  rt_texture2d* t = texture.t;
  t->type = row.type;
  t->frequency = row.frequency;
  t->turbulence = row.turbulence;
  t->bias = row.bias;
  t->gain = row.gain;
  // The constructor prepared the curve for the default bias and gain, which the row has just
  // replaced.
  texture.prepare();
  const float uv[2] = {row.u, row.v};
  float rgba[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  rt_texture2d_eval(uv, t, rgba);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(rgba[c], row.rgba[c], 2e-6f) << c;
}

INSTANTIATE_TEST_SUITE_P(Render, Pattern2D, testing::ValuesIn(kPattern2DCases), [](const auto& info) {
  std::string name = info.param.label;
  // Test names may not hold a dot, so the label ending in 0.3 becomes one ending in 0_3.
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
});

TEST(RenderTexture2D, NewTextureIsTurbulentRings) {
  RampTexture texture;
  const float origin[2] = {0, 0};
  float rgba[4];
  rt_texture2d_eval(origin, texture.t, rgba);
  // At the origin the radius is 0, so only the turbulence is left inside the sine. The 10, 0.3 and
  // 4 are the frequency, turbulence and octaves of a new texture, so a changed default fails here.
  const float value = (std::sin(10 * 0.3f * rt_fractal2(0, 0, 4)) + 1) / 2;
  EXPECT_NEAR(rgba[0], value, 1e-6f);
  EXPECT_NEAR(rgba[1], value / 2, 1e-6f);
}

// Full turbulence moves (u, v) onto the vector noise; the noise-vector
// pattern scales that noise by f / 10 and the turbulence.
TEST(RenderTexture2D, TurbulenceBlendsTowardsTheVectorNoise) {
  RampTexture texture;
  rt_texture2d* t = texture.t;
  for (float u : {0.15f, 3.7f, -2.2f}) {
    const float uv[2] = {u, 0.8f};
    const rt_noise_pair n = rt_vnoise2(uv[0], uv[1]);
    float rgba[4] = {0, 0, 0, kUntouched};
    t->type = RT_PATTERN_SPHERES;
    t->turbulence = 1;
    rt_texture2d_eval(uv, t, rgba);
    // The noise vector stands in for the point, and the spheres value is the fractional part of
    // its length.
    const float r = std::sqrt(n.x * n.x + n.y * n.y);
    EXPECT_NEAR(rgba[0], r - std::floor(r), 1e-6f) << u;
    t->type = RT_PATTERN_NOISE_VECTOR;
    t->turbulence = 0.5f;
    // The spheres evaluation above wrote the alpha, so it is reset before checking that the noise
    // vector leaves it alone.
    rgba[3] = kUntouched;
    rt_texture2d_eval(uv, t, rgba);
    // The frequency is still the default 10, so f / 10 is 1 and only the turbulence of 0.5 scales
    // the noise. Green is not halved as the ramp would do: the components go straight to the
    // channels.
    EXPECT_NEAR(rgba[0], n.x * 0.5f, 1e-6f);
    EXPECT_NEAR(rgba[1], n.y * 0.5f, 1e-6f);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], kUntouched);
  }
}

// Octave counts are record floats: past the int range, not a number or
// absurdly large, they evaluate at once as the nearest sensible count.
TEST(RenderTexture2D, OctaveCountsSaturate) {
  RampTexture texture;
  rt_texture2d* t = texture.t;
  const float uv[2] = {0.3f, 0.6f};
  // Sets the octaves afresh on each call, so the order of the calls below does not matter.
  auto colourWith = [&](float octaves) {
    t->octaves = octaves;
    float rgba[4];
    rt_texture2d_eval(uv, t, rgba);
    return rgba[0];
  };
  const float capped = colourWith(float(RT_NOISE_MAX_OCTAVES)), none = colourWith(0);
  EXPECT_EQ(colourWith(1e9f), capped);
  EXPECT_EQ(colourWith(3e38f), capped);
  EXPECT_EQ(colourWith(INFINITY), capped);
  EXPECT_EQ(colourWith(NAN), none);
  EXPECT_EQ(colourWith(-3e38f), none);
  // Were the two reference colours equal, the comparisons above could not tell a capped count from
  // none.
  EXPECT_NE(capped, none);
}

// The numbers fit value / (b[0] * value + b[1]) for the bias: at bias 0.25 the coefficients are -2
// and 3, so 0.5 becomes 0.5 / 2 = 0.25. Bias and gain of 0.5 leave a value as it is.
TEST(RenderTexture2D, CurveShapesValues) {
  const struct {
    float bias, gain, value, shaped;
  } cases[] = {
      {0.5f, 0.5f, 0.37f, 0.37f},   {0.25f, 0.5f, 0.5f, 0.25f},  {0.5f, 0.25f, 0.75f, 0.875f},
      {0.5f, 0.25f, 0.25f, 0.125f}, {0.75f, 0.5f, 0.5f, 0.75f},  {kBiasPastLimit, 0.5f, 0, 0},
      {kBiasPastLimit, 0.5f, 0.3f, 1}, {0, 0.5f, 0.9f, 0},        {0.5f, 1.0f, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    float b[2], g[2];
    // rt_curve_apply takes the raw bias and gain as well as the coefficients, so both must come
    // from the same pair.
    rt_curve_coefficients(c.bias, c.gain, b, g);
    EXPECT_NEAR(rt_curve_apply(c.value, c.bias, c.gain, b, g), c.shaped, 1e-6f)
        << c.bias << " " << c.gain << " " << c.value;
  }
  // The coefficients named for bias 0.25 and gain 0.25, and the gain clamp.
  float b[2], g[2];
  rt_curve_coefficients(0.25f, 0.25f, b, g);
  EXPECT_FLOAT_EQ(b[0], -2);
  EXPECT_FLOAT_EQ(b[1], 3);
  EXPECT_FLOAT_EQ(g[0], -4);
  EXPECT_FLOAT_EQ(g[1], 2);
  // The second gain coefficient is 1 / gain - 2; a gain of 1 is first lowered to 0.999999.
  rt_curve_coefficients(0.5f, 1.0f, b, g);
  EXPECT_FLOAT_EQ(g[1], 1 / 0.999999f - 2);
}

// Rounds to the nearest byte, so 0.5 gives 128. Nothing is clamped: a negative component, which
// the noise vector can yield, wraps round, as -0.5 gives -127 and then 129.
unsigned char previewByte(float c) { return static_cast<unsigned char>(int(std::trunc(c * 255 + 0.5f))); }

// The patterns of the pictures: every type and one unknown.
const int kPreviewTypes[] = {RT_PATTERN_RINGS,        RT_PATTERN_STRIPES,      RT_PATTERN_CHECKS,
                             RT_PATTERN_CELLS,        RT_PATTERN_SPHERES,      RT_PATTERN_WAVES,
                             RT_PATTERN_NOISE_VECTOR, RT_PATTERN_SINE_COLOURS, RT_PATTERN_GRID,
                             RT_PATTERN_BRICKS,       0};

TEST(RenderTexture2D, PreviewPixelsAreTheEvaluationsAtTheirUV) {
  RampTexture texture;
  rt_texture2d* t = texture.t;
  t->bias = 0.3f;
  t->gain = 0.7f;
  constexpr int kWidth = 13, kHeight = 7;
  for (int type : kPreviewTypes)
    for (int mode : {1, 2}) {
      t->type = type;
      // The filler is not zero, so a pixel or a mode 2 alpha that the preview failed to write does
      // not pass for a 0.
      std::vector<unsigned char> pixels(kWidth * kHeight * 4, 0xEE);
      rt_texture2d_render_preview(t, pixels.data(), kWidth, kHeight, mode);
      // The texture itself keeps coefficients that do not match its new bias and gain. Only this
      // copy is prepared, so equal bytes show that the preview computed its own.
      rt_texture2d prepared = *t;
      rt_curve_coefficients(t->bias, t->gain, prepared.bias_coefficients, prepared.gain_coefficients);
      // Kept across pixels and started at 0, because the noise vector writes no alpha and the
      // preview's then stays 0.
      float rgba[4] = {0, 0, 0, 0};
      for (int i = 0; i < kHeight; ++i)
        for (int j = 0; j < kWidth; ++j) {
          // Multiplies by the reciprocal instead of dividing, since the last bit of a coordinate
          // can decide a rounded byte. The first and last pixels fall on 0 and 1.
          const float uv[2] = {float(j) * (1.0f / (kWidth - 1)), float(i) * (1.0f / (kHeight - 1))};
          rt_texture2d_eval(uv, &prepared, rgba);
          const unsigned char* p = &pixels[size_t(i * kWidth + j) * 4];
          for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c], previewByte(rgba[c])) << type << " " << i << " " << j;
          ASSERT_EQ(p[3], mode == 1 ? previewByte(rgba[3]) : 0) << type << " " << i << " " << j;
        }
    }
}

// Sine colours of frequency 1: red follows u and green v, so the 2 x 2
// preview shows where it sampled.
TEST(RenderTexture2D, TwoByTwoPreviewSamplesTheCorners) {
  RampTexture texture;
  rt_texture2d* t = texture.t;
  t->type = RT_PATTERN_SINE_COLOURS;
  t->frequency = 1;
  t->turbulence = 0;
  unsigned char pixels[16];
  rt_texture2d_render_preview(t, pixels, 2, 2, 1);
  // Pixels run along u first and then down v. The second one, at (1, 0), has red sin(1) / 2 + 0.5
  // = 0.921, which is byte 235.
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    const float red = std::sin(corners[k][0]) / 2 + 0.5f, green = (std::sin(corners[k][1]) / 2 + 0.5f) / 2;
    EXPECT_EQ(pixels[4 * k], previewByte(red)) << k;
    EXPECT_EQ(pixels[4 * k + 1], previewByte(green)) << k;
  }
  // The noise vector writes no alpha: the preview's starts at 0.
  t->type = RT_PATTERN_NOISE_VECTOR;
  // Reuses the buffer, where the sine colours left nonzero alphas, so the zeros must come from
  // this call.
  rt_texture2d_render_preview(t, pixels, 2, 2, 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(pixels[4 * k + 3], 0);
}

TEST(RenderTexture2D, PreviewTokenHandsOutTheFilledBlock) {
  // Declared outside the inner block so that the live count is taken after the context is gone.
  CountingMemory memory;
  {
    Context ctx;
    rt_texture2d* t = rt_alloc_texture2d(ctx.get());
    t->type = RT_PATTERN_GRID;
    unsigned char* pixels = nullptr;
    // The token takes width, height, mode and the address of a pointer, which receives a block of
    // 9 * 5 * 4 = 180 bytes that the caller gives back with the free token.
    ASSERT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_PREVIEW, 9, 5, 2, &pixels, RT_END), 0);
    ASSERT_NE(pixels, nullptr);
    std::vector<unsigned char> direct(9 * 5 * 4);
    rt_texture2d_render_preview(t, direct.data(), 9, 5, 2);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + direct.size()), direct);
    EXPECT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_FREE_PREVIEW, &pixels, RT_END), 0);
    EXPECT_EQ(pixels, nullptr);
    // Without a place for the pointer the token is refused with -1 and a message naming the
    // preview.
    EXPECT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_PREVIEW, 9, 5, 2, nullptr, RT_END), -1);
    EXPECT_NE(std::string(ctx.message()).find("preview"), std::string::npos);
    rt_free_texture2d(&t);
  }
  EXPECT_EQ(memory.live(), 0);
}

// 256 x 256 previews of every pattern as BMP files of the build tree, for a
// person to look at; ImageMagick must read each at its size.
TEST(RenderTexture2D, PicturesOfEveryPatternAreReadable) {
  imagetest::requireTool("identify");
  const std::filesystem::path folder = KYREL_RENDER_PICTURES;
  std::filesystem::create_directories(folder);
  Context ctx;
  rt_texture2d* t = rt_alloc_texture2d(ctx.get());
  const rt_colormap_entry ramp[] = {
      {0, 0.05f, 0.05f, 0.3f, 1}, {0.5f, 0.9f, 0.5f, 0.1f, 1}, {1, 1, 1, 0.9f, 1}};
  for (const auto& e : ramp) rt_colormap_add_entry(t->colormap, &e, RT_COLORMAP_LINEAR);
  constexpr int kSide = 256;
  std::vector<unsigned char> pixels(kSide * kSide * 4), row(kSide * 3);
  std::string files, expected;
  for (int type : kPreviewTypes) {
    t->type = type;
    rt_texture2d_render_preview(t, pixels.data(), kSide, kSide, 2);
    // The type number keeps each picture in a file of its own.
    const std::string file = (folder / ("texture2d_type" + std::to_string(type) + ".bmp")).string();
    PICSPOOL* spool = SpoolBeginPICINFO(file.c_str(), kPicBMP, kSide, kSide);
    ASSERT_NE(spool, nullptr) << file;
    for (int i = 0; i < kSide; ++i) {
      // The preview has four bytes a pixel and the BMP row three, so the alpha is dropped.
      for (int j = 0; j < kSide; ++j)
        for (int c = 0; c < 3; ++c) row[3 * j + c] = pixels[(size_t(i) * kSide + j) * 4 + c];
      SpoolRowPICINFO(spool, row.data());
    }
    // Each file is closed before the tool reads any of them.
    ASSERT_EQ(SpoolClosePICINFO(spool), 1) << file;
    // Quoted for the shell, so a folder name with spaces stays one argument. The expected lines
    // are gathered in the same order, one for each file.
    files += " '" + file + "'";
    expected += "BMP3 256 256\n";
  }
  // One run over all the files: ImageMagick's start-up is most of the cost.
  const imagetest::ToolRun run = imagetest::runTool("identify -format '%m %w %h\\n'" + files);
  EXPECT_EQ(run.status, 0) << run.err;
  // A warning on the error stream fails the test even when the exit status is 0.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
  rt_free_texture2d(&t);
}

}  // namespace
