// Control objects: control-point mode, regeneration dispatch and copy-back
// (through the real sweep, extrusion, skin, Coons and Gordon construction),
// release and copy of the control link, and the control form.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/occur.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/sweep.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

constexpr uint32_t kCountClass = fourcc("disp");
constexpr uint32_t kCountName = fourcc("tmpp");

// Makes obj controlled as a constructor does: mode bit, control object and
// a copy of the info, the last two outside garbage tracking.
template <class Info>
GEN3D* control(GEN3D* obj, uint32_t mode, GEN3D* ctrl, const Info& info) {
  obj->status |= mode;
  garbyEnterSafe();
  auto* copy = static_cast<Info*>(Alloc(1, sizeof(Info)));
  std::memcpy(static_cast<void*>(copy), &info, sizeof(Info));
  rep(obj)->ctrlInfo = copy;
  garbyGoOutSafe();
  rep(obj)->ctrl = ctrl;
  return obj;
}

GEN3D* smoothedCube(uint32_t scheme) {
  SMOOTHING info{};
  info.scheme = scheme | kSmoothMeshSource;
  info.levels = 2;
  info.degree = 3;
  return control(testkit::grid(2, 2), kCtrlSmoothing, testkit::unitCube(), info);
}

const POINT3D kArch[4] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};

// A cubic one-span curve object, 5 steps per span.
GEN3D* nurbsCurve() { return NURBS_2_REP3D(Creer_NURBS(3, kArch, 4), 5, nullptr); }

// The display a NURBS curve object should show: its record's samples.
std::vector<POINT3D> samplesOf(GEN3D* obj, int steps) {
  TAB* tab = Calcul_NURBS_Par_Segments(static_cast<NURBS*>(rep(obj)->nurbs), steps);
  std::vector<POINT3D> points;
  for (int i = 0; i < tab->length; ++i) points.push_back({tab->points[i].x, tab->points[i].y, tab->points[i].z});
  Free_TAB(tab);
  return points;
}

// The object shows exactly these points.
bool shows(GEN3D* obj, const std::vector<POINT3D>& points) {
  return rep(obj)->numPts == int(points.size()) &&
         std::memcmp(rep(obj)->points, points.data(), points.size() * sizeof(POINT3D)) == 0;
}

int countStamp(GEN3D* obj) {
  const void* data = stampGetData(obj, kCountClass, kCountName);
  int n = -1;
  if (data) std::memcpy(&n, data, sizeof n);
  return n;
}

class Control : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// ---- Control-point mode -----------------------------------------------------------

TEST_F(Control, CountedModeNestsAndUnwinds) {
  GEN3D* curve = nurbsCurve();
  SetCtrlModeGEN3D(curve, true, kCtrlModeCounted);
  EXPECT_TRUE(curve->status & kStatusCtrlPoints);
  EXPECT_TRUE(curve->status & kStatusCountedCtrlPoints);
  EXPECT_EQ(countStamp(curve), 2);
  SetCtrlModeGEN3D(curve, false, kCtrlModeCounted);
  EXPECT_FALSE(curve->status & (kStatusCtrlPoints | kStatusCountedCtrlPoints));
  EXPECT_EQ(countStamp(curve), -1);
  // A mode set plainly is left to its owner.
  SetCtrlModeGEN3D(curve, true, 0);
  SetCtrlModeGEN3D(curve, true, kCtrlModeCounted);
  EXPECT_FALSE(curve->status & kStatusCountedCtrlPoints);
  EXPECT_EQ(countStamp(curve), -1);
  Free_GEN3D(curve);
}

struct ModeTree {
  GEN3D* root;
  GEN3D* controlled;
  GEN3D* ctrlGroup;
  GEN3D* nurbs;
  GEN3D* plainCurve;
  GEN3D* plainMesh;
};

ModeTree modeTree() {
  ModeTree t{};
  t.nurbs = nurbsCurve();
  t.plainCurve = testkit::polyline(3);
  t.ctrlGroup = testkit::groupOf({t.nurbs, t.plainCurve});
  t.controlled = control(testkit::grid(1, 1), kCtrlCoons, t.ctrlGroup, COONS_INFO{1, 1});
  t.plainMesh = testkit::unitCube();
  t.root = testkit::groupOf({t.controlled, t.plainMesh});
  return t;
}

