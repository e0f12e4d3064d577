// Units: the unit tables both ways, feet-and-inch notation, decimal comma,
// angles, areas and volumes, bounded texts.
#include "geokern/units.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "geokern/binding.h"
#include "geokern/prefs.h"
#include "testkit.h"

namespace {

enum Language { kAmerican = 0, kFrench = 1, kSpanish = 2, kJapanese = 3 };

// Gives a test a zeroed preferences record, meaning code 0, precision 0 and American notation, and
// puts the previous pointer back afterwards. The record is private, so tests reach it only through
// gPrefsPtr.
class UnitsTest : public ::testing::Test {
 protected:
  // Each test works on its own preferences record behind gPrefsPtr.
  void SetUp() override {
    ASSERT_EQ(gWindow, nullptr);
    saved_ = gPrefsPtr;
    gPrefsPtr = &prefs_;
  }
  // The record dies with the fixture, so the global must stop pointing at it here.
  void TearDown() override { gPrefsPtr = saved_; }
  // Writes through gPrefsPtr, so it is valid only after SetUp. Leaving out the language resets it
  // to American; the angle unit is untouched.
  static void use(int code, int precision, int language = kAmerican) {
    gPrefsPtr->lengthUnit = code;
    gPrefsPtr->precision = precision;
    gPrefsPtr->language = language;
  }

