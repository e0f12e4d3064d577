// Matrices, power-basis conversion, reversal, orientation, join removal
// and the 2D segment test.
#include "iges/iges_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "iges/iges_bspline.h"
#include "iges/iges_class.h"
#include "iges/iges_messages.h"

namespace iges {

namespace {

// Plain points are three floats apart; the routines that step by kHomogeneous or kHomogeneous2D
// carry a weight after the coordinates, so the two layouts must not be mixed in one buffer.
constexpr int kPoint3 = 3;
// |z.y| from which the frame's x axis is taken in the x-y plane.
constexpr float kSteepNormal = 0.9f;
// Relative distance within which parallel segments lie on one line.
constexpr float kCollinear = 1e-5f;

// Matrices are row by row and act on column vectors, so the translation sits in column 3, at
// elements 3, 7 and 11.
float& at(float* m, int row, int column) { return m[row * 4 + column]; }
float at(const float* m, int row, int column) { return m[row * 4 + column]; }

void identity(float m[16]) {
  std::fill(m, m + kMatrixSize, 0.0f);
  for (int i = 0; i < 4; ++i) at(m, i, i) = 1;
}

// The 3x3 determinant of m without row r and column c.
double minor3(const float* m, int r, int c) {
  // ii and jj advance only past kept rows and columns, which closes the gap: with r = 1, rows 0, 2
  // and 3 of m land in rows 0, 1 and 2 of a.
  double a[3][3];
  for (int i = 0, ii = 0; i < 4; ++i) {
    if (i == r) continue;
    for (int j = 0, jj = 0; j < 4; ++j) {
      if (j == c) continue;
      a[ii][jj++] = at(m, i, j);
    }
    ++ii;
  }
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// (row . (p, 1)) for the four rows.
void affine(const float m[16], const float p[3], float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = at(m, i, 0) * p[0] + at(m, i, 1) * p[1] + at(m, i, 2) * p[2] + at(m, i, 3);
}

// One Bezier polygon of count 3-float points lowered by one degree into
// out (count - 1 points): forward from the first point for j = 1 ..
// (count - 1) / 2, the last point kept, backward for the rest.
void bezierReduce3(float* out, int count, const float* P) {
  // Each step solves the degree-raising rule d P[j] = j out[j-1] + (d-j) out[j] for the unknown
  // point, so a polygon that was merely raised comes back exactly up to rounding. Four points give
  // P0, (3 P1 - P0) / 2, P3.
  const int d = count - 1, half = (count - 1) / 2;
  std::memcpy(out, P, sizeof(float) * kPoint3);
  for (int j = 1; j <= half; ++j)
    for (int c = 0; c < kPoint3; ++c)
      out[j * kPoint3 + c] = (d * P[j * kPoint3 + c] - j * out[(j - 1) * kPoint3 + c]) / float(d - j);
  // Must follow the forward loop: with three points that loop writes out[1], which the end point
  // then replaces. Two points would collapse onto the last one, so callers keep count above 2.
  std::memcpy(out + (count - 2) * kPoint3, P + (count - 1) * kPoint3, sizeof(float) * kPoint3);
  for (int j = count - 2; j >= half + 2; --j)
    for (int c = 0; c < kPoint3; ++c)
      out[(j - 1) * kPoint3 + c] = (d * P[j * kPoint3 + c] - (d - j) * out[j * kPoint3 + c]) / float(j);
}

// count coefficients (stride apart, 3 floats each) turned into Bezier
// points in place.
void powerToBezier(float* a, int count, int stride) {
  // Point i needs coefficients 0 to i, so the results are gathered apart and copied back only once
  // all are done.
  std::vector<float> b(size_t(count) * kPoint3, 0.0f);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j <= i; ++j) {
      // With n = count - 1, point i is the sum of C(i,j) / C(n,j) times coefficient j, constant
      // term first. For a cubic, point 1 is a0 + a1/3 and point 3 is the plain sum of all four.
      const float f = float(binomial(i, j) / binomial(count - 1, j));
      for (int c = 0; c < kPoint3; ++c) b[size_t(i) * kPoint3 + c] += f * a[size_t(j) * stride * kPoint3 + c];
    }
  for (int i = 0; i < count; ++i)
    std::memcpy(a + size_t(i) * stride * kPoint3, &b[size_t(i) * kPoint3], sizeof(float) * kPoint3);
}

// Lowers the degree of each of lines polygons of count points (stride
// apart in a net, step between lines) while count exceeds order; answers
// the new count, the net repacked with the same stride and step roles.
std::vector<float> reduceLines(const std::vector<float>& net, int lines, int& count, int order, bool columns) {
  std::vector<float> current = net;
  // Each pass drops one degree from every line together, so the net stays rectangular. It stops at
  // two points even when order is 1, since bezierReduce3 cannot go lower. count is the caller's
  // variable and ends as the new count.
  while (count > order && count > 2) {
    std::vector<float> next(size_t(lines) * (count - 1) * kPoint3);
    std::vector<float> line(size_t(count) * kPoint3), reduced(size_t(count - 1) * kPoint3);
    for (int l = 0; l < lines; ++l) {
      for (int i = 0; i < count; ++i) {
        // With columns set, the points of one line lie lines apart; otherwise they are
        // consecutive. The write below uses count - 1 for the consecutive case because the
        // shortened lines are packed without gaps.
        const size_t from = columns ? size_t(i) * lines + l : size_t(l) * count + i;
        std::memcpy(&line[size_t(i) * kPoint3], &current[from * kPoint3], sizeof(float) * kPoint3);
      }
      bezierReduce3(reduced.data(), count, line.data());
      for (int i = 0; i < count - 1; ++i) {
        const size_t to = columns ? size_t(i) * lines + l : size_t(l) * (count - 1) + i;
        std::memcpy(&next[to * kPoint3], &reduced[size_t(i) * kPoint3], sizeof(float) * kPoint3);
      }
    }
    current.swap(next);
    --count;
  }
  return current;
}

float* guardedFloats(const std::vector<float>& v) {
  // The block comes from igesMalloc and no pointer to it is kept here, so it passes to whoever
  // receives the result.
  auto* out = static_cast<float*>(igesMalloc(v.size() * sizeof(float)));
  std::copy(v.begin(), v.end(), out);
  return out;
}

void reverseKnots(int knotCount, float* knots) {
  // The copy is needed because each new knot reads from the opposite end of the array. The result
  // starts at 0 whatever the old start was: 2, 2, 3, 5, 5 becomes 0, 0, 2, 3, 3.
  std::vector<float> old(knots, knots + knotCount);
  for (int i = 0; i < knotCount; ++i) knots[i] = old[size_t(knotCount - 1)] - old[size_t(knotCount - 1 - i)];
}

void reversePoints(float* points, int count, int size) {
  // Whole points of size floats are swapped, so a weight travels with its coordinates; the middle
  // point of an odd count stays put.
  for (int i = 0, j = count - 1; i < j; ++i, --j)
    std::swap_ranges(points + size_t(i) * size, points + size_t(i + 1) * size, points + size_t(j) * size);
}

bool pointsClose(const float* a, const float* b) { return homogeneousDistance(a, b) < kCoincidence; }

// Positive when b lies counterclockwise of a, zero when they are parallel.
float cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

}  // namespace

void mat4Multiply(float out[16], const float a[16], const float b[16]) {
  // The product is built in a local array, so out may be a or b. On column vectors the result
  // applies b first, then a.
  float r[kMatrixSize];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += at(a, i, k) * at(b, k, j);
      at(r, i, j) = sum;
    }
  std::memcpy(out, r, sizeof(r));
}

