// Numbers of the text writers: a float in the shortest form that reads back
// as the same float, whatever the locale, so that a model keeps its points
// and normals whatever its unit ("0.1", "1e-05", "-3.25").
#pragma once

#include <charconv>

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

}  // namespace kyrelplugin
