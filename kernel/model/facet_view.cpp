// Whether a facet faces the viewer, and turning it toward the viewer.
#include <cmath>

#include "geokern/box.h"
#include "geokern/facetview.h"
#include "geokern/invert.h"
#include "geokern/measures.h"
#include "geokern/normals.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geokern/window.h"

namespace {

// Normals are scaled before the facing test so that the sign of the dot
// product is read well clear of the float noise of a unit normal.
constexpr double kNormalScale = 20.0;

// The facet's unit Newell normal; when it cannot be computed, the
// components along which the first two corners coincide carry kNoNormal.
POINT3D facetNormal(const REP3D* mesh, const int* facet) {
  POINT3D n;
  Normal_facet(&n, mesh->points, facet);
  if (std::fabs(n.x) >= kEpsilon || std::fabs(n.y) >= kEpsilon || std::fabs(n.z) >= kEpsilon) return n;
  if (facet[0] < 2) return POINT3D{float(kNoNormal), float(kNoNormal), float(kNoNormal)};
  const POINT3D& a = mesh->points[facet[1]];
  const POINT3D& b = mesh->points[facet[2]];
  if (std::fabs(double(a.x) - b.x) < kEpsilon) n.x = float(kNoNormal);
  if (std::fabs(double(a.y) - b.y) < kEpsilon) n.y = float(kNoNormal);
  if (std::fabs(double(a.z) - b.z) < kEpsilon) n.z = float(kNoNormal);
  return n;
}

// Centre of the box of the facet's corners.
POINT3D facetBoxCentre(const REP3D* mesh, const int* facet) {
  BOX box;
  InitBOX(&box);
  for (int j = 1; j <= facet[0]; ++j) UpdateBOXbyPOINT3D(&mesh->points[facet[j]], &box);
  return POINT3D{float((double(box.xmin) + box.xmax) / 2), float((double(box.ymin) + box.ymax) / 2),
                 float((double(box.zmin) + box.zmax) / 2)};
}

// The direction toward the viewer of a parallel view, by its view code;
// zero for a code without one.
POINT3D parallelViewDirection(int viewCode) {
  switch (viewCode) {
    case 1: return POINT3D{0, 0, 1};
    case 2: return POINT3D{-1, 0, 0};
    case 3: return POINT3D{0, 0, -1};
    case 4: return POINT3D{1, 0, 0};
    case 11: case 12: case 13: case 14: return POINT3D{0, 1, 0};
    default: return POINT3D{0, 0, 0};
  }
}

}  // namespace

uint8_t Facette_vers(const POINT3D* eyePoint, REP3D* mesh, const int* facet) {
  const VIEW3D* view = GET_VIEW();
  if (!view) return 1;
  POINT3D n = facetNormal(mesh, facet);
  MulSelf3D(&n, kNormalScale);
  POINT3D r;
  if (view->perspective) {
    const POINT3D centre = facetBoxCentre(mesh, facet);
    Vector3D(&r, &centre, eyePoint);
    Normalize_POINT3D(&r);
  } else {
    r = parallelViewDirection(view->viewCode);
  }
  return Scalaire_POINTS3D(&r, &n) > 0 ? 1 : 0;
}

void Oriente_facette_vers_oeil(REP3D* shape, int* facet) {
  const POINT3D* eye = winGetEye();
  if (!eye) return;
  if (!Facette_vers(eye, shape, facet)) InvertFacet(facet);
}
