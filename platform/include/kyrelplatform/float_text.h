// Numbers of the text writers: a float in the shortest form that reads back
// as the same float, whatever the locale, so that a model keeps its points
// and normals whatever its unit ("0.1", "1e-05", "-3.25"); and a real in
// fixed notation for the formats that want one, with as many decimals as
// reading it back as the same value takes.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kyrelplatform {

class FloatText {
 public:
  explicit FloatText(float v) { *std::to_chars(text_, text_ + kRoom - 1, v).ptr = '\0'; }
  const char* c_str() const { return text_; }

 private:
  // The longest shortest form, "-1.17549435e-38", with room to spare.
  static constexpr int kRoom = 32;
  char text_[kRoom];
};

// What a fixed-notation real must read back as: the float it was (a
// coordinate, a colour, a matrix entry the scene holds in single
// precision), or the double (a knot, a value the writer computed in double
// precision).
enum class Real { kFloat, kDouble };

// A real in fixed notation with at least `least` decimals, as the formats
// whose files give "%f" print them, and as many more as it takes to read
// back as the same float (or double), whatever the locale: a part modelled
// in small numbers (a micrometre file read into inches, a block inserted at
// a scale of 1e-7) keeps its points, where six decimals would shorten or
// merge them.  With `plus`, a number not negative gets a '+' ("%+f").
class FixedText {
 public:
  explicit FixedText(double v, int least = 6, Real kind = Real::kFloat, bool plus = false) {
    char* const first = text_ + (plus && !std::signbit(v) ? 1 : 0);
    text_[0] = '+';
    const bool single = kind == Real::kFloat && std::fabs(v) <= std::numeric_limits<float>::max();
    const int most = kind == Real::kFloat ? kMostFloatDecimals : kMostDoubleDecimals;
    for (int decimals = least;; ++decimals) {
      const auto end = std::to_chars(first, text_ + kRoom - 1, v, std::chars_format::fixed, decimals);
      *(end.ec == std::errc() ? end.ptr : text_) = '\0';
      if (end.ec != std::errc() || decimals >= most || !std::isfinite(v)) break;
      if (single) {
        float back = 0;
        std::from_chars(first, end.ptr, back, std::chars_format::fixed);
        if (back == float(v)) break;
      } else {
        double back = 0;
        std::from_chars(first, end.ptr, back, std::chars_format::fixed);
        if (back == v) break;
      }
    }
  }
  const char* c_str() const { return text_; }

 private:
  // Nine significant digits of the least float (subnormal ones keep the
  // digits they have), and seventeen of the least double.
  static constexpr int kMostFloatDecimals = 48;
  static constexpr int kMostDoubleDecimals = 340;
  // A sign, the integer digits of the largest double and the most
  // decimals.
  static constexpr int kRoom = 1 + 309 + 1 + kMostDoubleDecimals + 8;
  char text_[kRoom];
};

}  // namespace kyrelplatform
