// The uniform grid over an object's triangles.
//
// About one triangle per cell: n = cube root of the count (rounded up from
// 0.1 below) cells per axis.  A triangle is listed in every cell of its box's
// cell range whose box, widened by RT_CELL_MARGIN of a cell, keeps part of
// the triangle after clipping; so a triangle on a cell border is in both
// cells.  Each entry carries the box of the clipped part widened by
// RT_ENTRY_MARGIN.  Cell ranges go through the saturating conversion, so a
// non-finite point gives a bounded range, never an undefined one.
#include <algorithm>
#include <cmath>

#include "kyrelrender/ray.h"
#include "kyrelrender/rmath.h"

namespace {

constexpr float kCellMargin = 0.001f;   // of a cell, on each side of the clip box
constexpr float kEntryMargin = 0.01f;   // absolute, on each side of an entry's box
constexpr float kEpsilonFraction = 0.00001f;

// A triangle clipped by six planes has at most 9 corners.
constexpr int kMaxClipCorners = 12;

struct ClipPolygon {
  float p[kMaxClipCorners][3];
  int count = 0;
};

// Keeps the part of in on the side sign * (x[axis] - bound) >= 0 (equality
// inside), Sutherland-Hodgman.
void clipPlane(const ClipPolygon& in, ClipPolygon& out, int axis, float bound, float sign) {
  out.count = 0;
  if (in.count == 0) return;
  auto inside = [&](const float* q) { return sign * (q[axis] - bound) >= 0; };
  const float* prev = in.p[in.count - 1];
  for (int i = 0; i < in.count; ++i) {
    const float* cur = in.p[i];
    if (inside(prev) != inside(cur) && out.count < kMaxClipCorners) {
      const float s = (bound - prev[axis]) / (cur[axis] - prev[axis]);
      float* q = out.p[out.count++];
      for (int k = 0; k < 3; ++k) q[k] = prev[k] + s * (cur[k] - prev[k]);
      q[axis] = bound;
    }
    if (inside(cur) && out.count < kMaxClipCorners) std::copy(cur, cur + 3, out.p[out.count++]);
    prev = cur;
  }
}

// The triangle clipped to box; false when nothing remains, else the box of
// what remains.
bool clipTriangle(const rt_triangle& t, const float box[6], float part[6]) {
  bool whole = true;  // the box holds the triangle: nothing to clip
  for (int k = 0; k < 3 && whole; ++k) {
    part[k] = std::min({t.p0[k], t.p1[k], t.p2[k]});
    part[k + 3] = std::max({t.p0[k], t.p1[k], t.p2[k]});
    whole = part[k] >= box[k] && part[k + 3] <= box[k + 3];
  }
  if (whole) return true;
  ClipPolygon a, b;
  std::copy(t.p0, t.p0 + 3, a.p[0]);
  std::copy(t.p1, t.p1 + 3, a.p[1]);
  std::copy(t.p2, t.p2 + 3, a.p[2]);
  a.count = 3;
  // x low, x high, z high, z low, y low, y high.
  clipPlane(a, b, 0, box[0], 1);
  clipPlane(b, a, 0, box[3], -1);
  clipPlane(a, b, 2, box[5], -1);
  clipPlane(b, a, 2, box[2], 1);
  clipPlane(a, b, 1, box[1], 1);
  clipPlane(b, a, 1, box[4], -1);
  if (a.count == 0) return false;
  for (int k = 0; k < 3; ++k) {
    part[k] = part[k + 3] = a.p[0][k];
    for (int i = 1; i < a.count; ++i) {
      part[k] = std::min(part[k], a.p[i][k]);
      part[k + 3] = std::max(part[k + 3], a.p[i][k]);
    }
  }
  return true;
}

int cellOf(float value, float min, float size, int n) {
  return std::clamp(rt_float_to_int((value - min) / size), 0, n - 1);
}

bool fileTriangle(rt_grid* g, const rt_triangle& t, int32_t index) {
  const int n[3] = {g->nx, g->ny, g->nz};
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const float bmin = std::min({t.p0[k], t.p1[k], t.p2[k]}), bmax = std::max({t.p0[k], t.p1[k], t.p2[k]});
    // Widened like the clip box, so that a triangle on a border reaches
    // the cells on both sides.
    const float margin = kCellMargin * g->cell_size[k];
    lo[k] = cellOf(bmin - margin, g->bounds[k], g->cell_size[k], n[k]);
    hi[k] = cellOf(bmax + margin, g->bounds[k], g->cell_size[k], n[k]);
  }
  int c[3];
  for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
    for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
      for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) {
        float box[6];
        for (int k = 0; k < 3; ++k) {
          const float margin = kCellMargin * g->cell_size[k];
          box[k] = g->bounds[k] + float(c[k]) * g->cell_size[k] - margin;
          box[k + 3] = g->bounds[k] + float(c[k] + 1) * g->cell_size[k] + margin;
        }
        float part[6];
        if (!clipTriangle(t, box, part)) continue;
        auto* e = static_cast<rt_grid_entry*>(rt_calloc(1, sizeof(rt_grid_entry)));
        if (!e) return false;
        e->triangle = index;
        for (int k = 0; k < 3; ++k) {
          e->box[k] = part[k] - kEntryMargin;
          e->box[k + 3] = part[k + 3] + kEntryMargin;
        }
        rt_grid_entry*& head = g->cells[c[0] + int64_t(g->nx) * (c[2] + int64_t(g->nz) * c[1])];
        e->next = head;
        head = e;
      }
  return true;
}

}  // namespace

void rt_build_grid(rt_grid** grid, rt_object*, const rt_triangle* triangles, int count, float bounds[6]) {
  rt_free_grid(grid);
  const int n = std::max(1, int(std::pow(double(count), 0.333333) + 0.9));
  auto* g = static_cast<rt_grid*>(rt_calloc(1, sizeof(rt_grid)));
  if (!g) return;
  g->nx = g->ny = g->nz = n;
  int32_t* cellsPerAxis[3] = {&g->nx, &g->ny, &g->nz};
  for (int k = 0; k < 3; ++k) {
    g->cell_size[k] = (bounds[k + 3] - bounds[k]) / float(n);
    if (!(g->cell_size[k] >= RT_GRID_MIN_CELL)) {
      // One cell spanning the whole extent, never less than the thinnest.
      const float extent = bounds[k + 3] - bounds[k];
      *cellsPerAxis[k] = 1;
      g->cell_size[k] = extent > RT_GRID_MIN_CELL ? extent : RT_GRID_MIN_CELL;
      bounds[k + 3] = bounds[k] + g->cell_size[k];
    }
    g->epsilon[k] = g->cell_size[k] * kEpsilonFraction;
  }
  g->mean_epsilon = (g->epsilon[0] + g->epsilon[1] + g->epsilon[2]) / 3;
  std::copy(bounds, bounds + 6, g->bounds);
  const int64_t cells = int64_t(g->nx) * g->ny * g->nz;
  g->cells = static_cast<rt_grid_entry**>(rt_calloc(size_t(cells), sizeof(rt_grid_entry*)));
  *grid = g;
  if (!g->cells) {
    rt_free_grid(grid);
    return;
  }
  for (int i = 0; i < count; ++i)
    if (!(triangles[i].flags & RT_TRIANGLE_DEGENERATE) && !fileTriangle(g, triangles[i], i)) {
      rt_free_grid(grid);
      return;
    }
}
