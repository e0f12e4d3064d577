// Numbers of the text writers: reals in fixed notation that read back as
// the values written, and the table of every number the tree still prints
// with a fixed count of decimals, each with the reason it may.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kyrelplatform/float_text.h"

namespace {

using kyrelplatform::FixedText;
using kyrelplatform::Real;

template <class T>
T readBack(const std::string& text) {
  T back = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  std::from_chars(first, text.data() + text.size(), back);
  return back;
}

// A real in fixed notation: six decimals where they keep its float (the
// text such formats always had), more where six would move it, none beyond
// the float's digits for a value past the float's range.
TEST(FixedText, SixDecimalsOrAsManyAsTheFloatNeeds) {
  EXPECT_STREQ(FixedText(1.0).c_str(), "1.000000");
  EXPECT_STREQ(FixedText(-12345.677734375).c_str(), "-12345.677734");
  EXPECT_STREQ(FixedText(0.5, 1).c_str(), "0.5");
  EXPECT_TRUE(std::string(FixedText(1e300).c_str()).ends_with("0.000000"));
  for (const float v : {0.0523456789f, -0.00086539745f, 1.17549435e-38f, 3.0e-7f, 4e-7f, 0.0001234f, 1e-9f}) {
    const std::string text = FixedText(v).c_str();
    EXPECT_EQ(readBack<float>(text), v) << text;
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    EXPECT_GT(text.size() - text.find('.') - 1, 6u) << text;
  }
}

// A double (a knot, a value computed in double) reads back as itself; a
// '+' stands before a number not negative when asked, as "%+f" writes.
TEST(FixedText, DoublesAndSigns) {
  for (const double v : {1.0 / 3, 1e-12, -2.5e-300, 123456789.123456789, 0.1}) {
    const std::string text = FixedText(v, 6, Real::kDouble).c_str();
    EXPECT_EQ(readBack<double>(text), v) << text;
  }
  EXPECT_STREQ(FixedText(0.5, 6, Real::kFloat, true).c_str(), "+0.500000");
  EXPECT_STREQ(FixedText(-0.5, 6, Real::kFloat, true).c_str(), "-0.500000");
  EXPECT_STREQ(FixedText(0.0, 6, Real::kFloat, true).c_str(), "+0.000000");
  EXPECT_STREQ(FixedText(-0.0, 6, Real::kFloat, true).c_str(), "-0.000000");
  const std::string tiny = FixedText(4e-7f, 6, Real::kFloat, true).c_str();
  EXPECT_EQ(tiny[0], '+');
  EXPECT_EQ(readBack<float>(tiny), 4e-7f) << tiny;
}

// ---- Every number printed with a fixed count of decimals ----------------------------

// The files of the tree (tests, benchmarks and fuzz targets aside, whose
// numbers make inputs) that still print a number with a fixed count of
// decimals ("%f", "%.2f", a fixed to_chars), how many such formats each
// holds, and why each may: every other writer prints its numbers through
// FloatText or FixedText, which read back as the float (or double) written.
struct FixedRow {
  const char* file;
  int formats;
  const char* why;
};

const FixedRow kFixedRows[] = {
    {"platform/include/kyrelplatform/float_text.h", 3, "FixedText itself: as many decimals as reading back takes"},
    {"kernel/foundation/units.cpp", 2, "a length shown in a dialog at the decimals the user's preference sets"},
    {"kernel/decimate/decim_diagnostics.cpp", 10, "a quadric's columns in a dump for people, a fixed-width table"},
    {"plugins/print/hpgldrv/hpgl_writer.cpp", 2, "the character size constants, exact at two decimals"},
    {"plugins/iges/entities/simple_curves.cpp", 3, "a conic's coefficients in a read-log message"},
    {"plugins/scenegraph/stlx/stlx_reader.cpp", 3, "a reader's scanf, no writer"},
    {"host/tool_services.cpp", 1, "a whole number in a dialog's text"},
    {"sgbridge/src/check/text_check.cpp", 1, "a count of pixels in a message"},
    {"sgbridge/src/rules/scene_rules.cpp", 1, "an Inventor file's version (1.0, 2.0) in a message"},
    {"plugins/common/src/binary_nesting.cpp", 1, "a count of bytes in a message"},
};

// The fixed-decimal formats in one source file, comments left out.
int fixedFormats(const std::string& text) {
  static const std::regex format(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?[fF])");
  static const std::regex fixed(R"(chars_format::fixed|std::fixed)");
  int n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t comment = line.find("// ");
    if (comment != std::string::npos) line.erase(comment);
    for (size_t at; (at = line.find("%%")) != std::string::npos;) line.erase(at, 2);
    n += int(std::distance(std::sregex_iterator(line.begin(), line.end(), fixed), std::sregex_iterator()));
    // Formats stand in string literals only.
    for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
      const size_t close = line.find('"', open + 1);
      if (close == std::string::npos) break;
      const std::string literal = line.substr(open, close - open);
      n += int(std::distance(std::sregex_iterator(literal.begin(), literal.end(), format), std::sregex_iterator()));
      open = close;
    }
  }
  return n;
}

TEST(FixedDecimals, EveryFormatLeftIsListedWithItsReason) {
  namespace fs = std::filesystem;
  const fs::path root = KYREL_SOURCE_DIR;
  std::map<std::string, int> found;
  for (const char* top : {"kernel", "platform", "toolhost", "sgbridge", "render", "plugins", "host"})
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string path = fs::relative(entry.path(), root).string();
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      if (path.find("/tests/") != std::string::npos) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      if (const int n = fixedFormats(text.str())) found[path] = n;
    }
  std::map<std::string, int> listed;
  for (const FixedRow& row : kFixedRows) listed[row.file] = row.formats;
  EXPECT_EQ(found, listed) << "a writer prints a number with a fixed count of decimals that may not read back as the "
                              "value written: print it through FloatText or FixedText, or list it with its reason";
}

}  // namespace