void mat4RotateVector(float out[3], const float m[16], const float v[3]) {
  float r[3];
  // Only the upper 3x3 part is used: directions ignore the translation, and the result is not
  // brought to unit length.
  for (int i = 0; i < 3; ++i) r[i] = at(m, i, 0) * v[0] + at(m, i, 1) * v[1] + at(m, i, 2) * v[2];
  std::memcpy(out, r, sizeof(r));
}

void mat4TransformPoint(float out[3], const float m[16], const float p[3]) {
  float h[4];
  affine(m, p, h);
  // A point sent to infinity is a fault here, whereas mat4TransformPoints leaves such a point
  // undivided.
  igesAssert(h[3] != 0);
  for (int i = 0; i < 3; ++i) out[i] = h[i] / h[3];
}

void mat4TransformHomogeneous(float out[4], const float m[16], const float p[3], float w) {
  float r[4];
  // The translation is scaled by w, so p must already be multiplied by its weight. Nothing is
  // divided, and the local array lets out overlap p, which mat4TransformPoints4 relies on.
  for (int i = 0; i < 4; ++i) r[i] = at(m, i, 0) * p[0] + at(m, i, 1) * p[1] + at(m, i, 2) * p[2] + at(m, i, 3) * w;
  std::memcpy(out, r, sizeof(r));
}

