// The uniform grid over an object's triangles.
//
// About one triangle per cell: n = cube root of the count (rounded up from
// 0.1 below) cells per axis.  A triangle is listed in every cell of its box's
// cell range whose box, widened by kCellMargin of a cell, keeps part of
// the triangle after clipping; so a triangle on a cell border is in both
// cells.  Each entry carries the box of the clipped part widened by
// kEntryMargin of the object's largest extent, which every length of the
// grid is a share of, so that its cells are the same at any scale.  Cell ranges go through the saturating conversion, so a
// non-finite point gives a bounded range, never an undefined one.
//
// The build makes few, large blocks: the clipping appends the entries to
// one growing block in triangle order, a count per cell gives each cell
// its slice of the walk's flat lists, and the cells' linked lists run
// through the entry block.  The clip planes are shared by the cells of a
// triangle's range that share a slab, so each stage is clipped once.  A
// rebuild takes over the blocks of the grid it replaces where they are
// large enough, so that a scene prepared again does not fault its memory
// in again.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kyrelrender/ray.h"
#include "kyrelrender/rmath.h"
#include "math/measure.h"

namespace {

constexpr float kCellMargin = 0.001f;   // of a cell, on each side of the clip box
constexpr float kEntryMargin = 0.01f;   // of the object's largest extent, on each side of an entry's box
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

// A clip stage: the polygon in `from`, or `from` itself when every corner
// lies inside the plane (Sutherland-Hodgman would copy it unchanged).
const ClipPolygon* clipStage(const ClipPolygon* from, ClipPolygon* room, int axis, float bound, float sign) {
  bool all = true;
  for (int i = 0; i < from->count && all; ++i) all = sign * (from->p[i][axis] - bound) >= 0;
  if (all) return from;
  clipPlane(*from, *room, axis, bound, sign);
  return room;
}

// One cell's clip box on one axis: the cell widened by kCellMargin of a
// cell on each side.
void cellSlab(const rt_grid* g, int axis, int c, float* lo, float* hi) {
  const float margin = kCellMargin * g->cell_size[axis];
  *lo = g->bounds[axis] + float(c) * g->cell_size[axis] - margin;
  *hi = g->bounds[axis] + float(c + 1) * g->cell_size[axis] + margin;
}

int cellOf(float value, float min, float size, int n) {
  return std::clamp(rt_float_to_int((value - min) / size), 0, n - 1);
}

// Visits every cell of the triangle's box's cell range where its clip
// leaves something, with the box of what is left.  The six planes are
// clipped in the order x low, x high, z high, z low, y low, y high, as for
// one cell at a time; a stage's result serves every cell that shares it.
template <class Visit>
void clipIntoCells(const rt_grid* g, const rt_triangle& t, Visit&& visit) {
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
  ClipPolygon whole, roomX[2], roomZ[2], roomY[2];
  std::copy(t.p0, t.p0 + 3, whole.p[0]);
  std::copy(t.p1, t.p1 + 3, whole.p[1]);
  std::copy(t.p2, t.p2 + 3, whole.p[2]);
  whole.count = 3;
  float blo, bhi;
  for (int cx = lo[0]; cx <= hi[0]; ++cx) {
    cellSlab(g, 0, cx, &blo, &bhi);
    const ClipPolygon* x = clipStage(clipStage(&whole, &roomX[0], 0, blo, 1), &roomX[1], 0, bhi, -1);
    if (x->count == 0) continue;
    for (int cz = lo[2]; cz <= hi[2]; ++cz) {
      cellSlab(g, 2, cz, &blo, &bhi);
      const ClipPolygon* z = clipStage(clipStage(x, &roomZ[0], 2, bhi, -1), &roomZ[1], 2, blo, 1);
      if (z->count == 0) continue;
      for (int cy = lo[1]; cy <= hi[1]; ++cy) {
        cellSlab(g, 1, cy, &blo, &bhi);
        const ClipPolygon* y = clipStage(clipStage(z, &roomY[0], 1, blo, 1), &roomY[1], 1, bhi, -1);
        if (y->count == 0) continue;
        float part[6];
        for (int k = 0; k < 3; ++k) {
          part[k] = part[k + 3] = y->p[0][k];
          for (int i = 1; i < y->count; ++i) {
            part[k] = std::min(part[k], y->p[i][k]);
            part[k + 3] = std::max(part[k + 3], y->p[i][k]);
          }
        }
        visit(cx + int64_t(g->nx) * (cz + int64_t(g->nz) * cy), part);
      }
    }
  }
}

// Growable arrays of the build, through the library's allocator.
template <class T>
struct Growing {
  T* data = nullptr;
  int64_t count = 0, capacity = 0;
  ~Growing() { rt_free(data); }
  bool reserve(int64_t room) {
    if (room <= capacity) return true;
    auto* grown = static_cast<T*>(rt_realloc(data, size_t(room) * sizeof(T)));
    if (!grown) return false;
    data = grown;
    capacity = room;
    return true;
  }
  bool push(const T& v) {
    if (count == capacity && !reserve(std::max<int64_t>(1024, capacity * 2))) return false;
    data[count++] = v;
    return true;
  }
  T* release() {
    T* out = data;
    data = nullptr;
    return out;
  }
};

// The blocks of the grid being replaced: a rebuild of an object of about
// the same size reuses them, memory already in place, instead of freeing
// them and allocating again.  Whatever is not taken is freed with it.
struct Spare {
  rt_grid_entry** cells = nullptr;
  int64_t cellRoom = 0;
  rt_grid_entry* entries = nullptr;
  int64_t entryRoom = 0;
  int64_t* starts = nullptr;
  int64_t startRoom = 0;
  int32_t* records = nullptr;
  int64_t recordRoom = 0;
  rt_grid_triangle* walk = nullptr;
  int64_t walkRoom = 0;

