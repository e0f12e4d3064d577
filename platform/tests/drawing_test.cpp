// Drawing on a memory context's bitmap: the pixels of lines, styles and
// widths, text, fills and clipping, and the objects' lifetimes.
#include "kyrelplatform/drawing.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A memory context drawing on a black 24-bit bitmap; every object it made
// is gone when it ends.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    objects_ = platformObjectCount();
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    previous_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    EXPECT_EQ(platformObjectCount(), objects_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  // The pixel (x, y), top row 0, as 0xRRGGBB.
  uint32_t at(int x, int y) const {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biBitCount = 24;
    std::vector<unsigned char> rows(size_t((width_ * 3 + 3) / 4 * 4) * size_t(height_));
    HDC screen = GetDC(nullptr);
    SelectObject(dc_, previous_);
    GetDIBits(screen, bitmap_, 0, unsigned(height_), rows.data(), &info, DIB_RGB_COLORS);
    SelectObject(dc_, bitmap_);
    ReleaseDC(nullptr, screen);
    const unsigned char* p = rows.data() + size_t(height_ - 1 - y) * size_t((width_ * 3 + 3) / 4 * 4) + size_t(x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // The pixels that are not black.
  std::vector<std::pair<int, int>> lit() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (at(x, y)) out.emplace_back(x, y);
    return out;
  }

 private:
  int width_, height_;
  long objects_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
};

HGDIOBJ pen(uint32_t width, COLORREF colour, std::vector<uint32_t> style = {}) {
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  return ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | (style.empty() ? PS_SOLID : PS_USERSTYLE), width, &brush,
                      uint32_t(style.size()), style.empty() ? nullptr : style.data());
}

void line(HDC dc, HGDIOBJ p, int x1, int y1, int x2, int y2) {
  HGDIOBJ old = SelectObject(dc, p);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
}

struct LineRow {
  const char* name;
  uint32_t width;
  std::vector<uint32_t> style;
  int x1, y1, x2, y2;
  std::vector<std::pair<int, int>> lit;  // row by row, left to right
};

class Lines : public ::testing::TestWithParam<LineRow> {};

TEST_P(Lines, LightTheirPixels) {
  const LineRow& r = GetParam();
  Canvas canvas(12, 8);
  HGDIOBJ p = pen(r.width, kWhite, r.style);
  ASSERT_NE(p, nullptr);
  line(canvas.dc(), p, r.x1, r.y1, r.x2, r.y2);
  EXPECT_EQ(canvas.lit(), r.lit);
  EXPECT_EQ(DeleteObject(p), 1);
}

