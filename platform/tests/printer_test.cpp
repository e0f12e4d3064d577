// The printer's page set-up dialog, its context's page, and its documents
// as files.
#include "kyrelplatform/printer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "file_limit.h"

namespace {

namespace fs = std::filesystem;

// One case of the dialog test. The script is handed over only when scripted is true, so the rows
// without one check what the dialog answers by itself.
struct SetupRow {
  const char* name;
  uint32_t flags;
  bool scripted;
  PAGE_SETUP_SCRIPT script;
  POINT paper;
  int margin;  // all four, when the dialog chose them
};

class PageSetup : public ::testing::TestWithParam<SetupRow> {
 protected:
  // The script outlives the test that set it, so it is cleared here, where it also runs after an
  // ASSERT has left the body early.
  void TearDown() override { platformScriptPageSetup(nullptr); }
};

TEST_P(PageSetup, AnswersInTheAskedUnit) {
  const SetupRow& r = GetParam();
  if (r.scripted) platformScriptPageSetup(&r.script);
  // Blocks are counted against this starting value, so those held elsewhere in the process don't
  // matter.
  const long blocks = platformGlobalCount();
  PAGESETUPDLGA d{};
  d.lStructSize = sizeof d;
  d.Flags = r.flags;
  ASSERT_EQ(PageSetupDlgA(&d), 1);
  EXPECT_EQ(d.ptPaperSize.x, r.paper.x);
  EXPECT_EQ(d.ptPaperSize.y, r.paper.y);
  EXPECT_EQ(d.rtMargin.left, r.margin);
  EXPECT_EQ(d.rtMargin.bottom, r.margin);
  // New DEVMODE and DEVNAMES blocks, the names after their offsets.
  ASSERT_EQ(platformGlobalCount(), blocks + 2);
  // wDeviceOffset counts from the start of the block, in characters, which are single bytes in
  // this A variant; hence the cast to char before adding.
  const auto* names = static_cast<const DEVNAMES*>(GlobalLock(d.hDevNames));
  ASSERT_NE(names, nullptr);
  EXPECT_GT(std::string(reinterpret_cast<const char*>(names) + names->wDeviceOffset).size(), 0u);
  GlobalUnlock(d.hDevNames);
  // Given back, the blocks keep the paper.
  platformScriptPageSetup(nullptr);
  // With the script cleared and the handles still in d, the second call can repeat a scripted
  // paper only by reading it from the returned DEVMODE.
  const POINT first = d.ptPaperSize;
  ASSERT_EQ(PageSetupDlgA(&d), 1);
  EXPECT_EQ(d.ptPaperSize.x, first.x);
  EXPECT_EQ(platformGlobalCount(), blocks + 2);
  // The caller owns both blocks and frees them.
  GlobalFree(d.hDevMode);
  GlobalFree(d.hDevNames);
}

// 210 mm / 25.4 gives 8.2677 inches, rounded to 8268. Landscape Letter swaps 8.5 x 11 inches to
// 11000 x 8500. The script's own paper is in tenths of a millimetre, so 1000 x 500 becomes 10000 x
// 5000 hundredths.
const SetupRow kSetupRows[] = {
    // A4 is 210 x 297 mm; 10 mm is 394 thousandths of an inch.
    {"A4Thousandths", PSD_INTHOUSANDTHSOFINCHES, false, {}, {8268, 11693}, 394},
    {"A4Hundredths", PSD_INHUNDREDTHSOFMILLIMETERS, false, {}, {21000, 29700}, 1000},
    {"LetterLandscape", PSD_INTHOUSANDTHSOFINCHES, true, {true, DMPAPER_LETTER, 0, 0, DMORIENT_LANDSCAPE},
     {11000, 8500}, 394},
    {"OwnPaper", PSD_INHUNDREDTHSOFMILLIMETERS, true, {true, 0, 1000, 500, 0}, {10000, 5000}, 1000},
};
INSTANTIATE_TEST_SUITE_P(Printer, PageSetup, ::testing::ValuesIn(kSetupRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Printer, CancelledSetupChangesNothing) {
  const PAGE_SETUP_SCRIPT cancel{false, -1, 0, 0, 0};
  platformScriptPageSetup(&cancel);
  const long blocks = platformGlobalCount();
  PAGESETUPDLGA d{};
  d.lStructSize = sizeof d;
  d.Flags = PSD_MARGINS;
  // Four different values, so that a swapped or overwritten side would show.
  d.rtMargin = RECT{1, 2, 3, 4};
  EXPECT_EQ(PageSetupDlgA(&d), 0);
  EXPECT_EQ(d.hDevMode, nullptr);
  EXPECT_EQ(platformGlobalCount(), blocks);
  platformScriptPageSetup(nullptr);
  ASSERT_EQ(PageSetupDlgA(&d), 1);
  EXPECT_EQ(d.rtMargin.bottom, 4);  // given margins are kept
  GlobalFree(d.hDevMode);
  GlobalFree(d.hDevNames);
  // The handles in d are already freed, so the size must be refused before they are used.
  d.lStructSize = 0;
  EXPECT_EQ(PageSetupDlgA(&d), 0);
}

TEST(Printer, ContextPageAtSixHundredDots) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  // dmFields tells which members of the DEVMODE count.
  mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  mode.dmPaperSize = DMPAPER_LETTER;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  EXPECT_EQ(CreateDCA("", "device", nullptr, &mode), nullptr);
  HDC dc = CreateDCA("kyrelps", "Kyrel PostScript", nullptr, &mode);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), kPrinterDotsPerInch);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), kPrinterDotsPerInch);
  // Landscape puts the 11 inch side across: 11 x 600 = 6600 dots, and 8.5 x 600 = 5100 down.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 6600);  // 11 inches
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 5100);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // a printer context is deleted, not released
  EXPECT_EQ(DeleteDC(dc), 1);
}

class PrinterDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the directory's name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/kyrel_printer_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    dc_ = CreateDCA("kyrelps", "Kyrel PostScript", nullptr, nullptr);
  }
  void TearDown() override {
    DeleteDC(dc_);
    platformSetPrinterOutput(nullptr);
    fs::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that can't be opened reads as an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts everything in the directory, so a leftover temporary file shows up too.
  size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
  // A page with a line and a text.
  bool printPage() {
    // The document stays open on return; the caller finishes it with EndDoc or AbortDoc.
    const DOCINFOA info{sizeof(DOCINFOA), "doc", nullptr, nullptr, 0};
    if (StartDocA(dc_, &info) <= 0 || StartPage(dc_) <= 0) return false;
    MoveToEx(dc_, 100, 100, nullptr);
    LineTo(dc_, 4000, 5000);
    TextOutA(dc_, 600, 600, "a (b) \\ c", 9);
    // A 2 x 1 DIB, red then blue, drawn 200 x 100 at (10, 20).
    BITMAPINFO dib{};
    dib.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // DIB pixels are stored blue, green, red, and rows are padded to 4 bytes: 2 x 3 = 6 bytes of
    // colour, then 2 of padding.
    const unsigned char bits[8] = {0, 0, 255, 255, 0, 0, 0, 0};
    StretchDIBits(dc_, 10, 20, 200, 100, 0, 0, 2, 1, bits, &dib, DIB_RGB_COLORS, SRCCOPY);
    return EndPage(dc_) > 0;
  }

  fs::path dir_;
  HDC dc_ = nullptr;
};

TEST_F(PrinterDocument, FileAppearsWholeAtEndDoc) {
  const DOCINFOA info{sizeof(DOCINFOA), "doc", nullptr, nullptr, 0};
  EXPECT_LE(StartDocA(dc_, &info), 0);  // no output path
  platformSetPrinterOutput(path("out.ps").c_str());
  ASSERT_TRUE(printPage());
  EXPECT_FALSE(fs::exists(path("out.ps")));
  ASSERT_GT(EndDoc(dc_), 0);
  const std::string ps = read(path("out.ps"));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_NE(ps.find("%%Pages: 1\n%%EOF\n"), std::string::npos);
  EXPECT_NE(ps.find("(a \\(b\\) \\\\ c) show"), std::string::npos);
  EXPECT_NE(ps.find("10 20 translate 200 100 scale\n2 1 8 [2 0 0 1 0 0]"), std::string::npos);
  // Both pixels in hex as red, green, blue, with the row padding dropped.
  EXPECT_NE(ps.find("\nff00000000ff\n>"), std::string::npos);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(PrinterDocument, FailedOrAbortedDocumentLeavesTheOldFile) {
  // The unnamed stream closes at the end of this statement, so the old text is on disk before
  // printing starts.
  std::ofstream(path("out.ps")) << "old";
  platformSetPrinterOutput(path("out.ps").c_str());
  ASSERT_TRUE(printPage());
  EXPECT_EQ(AbortDoc(dc_), 1);
  EXPECT_LE(EndDoc(dc_), 0);  // nothing open
  // Writes past a file-size limit fail; the document fails at its end.
  {
    testkit::ScopedFileSizeLimit limit(64);
    // The result is ignored because a write may fail here or only later; what must hold is that
    // EndDoc reports failure.
    printPage();
    EXPECT_LE(EndDoc(dc_), 0);
  }
  EXPECT_EQ(read(path("out.ps")), "old");
  EXPECT_EQ(entries(), 1u);
  // Something that is no regular file is never replaced.
  platformSetPrinterOutput(dir_.c_str());
  const DOCINFOA info{sizeof(DOCINFOA), "doc", nullptr, nullptr, 0};
  EXPECT_LE(StartDocA(dc_, &info), 0);
}

}  // namespace
