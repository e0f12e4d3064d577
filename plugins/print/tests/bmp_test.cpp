// The BMP driver: the picture area the host answers, the refusals, what
// the hooks draw on its canvas (read back by ImageMagick), the release of
// an interrupted run, and `kyrel print` to a BMP file.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "bmpdrv/bmp_canvas.h"
#include "geokern/memory.h"
#include "image_tools.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "print_fixture.h"
#include "shapes.h"
#include "file_limit.h"
#include "toolhost/toolhost.h"

namespace {

using exporttest::TempDir;

struct AreaRow {
  const char* name;
  std::optional<std::array<int, 4>> area;  // left, top, right, bottom; the view's without
  const char* file;                        // in the test's folder
  unsigned long fileSizeLimit;             // 0: none
  bool oldFile;                            // a file is there before
  int alert;                               // the one alert of a refusal, 0 when written
  const char* identified;                  // by ImageMagick, when written
};

class BmpArea : public ::testing::TestWithParam<AreaRow> {};

TEST_P(BmpArea, SizesOrRefusesThePicture) {
  const AreaRow& row = GetParam();
  imagetest::requireTool("identify");
  testkit::WindowScope window;
  exporttest::addNamed(window.get(), testkit::unitCube(), "cube");
  TempDir dir;
  const std::string path = dir.path(row.file);
  if (row.oldFile) std::ofstream(path) << "old picture";
  kyrelhost::RunOptions options;
  options.printArea = row.area;
  const long objects = platformObjectCount();
  kyrelhost::RunReport report;
  {
    std::optional<testkit::ScopedFileSizeLimit> limit;
    if (row.fileSizeLimit) limit.emplace(row.fileSizeLimit);
    report = printtest::printThroughHost("bmpdrv", path, options);
  }
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(platformObjectCount(), objects);
  ASSERT_EQ(report.alerts.size(), row.alert ? 1u : 0u);
  if (row.alert) {
    EXPECT_EQ(report.alerts[0].message, row.alert);
    EXPECT_EQ(dir.names(), row.oldFile ? std::vector<std::string>{row.file} : std::vector<std::string>{});
    if (row.oldFile) {
      EXPECT_EQ(exporttest::readFile(path), "old picture");
    }
  } else {
    EXPECT_EQ(imagetest::magickIdentify(path), row.identified);
  }
}

const AreaRow kAreaRows[] = {
    {"Corners", std::array{10, 20, 650, 500}, "a.bmp", 0, false, 0, "BMP3 640 480"},
    {"TheViewsRectangle", std::nullopt, "a.bmp", 0, true, 0, "BMP3 800 600"},
    {"ReversedCorners", std::array{650, 500, 10, 20}, "a.bmp", 0, false, printdrv::kMsgOutputNotOpened, nullptr},
    {"SideOf40000", std::array{0, 0, 40000, 10}, "a.bmp", 0, false, printdrv::kMsgOutputNotOpened, nullptr},
    // The picture is made, then cannot be written: the writer's last error
    // says why.
    {"UnwritablePath", std::nullopt, "missing/a.bmp", 0, false, kMsgExportFailed, nullptr},
    {"WriteFails", std::nullopt, "a.bmp", 4096, true, kMsgExportFailed, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Bmp, BmpArea, ::testing::ValuesIn(kAreaRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bmp, BrowserCancelledEndsTheRun) {
  testkit::WindowScope window;
  const kyrelhost::RunReport report = printtest::printThroughHost("bmpdrv", "");
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  ASSERT_EQ(report.sent.size(), 1u);
  EXPECT_EQ(report.sent[0].rfind("browser: ", 0), 0u) << report.sent[0];
}

// A run of the driver's handlers outside the host: a 60 x 30 page at the
// driver's resolution and the state's path in dir.
class BmpCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = printtest::pageTool(true);
    tool_.dpi = bmpdrv::kBmpDotsPerInch;
    const int16_t page[8] = {0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight};
    std::memcpy(tool_.pageMetrics, page, sizeof page);
    info_ = PRINTINFO{nullptr, &tool_, 0, kHeight};
    state_ = static_cast<bmpdrv::BMP_STATE*>(Alloc(1, sizeof(bmpdrv::BMP_STATE)));
    const std::string path = dir_.path("canvas.bmp");
    state_->path = static_cast<char*>(Alloc(int(path.size() + 1), 1));
    std::memcpy(state_->path, path.c_str(), path.size());
    state_->tool = &tool_;
    printInfos = &info_;
  }
  void TearDown() override {
    printInfos = nullptr;
    void* slot = state_;
    bmpdrv::bmpEXIT(&slot);
  }

  static constexpr int16_t kWidth = 60, kHeight = 30;
  TempDir dir_;
  EXT_TOOL tool_{};
  PRINTINFO info_{};
  bmpdrv::BMP_STATE* state_ = nullptr;
};

// White lines on black until the host sets a colour; the dotted pen's
// lengths are 1/16 and 1/14 of 72 dpi (4 on, 5 off); text stays white.
TEST_F(BmpCanvas, HooksDrawWhiteOnBlackAndWhiteText) {
  imagetest::requireTool("convert");
  bmpdrv::bmpPRST(state_);
  bmpdrv::bmpLine(&info_, 0, 2, kWidth, 2);
  bmpdrv::bmpDottedLine(&info_, 0, 5, kWidth, 5);
  const unsigned char red[3] = {255, 0, 0};
  bmpdrv::bmpColour(&info_, red);
  bmpdrv::bmpLine(&info_, 0, 8, kWidth, 8);
  bmpdrv::bmpText(&info_, 2, 12, "Ab");
  bmpdrv::bmpPREN(state_);
  const std::string rgb = imagetest::magickRgb(dir_.path("canvas.bmp"));
  ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3);
  const auto pixel = [&](int x, int y) {
    const size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
    return uint32_t(uint8_t(rgb[at])) << 16 | uint32_t(uint8_t(rgb[at + 1])) << 8 | uint8_t(rgb[at + 2]);
  };
  int textInk = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = pixel(x, y);
      if (y == 2) EXPECT_EQ(p, 0xFFFFFFu) << x;
      else if (y == 5) EXPECT_EQ(p, x % 9 < 4 ? 0xFFFFFFu : 0u) << x;
      else if (y == 8) EXPECT_EQ(p, 0xFF0000u) << x;
      else if (y >= 12) {
        EXPECT_TRUE(p == 0 || p == 0xFFFFFFu) << x << "," << y;
        textInk += p != 0;
      } else EXPECT_EQ(p, 0u) << x << "," << y;
    }
  EXPECT_GT(textInk, 20);
}

