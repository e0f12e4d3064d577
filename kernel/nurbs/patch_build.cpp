// Patch primitives (sphere, box, grid, tensor product) and the control
// slices added and removed at the far end of a direction.
//
// The sphere and the box are nets of degree 2 whose doubled inner knots
// make the surface pass through the rows and columns between them: the
// sphere's quarter arcs are exact rational conics, the box's faces meet in
// sharp edges.  Slices keep the changed direction's knots in the clamped
// integer form of the kernel's constructors.
#include <algorithm>
#include <cstring>
#include <utility>

#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/vecmath.h"

namespace {

constexpr int kSphereRows = 5, kSphereColumns = 9;
constexpr double kSphereKnotsU[] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
constexpr double kSphereKnotsV[] = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
// The square ring around y that the quarter arcs are drawn in, (x, z).
constexpr int kRing[kSphereColumns][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0},
                                          {-1, 1}, {0, 1},  {1, 1},  {1, 0}};
// Where two quarter-circle weights meet: stored exactly rather than as the
// rounded square of kQuarterCircleWeight.
constexpr double kCornerWeight = 0.5;

constexpr int kBoxRows = 7, kBoxColumns = 9;
constexpr double kBoxKnotsU[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 3};
constexpr double kBoxKnotsV[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
// Which corner value each column takes in x and z: 0 a, 1 the middle, 2 b.
constexpr int kBoxRing[kBoxColumns][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2},
                                          {2, 1}, {2, 0}, {1, 0}, {0, 0}};

constexpr int kGridDegree = 2;
constexpr int kGridMinPoints = 3;

float half(double a, double b) { return float((a + b) / 2); }

// The degree-2 net of the given size with its two knot vectors.
PATCH_NURBS* quadraticNet(int rows, int columns, const double* knotsU, const double* knotsV) {
  PATCH_NURBS* s = Allouer_Patch_NURBS(rows, columns, 2, 2);
  std::copy(knotsU, knotsU + s->numKnotsU, s->knotsU);
  std::copy(knotsV, knotsV + s->numKnotsV, s->knotsV);
  return s;
}

// The clamped integer knot rule after a count change of one direction:
// degree + 1 zeros, the inner knots kept from old (oldCount entries), the
// end value count - degree degree + 1 times.  A new array replaces *knots.
void reclampKnots(double** knots, int oldCount, int count, int degree) {
  const int m = count + degree + 1;
  auto* K = static_cast<double*>(Alloc(m, int(sizeof(double))));
  for (int k = 0; k < m; ++k) {
    if (k <= degree)
      K[k] = 0.0;
    else if (k >= count)
      K[k] = double(count - degree);
    else
      K[k] = *knots && k < oldCount ? (*knots)[k] : double(k - degree);
  }
  Free(*knots);
  *knots = K;
}

// Replaces the net of s by one of rows x columns holding the old points
// where both have them; the knot vectors are moved over unchanged.
void resizeNet(PATCH_NURBS* s, int rows, int columns) {
  PATCH_NURBS* grown = Allouer_Patch_NURBS(rows, columns, s->degreeU, s->degreeV);
  const int keepRows = std::min(rows, s->numPtsU), keepColumns = std::min(columns, s->numPtsV);
  for (int i = 0; i < keepRows; ++i)
    for (int j = 0; j < keepColumns; ++j) {
      grown->ctrlPts[i][j] = s->ctrlPts[i][j];
      grown->weights[i][j] = s->weights[i][j];
    }
  std::swap(grown->knotsU, s->knotsU);
  std::swap(grown->knotsV, s->knotsV);
  grown->numKnotsU = s->numKnotsU;
  grown->numKnotsV = s->numKnotsV;
  std::swap(*s, *grown);
  Free_Patch_NURBS(grown);
}

void setColumnCount(PATCH_NURBS* s, int columns) {
  const int oldKnots = s->numKnotsV;
  resizeNet(s, s->numPtsU, columns);
  reclampKnots(&s->knotsV, oldKnots, columns, s->degreeV);
  s->numKnotsV = columns + s->degreeV + 1;
}

void setRowCount(PATCH_NURBS* s, int rows) {
  const int oldKnots = s->numKnotsU;
  resizeNet(s, rows, s->numPtsV);
  reclampKnots(&s->knotsU, oldKnots, rows, s->degreeU);
  s->numKnotsU = rows + s->degreeU + 1;
}

}  // namespace