TEST_F(Control, PlainModeReachesOneLevelDeeperEachPass) {
  ModeTree t = modeTree();
  SetCtrlModeGEN3D(t.root, true, 0);
  for (GEN3D* on : {t.root, t.controlled, t.ctrlGroup, t.nurbs}) EXPECT_TRUE(on->status & kStatusCtrlPoints);
  for (GEN3D* off : {t.plainCurve, t.plainMesh}) EXPECT_FALSE(off->status & kStatusCtrlPoints);
  // Parking turns every 0x10 into the parked bit, restoring turns it back.
  std::vector<uint32_t> before;
  for (GEN3D* n : {t.root, t.controlled, t.ctrlGroup, t.nurbs, t.plainCurve, t.plainMesh}) before.push_back(n->status);
  UnSetCtrlModeGEN3D(t.root, kCtrlModeCounted, false);
  for (GEN3D* n : {t.root, t.controlled, t.ctrlGroup, t.nurbs}) {
    EXPECT_FALSE(n->status & kStatusCtrlPoints);
    EXPECT_TRUE(n->status & kStatusParkedCtrlPoints);
  }
  UnSetCtrlModeGEN3D(t.root, kCtrlModeCounted, true);
  std::vector<uint32_t> after;
  for (GEN3D* n : {t.root, t.controlled, t.ctrlGroup, t.nurbs, t.plainCurve, t.plainMesh}) after.push_back(n->status);
  EXPECT_EQ(after, before);
  Free_GEN3D(t.root);
}

TEST_F(Control, CountedOnThenOffRestoresEveryLevel) {
  ModeTree t = modeTree();
  std::vector<uint32_t> before;
  for (GEN3D* n : {t.root, t.controlled, t.ctrlGroup, t.nurbs}) before.push_back(n->status);
  SetCtrlModeGEN3D(t.root, true, kCtrlModeCounted);
  EXPECT_TRUE(t.nurbs->status & kStatusCountedCtrlPoints);
  SetCtrlModeGEN3D(t.root, false, kCtrlModeCounted);
  std::vector<uint32_t> after;
  for (GEN3D* n : {t.root, t.controlled, t.ctrlGroup, t.nurbs}) after.push_back(n->status);
  EXPECT_EQ(after, before);
  for (GEN3D* n : {t.root, t.controlled, t.ctrlGroup, t.nurbs}) EXPECT_EQ(countStamp(n), -1);
  Free_GEN3D(t.root);
}

TEST_F(Control, BeingModifiedMarksCurvesAndShapesOnly) {
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* ctrl = testkit::unitCube();
  GEN3D* smoothed = control(testkit::grid(1, 1), kCtrlSmoothing | kStatusCtrlPoints, ctrl, SMOOTHING{});
  GEN3D* root = testkit::groupOf({smoothed, light});
  SetBeingModifiedGEN3D(root);
  EXPECT_TRUE(smoothed->status & kStatusBeingModified);
  EXPECT_FALSE(light->status & kStatusBeingModified);
  EXPECT_FALSE(ctrl->status & kStatusBeingModified);
  UnsetBeingModifiedGEN3D(root);
  EXPECT_FALSE(smoothed->status & kStatusBeingModified);
  Free_GEN3D(root);
}

// ---- Regeneration ---------------------------------------------------------------------

