// Reals in fixed notation for the formats whose files give "%f".
#include <charconv>
#include <string>

#include <gtest/gtest.h>

#include "kyrelplugin/float_text.h"

namespace {

// A real in fixed notation: six decimals where they keep its float (the
// text such formats always had), more where six would move it, none beyond
// the float's digits for a value past the float's range.
TEST(FixedText, SixDecimalsOrAsManyAsTheFloatNeeds) {
  EXPECT_STREQ(kyrelplugin::FixedText(1.0).c_str(), "1.000000");
  EXPECT_STREQ(kyrelplugin::FixedText(-12345.677734375).c_str(), "-12345.677734");
  EXPECT_STREQ(kyrelplugin::FixedText(0.5, 1).c_str(), "0.5");
  EXPECT_TRUE(std::string(kyrelplugin::FixedText(1e300).c_str()).ends_with("0.000000"));
  for (const float v : {0.0523456789f, -0.00086539745f, 1.17549435e-38f, 3.0e-7f}) {
    const std::string text = kyrelplugin::FixedText(v).c_str();
    float back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    EXPECT_GT(text.size() - text.find('.') - 1, 6u) << text;
  }
}

}  // namespace
