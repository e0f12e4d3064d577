// Point tables (TAB), surface point matrices (MAT, MAT_MAT) and jagged
// integer tables.
#include "geokern/pointtab.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "geokern/memory.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"

namespace {

// Keeps growable tables of 4D points, whose w serves as the time of a sample, along with matrices
// of 5D points and packed integer rows. A TAB is a length and a heap buffer, and two TABs may
// share one buffer, so the editing functions compare buffers or copy points before they resize.
// Most edits come down to resizeTab followed by copyPoints. A MAT allocates each row separately,
// while a MAT_MAT made by Creer_MAT_MAT keeps its MATs in one block that is freed through the
// first grid pointer.
constexpr int kPointBytes = int(sizeof(POINT4D));

void copyPoints(POINT4D* dst, const POINT4D* src, int n) {
  // Regions may overlap, as when Remplacer_Tab_Ds_TAB shifts a tail within its own buffer, hence
  // memmove.
  if (n > 0) std::memmove(dst, src, size_t(n) * sizeof(POINT4D));
}

// Resizes the buffer to n points (Realloc of 0 bytes frees it).
void resizeTab(TAB* tab, int n) { tab->points = static_cast<POINT4D*>(Realloc(tab->points, n * kPointBytes)); }

// The result owns its buffer, and a count of zero or less gives an empty table with null points.
TAB* newTabOf(const POINT4D* src, int n) {
  TAB* t = New_TAB(0, nullptr);
  if (n <= 0) return t;
  t->points = static_cast<POINT4D*>(Alloc(n, kPointBytes));
  copyPoints(t->points, src, n);
  t->length = n;
  return t;
}

bool nearOnEveryAxis(const POINT4D& q, const POINT3D& p) {
  return std::fabs(double(q.x) - p.x) < kPlanarEpsilon && std::fabs(double(q.y) - p.y) < kPlanarEpsilon &&
         std::fabs(double(q.z) - p.z) < kPlanarEpsilon;
}

}  // namespace

// Takes over the pointer without copying the points, so Free_TAB on the result frees the caller's
// buffer.
TAB* New_TAB(int n, POINT4D* points) {
  TAB* t = static_cast<TAB*>(Alloc(1, sizeof(TAB)));
  t->length = n;
  t->points = points;
  return t;
}

void Init_TAB(TAB* tab) {
  tab->length = 0;
  tab->points = nullptr;
}

void Affecter_TAB(TAB* dst, const TAB* src) {
  int n = src->length;
  // A shared buffer already holds the points.
  if (n > 0 && dst->points != src->points) {
    const POINT4D* from = src->points;
    resizeTab(dst, n);
    copyPoints(dst->points, from, n);
  }
  // An empty source only sets the length to 0; dst keeps its buffer.
  dst->length = n;
}

// The buffer doubles when it is full, so that a curve sampled point by
// point costs amortised constant time per point.
void Ajouter_TAB(const POINT4D* p, TAB* tab) {
  POINT4D value = *p;  // p may lie in the buffer that moves
  tab->points = static_cast<POINT4D*>(geokern::growBlock(tab->points, size_t(tab->length + 1) * sizeof(POINT4D)));
  tab->points[tab->length++] = value;
}

void Ajouter_POINT3D_TAB(const POINT3D* p, double t, TAB* tab) {
  POINT4D q = {p->x, p->y, p->z, float(t)};
  Ajouter_TAB(&q, tab);
}

void Retirer_TAB(TAB* tab) {
  if (tab->length <= 0) return;
  // The last point goes without a resize, because a Realloc of 0 bytes would free the buffer.
  if (--tab->length > 0) resizeTab(tab, tab->length);
}

void Concat_TAB(TAB* dst, const TAB* a, const TAB* b) {
  // Both lengths are read first, since dst may be a or b and its length changes below.
  int na = a->length, nb = b->length;
  if (dst->points != nullptr && dst->points == a->points) {
    if (nb > 0) {
      // Checked before the resize, which may move the buffer: if b shares it, its points are then
      // read from the new place. Joining a 3-point table to itself this way gives 6 points.
      bool bShares = b->points == dst->points;
      const POINT4D* bPoints = b->points;
      resizeTab(dst, na + nb);
      copyPoints(dst->points + na, bShares ? dst->points : bPoints, nb);
    }
    dst->length = na + nb;
    return;
  }
  if (na == 0 && nb == 0) {
    // A buffer that b shares is left to b.
    if (dst->points != b->points) Free(dst->points);
    Init_TAB(dst);
    return;
  }
  if (na == 0 || nb == 0) {
    Affecter_TAB(dst, na ? a : b);
    return;
  }
  // dst may share its buffer with b: work from copies.
  TAB* ca = newTabOf(a->points, na);
  TAB* cb = newTabOf(b->points, nb);
  resizeTab(dst, na + nb);
  copyPoints(dst->points, ca->points, na);
  copyPoints(dst->points + na, cb->points, nb);
  dst->length = na + nb;
  Free_TAB(ca);
  Free_TAB(cb);
}