TEST_F(Control, PlainObjectsAndInPlaceSchemes) {
  GEN3D* shape = testkit::unitCube();
  EXPECT_EQ(UpdateGEN3DByCtrl(shape, 0), 0u);
  GEN3D* curve = testkit::polyline(3);
  const POINT3D second = rep(curve)->points[1];
  EXPECT_EQ(UpdateGEN3DByCtrl(curve, 0), 1u);
  EXPECT_EQ(std::memcmp(&rep(curve)->points[1], &second, sizeof second), 0);
  // A subdivision-smoothed cube regenerates in place: moved points without a
  // cache rebuild it and leave none; a changed topology leaves it filled.
  GEN3D* smoothed = smoothedCube(2);
  EXPECT_EQ(UpdateGEN3DByCtrl(smoothed, 0), 0u);
  EXPECT_EQ(rep(smoothed)->numFacets, 96);
  EXPECT_EQ(static_cast<SMOOTHING*>(rep(smoothed)->ctrlInfo)->levelCache, nullptr);
  NewAlphaBlending(rep(smoothed)->ctrl, kBlendEdges | kBlendVertices, 0.5);
  EXPECT_EQ(UpdateGEN3DByCtrl(smoothed, kCtrlTopologyChanged), 0u);
  EXPECT_EQ(rep(smoothed)->numFacets, 96);
  GEN3D** slots = static_cast<SMOOTHING*>(rep(smoothed)->ctrlInfo)->levelCache;
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(rep(slots[1])->numFacets, 24);
  EXPECT_EQ(GetAlphaBlending(rep(smoothed)->ctrl, kBlendEdges, 0), 0.0);
  // A group answers its flags or-ed with its children's results.
  GEN3D* group = testkit::groupOf({testkit::unitCube(), testkit::unitCube()});
  EXPECT_EQ(UpdateGEN3DByCtrl(group, kCtrlTopologyChanged), kCtrlTopologyChanged);
  for (GEN3D* o : {shape, curve, smoothed, group}) Free_GEN3D(o);
}

struct CopyBackCase {
  const char* name;
  // The mesh the controlled object shows before regeneration, made from a
  // fresh sweep of its control object (null: the sweep fails).
  std::function<GEN3D*(GEN3D* fresh)> before;
  int pathPoints;
  uint32_t result;
};

// The fresh sweep's own mesh with its first quad given its last corner
// again: a facet list one int longer.
GEN3D* withOtherFacetList(GEN3D* fresh) {
  GEN3D* g = Copy_GEN3D(fresh);
  REP3D* r = rep(g);
  const int len = r->facetLen;
  r->facets = static_cast<int*>(Realloc(r->facets, (len + 1) * int(sizeof(int))));
  std::memmove(r->facets + 5, r->facets + 4, size_t(len - 4) * sizeof(int));
  r->facets[0] = 5;
  r->facets[5] = r->facets[4];
  r->facetLen = len + 1;
  return g;
}

// The regenerated object shows exactly the expected mesh's points and facets.
::testing::AssertionResult sameMesh(GEN3D* obj, GEN3D* expected) {
  const REP3D* r = rep(obj);
  const REP3D* e = rep(expected);
  if (r->numPts != e->numPts || r->facetLen != e->facetLen)
    return ::testing::AssertionFailure() << r->numPts << " points, " << r->facetLen << " facet ints; expected "
                                         << e->numPts << ", " << e->facetLen;
  if (std::memcmp(r->points, e->points, size_t(e->numPts) * sizeof(POINT3D)))
    return ::testing::AssertionFailure() << "points differ";
  if (std::memcmp(r->facets, e->facets, size_t(e->facetLen) * sizeof(int)))
    return ::testing::AssertionFailure() << "facets differ";
  return ::testing::AssertionSuccess();
}

class SweepCopyBack : public Control, public ::testing::WithParamInterface<CopyBackCase> {};

