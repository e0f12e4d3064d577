// The direct reader's entity builders: one kernel object per entity, its
// parameters read in file order.
//
// Counts from the file (points, members, control points, knots) size
// allocations, so each is checked first: never negative, and never more
// values than the bytes left in the file can hold (every value takes at
// least its delimiter).  Rational B-splines are refused above the degree
// the kernel's records hold.
//
// Construction settings: arcs, circles, revolutions and the round
// primitives have kArcPoints points around; NURBS objects show kNurbsSteps
// samples per knot span; a NURBS definition above kKeptNurbsDegree is
// dropped for its cleaned polygon.  Skins, sweeps and extrusions of NURBS
// members that the kernel refuses are made again from their polygons.
//
// Block and wedge follow the standard's placement: the corner is a vertex
// and the solid extends along +x, +y and +z of the frame the x and z axes
// give (y = z x x).
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/extrude.h"
#include "geokern/facet_walk.h"
#include "geokern/geom3d.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/move.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/objgeom.h"
#include "geokern/orient.h"
#include "geokern/primitives.h"
#include "geokern/reorder.h"
#include "geokern/rotate.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"
#include "iges/direct/direct_convert.h"

namespace igesdirect {
namespace {

constexpr int kArcPoints = 8;
constexpr int kNurbsSteps = 3;
constexpr int kKeptNurbsDegree = 3;
// CleanUp_forme mode of the reader's cleaned copies.
constexpr int kCleanMode = 2;
// A radius below this has no direction to carry an arc's end along.
constexpr double kTinyRadius = 1e-30;
// Members of a composite curve.
constexpr long long kMaxCompositeMembers = 3000;
// Curve types of Cree_forme_courbe.
constexpr int kOpenCurve = 1;
constexpr int kClosedCurve = 2;
// Construit_geode mode of the two-curve skins: the last section turned
// against the one before.
constexpr int kSkinMode = 1;
// A sweep angle this close to a full turn closes onto the first ring.
constexpr double kFullTurnTolerance = 1e-6;

struct ObjectFree {
  void operator()(GEN3D* obj) const { Free_GEN3D(obj); }
};
using ObjectPtr = std::unique_ptr<GEN3D, ObjectFree>;

REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
bool isCurve(const GEN3D* obj) { return obj && (obj->status & kKindCurve); }
bool isShape(const GEN3D* obj) { return obj && (obj->status & kKindShape); }
bool isNurbs(const GEN3D* obj) { return obj && (obj->status & kStatusNurbs); }
bool hasPoints(GEN3D* obj, int n) { return (isCurve(obj) || isShape(obj)) && rep(obj)->numPts >= n; }

POINT3D sub(const POINT3D& a, const POINT3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
POINT3D add(const POINT3D& a, const POINT3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(const POINT3D& a, const POINT3D& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
POINT3D cross(const POINT3D& a, const POINT3D& b) {
  return {float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
          float(double(a.x) * b.y - double(a.y) * b.x)};
}
POINT3D scaled(const POINT3D& a, double s) { return {float(a.x * s), float(a.y * s), float(a.z * s)}; }
// The unit vector along a; false when a has no direction.
bool unit(const POINT3D& a, POINT3D& out) {
  const double n = std::sqrt(dot(a, a));
  if (!(n > kEpsilon)) return false;
  out = scaled(a, 1.0 / n);
  return true;
}

// A free-standing copy without its NURBS definition.
GEN3D* polygonCopy(GEN3D* obj) {
  GEN3D* copy = Copy_GEN3D(obj);
  copy->next = nullptr;
  Libere_nurbs(copy);
  return copy;
}
GEN3D* plainCopy(GEN3D* obj) {
  GEN3D* copy = Copy_GEN3D(obj);
  copy->next = nullptr;
  return copy;
}

// Replaces obj by its cleaned copy when the clean-up gives one.
GEN3D* cleaned(GEN3D* obj) {
  GEN3D* copy = CleanUp_forme(obj, kCleanMode);
  if (!copy) return obj;
  Free_GEN3D(obj);
  return copy;
}

GEN3D* curveThrough(const std::vector<POINT3D>& points, bool closed) {
  return Cree_forme_courbe(points.data(), int(points.size()), closed ? kClosedCurve : kOpenCurve);
}

// Takes ownership of an Alloc'd point array.
GEN3D* curveOwning(POINT3D* points, int n, bool closed) {
  if (!points) return nullptr;
  GEN3D* curve = Cree_forme_courbe(points, n, closed ? kClosedCurve : kOpenCurve);
  Free(points);
  return curve;
}

// A shape of the points and count-prefixed facets, with its edges, screen
// records and box.
GEN3D* meshOf(const std::vector<POINT3D>& points, const std::vector<int>& facets, int numFacets) {
  REP3D* shape = rep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = int(points.size());
  shape->points = static_cast<POINT3D*>(Alloc(shape->numPts, int(sizeof(POINT3D))));
  std::copy(points.begin(), points.end(), shape->points);
  shape->proj = static_cast<PROJ_POINT*>(Alloc(shape->numPts, int(sizeof(PROJ_POINT))));
  shape->facetLen = int(facets.size());
  shape->facets = static_cast<int*>(Alloc(shape->facetLen, int(sizeof(int))));
  std::copy(facets.begin(), facets.end(), shape->facets);
  shape->numFacets = numFacets;
  Cree_aretes_forme(shape);
  Update_Box_GEN3D(shape);
  return shape;
}

// A count read from the file: at least min and within what the bytes left
// can hold; -1 otherwise.
long long countOf(FieldCursor& f, long long min) {
  const long long n = f.igesDirectInt();
  return n >= min && n <= f.bytesLeft() ? n : -1;
}

std::vector<long> pointers(FieldCursor& f, long long n) {
  std::vector<long> out(static_cast<std::size_t>(n));
  for (long& p : out) p = long(std::clamp<long long>(f.igesDirectInt(), -1, LONG_MAX));
  return out;
}

// The curve made a mesh of one facet through all its points (a last point
// repeating the first is left out).  False, obj unchanged, with fewer than
// three corners.
bool oneFacet(GEN3D* obj) {
  REP3D* r = rep(obj);
  int n = r->numPts;
  if (n > 1 && Egal_POINT3D(&r->points[0], &r->points[n - 1])) --n;
  if (n < 3) return false;
  dataSetGEN3DStatus(obj, kKindCurve | kStatusOpen, false);
  Free(r->facets);
  r->numPts = n;
  r->facetLen = n + 1;
  r->facets = static_cast<int*>(Alloc(r->facetLen, int(sizeof(int))));
  r->facets[0] = n;
  for (int i = 0; i < n; ++i) r->facets[i + 1] = i;
  r->numFacets = 1;
  Cree_aretes_forme(obj);
  Update_Box_GEN3D(obj);
  return true;
}

// The curves welded end to end; null when none welds.
GEN3D* weldCurves(std::vector<GEN3D*> curves) {
  if (curves.empty()) return nullptr;
  ARRAY array = ListToArray(int(curves.size()), reinterpret_cast<void**>(curves.data()));
  GEN3D* welded = NewSouderGrouperCourbes(array);
  Free(array);
  return welded;
}

// The NURBS-backed inputs replaced by their polygons, for a kernel call
// that refuses them; null when no input is NURBS-backed.
template <class Call>
GEN3D* againWithPolygons(const std::vector<GEN3D*>& inputs, Call call) {
  if (std::none_of(inputs.begin(), inputs.end(), isNurbs)) return nullptr;
  std::vector<ObjectPtr> copies;
  std::vector<GEN3D*> polygons;
  for (GEN3D* in : inputs) {
    copies.emplace_back(polygonCopy(in));
    polygons.push_back(copies.back().get());
  }
  return call(polygons);
}

// The two curves skinned in that order (copies: the skin adjusts its
// sections).
GEN3D* skinOf(GEN3D* first, GEN3D* second) {
  auto skin = [](const std::vector<GEN3D*>& curves) {
    std::vector<ObjectPtr> copies;
    std::vector<GEN3D*> sections;
    for (GEN3D* c : curves) {
      copies.emplace_back(plainCopy(c));
      sections.push_back(copies.back().get());
    }
    ARRAY array = ListToArray(int(sections.size()), reinterpret_cast<void**>(sections.data()));
    GEN3D* result = Construit_geode(array, nullptr, kSkinMode, nullptr, false);
    Free(array);
    return result;
  };
  GEN3D* result = skin({first, second});
  return result ? result : againWithPolygons({first, second}, skin);
}

// The shape extruded along z and capped; polygons when the kernel refuses
// a NURBS profile.
GEN3D* extrudedZ(GEN3D* profile, double length) {
  auto extrude = [length](const std::vector<GEN3D*>& in) { return AutoExtrude_GEN3D(in[0], length, 3, 1); };
  GEN3D* result = extrude({profile});
  return result ? result : againWithPolygons({profile}, extrude);
}

// The curve's points turned about the axis (through origin along dir)
// from angle start through sweep, kArcPoints rings, both ends included; a
// full turn closes onto the first ring instead.  Quads between rings,
// cleaned (points on the axis merge).
GEN3D* revolved(GEN3D* curve, const POINT3D& origin, const POINT3D& dir, double start, double sweep) {
  POINT3D axis;
  if (!hasPoints(curve, 2) || !isCurve(curve) || !unit(dir, axis) || !std::isfinite(sweep) || sweep == 0)
    return nullptr;
  const REP3D* r = rep(curve);
  const int n = r->numPts;
  const bool closedCurve = !(r->status & kStatusOpen);
  const bool full = std::fabs(std::fabs(sweep) - kTwoPi) < kFullTurnTolerance;
  const int rings = kArcPoints;
  const double step = full ? sweep / rings : sweep / (rings - 1);
  std::vector<POINT3D> points;
  points.reserve(std::size_t(rings) * std::size_t(n));
  for (int k = 0; k < rings; ++k) {
    const std::size_t at = points.size();
    points.insert(points.end(), r->points, r->points + n);
    AxisRotationPts(&points[at], n, start + k * step, &origin, &axis);
  }
  std::vector<int> facets;
  int numFacets = 0;
  const int bands = full ? rings : rings - 1;
  const int sides = closedCurve ? n : n - 1;
  for (int k = 0; k < bands; ++k) {
    const int k2 = (k + 1) % rings;
    for (int i = 0; i < sides; ++i) {
      const int i2 = (i + 1) % n;
      facets.insert(facets.end(), {4, k * n + i, k * n + i2, k2 * n + i2, k2 * n + i});
      ++numFacets;
    }
  }
  return cleaned(meshOf(points, facets, numFacets));
}

// ---- Curves ------------------------------------------------------------------------------

GEN3D* buildArc(Converter&, EntityRead& read) {
  FieldCursor& f = read.fields;
  double z = 0;
  POINT3D centre{0, 0, 0}, start{0, 0, 0}, end{0, 0, 0};
  f.igesDirectReal(z);
  f.igesDirectReal(centre.x), f.igesDirectReal(centre.y), f.igesDirectReal(start.x), f.igesDirectReal(start.y), f.igesDirectReal(end.x), f.igesDirectReal(end.y);
  centre.z = start.z = end.z = float(z);
  if (Egal_POINT3D(&start, &end)) return curveOwning(Get_cercle3D(&centre, &start, kArcPoints, kPlaneXY), kArcPoints, true);
  // The end carried along its radius onto the start's circle.
  const POINT3D toEnd = sub(end, centre), toStart = sub(start, centre);
  const double endRadius = std::hypot(double(toEnd.x), double(toEnd.y));
  if (endRadius < kTinyRadius) return nullptr;
  end = add(centre, scaled(toEnd, std::hypot(double(toStart.x), double(toStart.y)) / endRadius));
  // Counter-clockwise from start to end; Get_arc3D steps by -angle.
  const POINT3D fromStart = sub(centre, start), fromEnd = sub(centre, end);
  const double angle = Angle_2D(&fromStart, &fromEnd, kPlaneXY);
  return curveOwning(Get_arc3D(&centre, &start, -angle, kArcPoints, kPlaneXY, 1), kArcPoints, false);
}

GEN3D* buildComposite(Converter& conv, EntityRead& read) {
  const long long n = read.fields.igesDirectInt();
  if (n < 1 || n > kMaxCompositeMembers) return nullptr;
  std::vector<GEN3D*> curves;
  for (long p : pointers(read.fields, n)) {
    GEN3D* m = conv.igesDirectBuild(p);
    if (isCurve(m)) curves.push_back(m);
  }
  return weldCurves(curves);
}

GEN3D* buildCopious(Converter&, EntityRead& read) {
  static const int kForms[] = {11, 12, 31, 63};
  FieldCursor& f = read.fields;
  const long long ip = f.igesDirectInt();
  const long long n = countOf(f, 2);
  if (std::find(std::begin(kForms), std::end(kForms), read.entry.form) == std::end(kForms) || (ip != 1 && ip != 2) ||
      n < 0)
    return nullptr;
  std::vector<POINT3D> points(std::size_t(n), POINT3D{0, 0, 0});
  if (ip == 1) {
    float z = 0;
    f.igesDirectReal(z);
    for (POINT3D& p : points) f.igesDirectReal(p.x), f.igesDirectReal(p.y), p.z = z;
  } else {
    for (POINT3D& p : points) f.igesDirectPoint(p);
  }
  return curveThrough(points, false);
}

GEN3D* buildLine(Converter&, EntityRead& read) {
  std::vector<POINT3D> points(2, POINT3D{0, 0, 0});
  read.fields.igesDirectPoint(points[0]);
  read.fields.igesDirectPoint(points[1]);
  return curveThrough(points, false);
}

GEN3D* buildNurbsCurve(Converter&, EntityRead& read) {
  FieldCursor& f = read.fields;
  const long long k = countOf(f, 1);
  const long long m = f.igesDirectInt();
  if (k < 0 || m < 1 || m > kMaxNurbsDegree || k < m || k + m + 2 > f.bytesLeft()) return nullptr;
  for (int prop = 0; prop < 4; ++prop) f.igesDirectNextField();
  NURBS* curve = Allouer_NURBS(int(k + 1), int(m));
  for (int i = 0; i < curve->numKnots; ++i) f.igesDirectReal(curve->knots[i]);
  for (int i = 0; i < curve->numPts; ++i) curve->weights[i] = 1.0, f.igesDirectReal(curve->weights[i]);
  for (int i = 0; i < curve->numPts; ++i) f.igesDirectPoint(curve->ctrlPts[i]);
  GEN3D* obj = NURBS_2_REP3D(curve, kNurbsSteps, nullptr);
  if (!obj) {
    Free_NURBS(curve);
    return nullptr;
  }
  if (m <= kKeptNurbsDegree) return obj;
  Libere_nurbs(obj);
  return cleaned(obj);
}

// ---- Surfaces ----------------------------------------------------------------------------

GEN3D* buildPlane(Converter& conv, EntityRead& read) {
  FieldCursor& f = read.fields;
  for (int i = 0; i < 4; ++i) f.igesDirectNextField();  // the plane's coefficients: the curve holds the plane
  GEN3D* bound = conv.igesDirectBuild(long(f.igesDirectInt()));
  if (!isCurve(bound) || !hasPoints(bound, 3)) return nullptr;
  ObjectPtr face(polygonCopy(bound));
  return oneFacet(face.get()) ? face.release() : nullptr;
}

GEN3D* buildRuled(Converter& conv, EntityRead& read) {
  const std::vector<long> p = pointers(read.fields, 2);
  GEN3D* first = conv.igesDirectBuild(p[0]);
  GEN3D* second = conv.igesDirectBuild(p[1]);
  if (!isCurve(first) || !isCurve(second)) return nullptr;
  return skinOf(first, second);
}

GEN3D* buildRevolutionSurface(Converter& conv, EntityRead& read) {
  FieldCursor& f = read.fields;
  const std::vector<long> p = pointers(f, 2);
  double start = 0, end = kTwoPi;
  f.igesDirectReal(start);
  f.igesDirectReal(end);
  GEN3D* axis = conv.igesDirectBuild(p[0]);
  GEN3D* generatrix = conv.igesDirectBuild(p[1]);
  if (!isCurve(axis) || !hasPoints(axis, 2) || !isCurve(generatrix)) return nullptr;
  const REP3D* a = rep(axis);
  return revolved(generatrix, a->points[0], sub(a->points[a->numPts - 1], a->points[0]), start, end - start);
}

GEN3D* buildTabulatedCylinder(Converter& conv, EntityRead& read) {
  GEN3D* directrix = conv.igesDirectBuild(long(read.fields.igesDirectInt()));
  POINT3D terminate{0, 0, 0};
  read.fields.igesDirectPoint(terminate);
  if (!isCurve(directrix) || !hasPoints(directrix, 2)) return nullptr;
  ObjectPtr moved(plainCopy(directrix));
  POINT3D offset = sub(terminate, rep(directrix)->points[0]);
  Move_GEN3D(moved.get(), &offset);
  return skinOf(directrix, moved.get());
}

GEN3D* buildNurbsPatch(Converter&, EntityRead& read) {
  FieldCursor& f = read.fields;
  const long long k1 = countOf(f, 1), k2 = countOf(f, 1);
  const long long m1 = f.igesDirectInt(), m2 = f.igesDirectInt();
  if (k1 < 0 || k2 < 0 || m1 < 1 || m2 < 1 || m1 > kMaxNurbsDegree || m2 > kMaxNurbsDegree || k1 < m1 || k2 < m2 ||
      (k1 + 1) > f.bytesLeft() / (k2 + 1))
    return nullptr;
  for (int prop = 0; prop < 5; ++prop) f.igesDirectNextField();
  PATCH_NURBS* patch = Allouer_Patch_NURBS(int(k1 + 1), int(k2 + 1), int(m1), int(m2));
  for (int i = 0; i < patch->numKnotsU; ++i) f.igesDirectReal(patch->knotsU[i]);
  for (int i = 0; i < patch->numKnotsV; ++i) f.igesDirectReal(patch->knotsV[i]);
  // The first index (u, the rows) runs fastest.
  for (int j = 0; j < patch->numPtsV; ++j)
    for (int i = 0; i < patch->numPtsU; ++i) patch->weights[i][j] = 1.0, f.igesDirectReal(patch->weights[i][j]);
  for (int j = 0; j < patch->numPtsV; ++j)
    for (int i = 0; i < patch->numPtsU; ++i) f.igesDirectPoint(patch->ctrlPts[i][j]);
  GEN3D* obj = PATCH_NURBS_2_REP3D(patch, kNurbsSteps, kNurbsSteps);
  if (!obj) {
    Free_Patch_NURBS(patch);
    return nullptr;
  }
  // The surface faces along u x v; the kernel's display quads run the
  // other way round.
  Invert_Faces_GEN3D(obj);
  Update_Box_GEN3D(obj);
  if (m1 <= kKeptNurbsDegree && m2 <= kKeptNurbsDegree) return obj;
  Libere_nurbs(obj);
  return cleaned(obj);
}

// ---- Solids ------------------------------------------------------------------------------

// The frame of a block or wedge: corner, x axis, z axis, y = z x x; false
// when the axes give no frame.
struct Frame {
  POINT3D origin, x, y, z;
};
bool frameOf(const POINT3D& origin, const POINT3D& xAxis, const POINT3D& zAxis, Frame& out) {
  out.origin = origin;
  if (!unit(zAxis, out.z)) return false;
  if (!unit(sub(xAxis, scaled(out.z, dot(xAxis, out.z))), out.x)) return false;
  out.y = cross(out.z, out.x);
  return true;
}
void place(GEN3D* obj, const Frame& f) {
  MAT4x4 m{};
  const POINT3D* axes[3] = {&f.x, &f.y, &f.z};
  const float POINT3D::*coords[3] = {&POINT3D::x, &POINT3D::y, &POINT3D::z};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = axes[c]->*coords[r];
    m.m[r][3] = f.origin.*coords[r];
  }
  m.m[3][3] = 1;
  ApplyMatrix2GEN3D(obj, &m);
  Update_Box_GEN3D(obj);
}

// Block (150) and wedge (152, with the top length in x).
GEN3D* blockOrWedge(EntityRead& read, bool wedge) {
  FieldCursor& f = read.fields;
  double lx = 0, ly = 0, lz = 0, ltx = 0;
  f.igesDirectReal(lx), f.igesDirectReal(ly), f.igesDirectReal(lz);
  if (wedge) f.igesDirectReal(ltx);
  POINT3D corner{0, 0, 0}, xAxis{1, 0, 0}, zAxis{0, 0, 1};
  f.igesDirectPoint(corner), f.igesDirectPoint(xAxis), f.igesDirectPoint(zAxis);
  Frame frame;
  if (!(lx > 0 && ly > 0 && lz > 0) || (wedge && !(ltx >= 0 && ltx <= lx)) || !frameOf(corner, xAxis, zAxis, frame))
    return nullptr;
  // The kernel's box is centred in x and z on its base point.
  const POINT3D base{float(lx / 2), 0, float(lz / 2)};
  GEN3D* box = Creer_cube(lx, ly, lz, &base);
  if (wedge) {
    REP3D* r = rep(box);
    for (int i = 0; i < r->numPts; ++i)
      if (r->points[i].x > lx / 2 && r->points[i].y > ly / 2) r->points[i].x = float(ltx);
    box = cleaned(box);
  }
  place(box, frame);
  return box;
}
GEN3D* buildBlock(Converter&, EntityRead& read) { return blockOrWedge(read, false); }
GEN3D* buildWedge(Converter&, EntityRead& read) { return blockOrWedge(read, true); }

// Cylinder (154) and cone frustum (156, with the top radius).
GEN3D* cylinderOrCone(EntityRead& read, bool cone) {
  FieldCursor& f = read.fields;
  double height = 0, radius = 0, top = 0;
  f.igesDirectReal(height), f.igesDirectReal(radius);
  if (cone) f.igesDirectReal(top);
  POINT3D centre{0, 0, 0}, axis{0, 0, 1};
  f.igesDirectPoint(centre), f.igesDirectPoint(axis);
  POINT3D dir;
  if (!(height > 0 && radius > 0) || (cone && !(top >= 0)) || !unit(axis, dir)) return nullptr;
  const POINT3D rim{float(centre.x + radius), centre.y, centre.z};
  ObjectPtr circle(curveOwning(Get_cercle3D(&centre, &rim, kArcPoints, kPlaneXY), kArcPoints, true));
  GEN3D* solid = extrudedZ(circle.get(), height);
  if (!solid) return nullptr;
  if (cone) {
    REP3D* r = rep(solid);
    const double topZ = centre.z + height / 2;
    const POINT3D ring{centre.x, centre.y, float(centre.z + height)};
    const POINT3D factors{float(top / radius), float(top / radius), 1};
    for (int i = 0; i < r->numPts; ++i)
      if (r->points[i].z > topZ) Dilate_liste(&r->points[i], 1, &ring, &factors);
    solid = cleaned(solid);
  }
  const POINT3D up{0, 0, 10};
  Orient_GEN3D(solid, &centre, &up, &dir);
  Update_Box_GEN3D(solid);
  return solid;
}
GEN3D* buildCylinder(Converter&, EntityRead& read) { return cylinderOrCone(read, false); }
GEN3D* buildCone(Converter&, EntityRead& read) { return cylinderOrCone(read, true); }

GEN3D* buildSphere(Converter&, EntityRead& read) {
  double radius = 0;
  POINT3D centre{0, 0, 0};
  read.fields.igesDirectReal(radius);
  read.fields.igesDirectPoint(centre);
  if (!(radius > 0)) return nullptr;
  GEN3D* sphere = Creer_sphere(radius, kArcPoints, &centre, kPlaneXY);
  if (!sphere) return nullptr;
  REP3D* r = rep(sphere);
  if (!r->proj) r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, int(sizeof(PROJ_POINT))));
  Update_Box_GEN3D(sphere);
  return sphere;
}

GEN3D* buildTorus(Converter&, EntityRead& read) {
  FieldCursor& f = read.fields;
  double ring = 0, tube = 0;
  f.igesDirectReal(ring), f.igesDirectReal(tube);
  POINT3D centre{0, 0, 0}, axis{0, 0, 1};
  f.igesDirectPoint(centre), f.igesDirectPoint(axis);
  POINT3D dir;
  if (!(ring > 0 && tube > 0 && tube < ring) || !unit(axis, dir)) return nullptr;
  // The tube's section in the x-z plane, turned about z through the centre.
  const POINT3D sectionCentre{float(centre.x + ring), centre.y, centre.z};
  const POINT3D rim{float(centre.x + ring + tube), centre.y, centre.z};
  ObjectPtr section(curveOwning(Get_cercle3D(&sectionCentre, &rim, kArcPoints, kPlaneXZ), kArcPoints, true));
  const POINT3D up{0, 0, 10};
  GEN3D* torus = revolved(section.get(), centre, up, 0, kTwoPi);
  if (!torus) return nullptr;
  Orient_GEN3D(torus, &centre, &up, &dir);
  Update_Box_GEN3D(torus);
  return torus;
}

GEN3D* buildSolidOfRevolution(Converter& conv, EntityRead& read) {
  FieldCursor& f = read.fields;
  const long pointer = long(f.igesDirectInt());
  double fraction = 1;
  POINT3D origin{0, 0, 0}, axis{0, 0, 1};
  f.igesDirectReal(fraction);
  f.igesDirectPoint(origin), f.igesDirectPoint(axis);
  GEN3D* curve = conv.igesDirectBuild(pointer);
  if (!isCurve(curve) || !(fraction > 0 && fraction <= 1)) return nullptr;
  ObjectPtr profile(plainCopy(curve));
  if (read.entry.form == 1) profile->status &= ~kStatusOpen;
  Cree_aretes_courbe(profile.get());
  return revolved(profile.get(), origin, axis, 0, fraction * kTwoPi);
}

GEN3D* buildSolidOfExtrusion(Converter& conv, EntityRead& read) {
  FieldCursor& f = read.fields;
  GEN3D* curve = conv.igesDirectBuild(long(f.igesDirectInt()));
  double length = 0;
  POINT3D dir{0, 0, 1};
  f.igesDirectReal(length);
  f.igesDirectPoint(dir);
  POINT3D along;
  if (!isCurve(curve) || !(length > 0) || !unit(dir, along)) return nullptr;
  ObjectPtr profile(plainCopy(curve));
  POINT3D centre;
  GC_GEN3D(&centre, profile.get());
  const POINT3D up{0, 0, 10};
  Orient_GEN3D(profile.get(), &centre, &along, &up);
  GEN3D* solid = extrudedZ(profile.get(), length);
  if (!solid) return nullptr;
  Orient_GEN3D(solid, &centre, &up, &along);
  Update_Box_GEN3D(solid);
  return solid;
}

// ---- Groups ------------------------------------------------------------------------------

GEN3D* buildGroup(Converter& conv, EntityRead& read) {
  static const int kForms[] = {1, 7, 14, 15};
  if (std::find(std::begin(kForms), std::end(kForms), read.entry.form) == std::end(kForms)) return nullptr;
  const long long n = countOf(read.fields, 1);
  if (n < 0) return nullptr;
  std::vector<GEN3D*> curves, meshes;
  for (long p : pointers(read.fields, n)) {
    GEN3D* m = conv.collect(p);
    if (isCurve(m)) curves.push_back(m);
    else if (isShape(m)) meshes.push_back(m);
    else if (m) return nullptr;  // a group: neither kind
  }
  if (!curves.empty() == !meshes.empty()) return nullptr;
  if (!curves.empty()) {
    GEN3D* welded = weldCurves(curves);
    if (welded && !(welded->status & (kKindGroup | kStatusOpen)) && !isNurbs(welded)) oneFacet(welded);
    return welded;
  }
  ARRAY array = ListToArray(int(meshes.size()), reinterpret_cast<void**>(meshes.data()));
  GEN3D* welded = SouderDepliage(nullptr, array, nullptr);
  Free(array);
  if (!welded) return nullptr;
  welded = cleaned(welded);
  Orient_Facets_GEN3D(welded, 0, nullptr);
  return welded;
}

// ---- Offset curve ------------------------------------------------------------------------

// Uniform offset (flag 1) of a planar curve: each point moved by the
// distance along tangent x normal, the tangent taken over the point's two
// neighbours.  The distance is field 6 and the normal fields 10 to 12,
// counted from the base curve pointer.
GEN3D* buildOffsetCurve(Converter& conv, EntityRead& read) {
  FieldCursor& f = read.fields;
  const long pointer = long(f.igesDirectInt());
  const long long flag = f.igesDirectInt();
  double distance = 0;
  POINT3D normal{0, 0, 1};
  for (int field = 3; field <= 5; ++field) f.igesDirectNextField();
  f.igesDirectReal(distance);
  for (int field = 7; field <= 9; ++field) f.igesDirectNextField();
  f.igesDirectPoint(normal);
  GEN3D* base = conv.igesDirectBuild(pointer);
  POINT3D n;
  if (flag != 1 || !isCurve(base) || !hasPoints(base, 2) || !unit(normal, n)) return nullptr;
  const REP3D* r = rep(base);
  const int count = r->numPts;
  const bool closed = !(r->status & kStatusOpen);
  std::vector<POINT3D> points(r->points, r->points + count);
  for (int i = 0; i < count; ++i) {
    const int before = closed ? (i + count - 1) % count : std::max(i - 1, 0);
    const int after = closed ? (i + 1) % count : std::min(i + 1, count - 1);
    POINT3D side;
    if (!unit(cross(sub(r->points[after], r->points[before]), n), side)) return nullptr;
    points[std::size_t(i)] = add(r->points[i], scaled(side, distance));
  }
  return curveThrough(points, closed);
}

GEN3D* fails(Converter&, EntityRead&) { return nullptr; }

}  // namespace

Builder builderOf(int type) {
  switch (type) {
    case 100: return buildArc;
    case 102: return buildComposite;
    case 106: return buildCopious;
    case 108: return buildPlane;
    case 110: return buildLine;
    case 118: return buildRuled;
    case 120: return buildRevolutionSurface;
    case 122: return buildTabulatedCylinder;
    case 126: return buildNurbsCurve;
    case 128: return buildNurbsPatch;
    case 130: return buildOffsetCurve;
    case 150: return buildBlock;
    case 152: return buildWedge;
    case 154: return buildCylinder;
    case 156: return buildCone;
    case 158: return buildSphere;
    case 160: return buildTorus;
    case 162: return buildSolidOfRevolution;
    case 164: return buildSolidOfExtrusion;
    case 402: return buildGroup;
    default: return fails;  // 112, 114, 140 and every type without a builder
  }
}

}  // namespace igesdirect