  explicit Spare(rt_grid* old) {
    if (!old) return;
    const int64_t cells = int64_t(old->nx) * old->ny * old->nz;
    this->cells = old->cells;
    cellRoom = old->cells ? cells : 0;
    entries = old->entries;
    entryRoom = old->entries ? std::max<int64_t>(old->entry_count, 1) : 0;
    starts = old->cell_starts;
    startRoom = old->cell_starts ? cells + 1 : 0;
    records = old->cell_records;
    recordRoom = old->cell_records ? std::max<int64_t>(old->entry_count, 1) : 0;
    walk = old->walk_triangles;
    walkRoom = old->walk_triangles ? std::max(old->walk_count, 1) : 0;
    rt_free(old);
  }
  ~Spare() {
    rt_free(cells);
    rt_free(entries);
    rt_free(starts);
    rt_free(records);
    rt_free(walk);
  }
  Spare(const Spare&) = delete;
  Spare& operator=(const Spare&) = delete;
};

// Room for `want` records: the spare block when it holds as many (zeroed
// when asked), else a new zeroed one.  The spare block is the caller's
// from then on; null when memory ran out.
template <class T>
T* take(T*& spare, int64_t room, int64_t want, bool zero) {
  want = std::max<int64_t>(want, 1);
  T* out = nullptr;
  if (spare && room >= want) {
    out = spare;
    if (zero) std::memset(static_cast<void*>(out), 0, size_t(want) * sizeof(T));
  } else {
    rt_free(spare);
    out = static_cast<T*>(rt_calloc(size_t(want), sizeof(T)));
  }
  spare = nullptr;
  return out;
}

// Clips every triangle into its cells, appending an entry per cell where
// something is left (in triangle order) with the cell it belongs to, and
// counts the entries of each cell in starts[cell + 1].
bool clipAll(const rt_grid* g, const rt_triangle* triangles, int count, Growing<rt_grid_entry>& entries,
             Growing<int64_t>& cellOf, int64_t* starts) {
  bool ok = entries.reserve(4 * int64_t(count) + 1) && cellOf.reserve(4 * int64_t(count) + 1);
  for (int i = 0; i < count && ok; ++i) {
    if (triangles[i].flags & RT_TRIANGLE_DEGENERATE) continue;
    clipIntoCells(g, triangles[i], [&](int64_t cell, const float part[6]) {
      rt_grid_entry e{};
      e.triangle = i;
      for (int k = 0; k < 3; ++k) {
        e.box[k] = part[k] - g->entry_margin;
        e.box[k + 3] = part[k + 3] + g->entry_margin;
      }
      ok = ok && entries.push(e) && cellOf.push(cell);
      ++starts[cell + 1];
    });
  }
  return ok;
}

// Files the entries: each cell's list runs through the one entry block,
// the later triangle first (as pushing every entry at its cell's head
// leaves it), and the walk gets the same lists laid out flat.
bool fileTriangles(rt_grid* g, const rt_triangle* triangles, int count, Spare& spare) {
  const int64_t cells = int64_t(g->nx) * g->ny * g->nz;
  int64_t* starts = take(spare.starts, spare.startRoom, cells + 1, true);
  g->cell_starts = starts;
  if (!starts) return false;
  Growing<rt_grid_entry> entries;
  entries.data = spare.entries;
  entries.capacity = spare.entryRoom;
  spare.entries = nullptr;
  Growing<int64_t> cellOf;
  if (!clipAll(g, triangles, count, entries, cellOf, starts)) return false;
  const int64_t total = entries.count;
  g->cell_records = take(spare.records, spare.recordRoom, total, false);
  if (!g->cell_records) return false;
  g->entries = entries.release();
  g->entry_count = total;
  for (int64_t c = 0; c < cells; ++c) starts[c + 1] += starts[c];
  // Walking the entries backwards fills each cell from its start in list
  // order; starts[c] serves as cell c's cursor and ends at its end.
  for (int64_t i = total; i-- > 0;) g->cell_records[starts[cellOf.data[i]]++] = g->entries[i].triangle;
  for (int64_t c = cells; c > 0; --c) starts[c] = starts[c - 1];
  starts[0] = 0;
  for (int64_t i = 0; i < total; ++i) {
    rt_grid_entry*& head = g->cells[cellOf.data[i]];
    g->entries[i].next = head;
    head = &g->entries[i];
  }
  return true;
}

// The walk's records, one per listed triangle in the order the flat lists
// first name it; the lists, which name triangles until now, then name the
// records.
bool packWalkTriangles(rt_grid* g, const rt_triangle* triangles, int count, Spare& spare) {
  auto* record = static_cast<int32_t*>(rt_calloc(size_t(std::max(count, 1)), sizeof(int32_t)));
  if (!record) return false;
  std::fill(record, record + count, -1);
  int32_t packed = 0;
  for (int64_t k = 0; k < g->entry_count; ++k) {
    int32_t& r = record[g->cell_records[k]];
    if (r < 0) r = packed++;
    g->cell_records[k] = r;
  }
  g->walk_triangles = take(spare.walk, spare.walkRoom, packed, false);
  if (!g->walk_triangles) {
    rt_free(record);
    return false;
  }
  g->walk_count = packed;
  for (int i = 0; i < count; ++i) {
    if (record[i] < 0) continue;
    const rt_triangle& t = triangles[i];
    rt_grid_triangle& w = g->walk_triangles[record[i]];
    std::copy(t.normal, t.normal + 3, w.normal);
    w.plane_offset = t.plane_offset;
    w.triangle = i;
    const int axis = int(t.flags & RT_TRIANGLE_AXIS);
    w.p = int16_t(axis == 0 ? 1 : 0);
    w.q = int16_t(axis == 2 ? 1 : 2);
    const float* corner[3] = {t.p0, t.p1, t.p2};
    for (int c = 0; c < 3; ++c) {
      w.corner[c][0] = corner[c][w.p];
      w.corner[c][1] = corner[c][w.q];
    }
  }
  rt_free(record);
  return true;
}

}  // namespace

