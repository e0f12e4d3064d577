// Picking in a deformation: point numbers flattened over a tree, and the
// corner and slice arithmetic of cubic lattices (n control points per
// direction) for the tool that drags whole slices.
#include "ffd_internal.h"
#include "geokern/occuraddr.h"
#include "geokern/views.h"
#include "geokern/window.h"

namespace {

// Walks the leaves depth first with a running offset; visit(leaf, offset)
// returns true to stop.
template <class F>
bool walkLeaves(GEN3D* node, int& offset, F&& visit) {
  if (!node) return false;
  if (node->status & kKindGroup) {
    for (GEN3D* c = static_cast<GROUP3D*>(node)->child; c; c = c->next)
      if (walkLeaves(c, offset, visit)) return true;
    return false;
  }
  if (visit(node, offset)) return true;
  offset += occurGetMaxPoint(node);
  return false;
}

// Corner sets of the side table: the far end of the second direction, of
// the first, and the near end of the third.
constexpr unsigned kFarSecond = 1u << 2 | 1u << 3 | 1u << 6 | 1u << 7;
constexpr unsigned kFarFirst = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7;
constexpr unsigned kNearThird = 1u << 0 | 1u << 2 | 1u << 4 | 1u << 6;
constexpr unsigned kNoSide = 0;

// The corners on side 1 per view code (99 .. 102) and axis (1 .. 3).
constexpr unsigned kSideTable[4][3] = {
    {kFarSecond, kFarFirst, kFarFirst},  // front
    {kNearThird, kNoSide, kFarFirst},    // front and vertical
    {kNoSide, kNearThird, kFarSecond},   // side
    {kNearThird, kNoSide, kFarFirst},    // vertical
};

}  // namespace

int ExtendedIndex(GEN3D* tree, const POINT3D* pt) {
  int offset = 0, found = -1;
  walkLeaves(tree, offset, [&](GEN3D* leaf, int at) {
    const int i = occurPointBelongs(leaf, pt);
    if (i < 0) return false;
    found = at + i;
    return true;
  });
  return found;
}

POINT3D* ExtendedPoint(GEN3D* tree, int index) {
  if (index < 0) return nullptr;
  int offset = 0;
  POINT3D* found = nullptr;
  walkLeaves(tree, offset, [&](GEN3D* leaf, int at) {
    if (index >= at + occurGetMaxPoint(leaf)) return false;
    found = occurGetPoint(leaf, index - at);
    return true;
  });
  return found;
}

void GetSelectablePointsIndexes(int n, int out[8]) {
  const int n2 = n * n, n3 = n2 * n;
  const int corners[8] = {0, n - 1, n2 - n, n2 - 1, n2 * (n - 1), n2 * (n - 1) + n - 1, n3 - n, n3 - 1};
  for (int c = 0; c < 8; ++c) out[c] = corners[c];
}

unsigned GetViewIndicator(void) {
  const VIEW3D* v = GET_VIEW();
  if (!v) return 0;
  if (v->front) return v->vertical ? kViewFrontVertical : kViewFront;
  return v->vertical ? kViewVertical : kViewSide;
}

void GetCtrlSliceByNum(int slice, int n, const REP3D* net, int axis, POINT3D** out, char mode, int b) {
  if (!net || !out || !net->points || n <= 0) return;
  const int n2 = n * n;
  if (net->numPts != (mode == 0 ? n2 * n : n2)) return;
  const int s = mode == 2 ? b : slice;
  if (s < 0 || s >= n) return;
  POINT3D* P = net->points;
  if (mode == 2 || mode == 1) {
    // Mode 2 takes line b, mode 1 line s: a row along axis 1, a column
    // along axis 2.
    if (axis != 1 && axis != 2) return;
    const bool row = axis == 1;
    for (int r = 0; r < n; ++r) out[r] = row ? &P[s * n + r] : &P[s + n * r];
    return;
  }
  if (mode != 0) return;
  if (axis == 1) {
    for (int r = 0; r < n2; ++r) out[r] = &P[s * n2 + r];
  } else if (axis == 2) {
    for (int r = 0; r < n; ++r)
      for (int q = 0; q < n; ++q) out[r * n + q] = &P[r * n2 + s * n + q];
  } else if (axis == 3) {
    for (int r = 0; r < n; ++r)
      for (int q = n - 1, at = 0; q >= 0; --q, ++at) out[r * n + at] = &P[r * n2 + q * n + (n - 1 - s)];
  }
}

int Find_Point3D_Slice(int corner, int axis, char planar, int* found) {
  int ignored = 0;
  if (!found) found = &ignored;
  *found = 0;
  if (corner < 0 || corner > 7) return -1;
  if (planar) {
    if (axis == 1) {
      *found = 1;
      return corner == 1 || corner == 3;
    }
    if (axis == 2) {
      *found = 1;
      return corner != 0 && corner != 1;
    }
    return -1;
  }
  *found = 1;
  const unsigned code = GetViewIndicator();
  if (code < kViewFront || code > kViewVertical || axis < 1 || axis > 3) return -1;
  const unsigned side = kSideTable[code - kViewFront][axis - 1];
  if (side == kNoSide) return -1;
  return (side >> corner) & 1u;
}

int Find_Twister_Point3D_Slice(int index, int axis, int n, char planar, int, int* found) {
  if (n <= 0 || index < 0) return -1;
  const int n2 = n * n;
  int s = -1;
  if (planar) {
    if (index >= n2) return -1;
    // Axis 1 lists the columns s + n r, axis 2 the rows s n + r.
    if (axis == 1) s = index % n;
    else if (axis == 2) s = index / n;
  } else {
    if (index >= n2 * n) return -1;
    if (axis == 1) s = index / n2;
    else if (axis == 2) s = (index % n2) / n;
    else if (axis == 3) s = n - 1 - index % n;
  }
  if (s < 0) return -1;
  if (found) *found = 1;
  return s;
}