// Regeneration runs the real sweep: a ring translated along the control
// path.
TEST_P(SweepCopyBack, ResultAndCopiedGeometry) {
  SWEEP_INFO info{};
  info.flags = kSweepTranslate;
  info.progressiveScale = 1.0;
  std::vector<POINT3D> line;
  for (int i = 0; i < GetParam().pathPoints; ++i) line.push_back(POINT3D{1, 0, float(i)});
  GEN3D* ctrl = testkit::groupOf({testkit::circle(8, 1.0), Cree_forme_courbe(line.data(), int(line.size()), 1)});
  GEN3D* parts[2] = {static_cast<GROUP3D*>(ctrl)->child, static_cast<GROUP3D*>(ctrl)->child->next};
  GEN3D* expected = Sweep_GEN3D(parts[0], parts[1], info.flags, 1.0, 0, 0);
  GEN3D* fresh = expected ? expected : testkit::grid(1, 1);
  GEN3D* obj = control(GetParam().before(fresh), kCtrlSweep, ctrl, info);
  GetTopologyREP3D(obj, 15);
  EXPECT_EQ(UpdateGEN3DByCtrl(obj, 0), GetParam().result);
  if (expected) {
    EXPECT_TRUE(sameMesh(obj, expected));
    EXPECT_TRUE(testkit::isValidMesh(obj));
    if (GetParam().result & kCtrlTopologyChanged) {
      EXPECT_EQ(rep(obj)->topo.flags, 0u);
    }
  }
  Free_GEN3D(fresh);
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepCopyBack,
    ::testing::Values(CopyBackCase{"SameCounts", [](GEN3D* f) { return Copy_GEN3D(f); }, 3, kCtrlRegenerated},
                      CopyBackCase{"OtherPointCount", [](GEN3D*) { return testkit::grid(2, 1); }, 3,
                                   kCtrlRegenerated | kCtrlTopologyChanged},
                      CopyBackCase{"OtherFacetListLength", withOtherFacetList, 3,
                                   kCtrlRegenerated | kCtrlTopologyChanged},
                      CopyBackCase{"GeneratorFails", [](GEN3D* f) { return Copy_GEN3D(f); }, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct CoonsEditCase {
  const char* name;
  // Points of the second control curve after the edit (it had 4).
  int points;
  uint32_t result;
};

class CoonsRegeneration : public Control, public ::testing::WithParamInterface<CoonsEditCase> {};

// Regeneration runs the real Coons construction: after a control curve is
// moved (or resampled), the shape equals a fresh Forme_Coons of its control
// curves, and a new point count drops the topology.
TEST_P(CoonsRegeneration, ShapeFollowsItsControlCurves) {
  const POINT3D a{0, 0, 0}, b{3, 0, 0}, c{0, 3, 0}, d{3, 3, 1};
  auto line = [](POINT3D p, POINT3D q, int n, float lift) {
    std::vector<POINT3D> pts;
    for (int k = 0; k < n; ++k) {
      const float t = float(k) / float(n - 1);
      const float bump = k > 0 && k + 1 < n ? lift : 0.f;
      pts.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z) + bump});
    }
    return Cree_forme_courbe(pts.data(), n, 1);
  };
  GEN3D* curves[4] = {line(a, b, 3, 0), line(b, d, 4, 0), line(d, c, 3, 0), line(c, a, 4, 0)};
  GEN3D* obj = Forme_Coons(curves, 4, 2, 3, true);
  for (GEN3D* curve : curves) Free_GEN3D(curve);
  ASSERT_NE(obj, nullptr);
  GetTopologyREP3D(obj, 15);
  // The second control curve gives way to its edited form.
  GROUP3D* ctrl = static_cast<GROUP3D*>(rep(obj)->ctrl);
  GEN3D* old = ctrl->child->next;
  GEN3D* edited = line(b, d, GetParam().points, 2.0f);
  garbyValidGEN3D(edited, gGarbage, nullptr);
  edited->next = old->next;
  ctrl->child->next = edited;
  old->next = nullptr;
  Free_GEN3D(old);
  EXPECT_EQ(UpdateGEN3DByCtrl(obj, 0), GetParam().result);
  ARRAY parts = Ungroup_GEN3D(rep(obj)->ctrl, false);
  GEN3D* fresh = Forme_Coons(reinterpret_cast<GEN3D**>(parts), arraySize(parts), 2, 3, false);
  Free(parts);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(sameMesh(obj, fresh));
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_TRUE(obj->status & kCtrlCoons);
  if (GetParam().result & kCtrlTopologyChanged) {
    EXPECT_EQ(rep(obj)->topo.flags, 0u);
    EXPECT_EQ(rep(obj)->topo.vertexEdges, nullptr);
  }
  Free_GEN3D(fresh);
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoonsRegeneration,
                         ::testing::Values(CoonsEditCase{"MovedPoints", 4, kCtrlRegenerated},
                                           CoonsEditCase{"MorePoints", 6, kCtrlRegenerated | kCtrlTopologyChanged}),
                         [](const auto& info) { return std::string(info.param.name); });