const LineRow kLineRows[] = {
    {"EndPointLeftOut", 1, {}, 1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    {"Upward", 1, {}, 3, 5, 3, 2, {{3, 3}, {3, 4}, {3, 5}}},
    // The minor coordinate nearest the exact line: y = 2x/4 rounds .5 up.
    {"Shallow", 1, {}, 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
    // Each pixel a 3 x 3 square about it.
    {"WidthThree", 3, {}, 2, 3, 4, 3,
     {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}},
    {"DottedTwoOnThreeOff", 1, {2, 3}, 0, 0, 12, 0, {{0, 0}, {1, 0}, {5, 0}, {6, 0}, {10, 0}, {11, 0}}},
    {"DashDotFourLengths", 1, {3, 1, 1, 1}, 0, 1, 12, 1, {{0, 1}, {1, 1}, {2, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {10, 1}}},
    // Far outside on the major axis: only the steps that reach the bitmap
    // are walked.
    {"FromFarAway", 1, {}, -2000000000, 4, 3, 4, {{0, 4}, {1, 4}, {2, 4}}},
    {"Point", 1, {}, 5, 5, 5, 5, {}},
};
INSTANTIATE_TEST_SUITE_P(Drawing, Lines, ::testing::ValuesIn(kLineRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Drawing, ClipLimitsLinesAndFillsUntilRemoved) {
  Canvas canvas(10, 6);
  HGDIOBJ p = pen(1, kWhite);
  EXPECT_EQ(IntersectClipRect(canvas.dc(), 6, 5, 2, 0), SIMPLEREGION);  // corners in either order
  line(canvas.dc(), p, 0, 1, 10, 1);
  EXPECT_EQ(IntersectClipRect(canvas.dc(), 8, 0, 10, 6), NULLREGION);
  line(canvas.dc(), p, 0, 2, 10, 2);
  EXPECT_EQ(SelectClipRgn(canvas.dc(), nullptr), SIMPLEREGION);
  EXPECT_EQ(PatBlt(canvas.dc(), 10, 6, -1, -1, WHITENESS), 1);  // extends left and up
  EXPECT_EQ(canvas.lit(), (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {4, 1}, {5, 1}, {9, 5}}));
  DeleteObject(p);
}

TEST(Drawing, PatternFillUsesTheSelectedBrush) {
  Canvas canvas(4, 4);
  EXPECT_EQ(PatBlt(canvas.dc(), 0, 0, 4, 4, PATCOPY), 1);  // the stock white brush
  EXPECT_EQ(canvas.at(3, 3), 0xFFFFFFu);
  HGDIOBJ old = SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
  PatBlt(canvas.dc(), 1, 1, 2, 2, PATCOPY);
  EXPECT_EQ(canvas.lit().size(), 12u);
  SelectObject(canvas.dc(), old);
  EXPECT_EQ(PatBlt(canvas.dc(), 0, 0, 1, 1, 0x00CC0020), 0);  // not a pattern operation
}

// Transparent text is only the text colour on what was there; opaque text
// fills its box with the background first.
TEST(Drawing, TextInkTakesTheTextColour) {
  Canvas canvas(40, 20);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB(255, 0, 0));
  ASSERT_EQ(TextOutA(canvas.dc(), 2, 2, "Hi", 2), 1);
  const auto lit = canvas.lit();
  ASSERT_GT(lit.size(), 10u);
  for (const auto& [x, y] : lit) {
    EXPECT_EQ(canvas.at(x, y), 0xFF0000u);
    EXPECT_TRUE(x >= 2 && x < 20 && y >= 2 && y < 16) << x << "," << y;
  }
  SetBkMode(canvas.dc(), OPAQUE);
  SetTextColor(canvas.dc(), RGB(0, 0, 0));
  ASSERT_EQ(TextOutA(canvas.dc(), 2, 2, "Hi", 2), 1);
  EXPECT_EQ(canvas.at(3, 3), 0xFFFFFFu);  // the default background colour
  EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, nullptr, 3), 0);
}

TEST(Drawing, StretchedDibTakesTheDestination) {
  Canvas canvas(8, 4);
  // A 2 x 1 DIB: red then blue (rows of 8 bytes, blue-green-red).
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const unsigned char bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};
  EXPECT_EQ(StretchDIBits(canvas.dc(), 2, 1, 4, 2, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(canvas.at(2, 1), 0xFF0000u);
  EXPECT_EQ(canvas.at(3, 2), 0xFF0000u);
  EXPECT_EQ(canvas.at(4, 1), 0x0000FFu);
  EXPECT_EQ(canvas.lit().size(), 8u);
  EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 1, 1, 1, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(Drawing, PensLiveUntilDeletedAndNotWhileSelected) {
  const long before = platformObjectCount();
  const LOGBRUSH white{BS_SOLID, kWhite, 0};
  const uint32_t zero[2] = {0, 3};
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &white, 2, zero), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &white, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_SOLID, 1, &white, 0, nullptr), nullptr);  // not geometric
  HGDIOBJ p = pen(3, kWhite);
  EXPECT_EQ(platformObjectCount(), before + 1);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(SelectObject(screen, p), GetStockObject(BLACK_PEN));
  EXPECT_EQ(DeleteObject(p), 0);
  EXPECT_EQ(SelectObject(screen, GetStockObject(BLACK_PEN)), p);
  EXPECT_EQ(DeleteObject(p), 1);
  EXPECT_EQ(DeleteObject(GetStockObject(WHITE_PEN)), 1);  // does nothing
  EXPECT_NE(GetStockObject(WHITE_PEN), nullptr);
  POINT pts[2] = {{3, 4}, {5, 6}};
  EXPECT_EQ(LPtoDP(screen, pts, 2), 1);
  EXPECT_EQ(pts[1].y, 6);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(platformObjectCount(), before);
}

}  // namespace