void rt_build_grid(rt_grid** grid, rt_object*, const rt_triangle* triangles, int count, float bounds[6]) {
  Spare spare(*grid);
  *grid = nullptr;
  const int n = std::max(1, int(std::pow(double(count), 0.333333) + 0.9));
  auto* g = static_cast<rt_grid*>(rt_calloc(1, sizeof(rt_grid)));
  if (!g) return;
  g->nx = g->ny = g->nz = n;
  // The grid's own lengths are shares of the object's largest extent.
  const float largest = rt::boxShareBase(bounds), thinnest = RT_GRID_THIN_SHARE * largest;
  g->walk_tolerance = RT_CELL_TOLERANCE_SHARE * largest;
  g->entry_margin = kEntryMargin * largest;
  int32_t* cellsPerAxis[3] = {&g->nx, &g->ny, &g->nz};
  for (int k = 0; k < 3; ++k) {
    g->cell_size[k] = (bounds[k + 3] - bounds[k]) / float(n);
    if (!(g->cell_size[k] >= thinnest)) {
      // One cell spanning the whole extent, never less than the thinnest.
      const float extent = bounds[k + 3] - bounds[k];
      *cellsPerAxis[k] = 1;
      g->cell_size[k] = extent > thinnest ? extent : thinnest;
      bounds[k + 3] = bounds[k] + g->cell_size[k];
    }
    g->epsilon[k] = g->cell_size[k] * kEpsilonFraction;
  }
  g->mean_epsilon = (g->epsilon[0] + g->epsilon[1] + g->epsilon[2]) / 3;
  std::copy(bounds, bounds + 6, g->bounds);
  const int64_t cells = int64_t(g->nx) * g->ny * g->nz;
  g->cells = take(spare.cells, spare.cellRoom, cells, true);
  *grid = g;
  if (!g->cells) {
    rt_free_grid(grid);
    return;
  }
  if (!fileTriangles(g, triangles, count, spare) || !packWalkTriangles(g, triangles, count, spare))
    rt_free_grid(grid);
}
