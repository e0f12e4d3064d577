// The axis choice of the host's free-hand construction tools: from the
// drawn profile's normal, the current view and optionally a stroke's
// normal, a principal axis and the order of the two others.  A normal
// component of kNoNormal is one the normal could not compute (a straight
// profile leaves the components along which it does not move).
#include <algorithm>
#include <cmath>

#include "geokern/normals.h"
#include "geokern/sweep.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geokern/window.h"

namespace {

// (axis, firstAxis, secondAxis); axis 0 refuses.
struct Choice {
  int axis, first, second;
};
constexpr Choice kRefuse{0, 0, 0};
constexpr Choice kX12{1, 1, 2}, kX21{1, 2, 1}, kY20{2, 2, 0}, kY02{2, 0, 2}, kZ10{3, 1, 0}, kZ01{3, 0, 1};

bool known(float c) { return c != float(kNoNormal); }
bool small(float c) { return std::fabs(c) < kEpsilon; }

// A normal known along one axis only: its index, else -1.
int singleAxis(const POINT3D& n) {
  const bool k[3] = {known(n.x), known(n.y), known(n.z)};
  if (k[0] + k[1] + k[2] != 1) return -1;
  return k[0] ? 0 : k[1] ? 1 : 2;
}

// Single-axis profile normal, no stroke: by the known axis and the view.
Choice byView(int s, bool vertical, bool front) {
  static constexpr Choice table[3][3] = {
      // vertical, front (not vertical), neither
      {kZ10, kY20, kRefuse},
      {kRefuse, kX21, kZ01},
      {kX12, kRefuse, kY02},
  };
  return table[s][vertical ? 0 : front ? 1 : 2];
}

// Single-axis profile normal with a stroke whose normal is m.
Choice byStroke(int s, const POINT3D& m) {
  enum { kClassX, kClassY, kClassZ, kClassFull, kClassNone };
  const bool kx = known(m.x), ky = known(m.y), kz = known(m.z);
  int c = kClassNone;
  if (kx && !ky && !kz) c = kClassX;
  else if (!kx && !kz) c = kClassY;
  else if (!kx && !ky && kz) c = kClassZ;
  else if (kx && ky && kz) c = kClassFull;
  static constexpr Choice table[3][3] = {
      {kRefuse, kY20, kZ10},
      {kX21, kRefuse, kZ01},
      {kX12, kY02, kRefuse},
  };
  if (c == kClassNone) return kRefuse;
  if (c != kClassFull) return table[s][c];
  const float along[3] = {m.x, m.y, m.z};
  if (!small(along[s])) return kRefuse;
  switch (s) {
    case 0: return small(m.y) ? kY20 : kZ10;
    case 1: return small(m.x) ? kX21 : kZ01;
    default: return small(m.x) ? kX12 : kY02;
  }
}

// Every component known: the leading one decides.
Choice general(const POINT3D& n, bool stroke, bool vertical, bool front) {
  const float a[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
  const int smallCount = small(n.x) + small(n.y) + small(n.z);
  const float largest = std::max({a[0], a[1], a[2]});
  bool lead[3];
  for (int i = 0; i < 3; ++i) lead[i] = smallCount >= 2 ? a[i] >= kEpsilon : a[i] == largest;
  if (lead[0]) {
    if (lead[1] || lead[2] || (!stroke && !vertical && !front)) return kRefuse;
    return vertical ? kX12 : kX21;
  }
  if (lead[1]) {
    if (lead[2] || (!stroke && vertical)) return kRefuse;
    return front ? kY20 : kY02;
  }
  if (!stroke && front && !vertical) return kRefuse;
  return vertical ? kZ10 : kZ01;
}

}  // namespace

char initFreeHandAxes(const POINT3D* normal, int* axis, int* firstAxis, int* secondAxis, int* axisIndex,
                      int useStroke, const POINT3D* stroke, int strokeCount) {
  const VIEW3D* view = GET_VIEW();
  if (!normal || !axis || !firstAxis || !secondAxis || !axisIndex || !view) return 0;
  const bool vertical = view->vertical, front = view->front;
  const bool allKnown = known(normal->x) && known(normal->y) && known(normal->z);
  const int s = singleAxis(*normal);
  Choice c = kRefuse;
  if (allKnown) {
    c = general(*normal, useStroke != 0, vertical, front);
  } else if (s >= 0 && !useStroke) {
    c = byView(s, vertical, front);
  } else if (s >= 0 && stroke && strokeCount > 0) {
    POINT3D m;
    Normale_liste(&m, stroke, strokeCount);
    c = byStroke(s, m);
  }
  if (!c.axis) return 0;
  *axis = c.axis;
  *firstAxis = c.first;
  *secondAxis = c.second;
  *axisIndex = c.axis - 1;
  return 1;
}
