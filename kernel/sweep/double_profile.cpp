// Double-profile sweep.  A profile touching two rails is carried along the
// first; at every rail point its copy is turned so that the line between
// its two contact points follows the line from the first rail to the
// second, and scaled so that it spans the gap between them (per axis, or
// uniformly).  The rails are first brought to one point count and one
// direction, and started where they touch the profile.
#include <cmath>
#include <vector>

#include "geokern/control.h"
#include "geokern/curvecut.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/orient.h"
#include "geokern/orientcopy.h"
#include "geokern/query.h"
#include "geokern/reorder.h"
#include "geokern/repeat.h"
#include "geokern/scale.h"
#include "geokern/skin.h"
#include "geokern/smooth.h"
#include "geokern/sweep.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_model.h"
#include "sweep_internal.h"

using namespace geokern;

namespace {

// Profile-side index of a contact at the profile's stored centre.
constexpr int kAtCentre = -2;
constexpr int kScaleModes = 2;  // 0 per axis, 1 uniform

// Releases the working objects of one call, whichever way it ends.
struct Owned {
  std::vector<GEN3D*> objects;
  ~Owned() {
    for (GEN3D* o : objects) Free_GEN3D(o);
  }
  GEN3D* keep(GEN3D* o) {
    objects.push_back(o);
    return o;
  }
};

// Where the profile touches one rail: the profile-side point (a global
// index, or kAtCentre), the rail's point index and the contact point.
struct Contact {
  int side = -1;
  int rail = -1;
  POINT3D at{};
};

bool touch(GEN3D* profile, REP3D* rail, Contact* c) {
  int ia = -1, ib = -1;
  const POINT3D* common = CommonPtGEN3D(profile, rail, &ia, &ib);
  if (!common) return false;
  c->at = *common;
  c->rail = ib;
  c->side = ia == kAtCentre ? kAtCentre : dataGetVertexIndex(profile, common);
  return true;
}

// The copy's point for a profile-side index.
POINT3D sidePoint(GEN3D* copy, int side) {
  if (side == kAtCentre) return copy->centre;
  const POINT3D* p = dataGetVertexPoint(copy, side);
  return p ? *p : copy->centre;
}

int sideOf(const POINT3D& v, const POINT3D& n) { return Scalaire_POINTS3D(&v, &n) > kEpsilon ? 1 : -1; }

POINT3D tangentAt(REP3D* rail, int i) {
  POINT3D t;
  Tangente_POINT3D(&t, rail->points, rail->numPts, i, 1, 0);
  return t;
}

bool isOpenCurve(const GEN3D* obj) { return isCurve(obj) && (obj->status & kStatusOpen); }

// Restarts a closed rail at its contact, or reverses an open one touching
// at its last point; true when the rail now starts at the contact.
bool startRailAt(REP3D* rail, int contact) {
  if (contact == 0) return false;
  if (!(rail->status & kStatusOpen)) {
    Change_ordre(rail, contact);
    Cree_aretes_courbe(rail);
    return true;
  }
  if (contact != rail->numPts - 1) return false;
  Inverser_courbe(rail);
  return true;
}

// The working state of one call.
struct Rails {
  GEN3D* profile;
  REP3D* r1;
  REP3D* r2;
  Contact c1, c2;
  POINT3D n;