// A flat network of three U lines (y = 0, 2, 4) and three V lines (x = 0,
// 2, 4), five points each, a vertex at every crossing.
GEN3D* gordonLine(bool alongX, float at) {
  std::vector<POINT3D> pts;
  for (int k = 0; k < 5; ++k) pts.push_back(alongX ? POINT3D{float(k), at, 0} : POINT3D{at, float(k), 0});
  return Cree_forme_courbe(pts.data(), 5, 1);
}

GEN3D* controlledGordon() {
  std::vector<GEN3D*> u, v;
  for (float at : {0.f, 2.f, 4.f}) {
    u.push_back(gordonLine(true, at));
    v.push_back(gordonLine(false, at));
  }
  u.push_back(nullptr);
  v.push_back(nullptr);
  GORDON_STATUS status;
  GEN3D* obj = Forme_Gordon(reinterpret_cast<ARRAY>(u.data()), reinterpret_cast<ARRAY>(v.data()), 1, 1, true,
                            nullptr, &status);
  for (GEN3D* c : u) Free_GEN3D(c);
  for (GEN3D* c : v) Free_GEN3D(c);
  return obj;
}

// Control curve k of the family (0 U, 1 V).
REP3D* gordonCurve(GEN3D* obj, int family, int k) {
  GEN3D* g = static_cast<GROUP3D*>(rep(obj)->ctrl)->child;
  if (family) g = g->next;
  GEN3D* c = static_cast<GROUP3D*>(g)->child;
  while (k-- > 0) c = c->next;
  return rep(c);
}

bool hasPoint(GEN3D* obj, POINT3D p) {
  for (int k = 0; k < rep(obj)->numPts; ++k)
    if (std::memcmp(&rep(obj)->points[k], &p, sizeof p) == 0) return true;
  return false;
}

// Regeneration runs the real Gordon construction: without a topology change
// the points are recomputed in place; with one the control curves are
// analysed, snapped where they part, and the shape is rebuilt through them.
TEST_F(Control, GordonRecomputesInPlaceOrRebuildsTheNetwork) {
  GEN3D* obj = controlledGordon();
  ASSERT_NE(obj, nullptr);
  const int n = rep(obj)->numPts;
  // The middle V curve bends up between its crossings: the shape follows.
  gordonCurve(obj, 1, 1)->points[1].z = 1;
  EXPECT_EQ(UpdateGEN3DByCtrl(obj, 0), 0u);
  EXPECT_EQ(rep(obj)->numPts, n);
  EXPECT_TRUE(hasPoint(obj, {2, 1, 1}));
  // A crossing pulled apart is snapped back together before the rebuild:
  // the crossing meets at the midpoint of the two curves' points.
  REP3D* u1 = gordonCurve(obj, 0, 1);
  u1->points[2].z = 0.5f;
  UpdateGEN3DByCtrl(obj, kCtrlTopologyChanged);
  gordonCurve(obj, 0, 1)->points[2].z = 0.5f;
  gordonCurve(obj, 1, 1)->points[2].z = 0;
  testkit::LeakGuard guard;
  EXPECT_EQ(UpdateGEN3DByCtrl(obj, kCtrlTopologyChanged) & kCtrlRegenerated, kCtrlRegenerated);
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_FLOAT_EQ(gordonCurve(obj, 0, 1)->points[2].z, 0.25f);
  EXPECT_FLOAT_EQ(gordonCurve(obj, 1, 1)->points[2].z, 0.25f);
  EXPECT_TRUE(hasPoint(obj, {2, 2, 0.25f}));
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_TRUE(obj->status & kCtrlGordon);
  Free_GEN3D(obj);
}

TEST_F(Control, GordonThatCannotBeRebuiltStaysAsItWas) {
  GEN3D* obj = controlledGordon();
  ASSERT_NE(obj, nullptr);
  const std::vector<POINT3D> before(rep(obj)->points, rep(obj)->points + rep(obj)->numPts);
  // A blending mode outside 0 .. 3 is refused by the construction.
  static_cast<GORDON_INFO*>(rep(obj)->ctrlInfo)->modeA = 7;
  EXPECT_EQ(UpdateGEN3DByCtrl(obj, kCtrlTopologyChanged) & kCtrlRegenerated, 0u);
  EXPECT_TRUE(shows(obj, before));
  Free_GEN3D(obj);
}

