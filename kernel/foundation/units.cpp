// Length and angle units: conversion, formatting and parsing.
#include "geokern/units.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "geokern/binding.h"
#include "geokern/prefs.h"
#include "layer_foundation.h"
#include "geokern/vecmath.h"

namespace {

constexpr int kRadians = 1;

constexpr int kInchesPerFoot = 12;
constexpr char kFootMark = '\'';
constexpr char kInchMark = '"';

constexpr int kMaxPrecision = 4;
// Half a unit of the last printed decimal, less 0.01 of it, per precision.
constexpr float kRoundingBias[kMaxPrecision + 1] = {0.0049f, 0.00049f, 0.000049f, 0.0000049f, 0.00000049f};

// Feet-and-inch tokens: at most this many characters between marks.
constexpr size_t kTokenMax = 5;
// Largest denominator of a typed inch fraction.
constexpr int kMaxDenominator = 65536;

// The length text holds a number, its unit mark and the area/volume tail.
constexpr int kLengthTextSize = kNumValueTextSize + 16;
char gLengthText[kLengthTextSize];
char gAngleText[kLengthTextSize];
char gAngleText2[kLengthTextSize];

int lengthUnit() { return gPrefsPtr ? gPrefsPtr->lengthUnit : kUnitPlain; }
int precision() { return gPrefsPtr ? std::clamp(gPrefsPtr->precision, 0, kMaxPrecision) : 0; }
int angleUnit() { return gPrefsPtr ? gPrefsPtr->angleUnit : 0; }
// French (1) and Spanish (2) write a decimal comma.
bool decimalComma() { return gPrefsPtr && (gPrefsPtr->language == 1 || gPrefsPtr->language == 2); }

// World units per displayed unit: 1 without a window; false when the
// current window's scale cannot be read.
bool worldScale(float* scale) {
  *scale = 1.0f;
  return !gWindow || geokern::windowWorldScale(gWindow, scale);
}

// SprintNumValue into [first, last); returns the end of the text.
char* formatNumber(char* first, char* last, double v) {
  const int p = precision();
  const double bias = kRoundingBias[p];
  v = std::isgreaterequal(v, 0.0) ? v + bias : v - bias;
  const std::to_chars_result r = std::to_chars(first, last, v, std::chars_format::fixed, p + 2);
  if (r.ec != std::errc()) return first;
  if (decimalComma()) std::replace(first, r.ptr, '.', ',');
  return r.ptr;
}

// Bounded writer into a fixed text buffer, always terminated.
class TextOut {
 public:
  TextOut(char* buf, int size) : at_(buf), end_(buf + size - 1) { *at_ = '\0'; }
  void put(const char* s) {
    while (*s && at_ < end_) *at_++ = *s++;
    *at_ = '\0';
  }
  void put(char c) {
    const char s[2] = {c, '\0'};
    put(s);
  }
  void number(double v) { finish(formatNumber(at_, end_, v)); }
  // A whole number, however large (feet of a huge length).
  void whole(double v) { finish(std::to_chars(at_, end_, v, std::chars_format::fixed, 0).ptr); }
  void whole(int v) { finish(std::to_chars(at_, end_, v).ptr); }