PATCH_NURBS* Sphere_NURBS(const POINT3D* c, double r) {
  PATCH_NURBS* s = quadraticNet(kSphereRows, kSphereColumns, kSphereKnotsU, kSphereKnotsV);
  const double rowHeight[kSphereRows] = {r, r, 0, -r, -r};
  const double rowWeight[kSphereRows] = {1, kQuarterCircleWeight, 1, kQuarterCircleWeight, 1};
  for (int i = 0; i < kSphereRows; ++i) {
    const bool pole = i == 0 || i == kSphereRows - 1;
    for (int j = 0; j < kSphereColumns; ++j) {
      const double x = pole ? 0.0 : r * kRing[j][0], z = pole ? 0.0 : r * kRing[j][1];
      s->ctrlPts[i][j] = {float(c->x + x), float(c->y + rowHeight[i]), float(c->z + z)};
      const double columnWeight = j % 2 ? kQuarterCircleWeight : 1.0;
      s->weights[i][j] = rowWeight[i] != 1.0 && columnWeight != 1.0 ? kCornerWeight : rowWeight[i] * columnWeight;
    }
  }
  return s;
}

PATCH_NURBS* Brique_NURBS(const POINT3D* a, const POINT3D* b) {
  PATCH_NURBS* s = quadraticNet(kBoxRows, kBoxColumns, kBoxKnotsU, kBoxKnotsV);
  const POINT3D m = {half(a->x, b->x), half(a->y, b->y), half(a->z, b->z)};
  const float xs[3] = {a->x, m.x, b->x}, zs[3] = {a->z, m.z, b->z};
  const float rowHeight[kBoxRows] = {a->y, a->y, a->y, m.y, b->y, b->y, b->y};
  for (int j = 0; j < kBoxColumns; ++j) {
    const float x = xs[kBoxRing[j][0]], z = zs[kBoxRing[j][1]];
    for (int i = 2; i <= 4; ++i) s->ctrlPts[i][j] = {x, rowHeight[i], z};
    s->ctrlPts[0][j] = {m.x, rowHeight[0], m.z};
    s->ctrlPts[6][j] = {m.x, rowHeight[6], m.z};
    // Rows 1 and 5 halfway between a face centre and its edge row.
    s->ctrlPts[1][j] = {half(m.x, x), rowHeight[1], half(m.z, z)};
    s->ctrlPts[5][j] = {half(m.x, x), rowHeight[5], half(m.z, z)};
  }
  for (int i = 0; i < kBoxRows; ++i) std::fill(s->weights[i], s->weights[i] + kBoxColumns, 1.0);
  return s;
}

PATCH_NURBS* Grille_NURBS(const POINT3D* o, double stepU, double stepV, int nu, int nv, int plane) {
  if (nu < kGridMinPoints || nv < kGridMinPoints) {
    errSetStrError("NURBS grid: fewer than 3 rows or columns");
    return nullptr;
  }
  if (plane != kPlaneXY && plane != kPlaneXZ && plane != kPlaneYZ) {
    errSetStrError("NURBS grid: unknown plane code");
    return nullptr;
  }
  PATCH_NURBS* s = Creer_Patch_NURBS(kGridDegree, kGridDegree, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double a = i * stepU, b = j * stepV;
      POINT3D& P = s->ctrlPts[i][j];
      if (plane == kPlaneXY)
        P = {float(o->x + a), float(o->y + b), o->z};
      else if (plane == kPlaneXZ)
        P = {float(o->x + a), o->y, float(o->z + b)};
      else
        P = {o->x, float(o->y + b), float(o->z + a)};
      s->weights[i][j] = 1.0;
    }
  return s;
}

PATCH_NURBS* Extrude_Patch_NURBS(const NURBS* cu, const NURBS* cv, POINT3D* const* rows) {
  PATCH_NURBS* s = Allouer_Patch_NURBS(cu->numPts, cv->numPts, cu->degree, cv->degree);
  for (int i = 0; i < cu->numPts; ++i)
    for (int j = 0; j < cv->numPts; ++j) {
      s->ctrlPts[i][j] = rows[i][j];
      s->weights[i][j] = cu->weights[i] * cv->weights[j];
    }
  std::copy(cu->knots, cu->knots + cu->numKnots, s->knotsU);
  std::copy(cv->knots, cv->knots + cv->numKnots, s->knotsV);
  return s;
}

void Ajouter_Ligne_Ctrl_Patch(const POINT3D* points, const double* weights, PATCH_NURBS* s) {
  const int j = s->numPtsV;
  setColumnCount(s, j + 1);
  for (int i = 0; i < s->numPtsU; ++i) {
    s->ctrlPts[i][j] = points[i];
    s->weights[i][j] = weights[i];
  }
}

void Ajouter_Colonne_Ctrl_Patch(const POINT3D* points, const double* weights, PATCH_NURBS* s) {
  const int i = s->numPtsU;
  setRowCount(s, i + 1);
  std::copy(points, points + s->numPtsV, s->ctrlPts[i]);
  std::copy(weights, weights + s->numPtsV, s->weights[i]);
}

void Retirer_Ligne_Ctrl_Patch(PATCH_NURBS* s) {
  if (s->numPtsV <= s->degreeV + 1) return;
  setColumnCount(s, s->numPtsV - 1);
}

void Retirer_Colonne_Ctrl_Patch(PATCH_NURBS* s) {
  if (s->numPtsU <= s->degreeU + 1) return;
  setRowCount(s, s->numPtsU - 1);
}