// A run ended before PREN: EXIT releases the canvas, its pens and context.
TEST_F(BmpCanvas, ExitBeforePrintEndReleasesTheCanvas) {
  const long objects = platformObjectCount();
  bmpdrv::bmpPRST(state_);
  EXPECT_GT(platformObjectCount(), objects);
  void* slot = state_;
  bmpdrv::bmpEXIT(&slot);
  state_ = nullptr;
  EXPECT_EQ(platformObjectCount(), objects);
  EXPECT_TRUE(dir_.names().empty());
}

// `kyrel print` to a BMP file: the window's 800 x 600 view, the document's
// name in white at the top left of the black page, and the sample drawn as
// it is shown, fitted in the view: it spans at least half the page's width
// or height.
TEST(KyrelPrint, BmpOfTheView) {
  imagetest::requireTool("identify");
  TempDir dir;
  const exporttest::KyrelRun run = printtest::kyrelPrint(dir, "out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out.bmp\n");
  EXPECT_EQ(imagetest::magickIdentify(dir.path("out.bmp")), "BMP3 800 600");
  const std::string rgb = imagetest::magickRgb(dir.path("out.bmp"));
  int white = 0, other = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) {
      const size_t at = (size_t(y) * 800 + size_t(x)) * 3;
      const bool isWhite = rgb.compare(at, 3, "\xFF\xFF\xFF") == 0, isBlack = rgb.compare(at, 3, std::string(3, '\0')) == 0;
      white += isWhite;
      other += !isWhite && !isBlack;
    }
  EXPECT_GT(white, 20);
  EXPECT_EQ(other, 0);
  int x0 = 800, x1 = -1, y0 = 600, y1 = -1;
  for (int y = 20; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (rgb.compare((size_t(y) * 800 + size_t(x)) * 3, 3, std::string(3, '\0')) != 0)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  EXPECT_TRUE(2 * (x1 - x0 + 1) >= 800 || 2 * (y1 - y0 + 1) >= 600) << "drawn " << x1 - x0 + 1 << " x " << y1 - y0 + 1;
}

}  // namespace
