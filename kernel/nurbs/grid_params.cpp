// Surface parameters of picked points, looked up by position in the grids
// that sampled them.  A point on a seam or a pole is stored more than once,
// hence the every-match forms.
#include <initializer_list>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"

namespace {

bool holds(const POINT5D& e, const POINT3D* p) {
  POINT3D q;
  POINT5D_To_POINT3D(&e, &q);
  return Egal_POINT3D(&q, p);
}

// Calls visit(entry) on each entry of mat in row-major order until it
// answers false.
template <typename Visit>
bool scanMat(const MAT* mat, Visit visit) {
  for (int j = 0; j < mat->rowCount; ++j)
    for (int l = 0; l < mat->rowLength; ++l)
      if (!visit(mat->rows[j][l])) return false;
  return true;
}

// The grid's order: per grid column, table row by table row across the
// grid rows, so that a boundary shared by two cells is met in one sweep.
template <typename Visit>
void scanMatMat(const MAT_MAT* mm, Visit visit) {
  for (int c = 0; c < mm->columns; ++c) {
    const int rows = mm->grid[0][c].rowCount;
    for (int j = 0; j < rows; ++j)
      for (int r = 0; r < mm->rows; ++r) {
        const MAT& m = mm->grid[r][c];
        if (j >= m.rowCount) continue;
        for (int l = 0; l < m.rowLength; ++l)
          if (!visit(m.rows[j][l])) return;
      }
  }
}

// The first match of a scan, or -1, -1.
template <typename Scan>
void firstPair(Scan scan, const POINT3D* p, double* u, double* v) {
  *u = *v = -1.0;
  scan([&](const POINT5D& e) {
    if (!holds(e, p)) return true;
    *u = e.u;
    *v = e.v;
    return false;
  });
}

// Every match of a scan as u, v pairs, the block grown one double at a time.
template <typename Scan>
double* everyPair(Scan scan, const POINT3D* p, int* count) {
  double* pairs = nullptr;
  *count = 0;
  scan([&](const POINT5D& e) {
    if (!holds(e, p)) return true;
    for (double x : {double(e.u), double(e.v)}) {
      pairs = static_cast<double*>(Realloc(pairs, (*count + 1) * int(sizeof(double))));
      pairs[(*count)++] = x;
    }
    return true;
  });
  return pairs;
}

}  // namespace

void Params_Pt_MAT(const MAT* mat, const POINT3D* p, double* u, double* v) {
  firstPair([mat](auto visit) { scanMat(mat, visit); }, p, u, v);
}

void Params_Pt_MAT_MAT(const MAT_MAT* mm, const POINT3D* p, double* u, double* v) {
  firstPair([mm](auto visit) { scanMatMat(mm, visit); }, p, u, v);
}

double* All_Params_Pt_MAT(const MAT* mat, const POINT3D* p, int* count) {
  return everyPair([mat](auto visit) { scanMat(mat, visit); }, p, count);
}

double* All_Params_Pt_MAT_MAT(const MAT_MAT* mm, const POINT3D* p, int* count) {
  return everyPair([mm](auto visit) { scanMatMat(mm, visit); }, p, count);
}
