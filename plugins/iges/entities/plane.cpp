// Bounded planes: a flat bilinear patch over the box of the boundary curve
// in the plane's frame, trimmed by that curve mapped onto the patch's unit
// parameter square.
#include <cfloat>
#include <cmath>

#include "iges/entities/entity_layout.h"
#include "iges/entities/surfaces.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_surf.h"
#include "iges/nurbs/nurbs_trim.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

EntityClass gPlaneClass;
Plane gPlanePrototype;

// The plane A x + B y + C z = D lies D / |(A, B, C)| along its unit
// normal: the frame's offset brings it to z = 0 (and back).
int planeFrameOf(Entity* self, float toLocal[16], float toWorld[16]) {
  const auto* p = static_cast<Plane*>(self);
  const float length = std::hypot(p->perpend[0], p->perpend[1], p->perpend[2]);
  if (!(length > 0 && std::isfinite(length)) || !frameFromNormal(p->perpend, -p->dist / length, toLocal, toWorld)) {
    wrUnit(toLocal);
    wrUnit(toWorld);
    reportEntity(kMsgDegenerate, self, nullptr);
    return 0;
  }
  return 1;
}

// The entity the boundary pointer names, or null: 0 silently, a pointer to
// nothing after message 1015.
Entity* boundaryEntity(Entity* self) {
  const auto* p = static_cast<Plane*>(self);
  if (p->pointer == 0) return nullptr;
  Entity* b = referencedEntity(p->pointer);
  if (!b) reportEntity(kMsgWrongEntity, self, "Closed Curve on Plane");
  return b;
}

NURBSCurve* boundaryCurve(Entity* self, Entity* boundary, const float matrix[16]) {
  const ReferenceStep step(self, "Closed Curve on Plane");
  return static_cast<NURBSCurve*>(makeCurve(boundary, matrix));
}

IgesObject* planeMakeCurve(Entity* self, const float parentMatrix[16]) {
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  Entity* boundary = boundaryEntity(self);
  return boundary ? boundaryCurve(self, boundary, m) : nullptr;
}

// The boundary (in the plane's frame) mapped onto the unit square of its
// control points' box, as a closed counter-clockwise profile; min and max
// get the box.  A zero extent is not scaled.  A curve that does not end
// where it starts is closed by its last point: an open loop inside the
// domain could not be trimmed.
NURBSProfile* unitSquareProfile(NURBSCurve* k, float min[3], float max[3]) {
  for (int a = 0; a < 3; ++a) min[a] = FLT_MAX, max[a] = -FLT_MAX;
  curveBounds(k, min, max);
  const float sx = max[0] > min[0] ? max[0] - min[0] : 1.0f, sy = max[1] > min[1] ? max[1] - min[1] : 1.0f;
  float toSquare[kMatrixSize];
  wrUnit(toSquare);
  toSquare[0] = 1 / sx, toSquare[3] = -min[0] / sx;
  toSquare[5] = 1 / sy, toSquare[7] = -min[1] / sy;
  curveTransform(k, 0, toSquare);
  NURBSProfile* profile = curveToProfile(k);
  const float* first = profile->points;
  float* last = profile->points + size_t(profile->pointCount - 1) * kProfilePoint;
  if (first[0] / first[2] != last[0] / last[2] || first[1] / first[2] != last[1] / last[2]) {
    last[0] = first[0] / first[2] * last[2];
    last[1] = first[1] / first[2] * last[2];
    profile->flags &= ~kNurbsBoundsValid;
  }
  profileOrient(profile, 1);
  return profile;
}

int planeConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                 int flip) {
  const auto* p = static_cast<Plane*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  DisplayAttributes a;
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  const int f = turnedFlip(self, flip);
  if (self->formNumber != kBoundedPlaneForm) return 1;
  if (p->pointer == 0) {
    reportEntity(kMsgCountOutOfRange, self, "Plane");
    return 1;
  }
  Entity* boundary = boundaryEntity(self);
  float toLocal[kMatrixSize], toWorld[kMatrixSize];
  if (!boundary || !planeFrame(self, toLocal, toWorld)) return 1;
  // The boundary is read in the plane's own coordinates; the patch is
  // placed by the plane's matrix.
  float identity[kMatrixSize];
  wrUnit(identity);
  OwnedObject<NURBSCurve> k(boundaryCurve(self, boundary, identity));
  if (!k) return 1;
  curveTransform(k.get(), 0, toLocal);
  float min[3], max[3];
  OwnedObject<NURBSProfile> profile(unitSquareProfile(k.get(), min, max));
  k.reset();
  OwnedObject<NURBSSurf> s(newNURBSSurf());
  surfAllocate(s.get(), 4, 4, 2, 2);
  for (float knot : {0.0f, 1.0f}) {
    surfPushKnotU(s.get(), 2, knot);
    surfPushKnotV(s.get(), 2, knot);
  }
  for (float y : {min[1], max[1]})
    for (float x : {min[0], max[0]}) surfPushPoint(s.get(), x, y, 0.0f, 1.0f);
  float placed[kMatrixSize];
  mat4Multiply(placed, m, toWorld);
  surfFinish(s.get(), placed);
  if (f) {
    // The normal turns with u; the boundary keeps its place on the plane.
    surfReverseU(s.get());
    profileMapAffine(profile.get(), -1, 1, 1, 0);
    profileOrient(profile.get(), 1);
  }
  surfAddTrimProfile(s.get(), profile.release(), WR_START_NEW);
  return surfWrite(s.get(), entityClass(self).name, self->name, a.colour) ? 0 : 1;
}

}  // namespace

void registerPlane() {
  deriveEntityClass(&gPlaneClass, &gPlanePrototype, sizeof(Plane), "Plane", kPlaneType);
  Record* r = newEntityLayout(10);
  static const char* const kNormal[] = {"Perpend.x", "Perpend.y", "Perpend.z"};
  for (int i = 0; i < 3; ++i) addReal(r, memberOffset(&Plane::perpend) + int(sizeof(float)) * i, kNormal[i]);
  addReal(r, memberOffset(&Plane::dist), "Dist");
  addInteger(r, memberOffset(&Plane::pointer), "Pointer");
  static const char* const kDisplay[] = {"DisplayPos.x", "DisplayPos.y", "DisplayPos.z"};
  for (int i = 0; i < 3; ++i) addReal(r, memberOffset(&Plane::displayPos) + int(sizeof(float)) * i, kDisplay[i]);
  addReal(r, memberOffset(&Plane::displaySize), "DisplaySize");
  gPlaneClass.parameterLayout = r;
  gPlaneClass.convert = planeConvert;
  gPlaneClass.makeCurve = planeMakeCurve;
  gPlaneClass.planeFrame = planeFrameOf;
}

}  // namespace iges
