// The foundation's internals that the kernel's other folders share: the
// double vector that geometry is computed in, the last-error formatter,
// allocator helpers, and the seams through which the foundation reaches the
// object model (which defines them) without depending on its records.
#pragma once

#include <cmath>
#include <cstddef>

#include "geokern/memory.h"
#include "geokern/stamps.h"
#include "geokern/types.h"
#include "geokern/vecmath.h"

namespace geokern {

// ---- Null vectors, unset normals, empty boxes ------------------------------------------

// Every component below kEpsilon in magnitude.
inline bool isNullVector(const POINT3D& v) {
  return std::fabs(v.x) < kEpsilon && std::fabs(v.y) < kEpsilon && std::fabs(v.z) < kEpsilon;
}
// A normal component that could not be computed.
inline bool hasNoNormal(const POINT3D& n) { return n.x == kNoNormal || n.y == kNoNormal || n.z == kNoNormal; }
// A normal that gives no direction: null, or marked as not computed.
inline bool unusableNormal(const POINT3D& n) { return hasNoNormal(n) || isNullVector(n); }

// The box of nothing (InitBOX): minima above maxima.
inline bool isEmptyBox(const BOX& b) { return b.xmin > b.xmax || b.ymin > b.ymax || b.zmin > b.zmax; }

// ---- Double vectors --------------------------------------------------------------------

// Points are combined in doubles and stored back as floats.
struct D3 {
  double x = 0, y = 0, z = 0;
};

inline D3 d3(const POINT3D& p) { return {p.x, p.y, p.z}; }
inline POINT3D f3(const D3& v) { return {float(v.x), float(v.y), float(v.z)}; }
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator-(D3 a) { return {-a.x, -a.y, -a.z}; }
inline D3 operator*(double s, D3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm(D3 a) { return std::sqrt(dot(a, a)); }
// The kernel's normalisation: a vector shorter than kEpsilon stays as it is.
inline D3 unitOrSelf(D3 a) {
  double len = norm(a);
  return len < kEpsilon ? a : (1.0 / len) * a;
}
// Every component below kEpsilon in magnitude.
inline bool isZeroVec(D3 a) { return std::fabs(a.x) < kEpsilon && std::fabs(a.y) < kEpsilon && std::fabs(a.z) < kEpsilon; }
// Some component reaches kEpsilon in magnitude.
inline bool hasSizeableComponent(D3 a) { return !isZeroVec(a); }
inline double coord(const D3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline float& coord(POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
inline float coord(const POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// ---- Last error ------------------------------------------------------------------------

// Sets the last error to "function: why" (whole; errSetStrError's text keeps
// its first 256 characters).
void setLastError(const char* function, const char* why);

// ---- Allocator -------------------------------------------------------------------------

// The block grown (Realloc) so that it holds at least `bytes`, doubling its
// usable size when it has to grow: arrays that gain one element at a time
// cost amortised constant time per element.  Null grows like Realloc(null).
// The bytes past those asked for are not cleared.
void* growBlock(void* block, size_t bytes);

// Drops what the pointer arrays remember of the block (its entry count):
// called by the allocator before it resizes or releases any block.
void forgetArrayCount(const void* block);

// The size of a huge page.  A block that large tables or pools are walked
// through takes one page fault and one TLB entry per huge page instead of
// one per 4 KiB page when it is backed by them.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// Advises the huge-page-aligned inside of the block onto huge pages.  Only
// a hint: where the system refuses it the pages stay small.
void adviseHugePages(void* block, size_t bytes);

// A row table of rows + 1 entries over one block of rows * columns
// zero-filled items (Alloc), the last entry just past the block: the layout
// of patch nets and point grids.  freeRows releases the block, then the
// table; null is ignored.
template <class T>
T** allocRows(int rows, int columns) {
  T* block = static_cast<T*>(Alloc(rows * columns, int(sizeof(T))));
  T** table = static_cast<T**>(Alloc(rows + 1, int(sizeof(T*))));
  if (table)
    for (int i = 0; i <= rows; ++i) table[i] = block ? block + size_t(i) * size_t(columns) : nullptr;
  return table;
}

template <class T>
void freeRows(T** table) {
  if (!table) return;
  Free(table[0]);
  Free(table);
}

// ---- Seams to the object model ---------------------------------------------------------

// Drops the temporary-cache entries of an object being released.
void dropTemporaryEntries(GEN3D* obj);
// The text of a message id, fetched without allocating for the pinned ids
// (kMsgOutOfMemory, kMsgCapturedOutOfMemory) that the fatal path uses.
const char* messageText(int message);

// The few fields of the object and window records that the foundation
// reads or writes, defined by the object model and the window family.
// The object's stamp array field (GEN3D `stamps`), for reading and for
// storing back the array after a change.
ARRAY* stampsOf(GEN3D* obj);
// A group's first child, and an object's next sibling in its group's chain;
// null at the end.
GEN3D* firstChildOf(GEN3D* group);
GEN3D* nextSiblingOf(GEN3D* obj);
// The window's world scale (world units per displayed unit).  False when
// the window record cannot be read.
bool windowWorldScale(WINDOW3D* window, float* scale);
// Clears the window's cached unit word after a change of length unit.
void windowClearUnitWord(WINDOW3D* window);

// The stamp whose last reference is going, while its class hook runs; null
// outside a hook.  A hook that keeps its own table of stamps finds the one
// going without a search.
STAMP* stampReleasing();

}  // namespace geokern
