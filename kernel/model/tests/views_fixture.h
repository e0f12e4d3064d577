// A stand-in window with a current 800 x 600 view for the view, projection
// and camera tests, in either projection mode.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "geokern/projection.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "shapes.h"

namespace viewtest {

// The point the test views look at.
inline constexpr POINT3D kTarget{0, 50, 0};

constexpr int kWidth = 800;
constexpr int kHeight = 600;

enum class Mode { Host, Own };

inline std::string modeName(Mode m) { return m == Mode::Host ? "HostMode" : "OwnMode"; }

// Selects a projection mode for a scope; the host mode (the one at load)
// comes back at the end.
class ModeScope {
 public:
  explicit ModeScope(Mode m) {
    if (m == Mode::Own) persSetOldPersMode();
    else persResetPersMode();
  }
  ~ModeScope() { persResetPersMode(); }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;
};

// A window made current with one view set to the defaults.
class ViewWindow {
 public:
  explicit ViewWindow(Mode m = Mode::Own) : mode_(m) {
    if (!GET_VIEW()) PUSH_VIEW();
    New_view(kWidth, kHeight, nullptr);
  }
  VIEW3D* view() const { return GET_VIEW(); }
  WINDOW3D* window() const { return window_.get(); }

  // Places eye and target and re-initialises the view.
  VIEW3D* look(POINT3D eye, POINT3D target, bool perspective = true) const {
    VIEW3D* v = view();
    v->eye = eye;
    v->target = target;
    v->perspective = perspective ? 1 : 0;
    Init_view(v);
    return v;
  }

 private:
  testkit::WindowScope window_;
  ModeScope mode_;
};

// eye + a rowRight + b rowUp + c rowForward: a point given in view space.
inline POINT3D viewPoint(const VIEW3D* v, double a, double b, double c) {
  const double* r = v->rowRight;
  const double* q = v->rowUp;
  const double* f = v->rowForward;
  return POINT3D{float(v->eye.x + a * r[0] + b * q[0] + c * f[0]), float(v->eye.y + a * r[1] + b * q[1] + c * f[1]),
                 float(v->eye.z + a * r[2] + b * q[2] + c * f[2])};
}

}  // namespace viewtest
