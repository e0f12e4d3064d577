// Editing a deformation: the control object, the write-back, deformed
// points against an independent evaluation, partial updates and direct
// manipulation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "ffd_fixture.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/occuraddr.h"

namespace {

using namespace ffdtest;

// Visits the control points with k fastest, so the running count equals the flattened number (i *
// numPtsV + j) * numPtsW + k that the control object uses. The callback gets a reference into the
// lattice: a lambda taking POINT4D& edits it in place, one taking const POINT4D& only reads.
void forEachCtrl(PATCH3* vol, auto&& f) {
  for (int i = 0; i < vol->numPtsU; ++i)
    for (int j = 0; j < vol->numPtsV; ++j)
      for (int k = 0; k < vol->numPtsW; ++k) f(vol->ctrlPts[i][j][k], i, j, k);
}

// Compares the bytes, so a point that was recomputed to almost the same value counts as changed,
// which a distance check would miss.
bool sameBits(const POINT3D& a, const POINT3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Control object ----------------------------------------------------------------------

TEST(FfdEdit, VolumeControlObjectJoinsNeighbours) {
  testkit::WindowScope window;
  Deformation d(testkit::unitCube(), kCubic, kFour);
  testkit::ObjectPtr net(NFFDCtrlNet(&d.info));
  REP3D* n = rep(net.get());
  EXPECT_EQ(n->status & (kKindBits | kStatusOpen), kKindCurve | kStatusOpen);
  ASSERT_EQ(n->numPts, 64);
  // A 4 x 4 x 4 lattice has 3 * 16 = 48 joins in each of three directions, hence 144.
  ASSERT_EQ(n->numEdges, 144);
  EXPECT_EQ(n->numFacets, 0);
  EXPECT_EQ(n->uDisc, 4);
  EXPECT_EQ(n->vDisc, 4);
  EXPECT_EQ(n->gridRow, 4);
  // Number (1 * 4 + 2) * 4 + 3 = 27 is control point [1][2][3], at (1/3, 2/3, 1) on the even
  // lattice.
  EXPECT_FLOAT_EQ(n->points[(1 * 4 + 2) * 4 + 3].x, float(1 / 3.0));
  EXPECT_FLOAT_EQ(n->points[(1 * 4 + 2) * 4 + 3].z, 1.0f);
  std::set<std::pair<int, int>> seen;
  for (int e = 0; e < n->numEdges; ++e) {
    const EDGE& E = n->edges[e];
    // Steps of 16, 4 and 1 are neighbours along u, v and w. The step alone is not enough: points 3
    // and 4 differ by 1 but lie at (0, 0, 1) and (0, 1/3, 0), on different rows, and only the
    // length check below rejects them.
    EXPECT_TRUE(E.second - E.first == 16 || E.second - E.first == 4 || E.second - E.first == 1);
    EXPECT_NEAR(dist(n->points[E.first], n->points[E.second]), 1 / 3.0, 1e-6);
    // With no pair repeated, 144 edges that pass both checks must be the full set of neighbour
    // joins.
    EXPECT_TRUE(seen.insert({E.first, E.second}).second);
  }
  EXPECT_FLOAT_EQ(n->box.xmax, 1.0f);
}

TEST(FfdEdit, PlanarControlObjectIsACurveOverTheGrid) {
  testkit::WindowScope window;
  const int degrees[3] = {2, 3, 0}, counts[3] = {3, 5, 0};
  Deformation d(cloud({P(0, 0, 5), P(2, 0, 5), P(2, 4, 5), P(0, 4, 5)}), degrees, counts);
  ASSERT_EQ(d.info.kind, kNffdPlanar);
  testkit::ObjectPtr net(NFFDCtrlNet(&d.info));
  REP3D* n = rep(net.get());
  EXPECT_EQ(n->status & (kKindBits | kStatusOpen), kKindCurve | kStatusOpen);
  EXPECT_EQ(n->numPts, 15);
  // The 3 x 5 grid has 2 * 5 = 10 joins along u and 3 * 4 = 12 along v.
  EXPECT_EQ(n->numEdges, 22);
  EXPECT_EQ(n->numFacets, 0);
  EXPECT_EQ(n->uDisc, 3);
  EXPECT_EQ(n->vDisc, 5);
  // Number 9 is control point [1][4]: half way along x (0 to 2) and at the far end of y (0 to 4).
  EXPECT_FLOAT_EQ(n->points[1 * 5 + 4].x, 1.0f);
  EXPECT_FLOAT_EQ(n->points[1 * 5 + 4].y, 4.0f);
  // A zeroed record has no lattice, and the call must answer null.
  NFFD_INFO none{};
  EXPECT_EQ(NFFDCtrlNet(&none), nullptr);
}

TEST(FfdEdit, WriteBackByIndexIgnoresIndicesOutsideTheLattice) {
  testkit::WindowScope window;
  Deformation d(testkit::unitCube(), kCubic, kFour);
  testkit::ObjectPtr net(NFFDCtrlNet(&d.info));
  PATCH3* vol = volume(d.info);
  // The weight is changed first so that the write-back has something to reset: the control object
  // holds plain points without weights, and a written control point is expected to come back with
  // weight 1.
  vol->ctrlPts[1][2][3].w = 2;
  rep(net.get())->points[(1 * 4 + 2) * 4 + 3] = P(7, 8, 9);
  NFFDUpdateOneCtrl(rep(net.get()), (1 * 4 + 2) * 4 + 3, &d.info);
  const POINT4D& Q = vol->ctrlPts[1][2][3];
  EXPECT_EQ(Q.x, 7.0f);
  EXPECT_EQ(Q.z, 9.0f);
  EXPECT_EQ(Q.w, 1.0f);

  // A control object the host grew past the lattice, and negative indices.
  REP3D* n = rep(net.get());
  // Grown by one so that number 64, the first past the lattice's last number 63, is a real element
  // to read. Realloc may move the block, so the object must take the new pointer.
  n->points = static_cast<POINT3D*>(Realloc(n->points, 65 * int(sizeof(POINT3D))));
  n->points[64] = P(5, 5, 5);
  n->numPts = 65;
  const PATCH3 copy = *vol;
  NFFDUpdateOneCtrl(n, 64, &d.info);
  NFFDUpdateOneCtrl(n, -1, &d.info);
  // The full write-back also meets 65 points here and has to stop at the lattice's 64; the last
  // control point keeps its x of 1.
  NFFDUpdateCtrl(n, &d.info);
  EXPECT_EQ(vol->numPtsU, copy.numPtsU);
  EXPECT_EQ(vol->ctrlPts[3][3][3].x, 1.0f);
  NFFDUpdateOneCtrl(n, 0, nullptr);
}

TEST(FfdEdit, SelectedControlPointsAloneAreWrittenBack) {
  testkit::WindowScope window;
  Deformation d(testkit::unitCube(), kCubic, kFour);
  testkit::ObjectPtr net(NFFDCtrlNet(&d.info));
  REP3D* n = rep(net.get());
  // All 64 points are raised but only number 5 is selected, so a write-back that ignored the
  // selection would move the rest too.
  for (int k = 0; k < n->numPts; ++k) n->points[k].y += 1;
  MarkOccurREP3D(n, kOccurPoint, 5, kTagSelected);
  NFFDUpdateCtrlPart(n, &d.info);
  int moved = 0;
  forEachCtrl(volume(d.info), [&](const POINT4D& Q, int i, int j, int k) {
    // The limit lies half way between the untouched height j / 3 and the raised one, j / 3 + 1, so
    // rounding can't blur the two. The only control point past it must be [0][1][1], as (0 * 4 +
    // 1) * 4 + 1 = 5.
    if (Q.y > float(j / 3.0) + 0.5f) {
      ++moved;
      EXPECT_EQ((i * 4 + j) * 4 + k, 5);
    }
  });
  EXPECT_EQ(moved, 1);
}

// ---- Deformed points ------------------------------------------------------------------------

struct ShapeRow {
  const char* name;
  void (*bend)(POINT4D& Q, int i, int j, int k);
};

class FfdDeformed : public ::testing::TestWithParam<ShapeRow> {};

// Each deformed point equals the lattice's tensor-product sum at the
// parameters its record holds.
TEST_P(FfdDeformed, PointsFollowTheTensorProductSum) {
  testkit::WindowScope window;
  // Three different counts, so that swapped directions would show. With degree 3 they give two,
  // three and one spans.
  const int counts[3] = {5, 6, 4};
  Deformation d(cloud(boxPoints(150)), kCubic, counts);
  ASSERT_EQ(d.result, 1);
  forEachCtrl(volume(d.info), GetParam().bend);
  NFFDUpdateCoord(0, &d.info);
  for (int n = 0; n < d.info.numPoints; ++n) {
    const NFFD_POINT& rec = d.info.points[n];
    ASSERT_NE(rec.spanU, -1);
    // tensorSum finds its spans by walking the knots and takes only u, v and w from the record, so
    // a wrong stored span can't hide by being used on both sides.
    EXPECT_LT(dist(*rec.point, tensorSum(volume(d.info), rec.u, rec.v, rec.w)), 1e-4) << "record " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FfdDeformed,
    ::testing::Values(ShapeRow{"twisted",
                               [](POINT4D& Q, int, int, int k) {
                                 // Turns each k layer about the line x = y = 0.5 by 0.6 k radians,
                                 // up to 1.8 at k = 3. Both offsets are read before Q.x is
                                 // overwritten, since Q.y needs the old x.
                                 const double a = 0.6 * k, x = Q.x - 0.5, y = Q.y - 0.5;
                                 Q.x = float(0.5 + x * std::cos(a) - y * std::sin(a));
                                 Q.y = float(0.5 + x * std::sin(a) + y * std::cos(a));
                               }},
                      ShapeRow{"bent",
                               [](POINT4D& Q, int i, int, int) {
                                 // Over the five i layers z rises by 1.6, 0.4, 0, 0.4 and 1.6. The
                                 // weight 3 in the middle layer makes the lattice truly rational,
                                 // so the division by the weight sum matters.
                                 Q.z += float(0.4 * (i - 2) * (i - 2));
                                 Q.w = i == 2 ? 3.0f : 1.0f;
                               }}),
    [](const auto& info) { return info.param.name; });

TEST(FfdEdit, RigidlyMovedLatticeMovesPointsRigidly) {
  testkit::WindowScope window;
  const int counts[3] = {5, 5, 6};
  Deformation d(cloud(boxPoints(100)), kCubic, counts);
  const std::vector<POINT3D> before = pointsOf(d.tree);
  const double a = 0.7, c = std::cos(a), s = std::sin(a);
  // A turn by 0.7 radians in the x-z plane, then a shift by (2, -1, 0.5). The basis functions sum
  // to one, so applying an affine map to the control points applies it to each lattice point; the
  // tolerance below is left for the error of the inversion.
  auto rigid = [&](const POINT3D& p) { return P(c * p.x - s * p.z + 2, p.y - 1, s * p.x + c * p.z + 0.5); };
  forEachCtrl(volume(d.info), [&](POINT4D& Q, int, int, int) {
    const POINT3D m = rigid(P(Q.x, Q.y, Q.z));
    Q = {m.x, m.y, m.z, Q.w};
  });
  NFFDUpdateCoord(0, &d.info);
  const std::vector<POINT3D> after = pointsOf(d.tree);
  for (size_t k = 0; k < before.size(); ++k) EXPECT_LT(dist(after[k], rigid(before[k])), 0.002) << "point " << k;
}

// A NURBS curve in control-point mode is deformed through its control
// points; Update_Forme then brings its display along.
TEST(FfdEdit, NurbsCurveDeformsThroughItsControlPoints) {
  testkit::WindowScope window;
  const POINT3D arch[5] = {P(0.1, 0.2, 0.3), P(0.3, 0.9, 0.5), P(0.6, 0.8, 0.2), P(0.8, 0.3, 0.7), P(0.9, 0.1, 0.9)};
  GEN3D* curve = NURBS_2_REP3D(Creer_NURBS(3, arch, 5), 6, nullptr);
  ASSERT_NE(curve, nullptr);
  // Without this status the curve's displayed points, not its control points, would be the ones
  // expected in the records.
  dataSetGEN3DStatus(curve, kStatusCtrlPoints, true);
  GEN3D* tree = testkit::groupOf({testkit::unitCube(), curve});
  NURBS* record = static_cast<NURBS*>(rep(curve)->nurbs);
  Deformation d(tree, kCubic, kFour);
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.info.numPoints, 8 + 5);
  // Records follow the order of the group's members: the cube's corners take 0 to 7, so the
  // curve's first control point is record 8, and the record points straight into the NURBS data.
  EXPECT_EQ(d.info.points[8].point, &record->ctrlPts[0]);
  // A shear is affine too, so its result is known in advance: the last control point (0.9, 0.1,
  // 0.9) must go to y = 0.1 + 0.45 = 0.55.
  forEachCtrl(volume(d.info), [](POINT4D& Q, int, int, int) { Q.y += 0.5f * Q.x; });
  NFFDUpdateCoord(0, &d.info);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(record->ctrlPts[k].y, arch[k].y + 0.5 * arch[k].x, 0.002) << k;
  Update_Forme(tree);
  const REP3D* shown = rep(curve);
  EXPECT_LT(dist(shown->points[0], record->ctrlPts[0]), 1e-6);
  EXPECT_LT(dist(shown->points[shown->numPts - 1], record->ctrlPts[4]), 1e-6);
}

// ---- Marks and partial updates ----------------------------------------------------------------------

TEST(FfdEdit, ControlPointZeroOfASingleSpanLatticeMarksEveryPoint) {
  testkit::WindowScope window;
  Deformation d(cloud(boxPoints(20)), kCubic, kFour);
  // Four control points of degree 3 form one span per direction, so control point 0 has a share in
  // the whole volume.
  NFFDMarkPtByCtrl(&d.info, 0);
  for (int n = 0; n < d.info.numPoints; ++n) EXPECT_TRUE(*d.info.points[n].tag & kNffdMark) << n;
  NFFDUnmarkPts(&d.info);
  NFFDMarkPtByCtrl(&d.info, 64);  // outside the lattice
  for (int n = 0; n < d.info.numPoints; ++n) EXPECT_FALSE(*d.info.points[n].tag & kNffdMark) << n;
}

// A partial update gives the full update's values on the marked points and
// leaves every other point bit for bit where it was.
TEST(FfdEdit, PartialUpdateMatchesTheFullOneWhereItReaches) {
  testkit::WindowScope window;
  // Seven control points of degree 3 give four spans per direction, so one control point reaches
  // only part of the volume and some points stay unmarked.
  const int counts[3] = {7, 7, 7};
  Deformation part(cloud(boxPoints(300)), kCubic, counts);
  Deformation full(cloud(boxPoints(300)), kCubic, counts);
  // Control point [1][2][1]. Index 1 reaches the first two spans of its direction, index 2 the
  // first three.
  const int moved = (1 * 7 + 2) * 7 + 1;
  // Both lattices get the same edit; only the partial one needs marks. Old marks are cleared
  // first, so that the marked set comes from the selected control point alone.
  for (Deformation* d : {&part, &full}) {
    testkit::ObjectPtr net(NFFDCtrlNet(&d->info));
    rep(net.get())->points[moved].x += 0.3f;
    rep(net.get())->points[moved].z -= 0.2f;
    MarkOccurREP3D(rep(net.get()), kOccurPoint, moved, kTagSelected);
    NFFDUpdateCtrlPart(rep(net.get()), &d->info);
    if (d == &part) {
      NFFDUnmarkPts(&d->info);
      NFFDMarkPtsByCtrl(&d->info, rep(net.get()));
    }
  }
  const std::vector<POINT3D> before = pointsOf(part.tree);
  NFFDUpdateCoordPart(0, &part.info);
  NFFDUpdateCoord(0, &full.info);
  const std::vector<POINT3D> partial = pointsOf(part.tree), whole = pointsOf(full.tree);
  int marked = 0, changed = 0;
  for (int n = 0; n < part.info.numPoints; ++n) {
    // The offset of the record's pointer in the tree's array gives the point number, so the
    // comparison doesn't rely on records and points having the same order.
    const size_t k = static_cast<size_t>(part.info.points[n].point - rep(part.tree)->points);
    if (*part.info.points[n].tag & kNffdMark) {
      ++marked;
      EXPECT_TRUE(sameBits(partial[k], whole[k])) << "marked point " << k;
      changed += dist(partial[k], before[k]) > 1e-3;
    } else {
      EXPECT_TRUE(sameBits(partial[k], before[k])) << "unmarked point " << k;
      // The full update also recomputes points the edit can't reach, so they agree only within the
      // inversion's tolerance, not bit for bit.
      EXPECT_LT(maxDiff(whole[k], before[k]), 0.001) << "the full update moved unmarked point " << k;
    }
  }
  // These three keep the loop from passing emptily: some points are marked, some aren't, and some
  // marked ones really moved.
  EXPECT_GT(marked, 0);
  EXPECT_LT(marked, part.info.numPoints);
  EXPECT_GT(changed, 0);
}

// ---- Direct manipulation ----------------------------------------------------------------------------

TEST(FfdEdit, DirectPointAtACornerMovesThatCornerAlone) {
  testkit::WindowScope window;
  Deformation d(testkit::unitCube(), kCubic, kFour);
  PATCH3* vol = volume(d.info);
  const POINT3D delta = P(0.25, -0.5, 0.125);
  // At (1, 1, 1), the far end of the single span, the last basis function of each direction is 1
  // and the others are 0, so control point [3][3][3] must take the whole delta.
  NFFDDirectPoint(&d.info, 1, 1, 1, &delta);
  forEachCtrl(vol, [&](const POINT4D& Q, int i, int j, int k) {
    const bool corner = i == 3 && j == 3 && k == 3;
    EXPECT_NEAR(Q.x, i / 3.0 + (corner ? 0.25 : 0), 1e-6);
    EXPECT_NEAR(Q.y, j / 3.0 - (corner ? 0.5 : 0), 1e-6);
    EXPECT_NEAR(Q.z, k / 3.0 + (corner ? 0.125 : 0), 1e-6);
  });
}

TEST(FfdEdit, DirectPointMovesTheLatticePointByDelta) {
  testkit::WindowScope window;
  // Each direction has three spans (6 - 3, 5 - 2 and 7 - 4), so one cell involves only part of the
  // lattice, for instance four of the six control points along u.
  const int counts[3] = {6, 5, 7};
  const int degrees[3] = {3, 2, 4};
  Deformation d(testkit::unitCube(), degrees, counts);
  PATCH3* vol = volume(d.info);
  const double u = 1.3, v = 2.6, w = 0.4;
  const POINT3D start = tensorSum(vol, u, v, w);
  const POINT3D delta = P(0.05, 0.1, -0.2);
  NFFDDirectPoint(&d.info, u, v, w, &delta);
  const POINT3D end = tensorSum(vol, u, v, w);
  EXPECT_NEAR(end.x - start.x, 0.05, 1e-5);
  EXPECT_NEAR(end.y - start.y, 0.1, 1e-5);
  EXPECT_NEAR(end.z - start.z, -0.2, 1e-5);
  EXPECT_EQ(vol->ctrlPts[5][0][0].x, 1.0f);  // outside the cell

  // Parameters outside the knot ranges change nothing.
  std::vector<POINT4D> kept;
  forEachCtrl(vol, [&](const POINT4D& Q, int, int, int) { kept.push_back(Q); });
  NFFDDirectPoint(&d.info, 3.5, 1, 1, &delta);
  NFFDDirectPoint(&d.info, 1, -0.5, 1, &delta);
  // Comparisons with NaN are false, so a range check that only asks whether the value is too small
  // or too large would let it through.
  NFFDDirectPoint(&d.info, 1, 1, std::nan(""), &delta);
  size_t at = 0;
  // The visiting order is the same as when the copies were taken, so a running index pairs them.
  forEachCtrl(vol, [&](const POINT4D& Q, int, int, int) { EXPECT_EQ(std::memcmp(&Q, &kept[at++], sizeof Q), 0); });
}

// The lattice point of a planar deformation at (u, v).
POINT3D planarPoint(const PATCH_NURBS* p, double u, double v) {
  POINT3D out;
  // The segment is capped at the last control point's index, which keeps the evaluation inside the
  // arrays at the upper end of the range.
  const int i = std::min(Indice_Segment(p->knotsU, u, p->degreeU, p->numPtsU), p->numPtsU - 1);
  const int j = std::min(Indice_Segment(p->knotsV, v, p->degreeV, p->numPtsV), p->numPtsV - 1);
  return *Calcul_Point_Patch_NURBS(&out, p, i, j, u, v);
}

TEST(FfdEdit, PlanarDirectPointMovesTheLatticePoint) {
  testkit::WindowScope window;
  const int degrees[3] = {2, 2, 0}, counts[3] = {3, 3, 0};
  Deformation d(cloud({P(0, 0, 5), P(2, 0, 5), P(2, 2, 5), P(0, 2, 5)}), degrees, counts);
  const PATCH_NURBS* p = patch(d.info);
  const double u = 0.3, v = 0.6;
  const POINT3D start = planarPoint(p, u, v);
  const POINT3D delta = P(0.5, -0.25, 1);
  // A planar lattice has no third parameter; -1 is the value its point records hold for w. The
  // delta still has a z part, which must lift the point out of the plane.
  NFFDDirectPoint(&d.info, u, v, -1, &delta);
  const POINT3D end = planarPoint(p, u, v);
  EXPECT_NEAR(end.x - start.x, 0.5, 1e-5);
  EXPECT_NEAR(end.y - start.y, -0.25, 1e-5);
  EXPECT_NEAR(end.z - start.z, 1, 1e-5);
}

}  // namespace