 private:
  PREFS prefs_{};
  PREFS* saved_ = nullptr;
};

// Ten world units make one inch, which ties the rows together: 10 gives 1 inch, 25.4 mm, 2.54 cm
// or 0.0254 m. Code 0 is the world length itself.
TEST_F(UnitsTest, ConversionTable) {
  struct Row {
    int code;
    double world, unit;
  };
  for (const Row& r : {Row{0, 7, 7}, Row{1, 10, 1}, Row{2, 125, 12.5}, Row{3, 10, 25.4}, Row{4, 10, 2.54},
                       Row{5, 10, 0.0254}, Row{6, 10, 72}}) {
    EXPECT_FLOAT_EQ(unitConvertToUnit(r.code, r.world), float(r.unit)) << r.code;
    EXPECT_FLOAT_EQ(unitConvertUnit(r.code, r.unit), float(r.world)) << r.code;
  }
  // Codes outside the table, on either side, yield zero instead of reading past it.
  EXPECT_EQ(unitConvertToUnit(7, 10), 0.0f);
  EXPECT_EQ(unitConvertUnit(-1, 10), 0.0f);
  // Goes through world units: 25.4 mm is 10 world units, which is 2.54 cm.
  EXPECT_FLOAT_EQ(unitConvertUnitToUnit(3, 4, 25.4), 2.54f);
  use(3, 0);
  EXPECT_FLOAT_EQ(unitWorldToUnit(10), 25.4f);
  EXPECT_FLOAT_EQ(unitUnitToWorld(25.4), 10.0f);
  // Areas and volumes take the length factor squared and cubed, so 645.16 square millimetres
  // become 10 * 10 = 100.
  EXPECT_FLOAT_EQ(squareUnitToWorld(25.4 * 25.4), 100.0f);
  EXPECT_FLOAT_EQ(cubicUnitToWorld(25.4 * 25.4 * 25.4), 1000.0f);
}

// A world length formatted in a unit, and the world length its text parses
// back to (the unit's rounding included).
struct FormatCase {
  const char* name;
  int code, precision, language;
  double world;
  const char* text;
  double parsed;
};

// Takes the parameter through WithParamInterface because UnitsTest already derives from Test;
// TestWithParam would bring in a second Test base.
class UnitFormat : public UnitsTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(UnitFormat, FormatsAndParsesBack) {
  const FormatCase& c = GetParam();
  use(c.code, c.precision, c.language);
  // Copied into a string because the formatter returns a buffer it keeps between calls.
  const std::string text = unitWorldToUnitString(c.world);
  EXPECT_EQ(text, c.text);
  // Starting from NAN makes the comparison fail if the parser reports success without writing a
  // result.
  float back = NAN;
  ASSERT_TRUE(unitUnitStringToWorld(text.c_str(), &back)) << text;
  // The tolerance is relative for large lengths but never drops below 1e-4, so the zero row still
  // has room for rounding.
  EXPECT_NEAR(back, c.parsed, 1e-4 * std::max(1.0, std::fabs(c.parsed))) << text;
}

// Decimal texts carry precision + 2 decimals, and a residue rounds up, so 1.001 becomes 1.01. In
// feet and inches, 147.5 is 14.75 inches, hence 1'2"3/4. A fraction that rounds to a whole must
// carry onward: 119.9 is 11.99 inches, which becomes 12 inches and then 1', parsed back as 120.
// Negative lengths carry on the magnitude and keep the sign in front.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitFormat,
    ::testing::Values(
        FormatCase{"PlainRoundsResidueUp", 0, 0, kAmerican, 1.001, "1.01", 1.01},
        FormatCase{"PlainSixDecimals", 0, 4, kAmerican, -2.5, "-2.500000", -2.5},
        FormatCase{"MillimetresAmerican", 3, 0, kAmerican, 10, "25.40 mm", 10},
        FormatCase{"MillimetresFrench", 3, 0, kFrench, 10, "25,40 mm", 10},
        FormatCase{"MillimetresSpanish", 3, 0, kSpanish, 10, "25,40 mm", 10},
        FormatCase{"MillimetresJapanese", 3, 0, kJapanese, 10, "25.40 mm", 10},
        FormatCase{"Centimetres", 4, 0, kAmerican, 10, "2.54 cm", 10},
        FormatCase{"Metres", 5, 2, kAmerican, 10, "0.0254 m", 10},
        FormatCase{"Pixels", 6, 0, kAmerican, 10, "72.00pix", 10},
        FormatCase{"FeetInchesFraction", 1, 0, kAmerican, 147.5, "1'2\"3/4", 147.5},
        FormatCase{"HalfInch", 1, 0, kAmerican, 5, "1/2\"", 5},
        FormatCase{"OneFoot", 1, 0, kAmerican, 120, "1'", 120},
        FormatCase{"WholeInches", 1, 0, kAmerican, 30, "3\"", 30},
        FormatCase{"Zero", 1, 0, kAmerican, 0, "0'", 0},
        FormatCase{"NegativeInches", 1, 0, kAmerican, -15, "-1\"1/2", -15},
        FormatCase{"NegativeFeet", 1, 0, kAmerican, -147.5, "-1'2\"3/4", -147.5},
        FormatCase{"FinestFraction", 1, 4, kAmerican, 1.5625, "5/32\"", 1.5625},
        FormatCase{"FractionCarriesToInch", 1, 0, kAmerican, 9.9, "1\"", 10},
        FormatCase{"InchCarriesToFoot", 1, 0, kAmerican, 119.9, "1'", 120},
        FormatCase{"NegativeCarry", 1, 0, kAmerican, -19.9, "-2\"", -20},
        FormatCase{"NegativeFractionCarry", 1, 0, kAmerican, -9.9, "-1\"", -10},
        FormatCase{"FeetDecimalInches", 2, 0, kAmerican, 145, "1'2.50\"", 145},
        FormatCase{"FeetDecimalWholeFoot", 2, 0, kAmerican, 120, "1'", 120},
        FormatCase{"FeetDecimalNegative", 2, 0, kAmerican, -145, "-1'2.50\"", -145},
        FormatCase{"DecimalInchesFrench", 2, 0, kFrench, 25, "2,50\"", 25}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Typed texts: the world length they give, or a refusal.
struct ParseCase {
  const char* name;
  int code;
  const char* text;
  bool ok;
  double world;
};

class UnitParse : public UnitsTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(UnitParse, ReadsTypedLengths) {
  const ParseCase& c = GetParam();
  use(c.code, 0);
  float out = NAN;
  EXPECT_EQ(unitUnitStringToWorld(c.text, &out), c.ok);
  // A refused text has no result to compare, so the world value in those rows is only a filler.
  if (c.ok) {
    EXPECT_NEAR(out, c.world, 1e-4 * std::max(1.0, std::fabs(c.world)));
  }
}

// Code 1 takes whole inches below twelve plus a fraction whose denominator is a power of two up to
// 65536; "1,5" therefore loses its half and gives 10, while code 2 reads the same text as 15.
// WorldOverflow fits a float as typed, but 1e38 m is about 3.9e40 world units, beyond the float
// range. An unknown code is accepted and gives zero.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitParse,
    ::testing::Values(ParseCase{"FeetInchesFraction", 1, "1'2\"3/4", true, 147.5},
                      ParseCase{"InchesFraction", 1, "5\"3/8", true, 53.75},
                      ParseCase{"FractionBeforeInchMark", 1, "3/8\"", true, 3.75},
                      ParseCase{"DenominatorNotPowerOfTwo", 1, "3/5", false, 0},
                      ParseCase{"DenominatorBelowNumerator", 1, "3/2", false, 0},
                      ParseCase{"LargestDenominator", 1, "1/65536", true, 10.0 / 65536},
                      ParseCase{"DenominatorBeyondLimit", 1, "1/131072", false, 0},
                      ParseCase{"TwelveInchesOrMore", 1, "13\"", false, 0},
                      ParseCase{"NegativeFeet", 1, "-2'", true, -240},
                      ParseCase{"CommaTruncatedToWholeInches", 1, "1,5", true, 10},
                      ParseCase{"TokenTooLong", 1, "123456", false, 0},
                      ParseCase{"Empty", 1, "", false, 0},
                      ParseCase{"NoDigits", 1, "abc", false, 0},
                      ParseCase{"MinusInside", 1, "1-2", true, 10},
                      ParseCase{"DecimalFeetInches", 2, "1'2.5\"", true, 145},
                      ParseCase{"DecimalInchesWithFraction", 2, "2\"1/2", true, 25},
                      ParseCase{"DecimalFractionAlone", 2, "3/4", true, 7.5},
                      ParseCase{"DecimalComma", 2, "1,5", true, 15},
                      ParseCase{"PlainComma", 0, "1,5", true, 1.5},
                      ParseCase{"PlainSignAndBlanks", 0, "  +2", true, 2},
                      ParseCase{"MillimetresWithMark", 3, "25,4 mm", true, 10},
                      ParseCase{"PixelsWithMark", 6, "72pix", true, 10},
                      ParseCase{"NotANumber", 0, "x", false, 0},
                      ParseCase{"OutOfRange", 0, "1e999", false, 0},
                      ParseCase{"NaNText", 3, "nan", false, 0},
                      ParseCase{"WorldOverflow", 5, "1e38", false, 0},
                      ParseCase{"UnknownCodeGivesZero", 9, "5", true, 0}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST_F(UnitsTest, UnknownCodeLeavesTheTextAsItWas) {
  use(0, 0);
  // This call must come first: it fills the kept buffer with the text that the unknown code then
  // leaves in place.
  EXPECT_STREQ(unitWorldToUnitString(5), "5.00");
  use(9, 0);
  EXPECT_STREQ(unitWorldToUnitString(7), "5.00");
  EXPECT_EQ(unitWorldToUnit(7), 0.0f);
}

// The side of an area or volume is taken before the unit conversion.
TEST_F(UnitsTest, AreasAndVolumes) {
  use(3, 0);
  // The side is 10, or 25.4 mm, and its square is 645.16. The volume below is 16387.064, whose
  // last decimal rounds up to .07.
  EXPECT_STREQ(unitWorldToUnitString2(100), "645.16 mm 2");
  EXPECT_STREQ(unitWorldToUnitString3(1000), "16387.07 mm 3");
  use(0, 0, kFrench);
  EXPECT_STREQ(unitWorldToUnitString2(16), "16,00 2");
  // The cube root keeps the sign, so a negative volume gives -3 and then -27. Code 0 has no unit
  // mark, which leaves only the exponent after the number.
  EXPECT_STREQ(unitWorldToUnitString3(-27), "-27,00 3");
}

// The largest values still fit their buffers: no text is cut and no
// conversion to int overflows.
TEST_F(UnitsTest, LargestValuesFitTheirBuffers) {
  char buf[kNumValueTextSize];
  gPrefsPtr->precision = 4;
  // DBL_MAX has 309 digits before the decimal mark, and the negative one adds a sign. Finding all
  // six decimals at the end proves that the text was not cut.
  for (double v : {DBL_MAX, -DBL_MAX}) {
    SprintNumValue(buf, v);
    const std::string text = buf;
    EXPECT_LT(text.size(), size_t(kNumValueTextSize));
    EXPECT_EQ(text.substr(text.size() - 7), ".000000");
  }
  // Feet of the largest float run to 37 digits.
  for (int code : {0, 1, 2}) {
    use(code, 4);
    const std::string length = unitWorldToUnitString(-double(FLT_MAX));
    EXPECT_EQ(length[0], '-') << code;
    // The shortest of the three is code 1: a sign, 37 digits and the foot mark make 39 characters.
    EXPECT_GT(length.size(), 38u) << code;
  }
  // A volume beyond the float range is an infinity, still with its tail.
  for (int code : {0, 1, 2, 3, 4, 5, 6}) {
    use(code, 4);
    const std::string text = unitWorldToUnitString3(double(FLT_MAX));
    EXPECT_EQ(text.substr(text.size() - 2), " 3") << code;
  }
}

TEST_F(UnitsTest, Angles) {
  gPrefsPtr->angleUnit = 0;
  use(0, 0);
  // Three quarters of a turn separates the two formatters: the first folds 270 degrees to -90, the
  // second keeps it.
  const double turn = 3 * std::numbers::pi / 2;
  EXPECT_STREQ(unitAngleToUnitString(turn), "-90.00 o");
  EXPECT_STREQ(unitAngleToUnitString2(turn), "270.00 o");
  use(0, 0, kSpanish);
  EXPECT_STREQ(unitAngleToUnitString(std::numbers::pi / 2), "90,00 o");
  unitChangeAngle(1);
  EXPECT_EQ(gPrefsPtr->angleUnit, 1);
  // Angle code 1 prints radians without folding, and 4.712 rounds up to 4,72. The comma comes from
  // the Spanish setting made above.
  EXPECT_STREQ(unitAngleToUnitString(turn), "4,72 '");

  float out = 0;
  EXPECT_TRUE(unitUnitStringToAngle("1,5", &out));
  EXPECT_FLOAT_EQ(out, 1.5f);
  // Back to degrees, so the same parser now scales its input: 90 becomes pi / 2.
  unitChangeAngle(0);
  EXPECT_TRUE(unitUnitStringToAngle(" 90", &out));
  EXPECT_FLOAT_EQ(out, float(std::numbers::pi / 2));
  EXPECT_FALSE(unitUnitStringToAngle("deg", &out));
}

TEST_F(UnitsTest, ChangeUnitAndHelpers) {
  unitChangeUnit(5, 3);
  EXPECT_EQ(gPrefsPtr->lengthUnit, 5);
  EXPECT_EQ(gPrefsPtr->precision, 3);
  char text[] = "1,5,2";
  commaToPoint(text);
  EXPECT_STREQ(text, "1.5.2");
  char buf[kNumValueTextSize];
  use(0, 1, kFrench);
  // The residue rounds away from zero: with three decimals, -0.0001 still shows as -0,001 rather
  // than as zero.
  SprintNumValue(buf, -0.0001);
  EXPECT_STREQ(buf, "-0,001");
}

TEST_F(UnitsTest, WithoutPreferencesTheFirstCodesApply) {
  // Kept so that the record can be put back once the calls with a null pointer are done.
  PREFS* prefs = gPrefsPtr;
  gPrefsPtr = nullptr;
  EXPECT_STREQ(unitWorldToUnitString(2.5), "2.50");
  float out = 0;
  EXPECT_TRUE(unitUnitStringToWorld("3", &out));
  EXPECT_EQ(out, 3.0f);
  // Has no record to write to here; the call only has to return without touching one.
  unitChangeUnit(3, 1);
  gPrefsPtr = prefs;
}

}  // namespace
