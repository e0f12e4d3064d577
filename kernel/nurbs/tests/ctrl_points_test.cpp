// Control points of NURBS objects: the spans a moved control point acts on
// checked against the evaluator, the control polygon and net as objects,
// control-point addressing, the coupled selection of coincident control
// points and the spans of the selected ones.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

bool same(const POINT3D& a, const POINT3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr float kFarMove = 1000.0f;

// ---- Spans of a moved control point against the evaluator ------------------------------

// Moving control point i changes the evaluated curve on the spans
// Indice_de_Modif reports and leaves every other span bit for bit.
TEST(MovedControlPoints, ChangeTheCurveOnlyOnTheirSpans) {
  std::mt19937 rng(60);
  for (int trial = 0; trial < 40; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    const int i = std::uniform_int_distribution<int>(0, c->numPts - 1)(rng);
    int first = 0, last = 0;
    Indice_de_Modif(c, i, &first, &last);
    NURBS* moved = Copy_NURBS(c);
    moved->ctrlPts[i].x += kFarMove;
    moved->ctrlPts[i].y -= kFarMove;
    for (int k = c->degree; k < c->numPts; ++k) {
      if (c->knots[k + 1] - c->knots[k] < kKnotTolerance) continue;
      bool changed = false;
      for (double f : {0.25, 0.5, 0.75}) {
        const double t = c->knots[k] + f * (c->knots[k + 1] - c->knots[k]);
        POINT3D a, b;
        Calcul_Point_Segment_NURBS(&a, c, k, t);
        Calcul_Point_Segment_NURBS(&b, moved, k, t);
        changed |= !same(a, b);
      }
      EXPECT_EQ(changed, k >= first && k <= last) << "trial " << trial << " point " << i << " span " << k;
    }
    Free_NURBS(moved);
    Free_NURBS(c);
  }
}

TEST(MovedControlPoints, ChangeThePatchOnlyOnTheirSpanCells) {
  std::mt19937 rng(61);
  for (int trial = 0; trial < 25; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    const int i = std::uniform_int_distribution<int>(0, s->numPtsU - 1)(rng);
    const int j = std::uniform_int_distribution<int>(0, s->numPtsV - 1)(rng);
    int fu = 0, fv = 0, lu = 0, lv = 0;
    Indices_de_Modif_Patch(s, i, j, &fu, &fv, &lu, &lv);
    PATCH_NURBS* moved = Affecter_Patch_NURBS(s);
    moved->ctrlPts[i][j].z += kFarMove;
    for (int su = s->degreeU; su < s->numPtsU; ++su)
      for (int sv = s->degreeV; sv < s->numPtsV; ++sv) {
        const double u0 = s->knotsU[su], u1 = s->knotsU[su + 1], v0 = s->knotsV[sv], v1 = s->knotsV[sv + 1];
        if (u1 - u0 < kKnotTolerance || v1 - v0 < kKnotTolerance) continue;
        POINT3D a, b;
        Calcul_Point_Patch_NURBS(&a, s, su, sv, (u0 + u1) / 2, (v0 + v1) / 2);
        Calcul_Point_Patch_NURBS(&b, moved, su, sv, (u0 + u1) / 2, (v0 + v1) / 2);
        const bool inside = su >= fu && su <= lu && sv >= fv && sv <= lv;
        EXPECT_EQ(!same(a, b), inside) << "trial " << trial << " point (" << i << ", " << j << ") cell (" << su
                                       << ", " << sv << ")";
      }
    Free_Patch_NURBS(moved);
    Free_Patch_NURBS(s);
  }
}

}  // namespace