TEST_F(Control, ProfileModesPassTheirParts) {
  // The extrusion, the double-profile sweep and the skin run on their real
  // generators: a tube of two rings of six, a strip between two rails
  // (scale mode 1 stored as 2) and a skin of three rings of six.
  const POINT3D up[2] = {{1, 0, 0}, {1, 0, 2}};
  GEN3D* e = control(testkit::grid(1, 1), kCtrlExtrusion,
                     testkit::groupOf({testkit::circle(6, 1.0), Cree_forme_courbe(up, 2, 1)}), EXTRUDE_INFO{0, {}, 0});
  SWEEP_INFO sweep{};
  sweep.doubleProfile = 2;
  const POINT3D rail1[2] = {{0, 0, 0}, {0, 0, 2}};
  const POINT3D rail2[2] = {{1, 0, 0}, {1, 0, 2}};
  GEN3D* d = control(testkit::grid(1, 1), kCtrlSweep,
                     testkit::groupOf({testkit::polyline(2), Cree_forme_courbe(rail1, 2, 1), Cree_forme_courbe(rail2, 2, 1)}),
                     sweep);
  GEODE_INFO geode{0, 3, 7, nullptr, nullptr};
  GEN3D* s = control(testkit::grid(1, 1), kCtrlSkinning,
                     testkit::groupOf({testkit::circle(6, 1.0), testkit::circle(6, 2.0), testkit::circle(6, 3.0)}), geode);
  EXPECT_EQ(UpdateGEN3DByCtrl(e, 0), kCtrlRegenerated | kCtrlTopologyChanged);
  EXPECT_EQ(UpdateGEN3DByCtrl(d, 0), kCtrlRegenerated | kCtrlTopologyChanged);
  EXPECT_EQ(UpdateGEN3DByCtrl(s, 0), kCtrlRegenerated | kCtrlTopologyChanged);
  EXPECT_EQ(rep(e)->numPts, 12);
  EXPECT_EQ(rep(d)->numPts, 4);
  EXPECT_EQ(rep(s)->numPts, 18);
  for (GEN3D* o : {e, d, s}) EXPECT_TRUE(testkit::isValidMesh(o));
  for (GEN3D* o : {e, d, s}) Free_GEN3D(o);
}

TEST_F(Control, NurbsObjectFollowsItsEditedRecord) {
  GEN3D* curve = nurbsCurve();
  static_cast<NURBS*>(rep(curve)->nurbs)->ctrlPts[1].y = 3;
  EXPECT_EQ(UpdateGEN3DByCtrl(curve, 0), kCtrlRegenerated);
  EXPECT_TRUE(shows(curve, samplesOf(curve, 5)));
  EXPECT_GT(rep(curve)->points[2].y, 1.0f);
  EXPECT_TRUE(testkit::isValidMesh(curve));
  Free_GEN3D(curve);
}

TEST_F(Control, NurbsFittingKeepsOnlyThePolygons) {
  // The arch's control points as the control polyline: interpolated with the
  // scheme's degree and levels as steps, or approximated with the levels as
  // the control-point count and the object's steps.
  const std::vector<POINT3D> arch(kArch, kArch + 4);
  struct Scheme {
    uint32_t scheme;
    int degree, levels, steps;
  };
  for (const Scheme& c : {Scheme{kSchemeNurbsInterpolation, 3, 6, 0}, Scheme{kSchemeNurbsApproximation, 2, 3, 4}}) {
    SMOOTHING info{};
    info.scheme = c.scheme;
    info.levels = c.levels;
    info.degree = c.degree;
    GEN3D* obj = control(testkit::polyline(4), kCtrlSmoothing, Cree_forme_courbe(kArch, 4, 1), info);
    rep(obj)->uDisc = c.steps;
    GEN3D* fitted = c.scheme == kSchemeNurbsInterpolation
                        ? Interpol_NURBS_REP3D(rep(obj)->ctrl, c.degree, kInterpolRefine | kInterpolClosedTangent, c.levels)
                        : GlobalApproximation_NURBS_REP3D(rep(obj)->ctrl, c.degree, c.levels, c.steps);
    ASSERT_TRUE(fitted) << c.scheme;
    // Shown at the levels, whatever steps the fitter wrapped it with.
    const std::vector<POINT3D> expected = samplesOf(fitted, c.levels);
    Free_GEN3D(fitted);
    EXPECT_EQ(UpdateGEN3DByCtrl(obj, 0), kCtrlRegenerated) << c.scheme;
    // The polyline of the fitted curve, without the curve, from the first
    // control point to the last.
    EXPECT_TRUE(shows(obj, expected)) << c.scheme;
    EXPECT_TRUE(Egal_POINT3D(&rep(obj)->points[0], &arch.front())) << c.scheme;
    EXPECT_TRUE(Egal_POINT3D(&rep(obj)->points[rep(obj)->numPts - 1], &arch.back())) << c.scheme;
    EXPECT_TRUE(testkit::isValidMesh(obj));
    EXPECT_FALSE(obj->status & kStatusNurbs);
    EXPECT_EQ(rep(obj)->nurbs, nullptr);
    Free_GEN3D(obj);
  }
}