void Free_Tab_TAB(TAB* tab) {
  Free(tab->points);
  Init_TAB(tab);
}

// Frees the struct as well as the buffer, so it suits only tables from New_TAB; Free_Tab_TAB
// empties one that lives elsewhere.
void Free_TAB(TAB* tab) {
  if (!tab) return;
  Free(tab->points);
  Free(tab);
}

TAB* Debut_TAB(const TAB* tab, int n) {
  assert(n <= tab->length);
  return newTabOf(tab->points, n);
}

TAB* Queue_TAB(const TAB* tab, int n) {
  assert(n <= tab->length);
  return newTabOf(n > 0 ? tab->points + (tab->length - n) : nullptr, n);
}

// Replaces points a to b, both included; b = a - 1 inserts without removing. With 10 points, a =
// 3, b = 5 and 5 new points, the tail is 4 and the total 12.
void Remplacer_Tab_Ds_TAB(const TAB* sub, TAB* tab, int a, int b) {
  assert(0 <= a && a <= b + 1 && b < tab->length);
  int tail = tab->length - (b + 1), ns = sub->length;
  int total = a + ns + tail;
  TAB* copy = newTabOf(sub->points, ns);  // sub may share tab's buffer
  // Growth comes before the tail moves and shrinking after it, or the tail would be written past
  // the end or cut off.
  if (total > tab->length) resizeTab(tab, total);
  // The tail moves first, since a longer sub would overwrite it.
  copyPoints(tab->points + a + ns, tab->points + b + 1, tail);
  copyPoints(tab->points + a, copy->points, ns);
  if (total < tab->length) resizeTab(tab, total);
  tab->length = total;
  Free_TAB(copy);
}

// Gives the first point whose w is not below t, which needs w to rise along the table. For w of 1,
// 2, 3, a t of 2.5 gives index 2, and so does 9, past the end. An empty table gives -1.
int Indice_Pt_Au_Tps(double t, const TAB* tab) {
  for (int i = 0; i < tab->length; ++i)
    if (!(tab->points[i].w < t)) return i;
  return tab->length - 1;
}

void Remplacer_Intervalles_Tab_Ds_TAB(const TAB* subs, int, int n, TAB* tab) {
  for (int i = 0; i < n; ++i) {
    const TAB* sub = &subs[i];
    if (sub->length <= 0) continue;
    // Indexes are looked up afresh for each sub, because earlier replacements may have shifted the
    // points. The sub's first and last times bound the stretch it replaces.
    int a = Indice_Pt_Au_Tps(sub->points[0].w, tab);
    int b = Indice_Pt_Au_Tps(sub->points[sub->length - 1].w, tab);
    Remplacer_Tab_Ds_TAB(sub, tab, a, b);
  }
}

// Returns the w of the first point within kPlanarEpsilon on each axis separately, or -1 if there
// is none.
double Tps_TAB(const POINT3D* p, const TAB* tab) {
  for (int i = 0; i < tab->length; ++i)
    if (nearOnEveryAxis(tab->points[i], *p)) return tab->points[i].w;
  return -1.0;
}

// Grows *ts by one for each match, so it must hold a pointer that Realloc accepts. Without a match
// it stays as it was, and only the returned count tells how many entries are valid.
int All_Tps_TAB(const POINT3D* p, const TAB* tab, double** ts) {
  int found = 0;
  for (int i = 0; i < tab->length; ++i) {
    if (!nearOnEveryAxis(tab->points[i], *p)) continue;
    *ts = static_cast<double*>(Realloc(*ts, (found + 1) * int(sizeof(double))));
    (*ts)[found++] = tab->points[i].w;
  }
  return found;
}