void mat4TransformPoints(const float m[16], int count, float* points) {
  for (int k = 0; k < count; ++k) {
    float* p = points + size_t(k) * kPoint3;
    float h[4];
    affine(m, p, h);
    const float w = h[3] != 0 ? h[3] : 1.0f;
    for (int i = 0; i < 3; ++i) p[i] = h[i] / w;
  }
}

void mat4TransformPoints4(const float m[16], int count, float* points) {
  for (int k = 0; k < count; ++k) {
    float* p = points + size_t(k) * kHomogeneous;
    mat4TransformHomogeneous(p, m, p, p[3]);
  }
}

int mat4InvertRegular(const float m[16], float out[16]) {
  // The inverse is the transposed cofactor matrix over the determinant, worked in double to limit
  // cancellation. All of m is read before out is written, so both may be the same matrix.
  double cofactor[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) cofactor[i][j] = ((i + j) % 2 ? -1 : 1) * minor3(m, i, j);
  double det = 0;
  for (int j = 0; j < 4; ++j) det += at(m, 0, j) * cofactor[0][j];
  // A singular matrix answers 0 and leaves out untouched. Only an exact zero or a non-finite
  // determinant counts; there is no tolerance.
  if (det == 0 || !std::isfinite(det)) return 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) at(out, i, j) = float(cofactor[j][i] / det);
  return 1;
}

void mat4Invert(const float m[16], float out[16]) { igesAssert(mat4InvertRegular(m, out)); }