  bool touchBoth() { return touch(profile, r1, &c1) && touch(profile, r2, &c2); }
};

// Steps 3 to 5: one direction for both rails, both started at the profile,
// the profile facing along the first rail.
bool alignRails(Rails& w) {
  POINT3D o = tangentAt(w.r1, w.c1.rail);
  const POINT3D t = tangentAt(w.r2, w.c2.rail);
  if (sideOf(o, w.n) != sideOf(t, w.n)) {
    if (w.c1.rail == 0) {
      Inverser_courbe(w.r2);
    } else {
      Inverser_courbe(w.r1);
      Neg3D(&o, &o);
    }
    if (!w.touchBoth()) return false;
  }
  const bool allOpen = isOpenCurve(w.profile) && isOpenCurve(w.r1) && isOpenCurve(w.r2);
  if (allOpen) {
    if (w.c1.rail == w.r1->numPts - 1) {
      Inverser_courbe(w.r1);
      Inverser_courbe(w.r2);
      if (!w.touchBoth()) return false;
    }
  } else {
    bool moved = false;
    if (startRailAt(w.r1, w.c1.rail)) {
      Neg3D(&o, &o);
      moved = true;
    }
    if (startRailAt(w.r2, w.c2.rail)) moved = true;
    if (moved && !w.touchBoth()) return false;
  }
  if (Scalaire_POINTS3D(&o, &w.n) < -kEpsilon) {
    Invert_GEN3D(w.profile);
    Neg3D(&w.n, &w.n);
    if (!w.touchBoth()) return false;
  }
  return true;
}

POINT3D scaleFactors(const POINT3D& e, double length, double span, int mode) {
  const float f = float(length / span);
  if (mode == 1) return POINT3D{f, f, f};
  auto axis = [&](float c) { return std::fabs(c) >= kEpsilon ? f : 1.0f; };
  return POINT3D{axis(e.x), axis(e.y), axis(e.z)};
}

// Step 9: each copy turned and scaled onto the span between the rails.
void fitCopies(std::vector<GEN3D*>& copies, Rails& w, const POINT3D& b, int mode, int flags) {
  const double span = Norme_POINT3D(&b);
  POINT3D* tangents = Tangentes(w.r1, 0);
  int firstSide = 0;
  const int n = std::min(int(copies.size()), w.r1->numPts);
  for (int i = 0; i < n; ++i) {
    GEN3D* copy = copies[size_t(i)];
    const POINT3D& base = w.r1->points[i];
    POINT3D e;
    Sub3D(&e, &w.r2->points[i], &base);
    POINT3D d = b;
    if (!(flags & kSweepTranslate)) {
      const POINT3D q1 = sidePoint(copy, w.c1.side), q2 = sidePoint(copy, w.c2.side);
      Sub3D(&d, &q2, &q1);
    }
    Orient_GEN3D(copy, &base, &d, &e);
    const POINT3D factors = scaleFactors(e, Norme_POINT3D(&e), span, mode);
    Expand_GEN3D(copy, &base, &factors, 0);
    if ((flags & kSweepTranslate) && !isOpenCurve(copy) && tangents) {
      POINT3D normal;
      Normale_GEN3D(&normal, copy);
      const int side = sideOf(normal, tangents[i]);
      if (i == 0) firstSide = side;
      else if (side != firstSide) Invert_GEN3D(copy);
    }
  }
  Free(tangents);
}

GEN3D* sweepBetween(Rails& w, int mode, int flags, int capMode) {
  const POINT3D reference = w.c1.side == kAtCentre ? w.profile->centre : w.c1.at;
  const POINT3D zero{0, 0, 0};
  GEN3D* placed = (flags & kSweepTranslate)
                      ? Repeat_On_GEN3D(w.profile, w.r1, &reference, 1.0, kPlaceDropCtrl)
                      : Orient_On_GEN3D(w.profile, w.r1, &reference, flags, w.c1.rail, 0, 1.0, 0, nullptr, &zero,
                                        kPlaceDropCtrl);
  if (!isGroup(placed)) {
    Free_GEN3D(placed);
    return nullptr;
  }
  std::vector<GEN3D*> copies = DetachChildren(placed);
  ARRAY list = nullptr;
  for (GEN3D* c : copies) list = arrayAddEntry(list, c);
  GEN3D* result = nullptr;
  Contact first;
  if (touch(copies[0], w.r1, &first) && first.side != w.c1.side)
    for (GEN3D* c : copies) Invert_GEN3D(c);
  const POINT3D p1 = w.c1.side == kAtCentre ? copies[0]->centre : w.c1.at;
  const POINT3D p2 = w.c2.side == kAtCentre ? copies[0]->centre : w.c2.at;
  POINT3D b;
  Sub3D(&b, &p2, &p1);
  if (Norme_POINT3D(&b) >= kEpsilon) {
    fitCopies(copies, w, b, mode, flags);
    const int skinFlags = capMode | ((w.r1->status & kStatusOpen) ? kSkinOpenAcross : 0);
    char orientation = 0;
    if (isGroup(w.profile)) {
      GEN3D* columns = LineArrayToColumnGroup(list, int(copies.size()));
      result = columns ? Geode_GEN3D(columns, skinFlags, &orientation) : nullptr;
      Free_GEN3D(columns);
      Free_Array_GEN3D(list);
    } else {
      GEN3D* group = Group_GEN3D(list, false);
      result = Geode_GEN3D(group, skinFlags, &orientation);
      Free_GEN3D(group);
    }
  } else {
    Free_Array_GEN3D(list);
  }
  Free(list);
  return result;
}

}  // namespace

GEN3D* Double_profile_prepare(GEN3D* profile, GEN3D* rail1, GEN3D* rail2, int scaleMode, int flags, int capMode,
                              bool controlled) {
  if (!profile || !isCurve(rail1) || !isCurve(rail2)) return nullptr;
  if (scaleMode < 0 || scaleMode >= kScaleModes) {
    errSetStrError("Double_profile_prepare: the scale mode is neither 0 (per axis) nor 1 (uniform)");
    return nullptr;
  }
  Owned owned;
  Rails w{};
  Normale_GEN3D(&w.n, profile);
  Normalize_POINT3D(&w.n);
  w.profile = owned.keep(detachedCopy(profile));
  REP3D* a = asRep(rail1);
  REP3D* b = asRep(rail2);
  const int count = std::max(a->numPts, b->numPts);
  w.r1 = asRep(owned.keep(a->numPts < count ? Fixer_nb_points_courbe(a, count, 1) : detachedCopy(rail1)));
  w.r2 = asRep(owned.keep(b->numPts < count ? Fixer_nb_points_courbe(b, count, 1) : detachedCopy(rail2)));
  // Every point of the first rail needs its partner on the second.
  if (!w.r1 || !w.r2 || w.r1->numPts != w.r2->numPts || count < 2) return nullptr;
  if (!controlled)
    for (GEN3D* o : {w.profile, static_cast<GEN3D*>(w.r1), static_cast<GEN3D*>(w.r2)})
      SetCtrlModeGEN3D(o, false, 0);
  Libere_occur(w.r1);
  Libere_occur(w.r2);
  if (!w.touchBoth() || (w.c1.side == kAtCentre && w.c2.side == kAtCentre)) return nullptr;
  if (!alignRails(w)) return nullptr;
  GEN3D* result = sweepBetween(w, scaleMode, flags, capMode);
  if (controlled && isRep(result)) {
    // The caps asked for are kept, so that regeneration caps the same ends.
    AttachSweepControl(asRep(result), {w.profile, rail1, rail2},
                       SWEEP_INFO{flags, scaleMode + 1, 1.0, capMode & (kSkinCapFirst | kSkinCapLast)});
  }
  return result;
}
