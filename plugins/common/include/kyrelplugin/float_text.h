// Numbers of the text writers: a float in the shortest form that reads back
// as the same float, whatever the locale, so that a model keeps its points
// and normals whatever its unit ("0.1", "1e-05", "-3.25"); and a real in
// fixed notation for the formats that want one.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kyrelplugin {

class FloatText {
 public:
  explicit FloatText(float v) { *std::to_chars(text_, text_ + kRoom - 1, v).ptr = '\0'; }
  const char* c_str() const { return text_; }

 private:
  // The longest shortest form, "-1.17549435e-38", with room to spare.
  static constexpr int kRoom = 32;
  char text_[kRoom];
};

// A real in fixed notation with at least `least` decimals, as the formats
// whose files give "%f" print them, and as many more as it takes to read
// back as the same float, whatever the locale: a part modelled in small
// numbers (a millimetre file read into inches) keeps its points, where six
// decimals would merge them.
class FixedText {
 public:
  explicit FixedText(double v, int least = 6) {
    const bool single = std::fabs(v) <= std::numeric_limits<float>::max();
    for (int decimals = least;; ++decimals) {
      const auto end = std::to_chars(text_, text_ + kRoom - 1, v, std::chars_format::fixed, decimals);
      *(end.ec == std::errc() ? end.ptr : text_) = '\0';
      float back = 0;
      std::from_chars(text_, end.ptr, back, std::chars_format::fixed);
      if (!single || end.ec != std::errc() || decimals >= kMostDecimals || back == float(v)) break;
    }
  }
  const char* c_str() const { return text_; }

 private:
  // Nine significant digits of the least normal float.
  static constexpr int kMostDecimals = 48;
  // The integer digits of the largest double and the most decimals.
  static constexpr int kRoom = 400;
  char text_[kRoom];
};

}  // namespace kyrelplugin
