// Turning point lists and object trees so that one direction becomes
// another, frame changes, and laying a face of one object onto another's.
#include <cmath>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/linalg.h"
#include "geokern/measures.h"
#include "geokern/meshedit.h"
#include "geokern/move.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/objgeom.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/orient.h"
#include "geokern/smooth.h"
#include "geokern/vecmath.h"
#include "objgeom_internal.h"

namespace {

constexpr int kBoxFaceInts = 30;
// Length of the +Z direction a planar list is turned onto.
constexpr float kUpLength = 50.0f;

bool allSizeable(const POINT3D& v) {
  return std::fabs(v.x) >= kEpsilon && std::fabs(v.y) >= kEpsilon && std::fabs(v.z) >= kEpsilon;
}

// translation() puts the offsets in the last column, so points multiply as columns and in
// product(a, b) the matrix b acts first. Read the nested products below from right to left.
MAT4x4 product(const MAT4x4& a, const MAT4x4& b) {
  MAT4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

MAT4x4 translation(double x, double y, double z) {
  MAT4x4 t{};
  for (int i = 0; i < 4; ++i) t.m[i][i] = 1;
  t.m[0][3] = x, t.m[1][3] = y, t.m[2][3] = z;
  return t;
}

MAT4x4 changeOfFrame(const POINT3D& origin, const POINT3D& X, const POINT3D& Y) {
  MAT4x4 m;
  SetChgRep_MAT4x4(&m, &origin, &X, &Y);
  return m;
}

// The rotation part transposed, translation dropped.
MAT4x4 transposedRotation(const MAT4x4& a) {
  MAT4x4 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = a.m[j][i];
  t.m[3][3] = 1;
  return t;
}

MAT4x4 inverse(const MAT4x4& a) {
  MAT4x4 r = translation(0, 0, 0);
  Invert_MAT4x4(&r, &a);
  return r;
}

// Turns the local-frame axes of every curve and shape of the tree (control
// objects included) from vectors into points (origin + axis), or back.
void framesAsPoints(GEN3D* node, bool toPoints) {
  for (GEN3D* c = geokern::firstChild(node); c; c = c->next) framesAsPoints(c, toPoints);
  if (!geokern::isRep(node)) return;
  REP3D* rep = geokern::asRep(node);
  const double sign = toPoints ? 1.0 : -1.0;
  // frame[0] is the origin and stays as it is; the way back subtracts the origin as it then
  // stands. Along x, an axis of 1 at origin 5 becomes the point 6; after a move by 2, 8 - 7 gives
  // the axis 1 again.
  for (int k = 1; k < 4; ++k) {
    rep->frame[k].x = float(rep->frame[k].x + sign * rep->frame[0].x);
    rep->frame[k].y = float(rep->frame[k].y + sign * rep->frame[0].y);
    rep->frame[k].z = float(rep->frame[k].z + sign * rep->frame[0].z);
  }
  if (rep->ctrl) framesAsPoints(rep->ctrl, toPoints);
}

// Applies a rigid change of frame to a whole tree, local frames included,
// then re-evaluates NURBS objects and updates the boxes.
void transformTree(GEN3D* tree, const MAT4x4& m) {
  // Sent through the matrix as they are, the axes would pick up its translation. As points, both
  // ends move and their difference only turns, so the two conversions must enclose the matrix
  // call.
  framesAsPoints(tree, true);
  ApplyMatrix2GEN3D(tree, &m);
  framesAsPoints(tree, false);
  Update_Forme(tree);
  Update_Box_GEN3D(tree);
}

// ---- Turning whole trees -------------------------------------------------------------

struct Turn {
  // Borrowed pointers: the three vectors must outlive the walk and stay unchanged during it, as
  // they are read again for each node.
  const POINT3D* centre;
  const POINT3D* from;
  const POINT3D* to;

  void points(POINT3D* p, int n) const {
    if (p && n > 0) Orienter_liste(p, n, centre, from, to);
  }
  // Directions turn about the world origin.
  void directions(POINT3D* p, int n) const { Orienter_liste(p, n, &zero3D, from, to); }
};

// Azimuth about +y measured from +z toward +x, and elevation toward +y:
// the angles Rotation_liste adds to when turning about y and about x.
double azimuth(const POINT3D& v) { return Satan2(v.x, v.z); }
double elevation(const POINT3D& v) { return Satan2(v.y, std::sqrt(double(v.x) * v.x + double(v.z) * v.z)); }

void turnAbout(POINT3D* p, const POINT3D* centre, double angle, int axis) {
  if (std::fabs(angle) >= kEpsilon) Rotation_liste(p, 1, centre, std::sin(angle), std::cos(angle), axis);
}

// Takes from onto to with turns about the coordinate axes through the
// centre only: from is brought into the y-z plane (about y), tilted to the
// elevation of to (about x), then swung to the azimuth of to (about y).
void turnByAxes(POINT3D* p, const Turn& t) {
  turnAbout(p, t.centre, -azimuth(*t.from), kAxisY);
  // Turns about y leave the elevation as it was, so the difference can be taken from the original
  // vectors. From +x to +z, the first turn is -90 degrees and the other two angles are zero, so
  // turnAbout skips them.
  turnAbout(p, t.centre, elevation(*t.to) - elevation(*t.from), kAxisX);
  turnAbout(p, t.centre, azimuth(*t.to), kAxisY);
}

void turnControlPoints(GEN3D* node, const Turn& t) {
  // The stepwise route is taken only if both directions have a component near zero: +x to +z goes
  // by axes, (1, 1, 1) to +z by the direct turn.
  const bool byAxes = !allSizeable(*t.from) && !allSizeable(*t.to);
  const int n = occurGetMaxPoint(node);
  for (int i = 0; i < n; ++i) {
    POINT3D* p = occurGetPoint(node, i);
    if (!p) continue;
    if (byAxes)
      turnByAxes(p, t);
    else
      t.points(p, 1);
  }
}

void turnTree(GEN3D* tree, const Turn& t);

void turnControlData(REP3D* rep, const Turn& t) {
  turnTree(rep->ctrl, t);
  if (geokern::forEachControlRecordBlock(rep, [&t](POINT3D* p, int n) { t.points(p, n); })) {
    // Copies, so that the vectors of t stay intact for later nodes whatever the call does with its
    // arguments.
    POINT3D centre = *t.centre, from = *t.from, to = *t.to;
    OrientTopoParam(geokern::asRep(rep->ctrl), &centre, &from, &to);
  }
}

uint8_t turnNode(GEN3D* node, void* user) {
  const Turn& t = *static_cast<const Turn*>(user);
  if (geokern::isGroup(node)) return 0;
  if (!geokern::isRep(node)) {
    turnControlPoints(node, t);
    return 0;
  }
  REP3D* rep = geokern::asRep(node);
  if (node->status & kCtrlModes) turnControlData(rep, t);
  // The origin is a position and turns about the centre; the three axes are directions and must
  // not pick up an offset from it.
  t.points(&rep->frame[0], 1);
  t.directions(&rep->frame[1], 3);
  // For a NURBS object the control points are turned, not the evaluated points; Orient_GEN3D calls
  // Update_Forme after the walk to bring the shape after them.
  if (node->status & kStatusNurbs)
    geokern::forEachNurbsControlPoint(node, [&t](POINT3D* p) { t.points(p, 1); });
  else
    t.points(rep->points, rep->numPts);
  return 0;
}

void turnTree(GEN3D* tree, const Turn& t) {
  if (tree) Search_Group_GEN3D(tree, turnNode, const_cast<Turn*>(&t), kSearchCtrlInstead);
}

uint8_t turnSelectedPoints(GEN3D* node, void* user) {
  const Turn& t = *static_cast<const Turn*>(user);
  // Selected points need not be adjacent, so each is turned by its own call; the shared centre and
  // directions make it one common turn.
  const int n = occurGetMaxPoint(node);
  for (int i = 0; i < n; ++i)
    if (occurIsPtOccur(node, i)) t.points(occurGetPoint(node, i), 1);
  return 0;
}

// ---- Faces of Compute_Layon ----------------------------------------------------------

bool isBoxFace(const int* face) {
  const int* table = BOXtoFACES();
  return face >= table && face < table + kBoxFaceInts;
}

// Centre and unit normal of a facet of the object or a face of its box;
// false when the normal is null or could not be computed.
bool faceFrame(GEN3D* obj, const int* face, POINT3D* centre, POINT3D* normal) {
  if (isBoxFace(face)) {
    GC_Facet_Box_GEN3D(centre, obj, face);
    Normal_BOX_GEN3D(normal, obj, face);
  } else {
    if (!geokern::isRep(obj)) return false;
    GC_Facet_REP3D(centre, obj, face);
    Normal_facet_REP3D(normal, geokern::asRep(obj), face);
  }
  // Tested before normalizing, as neither case leaves a direction to scale.
  if (geokern::isNullVector(*normal) || geokern::hasNoNormal(*normal)) return false;
  Normalize_POINT3D(normal);
  return true;
}

}  // namespace

// ---- Point lists -----------------------------------------------------------------------

int Orienter_liste_vector(POINT3D* points, int n, const POINT3D* centre, const POINT3D* from, const POINT3D* to,
                          const POINT3D* axis) {
  POINT3D f = *from, t = *to;
  int turned = 0;
  // Directions more than a right angle apart first get a half turn about the vertical through the
  // centre, which maps an offset (x, y, z) to (-x, y, -z), and f follows. From +z to -z that is
  // already the whole turn.
  if (Scalaire_POINTS3D(&f, &t) < -kEpsilon) {
    const POINT3D minusX{-1, 0, 0}, upY{0, 1, 0};
    OrientAbs2TriedrePOINT3D(points, n, centre, &minusX, &upY);
    f = POINT3D{-f.x, f.y, -f.z};
    turned = 1;
  }
  POINT3D about;
  Cross_POINTS3D(&about, &f, &t);
  if (!geokern::isNullVector(about)) {
    Normalize_POINT3D(&about);
    AxisRotationPts(points, n, RAngle(&f, &t), centre, &about);
    return 1;
  }
  POINT3D back;
  Normalize_POINT3D(&f);
  Normalize_POINT3D(&t);
  // Parallel by now, or one vector is zero: the result then tells whether the half turn above was
  // made.
  if (Egal_POINT3D(&f, &t) || !Egal_POINT3D(Neg3D(&back, &f), &t)) return turned;
  // Reached when the half turn did not help, as from +y to -y, where it leaves f unchanged. The
  // caller's axis settles a choice the two directions leave open.
  AxisRotationPts(points, n, RAngle(from, to), centre, axis);
  return 1;
}

int Orienter_liste_sph(POINT3D* points, int n, const POINT3D* centre, const POINT3D* from, const POINT3D* to) {
  POINT3D f = *from;
  const double d = Satan2(to->x, to->z) - Satan2(from->x, from->z);
  if (std::fabs(d) >= kEpsilon) {
    Rotation_liste(points, n, centre, std::sin(d), std::cos(d), kAxisY);
    // f has to follow the azimuth turn, about the world origin because it is a direction, so that
    // Orienter_liste_vector starts from where the points now are.
    Rotation_liste(&f, 1, &zero3D, std::sin(d), std::cos(d), kAxisY);
  }
  const POINT3D axis{0, 0, 1};
  return Orienter_liste_vector(points, n, centre, &f, to, &axis);
}

void OrientAbs2TriedrePOINT3D(POINT3D* points, int n, const POINT3D* O, const POINT3D* X, const POINT3D* Y) {
  // O is taken to the world origin, the axes are changed there, and the frame's own origin brings
  // it back, so O itself stays fixed.
  const MAT4x4 m = product(changeOfFrame(*O, *X, *Y), translation(-O->x, -O->y, -O->z));
  if (points && n > 0) ApplyMatrix2POINT3D(points, n, &m);
}

void Orienter_liste_triedres(POINT3D* points, int n, const POINT3D* O, const POINT3D* X1, const POINT3D* Y1,
                             const POINT3D* X2, const POINT3D* Y2) {
  // The transpose undoes the first frame only if its rotation part is orthonormal; the tree
  // version below uses a true inverse.
  const MAT4x4 toFrame1 = transposedRotation(changeOfFrame(zero3D, *X1, *Y1));
  const MAT4x4 m =
      product(changeOfFrame(*O, *X2, *Y2), product(toFrame1, translation(-O->x, -O->y, -O->z)));
  if (points && n > 0) ApplyMatrix2POINT3D(points, n, &m);
}

int Placer_liste_planXY(POINT3D* points, int n) {
  POINT3D normal, centre;
  Normale_liste(&normal, points, n);
  // A list on one line or point has no plane to lay down.
  if (geokern::hasNoNormal(normal) || geokern::isNullVector(normal)) return 0;
  Centre_geometrique_liste(&centre, points, n);
  // Only the direction matters. The turn is about the centre, so the list ends up parallel to the
  // XY plane at the height of its centre, not at z = 0.
  const POINT3D up{0, 0, kUpLength};
  return Orienter_liste(points, n, &centre, &normal, &up);
}

// ---- Object trees ----------------------------------------------------------------------

void OrientAbs2TriedreGEN3D(GEN3D* obj, const POINT3D* O, const POINT3D* X, const POINT3D* Y) {
  if (!obj) return;
  transformTree(obj, product(changeOfFrame(*O, *X, *Y), translation(-O->x, -O->y, -O->z)));
}

void OrientTriedre2AbsGEN3D(GEN3D* obj, const POINT3D* O, const POINT3D* X, const POINT3D* Y) {
  if (!obj) return;
  // Keeps O fixed like OrientAbs2TriedreGEN3D but uses the inverse axes, so one call after the
  // other with the same arguments restores the tree up to rounding.
  const MAT4x4 back = inverse(changeOfFrame(zero3D, *X, *Y));
  transformTree(obj, product(translation(O->x, O->y, O->z), product(back, translation(-O->x, -O->y, -O->z))));
}

void Orient_GEN3D_Trihedron(GEN3D* obj, const POINT3D* O, const POINT3D* X1, const POINT3D* Y1,
                            const POINT3D* X2, const POINT3D* Y2) {
  if (!obj) return;
  // Axis pairs that are not perpendicular are refused, and the object stays as it was.
  if (std::fabs(Scalaire_POINTS3D(X1, Y1)) >= kEpsilon || std::fabs(Scalaire_POINTS3D(X2, Y2)) >= kEpsilon)
    return;
  const MAT4x4 fromFrame1 = inverse(changeOfFrame(zero3D, *X1, *Y1));
  transformTree(obj, product(changeOfFrame(*O, *X2, *Y2), product(fromFrame1, translation(-O->x, -O->y, -O->z))));
}

void Orient_GEN3D(GEN3D* obj, const POINT3D* centre, const POINT3D* from, const POINT3D* to) {
  if (!obj || geokern::isNullVector(*from) || geokern::isNullVector(*to) || Egal_POINT3D(from, to)) return;
  const Turn t{centre, from, to};
  turnTree(obj, t);
  Update_Forme(obj);
  Update_Box_GEN3D(obj);
}

void Orient_Occur(GEN3D* obj, const POINT3D* centre, const POINT3D* from, const POINT3D* to) {
  if (!obj) return;
  // Works on points alone: turnSelectedPoints does not touch local frames or control records,
  // unlike turnNode.
  Turn t{centre, from, to};
  Search_Group_REP3D(obj, turnSelectedPoints, &t, kSearchCtrlInstead);
  Update_Forme(obj);
  Update_Box_GEN3D(obj);
}

bool Compute_Layon(GEN3D* objA, const int* faceA, GEN3D* objB, const int* faceB, POINT3D* move, POINT3D* origin,
                   POINT3D* from, POINT3D* to) {
  POINT3D centreA, normalA, centreB, normalB;
  // When this answers false, none of the four outputs has been written.
  if (!faceFrame(objA, faceA, &centreA, &normalA) || !faceFrame(objB, faceB, &centreB, &normalB)) return false;
  Sub3D(move, &centreB, &centreA);
  *origin = centreB;
  // Laid faces look at each other, so A's normal must end opposite to B's, and turning -normalA
  // onto normalB does that. With both normals +z, from is -z and to is +z, and A's normal ends as
  // -z.
  Neg3D(from, &normalA);
  *to = normalB;
  return true;
}

void Layon_GEN3D(GEN3D* obj, POINT3D* move, const POINT3D* centre, const POINT3D* from, const POINT3D* to,
                 int forward) {
  if (!obj) return;
  // Read once, so that the move and the turn act on the same points: the selection if there is
  // one, else the whole object.
  const bool selection = dataGroupHasSelectedOccur(obj, kOccurPoint);
  auto translate = [&](POINT3D* offset) {
    if (selection)
      Move_Occur(obj, offset);
    else
      Move_GEN3D(obj, offset);
  };
  auto turn = [&](const POINT3D* a, const POINT3D* b) {
    if (selection)
      Orient_Occur(obj, centre, a, b);
    else
      Orient_GEN3D(obj, centre, a, b);
  };
  // The centre belongs to the position after the move; the origin from Compute_Layon is the centre
  // of B's face. The way back therefore turns first, with the directions swapped, and moves last;
  // the other order would turn about the wrong place.
  if (forward) {
    translate(move);
    turn(from, to);
  } else {
    turn(to, from);
    POINT3D back;
    Neg3D(&back, move);
    translate(&back);
  }
}