 private:
  void finish(char* to) {
    at_ = std::min(std::max(to, at_), end_);
    *at_ = '\0';
  }
  char* at_;
  char* end_;
};

// Splits a non-negative length in inches into whole feet and the inches
// left, without overflow for any finite value.
double splitFeet(double inches, double* rest) {
  const double whole = std::trunc(inches);
  const double wholeRest = std::fmod(whole, double(kInchesPerFoot));
  *rest = wholeRest + (inches - whole);
  return (whole - wholeRest) / kInchesPerFoot;
}

// Feet and the inch text put together; the sign goes in front of the whole.
void putFeetAndInches(TextOut& out, bool negative, double feet, const char* inchText) {
  static constexpr char kZeroFeet[] = {'0', kFootMark, '\0'};
  if (negative) out.put('-');
  if (feet == 0) {
    out.put(inchText);
    return;
  }
  out.whole(feet);
  out.put(kFootMark);
  if (std::strcmp(inchText, kZeroFeet) != 0) out.put(inchText);
}

// Feet, inches and a binary fraction down to 1/(4 * 2^precision).  The
// magnitude is formatted and the sign put in front, so that rounding and
// carries work the same on both sides of zero.
void putFeetFraction(TextOut& out, double u) {
  double r = 0;
  double feet = splitFeet(std::fabs(u), &r);
  int whole = int(r);
  const double f = r - whole;
  const int finest = 4 << precision();
  int d = 2;
  int n = 0;
  for (;; d *= 2) {
    const double x = d * f;
    n = int(x > 0 ? x + 0.49 : x - 0.49);
    if (std::fabs(x - n) / d < 1.0 / finest || d >= finest) break;
  }
  if (n == d) {
    n = 0;
    if (++whole == kInchesPerFoot) {
      whole = 0;
      feet += 1;
    }
  }
  char inch[48];
  TextOut text(inch, sizeof inch);
  if (whole == 0 && n == 0) {
    text.put('0');
    text.put(kFootMark);
  } else if (whole == 0) {
    text.whole(n);
    text.put('/');
    text.whole(d);
    text.put(kInchMark);
  } else {
    text.whole(whole);
    text.put(kInchMark);
    if (n != 0) {
      text.whole(n);
      text.put('/');
      text.whole(d);
    }
  }
  putFeetAndInches(out, u < 0 && (feet != 0 || whole != 0 || n != 0), feet, inch);
}

// Feet and decimal inches; the sign goes in front as for fractions.
void putFeetDecimal(TextOut& out, double u) {
  double r = 0;
  const double feet = splitFeet(std::fabs(u), &r);
  char inch[kNumValueTextSize + 8];
  TextOut text(inch, sizeof inch);
  if (r == 0) {
    text.put('0');
    text.put(kFootMark);
  } else {
    text.number(r);
    text.put(kInchMark);
  }
  putFeetAndInches(out, u < 0 && (feet != 0 || r != 0), feet, inch);
}

// The text of u, a value in the unit of code (one of the table).
void putLength(TextOut& out, int code, double u) {
  if ((code == kUnitFeetFraction || code == kUnitFeetDecimal) && !std::isfinite(u)) code = kUnitPlain;
  switch (code) {
    case kUnitFeetFraction:
      putFeetFraction(out, u);
      break;
    case kUnitFeetDecimal:
      putFeetDecimal(out, u);
      break;
    default:
      out.number(u);
      break;
  }
  static constexpr const char* kMarks[] = {"", "", "", " mm", " cm", " m", "pix"};
  out.put(kMarks[code]);
}

// Formats a value of the current unit into the length buffer, then the tail.
const char* lengthText(double u, const char* tail) {
  const int code = lengthUnit();
  if (code < kUnitPlain || code > kUnitPixel) return gLengthText;
  TextOut out(gLengthText, kLengthTextSize);
  putLength(out, code, u);
  out.put(tail);
  return gLengthText;
}

// Without a readable scale there is no text to give.
const char* noLengthText() {
  gLengthText[0] = '\0';
  return gLengthText;
}

const char* angleText(char* buf, double radians, bool reduce) {
  TextOut out(buf, kLengthTextSize);
  if (angleUnit() == kRadians) {
    out.number(radians);
    out.put(" '");
    return buf;
  }
  double degrees = degreesOf(radians);
  if (reduce && std::isgreater(degrees, kHalfTurnDegrees)) degrees -= 2 * kHalfTurnDegrees;
  out.number(degrees);
  out.put(" o");
  return buf;
}

// ---- Reading numbers as "%f" and "%d" would, without the locale -------------

const char* skipSpace(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  return s;
}

// A leading "+" is accepted as scanf accepts it; from_chars does not.
const char* skipPlus(const char* s) { return (*s == '+' && s[1] != '-' && s[1] != '+') ? s + 1 : s; }

// The longest number at the start of s (after blanks); trailing text is
// ignored.  A value out of the float range, an infinity or a NaN does not read.
bool readFloat(const char* s, float* v) {
  s = skipPlus(skipSpace(s));
  float value = 0;
  const std::from_chars_result r = std::from_chars(s, s + std::strlen(s), value);
  if (r.ec != std::errc() || !std::isfinite(value)) return false;
  *v = value;
  return true;
}

bool readInt(const char* s, int* v) {
  s = skipPlus(skipSpace(s));
  int value = 0;
  const std::from_chars_result r = std::from_chars(s, s + std::strlen(s), value);
  if (r.ec != std::errc()) return false;
  *v = value;
  return true;
}

// Feet-and-inch text (codes 1 and 2) read as a length in inches.  Marks
// close the token before them: a foot mark reads whole feet, an inch mark
// the inches, a slash a numerator; a token left at the end is the inches,
// or the denominator after a slash.  A second mark of a kind, or a "-"
// anywhere but first, ends the scan.
bool readFeetInches(const std::string& text, int code, double* inchesOut) {
  char token[kTokenMax + 1] = {};
  size_t length = 0;
  bool negative = false, inchSeen = false, footSeen = false, slashSeen = false;
  int feet = 0, wholeInches = 0, numerator = 0, denominator = 1;
  float decimalInches = 0;
  auto readInches = [&] {
    return code == kUnitFeetDecimal ? readFloat(token, &decimalInches) : readInt(token, &wholeInches);
  };
  auto clearToken = [&] {
    length = 0;
    token[0] = '\0';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kInchMark) {
      if (inchSeen) break;
      inchSeen = true;
      // After a slash the token is the denominator: it stays for the end.
      if (slashSeen) continue;
      if (!readInches()) break;
      clearToken();
    } else if (c == kFootMark) {
      if (footSeen) break;
      footSeen = true;
      if (!readInt(token, &feet)) break;
      clearToken();
    } else if (c == '-') {
      if (i != 0) break;
      negative = true;
    } else if (c == '/') {
      if (slashSeen) break;
      slashSeen = true;
      if (!readInt(token, &numerator)) break;
      clearToken();
    } else {
      if (length == kTokenMax) return false;
      token[length++] = c;
      token[length] = '\0';
    }
  }
  if (!inchSeen && !footSeen && !slashSeen && !readInches()) return false;
  if (slashSeen) {
    if (!readInt(token, &denominator) || denominator < numerator) return false;
    if (denominator < 2 || denominator > kMaxDenominator || !std::has_single_bit(unsigned(denominator))) {
      return false;
    }
  }
  if (code == kUnitFeetFraction && wholeInches >= kInchesPerFoot) return false;
  const double fraction = double(numerator) / denominator;
  double inches = double(feet) * kInchesPerFoot + fraction;
  inches += code == kUnitFeetDecimal ? double(decimalInches) : double(wholeInches);
  *inchesOut = negative ? -inches : inches;
  return true;
}

