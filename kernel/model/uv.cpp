// Texture coordinates of shapes: the UV table and corner index stamps.
#include "geokern/uv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/pointtab.h"
#include "geokern/stamps.h"
#include "geokern/vecmath.h"

namespace {

// Gives shapes a table of texture coordinates and, for some layouts, a list of corner indices into
// it, both kept as stamps that start with an int32 count. updateShape drops the old stamps, picks
// a layout, fills a Table and stores it. Closed patches and grids get seam entries, so that a
// texture can run up to 1 instead of jumping back to 0. Later reads mostly compare the stored
// count with the size the geometry asks for now, so a table from before a change of point count or
// sampling does not fit. Exchange and reversal edit the stamped table in place.
struct UV {
  float u, v;
};

// Below this a spherical v counts as a pole, where u is 0.
constexpr double kPoleV = 0.0001;
constexpr float kPoleVHigh = 0.9999f;

enum class Kind { Patch, Grid, Other };

bool isPatch(const REP3D* s) {
  return (s->status & kStatusNurbs) && (s->status & kKindShape) && s->nurbs;
}

// A controlled grid whose n points fill whole rows.
bool isGrid(const REP3D* s, int n) {
  return (s->status & kCtrlModes) && s->gridRow != 0 && n % s->gridRow == 0;
}

Kind kindOf(const REP3D* s) {
  if (isPatch(s)) return Kind::Patch;
  if (isGrid(s, s->numPts)) return Kind::Grid;
  return Kind::Other;
}

bool closedU(const REP3D* s) { return !(s->status & kStatusOpenGridU); }
bool closedV(const REP3D* s) { return !(s->status & kStatusOpenGridV); }

// The patch's sample grid; the caller releases it with Free_Matrice_MAT.
MAT samples(const REP3D* s) {
  return Calcul_Whole_Patch_NURBS(static_cast<const PATCH_NURBS*>(s->nurbs), s->uDisc, s->vDisc);
}

// The table size the shape's geometry asks for; -1 when no table fits.
int expectedSize(const REP3D* s) {
  if (isPatch(s)) {
    MAT m = samples(s);
    const int size = m.rowCount * m.rowLength;
    Free_Matrice_MAT(&m);
    return size;
  }
  // A controlled grid closed both ways with 12 points in rows of 4 asks for (4 + 1) * (3 + 1) = 20
  // entries; open both ways it asks for 12. With 13 points the last row is incomplete and the
  // answer is -1, which no stored count equals.
  if ((s->status & kCtrlModes) && s->gridRow != 0) {
    if (s->numPts % s->gridRow) return -1;
    return (s->gridRow + closedU(s)) * (s->numPts / s->gridRow + closedV(s));
  }
  return s->numPts;
}

bool supports(const REP3D* s, int n) { return isPatch(s) || (n == s->numPts && isGrid(s, n)); }

int32_t* tableBlock(REP3D* s) { return static_cast<int32_t*>(stampGetData(s, kUVClass, kUVTable)); }
int32_t* indexBlock(REP3D* s) { return static_cast<int32_t*>(stampGetData(s, kUVClass, kUVIndices)); }
UV* pairsOf(int32_t* block) { return reinterpret_cast<UV*>(block + 1); }

// Both go together, as the indices number entries of the table and would point at the wrong ones
// in a new table.
void dropStamps(REP3D* s) {
  stampFree(s, kUVClass, kUVTable);
  stampFree(s, kUVClass, kUVIndices);
}

// A fitting table of the shape, or null; its entry count in *n.
UV* fittingTable(REP3D* s, int* n) {
  // The pointer leads into the stamp's block, so writing through it changes the stored table. *n
  // is left alone on failure; callers start it at 0.
  int32_t* block = tableBlock(s);
  if (!block || block[0] != expectedSize(s)) return nullptr;
  *n = block[0];
  return pairsOf(block);
}

// ---- Tables -----------------------------------------------------------------------

struct Table {
  UV* entries = nullptr;
  int count = 0;
  bool needIndex = false;
  int rowLength = 0;  // C' of a patch or grid

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { Free(entries); }
  void allocate(int n) {
    entries = static_cast<UV*>(Alloc(n, sizeof(UV)));
    count = n;
  }
};

void patchTable(const REP3D* s, Table& t) {
  MAT m = samples(s);
  const int R = m.rowCount, C = m.rowLength;
  t.allocate(R * C);
  t.rowLength = C;
  // Parameters are divided by their largest value and not by their span: samples running from 2 to
  // 4 come out as 0.5 to 1.
  double maxU = 0, maxV = 0;
  for (int k = 0; k < R; ++k)
    for (int c = 0; c < C; ++c) {
      const POINT5D& p = m.rows[k][c];
      t.entries[k * C + c] = {p.u, p.v};
      maxU = std::max(maxU, double(p.u));
      maxV = std::max(maxV, double(p.v));
    }
  Free_Matrice_MAT(&m);
  // A patch whose parameters all stay at 0 keeps them as they are.
  for (int e = 0; e < t.count; ++e) {
    if (maxU > 0) t.entries[e].u = float(t.entries[e].u / maxU);
    if (maxV > 0) t.entries[e].v = float(t.entries[e].v / maxV);
  }
  const PATCH_NURBS* patch = static_cast<const PATCH_NURBS*>(s->nurbs);
  t.needIndex = Egalite_U0_U1(patch) || Egalite_V0_V1(patch);
}

// Chord-length parameters of `count` points met at index(0..count-1), plus
// the closing step when closed, written to out[0..entries-1] with the last
// entry 1.  A run of coincident points spreads evenly instead.
template <class PointAt>
void chordParameters(PointAt pointAt, int count, bool closed, int entries, double* out) {
  // Points at 0, 1 and 4 on a line have chords 1 and 3, so an open run gives 0, 0.25, 1. Closed,
  // the step of 4 back to the start makes the total 8 and the four entries 0, 0.125, 0.5, 1.
  double total = 0;
  out[0] = 0;
  for (int c = 1; c < count; ++c) {
    total += Distance3D(&pointAt(c), &pointAt(c - 1));
    out[c] = total;
  }
  if (closed) total += Distance3D(&pointAt(count - 1), &pointAt(0));
  for (int c = 1; c < count; ++c) out[c] = total > 0 ? out[c] / total : double(c) / (entries - 1);
  out[entries - 1] = 1;
}

void gridTable(const REP3D* s, Table& t) {
  const int S = s->gridRow, r = s->numPts / S;
  const bool cu = closedU(s), cv = closedV(s);
  const int C = S + cu, R = r + cv;
  t.allocate(R * C);
  t.rowLength = C;
  double* line = static_cast<double*>(Alloc(std::max(R, C) + 1, sizeof(double)));
  for (int k = 0; k < R; ++k) {
    // The seam row k == r has no points of its own and takes its u values from the last point row;
    // the seam column below does the same for v.
    const int row = std::min(k, r - 1);
    chordParameters([&](int c) -> const POINT3D& { return s->points[row * S + c]; }, S, cu, C, line);
    for (int c = 0; c < C; ++c) t.entries[k * C + c].u = float(line[c]);
  }
  for (int c = 0; c < C; ++c) {
    const int col = std::min(c, S - 1);
    chordParameters([&](int k) -> const POINT3D& { return s->points[k * S + col]; }, r, cv, R, line);
    for (int k = 0; k < R; ++k) t.entries[k * C + c].v = float(line[k]);
  }
  Free(line);
  t.needIndex = cu || cv;
}

void sphericalTable(REP3D* s, Table& t) {
  t.allocate(s->numPts);
  t.needIndex = true;
  // The centre of the box as the points stand now (the stored centre may
  // predate a transform of a working copy).
  BOX box;
  Limit_GEN3D(&box, s);
  const POINT3D centre = {(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2, (box.zmin + box.zmax) / 2};
  for (int i = 0; i < s->numPts; ++i) {
    POINT3D d;
    Vector3D(&d, &centre, &s->points[i]);
    Normalize_POINT3D(&d);
    // Rounding can leave a unit component just outside -1..1, where acos gives NaN. A d.z of -1
    // gives v = 0, 0 gives 0.5 and 1 gives 1.
    const double theta = std::acos(std::clamp(-double(d.z), -1.0, 1.0));
    const double v = theta / kPi;
    double u = 0;
    if (!(v < kPoleV || float(v) > kPoleVHigh)) {
      u = std::acos(std::clamp(d.x / std::sin(theta), -1.0, 1.0)) / kTwoPi;
      // acos covers half a turn, u from 0 to 0.5, and the sign of d.y picks the other half. With
      // d.x = 0, u is 0.25 for a positive d.y and 0.75 for a negative one.
      if (d.y <= 0) u = 1 - u;
    }
    t.entries[i] = {float(u), float(v)};
  }
}

// ---- Index lists ------------------------------------------------------------------

// The grid walk of the index list: corners on a wrap-around band's closing
// side take the table's seam row or column.  False when the facets do not
// fill the grid or an entry falls outside the table.
bool gridIndices(const REP3D* s, const Table& t, Kind kind, int32_t* out) {
  // F and G count facet rows and columns, W the points per row by which a point number is decoded.
  // A grid closed both ways with 12 points in rows of 4 has F = 3, G = 4, W = 4 and table rows of
  // 5.
  int F, G, W, closeCol, closeRow;
  if (kind == Kind::Patch) {
    const PATCH_NURBS* patch = static_cast<const PATCH_NURBS*>(s->nurbs);
    const int C = t.rowLength, R = t.count / C;
    const int cv = Egalite_V0_V1(patch), cu = Egalite_U0_U1(patch);
    F = R - 1;
    G = C - 1;
    W = C - cv;
    closeCol = cv;
    closeRow = cu;
  } else {
    const int S = s->gridRow, r = s->numPts / S;
    closeCol = closedU(s);
    closeRow = closedV(s);
    F = r - 1 + closeRow;
    G = S - 1 + closeCol;
    W = S;
  }
  const int Cp = t.rowLength;
  if (W <= 0) return false;
  const int* f = s->facets;
  int at = 0;
  for (int row = 0; row < F; ++row)
    for (int col = 0; col < G; ++col) {
      if (row * G + col >= s->numFacets) return false;
      out[at] = f[0];
      for (int k = 1; k <= f[0]; ++k) {
        const int p = f[k];
        int kk = p / W;
        // In that grid, point 6 is row 1, column 2, and its entry is 1 * 5 + 2 = 7.
        const int c = p % W, e = kk * Cp + c;
        if (e < 0 || e >= t.count) return false;
        const UV& uv = t.entries[e];
        // In a closed grid the last facet row joins the last point row to the first; corners with
        // v exactly 0 belong to the first and move to row F. Point 1 goes from entry 1 to 3 * 5 +
        // 1 = 16. The exact comparison works because a line's first parameter is set to 0, not
        // computed.
        const bool seamRow = closeRow && row == F - 1 && uv.v == 0;
        if (seamRow) kk = F;
        int index;
        // The last facet column treats u = 0 in the same way and takes column G. kk already holds
        // the seam row, so point 0 in the far corner gets 3 * 5 + 4 = 19, the last entry.
        if (closeCol && col == G - 1 && uv.u == 0)
          index = kk * Cp + G;
        else if (seamRow)
          index = F * Cp + c;
        else
          index = e;
        out[at + k] = index;
      }
      at += f[0] + 1;
      f += f[0] + 1;
    }
  return true;
}

void storeTable(REP3D* s, const Table& t) {
  const int bytes = 8 * t.count + 12;
  unsigned char* block = static_cast<unsigned char*>(Alloc(bytes, 1));
  const int32_t n = t.count;
  std::memcpy(block, &n, 4);
  std::memcpy(block + 4, t.entries, sizeof(UV) * size_t(t.count));
  stampInsert(s, kUVClass, kUVTable, block, bytes);
  Free(block);
}

void storeIndices(REP3D* s, const Table& t, Kind kind) {
  const int m = s->facetLen;
  int32_t* block = static_cast<int32_t*>(Alloc(m + 2, sizeof(int32_t)));
  block[0] = m;
  // A failed walk may have written part of the block; the plain copy replaces it, and corners then
  // use their point number as entry number.
  if (kind == Kind::Other || !gridIndices(s, t, kind, block + 1)) {
    std::memset(block + 1, 0, sizeof(int32_t) * size_t(m));
    if (m) std::memcpy(block + 1, s->facets, sizeof(int32_t) * size_t(m));
  }
  stampInsert(s, kUVClass, kUVIndices, block, 4 * m + 8);
  Free(block);
}

// The stamps go first, so a shape that is neither a patch nor a grid ends up without coordinates
// unless force is given, which selects the spherical table.
void updateShape(REP3D* s, bool force) {
  dropStamps(s);
  if (!supports(s, s->numPts) && !force) return;
  const Kind kind = kindOf(s);
  Table t;
  switch (kind) {
    case Kind::Patch: patchTable(s, t); break;
    case Kind::Grid: gridTable(s, t); break;
    case Kind::Other: sphericalTable(s, t); break;
  }
  storeTable(s, t);
  if (t.needIndex) storeIndices(s, t, kind);
}

// ---- Tree walks -----------------------------------------------------------------------

template <class Fn>
int onShapes(GEN3D* tree, Fn fn) {
  // The result of fn comes back only when the root itself is a shape. For a group the children's
  // results are dropped and 0 is returned, so a misfit inside a group does not show.
  if (!tree) return 0;
  if (tree->status & kKindGroup) {
    for (GEN3D* c = static_cast<GROUP3D*>(tree)->child; c; c = c->next) onShapes(c, fn);
    return 0;
  }
  if (!(tree->status & kKindShape)) return 0;
  return fn(static_cast<REP3D*>(tree));
}

// Applies fn to each fitting table; 1 when the table does not fit, 0
// without one.
template <class Fn>
int onFittingTable(REP3D* s, Fn fn) {
  if (!tableBlock(s)) return 0;
  int n = 0;
  UV* table = fittingTable(s, &n);
  if (!table) return 1;
  return fn(table, n);
}

int reverse(GEN3D* tree, float UV::*member) {
  return onShapes(tree, [&](REP3D* s) {
    return onFittingTable(s, [&](UV* table, int n) {
      // Values are read from a copy because the second half of the loop would otherwise meet
      // entries already overwritten. One member moves and the other stays: u values a, b, c become
      // c, b, a beside unchanged v.
      UV* copy = static_cast<UV*>(Alloc(n, sizeof(UV)));
      std::memcpy(copy, table, sizeof(UV) * size_t(n));
      for (int i = 0; i < n; ++i) table[i].*member = copy[n - 1 - i].*member;
      Free(copy);
      return 0;
    });
  });
}

uint8_t unsupportedVisitor(GEN3D* node, void*) {
  if (!(node->status & kKindShape)) return 1;
  const REP3D* s = static_cast<const REP3D*>(node);
  return !supports(s, s->numPts);
}

}  // namespace

uint8_t uvGEN3DSupportsUVs(GEN3D* tree) {
  if (!tree) return 0;
  return !Search_Group_REP3D(tree, unsupportedVisitor, nullptr, kSearchCtrlInstead);
}

void uvUpdateUV_GEN3D(GEN3D* tree, uint8_t force) {
  onShapes(tree, [&](REP3D* s) {
    updateShape(s, force);
    return 0;
  });
}

float* uvGetVertexUVs_REP3D(REP3D* shape, int32_t n, uint8_t check) {
  int32_t* block = shape ? tableBlock(shape) : nullptr;
  if (!block) return nullptr;
  // With n = -1 or check off, the table is handed out unverified. Otherwise a mismatch drops both
  // stamps, so the query itself changes the shape.
  if (n == -1 || !check || (supports(shape, n) && block[0] == expectedSize(shape)))
    return reinterpret_cast<float*>(block + 1);
  dropStamps(shape);
  return nullptr;
}

int32_t* uvGetFacesUVs_REP3D(REP3D* shape, int32_t m, const int32_t*, uint8_t check) {
  int32_t* block = shape ? indexBlock(shape) : nullptr;
  if (!block) return nullptr;
  if (check && block[0] < m) {
    stampFree(shape, kUVClass, kUVIndices);
    return nullptr;
  }
  return block + 1;
}

int32_t uvGetNbUVs_REP3D(REP3D* shape) {
  int n = 0;
  return shape && fittingTable(shape, &n) ? n : 0;
}

void uvGetUVofVertex(REP3D* shape, int32_t i, float* u, float* v) {
  *u = *v = -1;
  int n = 0;
  UV* table = shape ? fittingTable(shape, &n) : nullptr;
  if (!table || i < 0) return;
  int e = i;
  if (isPatch(shape)) {
    // fittingTable has sampled the patch once already, so a lookup on a patch costs two
    // evaluations.
    MAT m = samples(shape);
    const int C = m.rowLength, W = C - Egalite_V0_V1(static_cast<const PATCH_NURBS*>(shape->nurbs));
    Free_Matrice_MAT(&m);
    if (W <= 0) return;
    e = (i / W) * C + i % W;
  } else if (isGrid(shape, shape->numPts)) {
    const int S = shape->gridRow;
    e = (i / S) * (S + closedU(shape)) + i % S;
  }
  if (e >= n) return;
  *u = table[e].u;
  *v = table[e].v;
}

void uvSetREP3DUV(REP3D* shape, const void* table, const void* indices) {
  if (!shape) return;
  // Happens even when both arguments are null, so such a call clears the coordinates.
  dropStamps(shape);
  if (table) {
    int32_t n;
    std::memcpy(&n, table, 4);
    if (n >= 0) stampInsert(shape, kUVClass, kUVTable, table, 8 * n + 12);
  }
  if (indices) {
    int32_t m;
    std::memcpy(&m, indices, 4);
    if (m >= 0) stampInsert(shape, kUVClass, kUVIndices, indices, 4 * m + 8);
  }
}

// For a single shape with a fitting table the answer is its entry count, where the reversals
// answer 0.
int uvExchangeUVs_GEN3D(GEN3D* tree) {
  return onShapes(tree, [](REP3D* s) {
    return onFittingTable(s, [](UV* table, int n) {
      for (int i = 0; i < n; ++i) std::swap(table[i].u, table[i].v);
      return n;
    });
  });
}

int uvReverseUs_GEN3D(GEN3D* tree) { return reverse(tree, &UV::u); }
int uvReverseVs_GEN3D(GEN3D* tree) { return reverse(tree, &UV::v); }