// ---- Release and copy ------------------------------------------------------------------

TEST_F(Control, FreeCtrlKeepsTheGeometryAndRenewsTheCreationTime) {
  Free_GEN3D(smoothedCube(2));
  testkit::LeakGuard guard;
  GEN3D* obj = smoothedCube(2);
  obj->status |= kStatusCtrlPoints;
  auto* info = static_cast<SMOOTHING*>(rep(obj)->ctrlInfo);
  garbyEnterSafe();
  info->levelCache = static_cast<GEN3D**>(Alloc(kSmoothCacheLevels, sizeof(GEN3D*)));
  info->levelCache[0] = testkit::unitCube();
  garbyGoOutSafe();
  std::vector<POINT3D> points(rep(obj)->points, rep(obj)->points + rep(obj)->numPts);
  const uint32_t created = obj->created;
  FreeCtrlGEN3D(obj);
  EXPECT_FALSE(obj->status & (kCtrlSmoothing | kStatusCtrlPoints));
  EXPECT_EQ(rep(obj)->ctrl, nullptr);
  EXPECT_EQ(rep(obj)->ctrlInfo, nullptr);
  EXPECT_NE(obj->created, created);
  ASSERT_EQ(rep(obj)->numPts, int(points.size()));
  EXPECT_EQ(std::memcmp(rep(obj)->points, points.data(), points.size() * sizeof(POINT3D)), 0);
  Free_GEN3D(obj);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(Control, CopiesOwnTheirControlObjectAndInfo) {
  GEN3D* warm = testkit::unitCube();
  Free_GEN3D(Copy_GEN3D(warm));
  Free_GEN3D(warm);
  testkit::LeakGuard guard;
  // V curves as rings: the table holds the repeated first U curve's row.
  GORDON_INFO gordon{2, 3, 1, 1, 0, 1, nullptr};
  garbyEnterSafe();
  gordon.table = static_cast<GORDON_INTER**>(Alloc(4, sizeof(GORDON_INTER*)));
  gordon.table[0] = static_cast<GORDON_INTER*>(Alloc(9, sizeof(GORDON_INTER)));
  for (int i = 0; i <= 3; ++i) gordon.table[i] = gordon.table[0] + 3 * i;
  gordon.table[1][2].coefU = 0.5;
  gordon.table[2][2].coefV = 2.5;
  GEODE_INFO geode{1, 2, 0, static_cast<int*>(Alloc(2, sizeof(int))), static_cast<POINT3D*>(Alloc(2, sizeof(POINT3D)))};
  garbyGoOutSafe();
  geode.sectionFlags[1] = 4;
  GEN3D* g = control(testkit::grid(1, 1), kCtrlGordon, testkit::groupOf({testkit::polyline(2)}), gordon);
  GEN3D* s = control(testkit::grid(1, 1), kCtrlSkinning, testkit::groupOf({testkit::polyline(2)}), geode);
  GEN3D* w = control(testkit::grid(1, 1), kCtrlSweep, testkit::polyline(2), SWEEP_INFO{});
  for (GEN3D* src : {g, s, w}) {
    GEN3D* copy = Copy_GEN3D(src);
    EXPECT_EQ(copy->status & kCtrlModes, src->status & kCtrlModes);
    EXPECT_NE(rep(copy)->ctrl, rep(src)->ctrl);
    EXPECT_NE(rep(copy)->ctrlInfo, rep(src)->ctrlInfo);
    if (src == g) {
      auto* c = static_cast<GORDON_INFO*>(rep(copy)->ctrlInfo);
      EXPECT_NE(c->table, gordon.table);
      EXPECT_EQ(c->table[1][2].coefU, 0.5);
      EXPECT_EQ(c->table[2][2].coefV, 2.5);
      EXPECT_EQ(c->table[3], c->table[0] + 9);
    }
    if (src == s) {
      EXPECT_EQ(static_cast<GEODE_INFO*>(rep(copy)->ctrlInfo)->sectionFlags[1], 4);
    }
    Free_GEN3D(copy);
  }
  for (GEN3D* o : {g, s, w}) Free_GEN3D(o);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(Control, ControlFormOfASmoothedMeshAndALight) {
  GEN3D* smoothed = smoothedCube(2);
  REP3D* ctrl = rep(rep(smoothed)->ctrl);
  MarkAllOccurREP3D(ctrl, kOccurEdge, kTagSmoothEdge | kTagCrease | kTagSelected);
  MarkAllOccurREP3D(ctrl, kOccurFacet, kTagSmoothEdge | kTagSubdivEdge);
  MarkAllOccurREP3D(ctrl, kOccurPoint, kTagCrease);
  NewAlphaBlending(ctrl, kBlendEdges | kBlendVertices, 0.5);
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* tree = testkit::groupOf({smoothed, light});
  GEN3D* form = CtrlFormGEN3D(tree);
  ASSERT_TRUE(form->status & kKindGroup);
  GEN3D* mesh = static_cast<GROUP3D*>(form)->child;
  ASSERT_TRUE(mesh->status & kKindShape);
  EXPECT_EQ(rep(mesh)->numPts, ctrl->numPts);
  for (int e = 0; e < rep(mesh)->numEdges; ++e) EXPECT_EQ(rep(mesh)->edgeOccur.tags[e], kTagSelected);
  for (int f = 0; f < rep(mesh)->numFacets; ++f) EXPECT_EQ(rep(mesh)->facetOccur.tags[f], 0);
  EXPECT_EQ(rep(mesh)->ptOccur.tagged, 0);
  EXPECT_TRUE(mesh->next->status & kKindSpot);
  EXPECT_NE(mesh->next, light);
  EXPECT_FALSE(HasAlphaBlending(mesh, kBlendEdges));
  EXPECT_FALSE(HasAlphaBlending(mesh, kBlendVertices));
  EXPECT_TRUE(HasAlphaBlending(ctrl, kBlendEdges | kBlendVertices));
  Free_GEN3D(form);
  Free_GEN3D(tree);
}

TEST_F(Control, SmoothCtrlAndCtrlOfCtrlReleaseTheNestedLink) {
  GEN3D* inner = control(testkit::grid(1, 1), kCtrlCoons, testkit::polyline(2), COONS_INFO{1, 1});
  SMOOTHING info{};
  info.scheme = kSchemeCatmullClark;
  GEN3D* obj = control(testkit::grid(1, 1), kCtrlSmoothing, inner, info);
  FreeSmoothCtrlGEN3D(obj);
  EXPECT_TRUE(obj->status & kCtrlSmoothing);
  EXPECT_FALSE(inner->status & kCtrlCoons);
  EXPECT_EQ(rep(inner)->ctrl, nullptr);
  GEN3D* inner2 = control(testkit::grid(1, 1), kCtrlCoons, testkit::polyline(2), COONS_INFO{1, 1});
  GEN3D* sweep = control(testkit::grid(1, 1), kCtrlSweep, inner2, SWEEP_INFO{});
  FreeCtrlOfCtrlCurves(sweep);
  EXPECT_TRUE(sweep->status & kCtrlSweep);
  EXPECT_FALSE(inner2->status & kCtrlCoons);
  Free_GEN3D(obj);
  Free_GEN3D(sweep);
}

}  // namespace