std::string withPoints(const char* text) {
  std::string copy(text ? text : "");
  std::replace(copy.begin(), copy.end(), ',', '.');
  return copy;
}

}  // namespace

GEOKERN_BEGIN_C

float unitConvertToUnit(int code, double x) {
  switch (code) {
    case kUnitPlain:
      return float(x);
    case kUnitFeetFraction:
    case kUnitFeetDecimal:
      return float(x / kWorldPerInch);
    case kUnitMillimetre:
      return float(x / kWorldPerInch * kMillimetresPerInch);
    case kUnitCentimetre:
      return float(x / kWorldPerInch * kMillimetresPerInch / kMillimetresPerCentimetre);
    case kUnitMetre:
      return float(x / kWorldPerInch * kMillimetresPerInch / kMillimetresPerMetre);
    case kUnitPixel:
      return float(x / kWorldPerInch * kPixelsPerInch);
    default:
      return 0.0f;
  }
}

float unitConvertUnit(int code, double u) {
  switch (code) {
    case kUnitPlain:
      return float(u);
    case kUnitFeetFraction:
    case kUnitFeetDecimal:
      return float(u * kWorldPerInch);
    case kUnitMillimetre:
      return float(u * kWorldPerInch / kMillimetresPerInch);
    case kUnitCentimetre:
      return float(u * kWorldPerInch / kMillimetresPerInch * kMillimetresPerCentimetre);
    case kUnitMetre:
      return float(u * kWorldPerInch / kMillimetresPerInch * kMillimetresPerMetre);
    case kUnitPixel:
      return float(u * kWorldPerInch / kPixelsPerInch);
    default:
      return 0.0f;
  }
}