int frameFromNormal(const float normal[3], float offset, float toLocal[16], float toWorld[16]) {
  // Both results start as identity, so a zero normal answers 0 with usable matrices.
  identity(toLocal);
  identity(toWorld);
  const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  if (length == 0) return 0;
  const float z[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
  // This vector is perpendicular to z but shrinks as z nears the y axis, hence the other choice
  // from kSteepNormal on. Below 0.9 its length stays above about 0.43, and the alternative is at
  // least 0.9 long, so the division by xl is sound.
  float x[3] = {-z[2], 0, z[0]};
  if (std::fabs(z[1]) >= kSteepNormal) {
    x[0] = z[1];
    x[1] = -z[0];
    x[2] = 0;
  }
  const float xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  for (float& v : x) v /= xl;
  // z cross x: both are unit and perpendicular, so y needs no scaling and the frame is
  // right-handed.
  const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  const float* axes[3] = {x, y, z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      at(toLocal, i, j) = axes[i][j];
      at(toWorld, j, i) = axes[i][j];
    }
  // Local z is the unit normal dotted with the point, plus offset, so offset is measured along the
  // unit normal, not the given one. Normal (0, 0, 2) with offset -5 puts world (0, 0, 5) at local
  // z = 0.
  at(toLocal, 2, 3) = offset;
  // -(transposed rotation) x (0, 0, offset) = -offset z.
  for (int i = 0; i < 3; ++i) at(toWorld, i, 3) = -offset * z[i];
  return 1;
}

double binomial(int n, int k) {
  if (k < 0 || k > n) return 0;
  double c = 1;
  // Multiplying before dividing keeps every intermediate a whole number: C(5,2) runs 4, then 4 * 5
  // / 2 = 10.
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

int powerToBezierCurve(int count, const float* coefficients, const float* transform, int order, float** out) {
  igesAssert(count >= 1 && coefficients != nullptr && out != nullptr);
  std::vector<float> points(coefficients, coefficients + size_t(count) * kPoint3);
  powerToBezier(points.data(), count, 1);
  // The transform comes after the conversion because it holds for points; applied to the power
  // coefficients, its translation would be added to every term instead of the constant one.
  if (transform) mat4TransformPoints(transform, count, points.data());
  points = reduceLines(points, 1, count, order, false);
  *out = guardedFloats(points);
  return count;
}

void powerToBezierSurface(int countU, int countV, const float* coefficients, const float* transform, int order,
                          int* newCountU, int* newCountV, float** net) {
  igesAssert(countU >= 1 && countV >= 1 && coefficients && newCountU && newCountV && net);
  std::vector<float> points(coefficients, coefficients + size_t(countU) * countV * kPoint3);
  // u runs fastest in the net. Each row of countU is converted in u, then each column, whose
  // points lie countU apart, in v.
  for (int j = 0; j < countV; ++j) powerToBezier(&points[size_t(j) * countU * kPoint3], countU, 1);
  for (int i = 0; i < countU; ++i) powerToBezier(&points[size_t(i) * kPoint3], countV, countU);
  if (transform) mat4TransformPoints(transform, countU * countV, points.data());
  // This call lowers countU itself, and the next one uses the new value as its number of lines, so
  // the order matters. A 4 by 4 net taken to order 3 goes from 16 points to 12 to 9.
  points = reduceLines(points, countV, countU, order, false);
  points = reduceLines(points, countU, countV, order, true);
  *newCountU = countU;
  *newCountV = countV;
  *net = guardedFloats(points);
}

void reverseCurve3(int knotCount, float* knots, int count, float* points) {
  if (knots) reverseKnots(knotCount, knots);
  if (points) reversePoints(points, count, kHomogeneous2D);
}

float polygonOrientation(int count, const float* points) {
  std::vector<float> xy;
  for (int i = 0; i < count; ++i) {
    const float* p = points + size_t(i) * kHomogeneous2D;
    // A point without a position leaves the orientation undecided; 0 makes orientCurve keep the
    // curve as it is.
    if (p[2] == 0) return 0;
    xy.push_back(p[0] / p[2]);
    xy.push_back(p[1] / p[2]);
  }
  // Sums a fan of triangles from the first point, giving twice the signed area of the control
  // polygon, positive counterclockwise: the unit square gives 2. Fewer than three points give 0.
  float area = 0;
  for (int i = 1; i + 1 < count; ++i)
    area += cross2(xy[2 * i] - xy[0], xy[2 * i + 1] - xy[1], xy[2 * i + 2] - xy[0], xy[2 * i + 3] - xy[1]);
  return area;
}

void orientCurve(int knotCount, float* knots, int count, float* points, int sign) {
  if (knots && points && polygonOrientation(count, points) * float(sign) < 0)
    reverseCurve3(knotCount, knots, count, points);
}

void reverseSurfaceDirection(int knotCount, float* knots, float* net, int rowLength, int rowCount) {
  igesAssert(knots && net && rowLength > 1 && rowCount > 1);
  reverseKnots(knotCount, knots);
  // Only the direction whose points are adjacent in memory is reversed, so knots must belong to
  // that direction.
  for (int r = 0; r < rowCount; ++r) reversePoints(net + size_t(r) * rowLength * kHomogeneous, rowLength, kHomogeneous);
}

float homogeneousDistance(const float a[4], const float b[4]) {
  const float dw = std::fabs(a[3] - b[3]);
  // Weights that differ by more than kCoincidence return that difference at once, so points at the
  // same place with different weights still count as apart.
  if (dw > kCoincidence) return dw;
  // Coordinates are divided only when both weights are nonzero; otherwise both are compared raw,
  // so the two sides stay on the same footing.
  const float wa = a[3] != 0 && b[3] != 0 ? a[3] : 1.0f, wb = a[3] != 0 && b[3] != 0 ? b[3] : 1.0f;
  float sum = 0;
  for (int c = 0; c < 3; ++c) sum += (a[c] / wa - b[c] / wb) * (a[c] / wa - b[c] / wb);
  return std::sqrt(sum);
}

int removeCoincidentPoints(int* knotCount, float* knots, int* count, float* points) {
  if (!knotCount || !knots || !count || !points) return 0;
  // The curve is taken as pieces of order points each, with every inner knot repeated order times.
  // original is kept because *count shrinks while join still walks the initial numbering.
  const int order = *knotCount - *count, original = *count;
  igesAssert(order >= 1 && *count >= 1);
  int removed = 0;
  for (int join = order; join < original; join += order) {
    // a is the last point of the piece before the join, shifted by what has gone already. With
    // order 4 and 12 points, the joins are 4 and 8; once the first is merged, the second compares
    // points 6 and 7.
    const int a = join - 1 - removed;
    if (!pointsClose(points + size_t(a) * kHomogeneous, points + size_t(a + 1) * kHomogeneous)) continue;
    std::memmove(points + size_t(a) * kHomogeneous, points + size_t(a + 1) * kHomogeneous,
                 sizeof(float) * kHomogeneous * size_t(*count - a - 1));
    // One of the repeated knots at the join goes with the point, so knots minus points stays equal
    // to order. Eight cubic points with 12 knots become 7 with 11.
    const int knot = join - removed;
    std::memmove(knots + knot, knots + knot + 1, sizeof(float) * size_t(*knotCount - knot - 1));
    --*count;
    --*knotCount;
    ++removed;
  }
  return 1;
}

int removeCoincidentSurfaceJoins(int* knotCountU, float* knotsU, int* knotCountV, float* knotsV, int* countU,
                                 int* countV, float* net) {
  if (!knotCountU || !knotsU || !knotCountV || !knotsV || !countU || !countV || !net) return 0;
  std::vector<float> grid(net, net + size_t(*countU) * *countV * kHomogeneous);
  // Reads *countU at each call, so the grid and the count must change together.
  auto point = [&](int i, int j) { return &grid[(size_t(j) * *countU + i) * kHomogeneous]; };
  for (bool rows : {false, true}) {
    int& count = rows ? *countV : *countU;
    int& knotCount = rows ? *knotCountV : *knotCountU;
    float* knots = rows ? knotsV : knotsU;
    // across is read anew for each pass, so the second sees the u count already reduced by the
    // first.
    const int order = knotCount - count, original = count, across = rows ? *countU : *countV;
    igesAssert(order >= 1 && count >= 1);
    int removed = 0;
    for (int join = order; join < original; join += order) {
      const int a = join - 1 - removed;
      bool close = true;
      // A join goes only if its points coincide all along the other direction; one distant pair
      // keeps the whole line.
      for (int k = 0; k < across && close; ++k)
        close = rows ? pointsClose(point(k, a), point(k, a + 1)) : pointsClose(point(a, k), point(a + 1, k));
      if (!close) continue;
      std::vector<float> kept;
      for (int j = 0; j < *countV; ++j)
        for (int i = 0; i < *countU; ++i)
          if ((rows ? j : i) != a) kept.insert(kept.end(), point(i, j), point(i, j) + kHomogeneous);
      grid.swap(kept);
      const int knot = join - removed;
      std::memmove(knots + knot, knots + knot + 1, sizeof(float) * size_t(knotCount - knot - 1));
      // Lowered only after the grid has been rebuilt, because point() uses this count as its row
      // length while the kept points are gathered.
      --count;
      --knotCount;
      ++removed;
    }
  }
  std::copy(grid.begin(), grid.end(), net);
  return 1;
}

int knotsNonDecreasing(int count, const float* knots) {
  // Equal neighbours pass, as repeated knots need. The finite test is essential since a NaN would
  // slip through the comparison; an empty list answers 1.
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return 0;
  return 1;
}

int segmentsIntersect2D(const float p[2], const float d[2], const float q[2], const float e[2], int parallelMode) {
  // The cross product of the directions: zero exactly when they are parallel. The mode decides
  // which case is examined, and the other one answers 0.
  const float c = e[1] * d[0] - e[0] * d[1];
  const float rx = q[0] - p[0], ry = q[1] - p[1];
  if (!parallelMode) {
    if (c == 0) return 0;
    // s and t are the crossing's positions along p + s d and q + t e, end points included. For p
    // (0,0), d (2,0), q (1,-1), e (0,2), c is 4 and both are 0.5.
    const float s = (e[1] * rx - e[0] * ry) / c, t = (d[1] * rx - d[0] * ry) / c;
    return s >= 0 && s <= 1 && t >= 0 && t <= 1 ? 1 : 0;
  }
  if (c != 0) return 0;
  const float dd = d[0] * d[0] + d[1] * d[1], ee = e[0] * e[0] + e[1] * e[1];
  // The longer direction gives the steadier line and avoids a zero one. The test below then allows
  // an offset of kCollinear times the sum of that length and the distance from p to q.
  const float* line = dd >= ee ? d : e;
  const float ll = std::max(dd, ee);
  if (ll == 0) return 0;
  // Parallel on different lines: q lies off p's line.
  if (std::fabs(cross2(rx, ry, line[0], line[1])) > kCollinear * ll * (1 + std::sqrt((rx * rx + ry * ry) / ll)))
    return 0;
  if (dd > 0) {
    const float s = ((rx + e[0]) * d[0] + (ry + e[1]) * d[1]) / dd;
    if (s >= 0 && s <= 1) return 1;
  }
  if (ee > 0) {
    const float t = (-rx * e[0] - ry * e[1]) / ee;
    if (t >= 0 && t <= 1) return 1;
  }
  return 0;
}

}  // namespace iges
