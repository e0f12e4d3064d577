// Axis-aligned boxes.
#include "geokern/box.h"

#include "geokern/vecmath.h"

namespace {

// Corner numbers follow the order of BOXtoPOINT3D: four edges around the ymax side, four joining
// it to the ymin side, four around the ymin side. Reordering the corners there breaks both tables.
constexpr EDGE kBoxEdges[12] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                                {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
// Six records of five ints, a corner count of 4 and then the corners. The first, 4 0 4 5 1, is the
// zmax side. In right-handed axes each ring runs counterclockwise seen from outside.
constexpr int kBoxFaces[30] = {4, 0, 4, 5, 1, 4, 1, 5, 6, 2, 4, 2, 6, 7, 3,
                               4, 3, 7, 4, 0, 4, 0, 1, 2, 3, 4, 4, 7, 6, 5};

// The two tests are independent because the first value put into an emptied box must set both
// ends.
void widen(float lo, float hi, float& min, float& max) {
  if (lo < min) min = lo;
  if (hi > max) max = hi;
}

// One axis of a tolerant test fails when its difference is at or below -kEpsilon.
bool sideHolds(double difference) { return !(difference <= -kEpsilon); }

}  // namespace

BOX* InitBOX(BOX* box) {
  *box = {kFloatBig, -kFloatBig, kFloatBig, -kFloatBig, kFloatBig, -kFloatBig};
  return box;
}

void UpdateBOXbyPOINT3D(const POINT3D* p, BOX* box) {
  widen(p->x, p->x, box->xmin, box->xmax);
  widen(p->y, p->y, box->ymin, box->ymax);
  widen(p->z, p->z, box->zmin, box->zmax);
}

void UpdateBOXbyBox(const BOX* src, BOX* dst) {
  widen(src->xmin, src->xmax, dst->xmin, dst->xmax);
  widen(src->ymin, src->ymax, dst->ymin, dst->ymax);
  widen(src->zmin, src->zmax, dst->zmin, dst->zmax);
}

BOX* Limites_3D_liste(BOX* out, const POINT3D* points, int n) {
  InitBOX(out);
  for (int i = 0; i < n; ++i) UpdateBOXbyPOINT3D(&points[i], out);
  return out;
}

void Centre_geometrique_liste(POINT3D* out, const POINT3D* points, int n) {
  if (n <= 0) {
    *out = zero3D;
    return;
  }
  // The centre is the middle of the limits, not the mean: x values 0, 0 and 9 give 4.5. Summing in
  // double keeps two large floats from overflowing before the halving.
  BOX b;
  Limites_3D_liste(&b, points, n);
  *out = {float((double(b.xmin) + b.xmax) / 2), float((double(b.ymin) + b.ymax) / 2),
          float((double(b.zmin) + b.zmax) / 2)};
}

// Tells whether b lies in a; b may stick out on a side by less than kEpsilon.
unsigned char IncludeBox(const BOX* a, const BOX* b) {
  return sideHolds(double(b->xmin) - a->xmin) && sideHolds(double(a->xmax) - b->xmax) &&
         sideHolds(double(b->ymin) - a->ymin) && sideHolds(double(a->ymax) - b->ymax) &&
         sideHolds(double(b->zmin) - a->zmin) && sideHolds(double(a->zmax) - b->zmax);
}

unsigned char StrictIncludeBox(const BOX* a, const BOX* b) {
  return double(b->xmin) - a->xmin > kEpsilon && double(a->xmax) - b->xmax > kEpsilon &&
         double(b->ymin) - a->ymin > kEpsilon && double(a->ymax) - b->ymax > kEpsilon &&
         double(b->zmin) - a->zmin > kEpsilon && double(a->zmax) - b->zmax > kEpsilon;
}

// Boxes that only touch still intersect, since a difference of 0 is above -kEpsilon.
unsigned char IntersectBox(const BOX* a, const BOX* b) {
  return sideHolds(double(b->xmax) - a->xmin) && sideHolds(double(a->xmax) - b->xmin) &&
         sideHolds(double(b->ymax) - a->ymin) && sideHolds(double(a->ymax) - b->ymin) &&
         sideHolds(double(b->zmax) - a->zmin) && sideHolds(double(a->zmax) - b->zmin);
}

void BOXtoPOINT3D(const BOX* b, POINT3D c[8]) {
  c[0] = {b->xmin, b->ymax, b->zmax};
  c[1] = {b->xmax, b->ymax, b->zmax};
  c[2] = {b->xmax, b->ymax, b->zmin};
  c[3] = {b->xmin, b->ymax, b->zmin};
  c[4] = {b->xmin, b->ymin, b->zmax};
  c[5] = {b->xmax, b->ymin, b->zmax};
  c[6] = {b->xmax, b->ymin, b->zmin};
  c[7] = {b->xmin, b->ymin, b->zmin};
}

// Corner 7 holds the three minima; corners 6, 3 and 5 give one maximum each. The input must keep
// the BOXtoPOINT3D order.
void POINT3DtoBOX(const POINT3D c[8], BOX* b) {
  *b = {c[7].x, c[6].x, c[7].y, c[3].y, c[7].z, c[5].z};
}

const EDGE* BOXtoEDGES(void) { return kBoxEdges; }
const int* BOXtoFACES(void) { return kBoxFaces; }