void TAB_To_Float(const TAB* tab, int* n, POINT3D** points) {
  int len = tab->length;
  *points = static_cast<POINT3D*>(Realloc(*points, len * int(sizeof(POINT3D))));
  for (int i = 0; i < len; ++i) (*points)[i] = {tab->points[i].x, tab->points[i].y, tab->points[i].z};
  *n = len;
}

void Init_MAT(MAT* mat) { *mat = {0, 0, nullptr}; }

// allocated is the number of row pointers the array already has room for; beyond it the array
// grows by one. rowLength must be set beforehand, as it fixes how much of row is copied.
void Ajouter_Ligne_MAT(const POINT5D* row, MAT* mat, int allocated) {
  int count = ++mat->rowCount;
  if (count > allocated) {
    mat->rows = static_cast<POINT5D**>(Realloc(mat->rows, count * int(sizeof(POINT5D*))));
    mat->rows[count - 1] = nullptr;  // Realloc leaves the grown tail uncleared
  }
  int bytes = mat->rowLength * int(sizeof(POINT5D));
  POINT5D* slot = static_cast<POINT5D*>(Realloc(mat->rows[count - 1], bytes));
  mat->rows[count - 1] = slot;
  if (bytes > 0) std::memcpy(slot, row, size_t(bytes));
}

// rowLength is kept, so rows of the same length can be added again.
void Free_Matrice_MAT(MAT* mat) {
  FreeDblArray(reinterpret_cast<void**>(mat->rows), mat->rowCount);
  mat->rows = nullptr;
  mat->rowCount = 0;
}

MAT_MAT* New_MAT_MAT(int rows, int columns, MAT** grid) {
  MAT_MAT* mm = static_cast<MAT_MAT*>(Alloc(1, sizeof(MAT_MAT)));
  *mm = {rows, columns, grid};
  return mm;
}

MAT_MAT* Creer_MAT_MAT(int rows, int columns) {
  // The extra pointer marks the end of the block and gives grid[0] a place even with no rows. For
  // 2 x 3 the pointers stand at block + 0, + 3 and + 6.
  MAT** grid = static_cast<MAT**>(Alloc(rows + 1, sizeof(MAT*)));
  MAT* block = static_cast<MAT*>(Alloc(rows * columns, sizeof(MAT)));  // zero-filled: every MAT empty
  for (int i = 0; i <= rows; ++i) grid[i] = block ? block + i * columns : nullptr;
  return New_MAT_MAT(rows, columns, grid);
}

void Free_MAT_MAT(MAT_MAT* mm) {
  if (!mm) return;
  if (mm->grid) {
    for (int i = 0; i < mm->rows; ++i)
      for (int j = 0; j < mm->columns; ++j) Free_Matrice_MAT(&mm->grid[i][j]);
    // grid[0] is the start of the single block of MATs, so this one call frees them all; it must
    // follow the loop that frees their rows.
    Free(mm->grid[0]);
    Free(mm->grid);
  }
  Free(mm);
}

void Col_Lig(const MAT_MAT* mm, int* a, int* b) {
  *a = *b = 0;
  if (mm->rows <= 0 || mm->columns <= 0) return;
  // Only the first grid row and first grid column are measured, so the other blocks are taken to
  // line up with them.
  for (int j = 0; j < mm->columns; ++j) *a += mm->grid[0][j].rowCount;
  for (int i = 0; i < mm->rows; ++i) *b += mm->grid[i][0].rowLength;
}

void POINT5D_To_POINT3D(const POINT5D* p, POINT3D* out) { *out = {p->x, p->y, p->z}; }

// Copies rows that lie back to back from rows[0]; the other row pointers are not read. Each row
// starts with a number v and takes v + k + 1 ints: with k = 1 and leading numbers 2 and 3 the rows
// take 4 and 5, so copy[1] is data + 4. The result is two allocations, the pointer array and the
// data at copy[0].
int** KyrelCopyMatrix(int** rows, int n, int k) {
  if (n <= 0) return nullptr;
  int size = 0;
  for (int i = 0; i < n; ++i) size += rows[0][size] + k + 1;
  int** copy = static_cast<int**>(Alloc(n, sizeof(int*)));
  int* data = static_cast<int*>(Alloc(size, sizeof(int)));
  std::memcpy(data, rows[0], size_t(size) * sizeof(int));
  for (int i = 0, at = 0; i < n; ++i) {
    copy[i] = data + at;
    at += data[at] + k + 1;
  }
  return copy;
}
