// The EPS driver's lines: points on the page, paths, colours, texts and
// meshes; Ghostscript draws what it writes.
#include <sstream>

#include <gtest/gtest.h>

#include "epsdrv/eps_writer.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "print_fixture.h"
#include "shapes.h"

namespace {

// Checks the text that the EPS hooks write, by running epsPRST, some drawing hooks and epsPREN
// directly, without the host. The tests hand their drawing to drawn or drawDirect; bodyOf then
// cuts off the header and trailer, so the expectations name just what the hooks wrote. On the
// plain 612 x 792 page a point (x, y) comes out as (x - 339, 792 - y - 245), so y is turned to run
// upwards. The last test gives a whole document to Ghostscript instead of comparing lines.
const printtest::DriverCore kEps{epsdrv::epsPRST, epsdrv::epsPREN};
// Lines of the header and of the trailer.
constexpr size_t kHeaderLines = 37;
constexpr size_t kTrailerLines = 9;

// The body lines a direct run wrote between the header and the trailer.
std::vector<std::string> bodyOf(const printtest::DirectRun& run) {
  std::vector<std::string> lines;
  std::istringstream in(run.bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a value,
  // so the size is tested again below: with fewer than 46 lines the two iterators of the result
  // would cross.
  EXPECT_GE(lines.size(), kHeaderLines + kTrailerLines);
  if (lines.size() < kHeaderLines + kTrailerLines) return {};
  EXPECT_EQ(lines.front(), "%!PS-Adobe-3.0 ");
  EXPECT_EQ(lines.back(), "%%EOF");
  return {lines.begin() + kHeaderLines, lines.end() - kTrailerLines};
}

std::vector<std::string> drawn(bool colour, const std::function<void(PRINTINFO*)>& body) {
  return bodyOf(printtest::drawDirect(kEps, printtest::pageTool(colour), body));
}

TEST(Eps, LinesContinueOnePathFromTheBottomLeftCorner) {
  const int height = kyrelhost::kHostPageMetrics[3];
  const auto body = drawn(false, [&](PRINTINFO* info) {
    epsdrv::epsLine(info, 0, height, 10, height - 20);
    epsdrv::epsLine(info, 10, height - 20, 30, height - 20);
  });
  // The second line starts where the first ended, so its start is written with l, not m, and the
  // path goes on. The page's bottom left (0, 792) lands on (-339, -245); 20 points higher, at y
  // 772, gives -225.
  const std::vector<std::string> expected = {"-339.000000 -245.000000 m", "-329.000000 -225.000000 l",
                                             "-329.000000 -225.000000 l", "-309.000000 -225.000000 l"};
  EXPECT_EQ(body, expected);
}

// Half the dpi and half the zoom: four page points a device pixel.
TEST(Eps, DpiAndZoomScaleThePage) {
  EXT_TOOL tool = printtest::pageTool(false);
  tool.dpi = 36;
  tool.zoom = 50;
  // The scale is 72/36 times 100/50, which is 4, so x 10 becomes 40 - 339 = -299. y 792 is the
  // bottom edge: its distance of 0 stays 0 when scaled and leaves -245.
  const auto body = bodyOf(printtest::drawDirect(kEps, tool, [](PRINTINFO* info) { epsdrv::epsLine(info, 10, 792, 10, 792); }));
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body[0], "-299.000000 -245.000000 m");
}

struct ColourRow {
  const char* name;
  unsigned char rgb[3];
  const char* line;
};

class EpsColour : public ::testing::TestWithParam<ColourRow> {};

// Black is 1 minus the largest component over 255, and it is subtracted from the other inks, not
// divided out. Teal (0, 128, 128) has black 127/255 = 0.498, cyan 1 - 0.498 = 0.502, and nothing
// left of magenta and yellow.
TEST_P(EpsColour, IsCmykWithoutCommonBlack) {
  const auto body = drawn(false, [&](PRINTINFO* info) { epsdrv::epsColour(info, GetParam().rgb); });
  EXPECT_EQ(body, std::vector<std::string>{GetParam().line});
}

const ColourRow kColourRows[] = {
    {"Red", {255, 0, 0}, "0.00 1.00 1.00 0.00 k"},
    {"Grey128", {128, 128, 128}, "0.00 0.00 0.00 0.49803922 k"},
    {"White", {255, 255, 255}, "0.00 0.00 0.00 0.00 k"},
    {"Black", {0, 0, 0}, "0.00 0.00 0.00 1.00 k"},
    {"Teal", {0, 128, 128}, "0.5019608 0.00 0.00 0.49803922 k"},
};
INSTANTIATE_TEST_SUITE_P(Colours, EpsColour, ::testing::ValuesIn(kColourRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct EpsTextRow {
  const char* name;
  const char* text;
  const char* literal;
};

class EpsText : public ::testing::TestWithParam<EpsTextRow> {};

// Each text stays one string on its line, whatever it holds.
TEST_P(EpsText, IsAnEscapedPointText) {
  // Parentheses and backslashes get a backslash in front, and control characters become three
  // octal digits. A raw newline would end the line, and bodyOf would then count one text as two
  // lines.
  const auto body = drawn(false, [&](PRINTINFO* info) { epsdrv::epsText(info, 0, 792, GetParam().text); });
  const std::vector<std::string> expected = {"0 To", "1 0 0 1 -339.00 -245.00 0 Tp", "TP", "0 Tr",
                                             std::string("(") + GetParam().literal + ") Tx", "(\\r) TX", "TO"};
  EXPECT_EQ(body, expected);
}

const EpsTextRow kEpsTextRows[] = {
    {"Parentheses", "a (b) \\ c", "a \\(b\\) \\\\ c"},
    {"ControlCharacters", "tab\there\nnext\r", "tab\\011here\\012next\\015"},
    {"Unbalanced", "((", "\\(\\("},
};
INSTANTIATE_TEST_SUITE_P(Texts, EpsText, ::testing::ValuesIn(kEpsTextRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Eps, FilledRectangleIsAClosedFilledPath) {
  const unsigned char rgb[3] = {255, 0, 0};
  // Left, top, right and bottom in page points. The path starts at the left top, whose y is 792 -
  // 692 - 245 = -145, goes round the corners and repeats the first one before F fills it.
  const short rect[4] = {0, 692, 100, 792};
  const auto body = drawn(false, [&](PRINTINFO* info) { epsdrv::epsFillRect(info, rgb, rect); });
  const std::vector<std::string> expected = {
      "0.00 1.00 1.00 0.00 k",      "-339.000000 -145.000000 m", "-239.000000 -145.000000 l",
      "-239.000000 -245.000000 l", "-339.000000 -245.000000 l", "-339.000000 -145.000000 l", "F"};
  EXPECT_EQ(body, expected);
}

// A cube in the framed view through the shape hook: the facets' paths, and
// their own fill colour only with the colour flag.
std::vector<std::string> cubeBody(bool colour) {
  testkit::WindowScope window;
  GEN3D* cube = exporttest::addNamed(window.get(), testkit::unitCube(), "cube", 255, 0, 0);
  // The order matters: the view is set, the cube is projected in it, and only then does the hook
  // draw it.
  Make_recul(window->scene, 0);
  Project_GEN3D(cube);
  return drawn(colour, [&](PRINTINFO* info) {
    epsdrv::epsShape(info, cube);
    epsdrv::epsLine(info, 1, 2, 3, 4);
  });
}

size_t countLines(const std::vector<std::string>& body, const std::string& line) {
  return size_t(std::count(body.begin(), body.end(), line));
}

TEST(Eps, WithoutColourFacetsAreWhiteStrokedBlack) {
  const auto body = cubeBody(false);
  ASSERT_GE(body.size(), 3u);
  EXPECT_EQ(body[0], "0.00 0.00 0.00 0.00 k");
  EXPECT_EQ(body[1], "0.00 0.00 0.00 1.00 K");
  EXPECT_EQ(countLines(body, "b"), 6u);
  size_t fills = 0;
  // The size test must come first: a facet's b is one character, so size() - 2 would wrap round
  // and substr would throw. The one match is the white set before the facets.
  for (const auto& line : body) fills += line.size() > 2 && line.substr(line.size() - 2) == " k";
  EXPECT_EQ(fills, 1u);
  // A line after the shape starts a path of its own.
  EXPECT_EQ(body[body.size() - 2].back(), 'm');
}

TEST(Eps, WithColourEachFacetHasItsFill) {
  const auto body = cubeBody(true);
  EXPECT_EQ(countLines(body, "b"), 6u);
  // The cube has one colour, yet its fill is written again for each of the six facets.
  EXPECT_EQ(countLines(body, "0.00 1.00 1.00 0.00 k"), 6u);
}

TEST(Eps, GhostscriptDrawsTheDocument) {
  testkit::WindowScope window;
  GEN3D* cube = exporttest::addNamed(window.get(), testkit::unitCube(), "cube", 255, 0, 0);
  Make_recul(window->scene, 0);
  Project_GEN3D(cube);
  const unsigned char grey[3] = {128, 128, 128};
  const short rect[4] = {10, 10, 60, 40};
  const printtest::DirectRun run = printtest::drawDirect(kEps, printtest::pageTool(true), [&](PRINTINFO* info) {
    epsdrv::epsText(info, 20, 30, "a (b) \\ c");
    epsdrv::epsFillRect(info, grey, rect);
    epsdrv::epsShape(info, cube);
    epsdrv::epsLine(info, 100, 100, 200, 300);
  });
  exporttest::TempDir dir;
  const std::string path = dir.path("out.ai");
  FILE* f = std::fopen(path.c_str(), "w");
  std::fwrite(run.bytes.data(), 1, run.bytes.size(), f);
  std::fclose(f);
  std::string log;
  const std::string box = printtest::ghostscriptBox(path, &log);
  // Reading the file without an error is not enough: a box of four zeros means that nothing was
  // marked on the page, so it fails as well.
  EXPECT_NE(box, "") << log;
  EXPECT_NE(box, "0 0 0 0") << log;
}

}  // namespace