float unitWorldToUnit(double x) { return unitConvertToUnit(lengthUnit(), x); }

float unitUnitToWorld(double u) { return unitConvertUnit(lengthUnit(), u); }

float unitConvertUnitToUnit(int from, int to, double u) { return unitConvertToUnit(to, unitConvertUnit(from, u)); }

float squareUnitToWorld(double area) {
  const double side = unitUnitToWorld(std::sqrt(area));
  return float(side * side);
}

float cubicUnitToWorld(double volume) {
  const double side = unitUnitToWorld(std::cbrt(volume));
  return float(side * side * side);
}

const char* unitWorldToUnitString(double x) {
  float scale = 1.0f;
  if (!worldScale(&scale)) return noLengthText();
  return lengthText(unitWorldToUnit(x / scale), "");
}

// Areas and volumes scale with the square and cube of the world scale: the
// side is taken first and scaled once.
const char* unitWorldToUnitString2(double area) {
  float scale = 1.0f;
  if (!worldScale(&scale)) return noLengthText();
  const float u = unitWorldToUnit(std::sqrt(area) / scale);
  return lengthText(float(u * u), " 2");
}

const char* unitWorldToUnitString3(double volume) {
  float scale = 1.0f;
  if (!worldScale(&scale)) return noLengthText();
  const float u = unitWorldToUnit(std::cbrt(volume) / scale);
  return lengthText(float(u * u * u), " 3");
}

bool unitUnitStringToWorld(const char* text, float* out) {
  const std::string copy = withPoints(text);
  const int code = lengthUnit();
  double value = 0;
  if (code == kUnitFeetFraction || code == kUnitFeetDecimal) {
    if (!readFeetInches(copy, code, &value)) return false;
  } else {
    float typed = 0;
    if (!readFloat(copy.c_str(), &typed)) return false;
    value = typed;
  }
  float scale = 1.0f;
  if (!worldScale(&scale)) return false;
  // A length beyond the float range is refused rather than given as infinite.
  const float world = unitUnitToWorld(value) * scale;
  if (!std::isfinite(world)) return false;
  *out = world;
  return true;
}

void unitChangeUnit(int code, int precision) {
  if (gPrefsPtr) {
    gPrefsPtr->lengthUnit = code;
    gPrefsPtr->precision = precision;
  }
  if (gWindow) geokern::windowClearUnitWord(gWindow);
}

const char* unitAngleToUnitString(double radians) { return angleText(gAngleText, radians, true); }

const char* unitAngleToUnitString2(double radians) { return angleText(gAngleText2, radians, false); }

bool unitUnitStringToAngle(const char* text, float* out) {
  float v = 0;
  if (!readFloat(withPoints(text).c_str(), &v)) return false;
  *out = angleUnit() == kRadians ? v : float(radiansOf(double(v)));
  return true;
}

void unitChangeAngle(int code) {
  if (gPrefsPtr) gPrefsPtr->angleUnit = code;
}

void SprintNumValue(char* buf, double v) {
  char* end = formatNumber(buf, buf + kNumValueTextSize - 1, v);
  *end = '\0';
}

void commaToPoint(char* text) {
  for (; text && *text; ++text) {
    if (*text == ',') *text = '.';
  }
}

GEOKERN_END_C
