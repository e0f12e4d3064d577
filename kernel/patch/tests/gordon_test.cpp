// Gordon networks and shapes: the crossing tables and the snapping, the
// orientation and ordering of curves drawn any way, the point grid and its
// mesh, the construction and its control mode.  Laws checked on every
// result: the mesh is valid, every curve of the network lies on it (its
// points are grid points), a network cut from a hyperbolic paraboloid gives
// bilinear cells on that surface, and rings close the mesh without a seam.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/invert.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/patch.h"
#include "coons_fixtures.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using namespace coonstest;

constexpr double kPi = 3.14159265358979323846;

// A null-terminated curve array over the given curves.
struct List {
  std::vector<void*> entries;
  // The constructor copies only the pointers and adds the null that ends the array, so an empty
  // family still has one entry and size() subtracts it. The curves stay with the caller, and the
  // array handed out by get() or curves() is valid only while this List lives.
  explicit List(const std::vector<GEN3D*>& curves) : entries(curves.begin(), curves.end()) { entries.push_back(nullptr); }
  ARRAY get() { return entries.data(); }
  GEN3D** curves() { return reinterpret_cast<GEN3D**>(entries.data()); }
  int size() const { return int(entries.size()) - 1; }
};

// The bound is inclusive, so a tolerance of 0 still accepts points at distance 0, which the
// moving-point test uses to find grid points that did not move at all.
bool same(const POINT3D& a, const POINT3D& b, double tol = 1e-5) { return dist(a, b) <= tol; }

// Scans all points of the shape, so it proves that p is a grid vertex; a point lying inside a
// facet does not count.
bool hasPoint(GEN3D* shape, const POINT3D& p, double tol = 1e-5) {
  for (int k = 0; k < rep(shape)->numPts; ++k)
    if (same(rep(shape)->points[k], p, tol)) return true;
  return false;
}

// Every point of every curve is a point of the shape.
::testing::AssertionResult curvesOnMesh(GEN3D* shape, const std::vector<GEN3D*>& curves) {
  // Reads the curves as they are at the time of the call and stops at the first miss. Only
  // vertices are compared, not the segments between them, and a curve without points passes.
  for (size_t c = 0; c < curves.size(); ++c)
    for (int k = 0; k < rep(curves[c])->numPts; ++k)
      if (!hasPoint(shape, rep(curves[c])->points[k]))
        return ::testing::AssertionFailure() << "curve " << c << " point " << k << " is not on the mesh";
  return ::testing::AssertionSuccess();
}

// Returns a copy, so the result can serve as a snapshot while the object's own points are later
// changed in place.
std::vector<POINT3D> pointsOf(GEN3D* obj) { return {rep(obj)->points, rep(obj)->points + rep(obj)->numPts}; }

// Orders the points by x, then y, then z, so that two grids holding the same points compare equal
// even if their rows run in other directions.
std::vector<POINT3D> sortedPoints(GEN3D* obj) {
  std::vector<POINT3D> p = pointsOf(obj);
  std::sort(p.begin(), p.end(), [](const POINT3D& a, const POINT3D& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  });
  return p;
}

// A polyline along x at y = at (alongX) or along y at x = at, through the
// lattice points step * i of the given indices, lifted by z(x, y); the
// lattice makes crossings exact vertices.
template <class Z>
GEN3D* line(Objects& o, bool alongX, float at, const std::vector<int>& lattice, double step, Z z) {
  std::vector<POINT3D> p;
  for (int i : lattice) {
    // The product is formed in double and then rounded to float. Callers that place a line at
    // float(k * step) round the same product, so both curves of a crossing hold the same float:
    // with step 0.1, index 3 gives float(0.3) in either family.
    const float w = float(i * step);
    const float x = alongX ? w : at, y = alongX ? at : w;
    p.push_back({x, y, float(z(x, y))});
  }
  return o.add(polyline(p));
}

template <class Z>
GEN3D* alongX(Objects& o, float y, const std::vector<int>& xs, double step, Z z) {
  return line(o, true, y, xs, step, z);
}

template <class Z>
GEN3D* alongY(Objects& o, float x, const std::vector<int>& ys, double step, Z z) {
  return line(o, false, x, ys, step, z);
}

std::vector<int> range(int first, int last, int step = 1) {
  std::vector<int> r;
  // The last value is included only if the step lands on it: range(0, 12, 2) gives the seven
  // values 0, 2, .. 12. A first value above the last gives an empty list.
  for (int i = first; i <= last; i += step) r.push_back(i);
  return r;
}

double flat(double, double) { return 0; }

// The flat 3 x 3 network: U lines y = 0, 2, 4 and V lines x = 0, 2, 4, five
// points each.
struct FlatNetwork {
  Objects o;
  std::vector<GEN3D*> u, v;
  FlatNetwork() {
    // Curve k of either family lies at coordinate 2k, and since the points are one unit apart it
    // meets curve m of the other family at point 2m.
    for (int at : {0, 2, 4}) {
      u.push_back(alongX(o, float(at), range(0, 4), 1.0, flat));
      v.push_back(alongY(o, float(at), range(0, 4), 1.0, flat));
    }
  }
};

// Rings of nine points about the z axis at heights 0, 2, 4, crossed by
// three vertical lines through ring points 0, 3 and 5 (five points each).
struct RingNetwork {
  static constexpr int kRingPoints = 9;
  Objects o;
  std::vector<GEN3D*> u, v;
  // The ring's points at height 0, computed once. Rings and vertical lines copy x and y from here,
  // so their crossings agree to the last bit without any snapping.
  std::vector<POINT3D> around;
  RingNetwork() {
    for (int j = 0; j < kRingPoints; ++j)
      around.push_back({float(2 * std::cos(2 * kPi * j / kRingPoints)), float(2 * std::sin(2 * kPi * j / kRingPoints)), 0});
    for (int h : {0, 2, 4}) {
      std::vector<POINT3D> ring;
      for (const POINT3D& p : around) ring.push_back({p.x, p.y, float(h)});
      u.push_back(o.add(closedPolyline(ring)));
    }
    // The lines stand at 0, 120 and 200 degrees, so the spans between them round the ring are
    // uneven: 3, 2 and, across the seam, 4 segments.
    for (int j : {0, 3, 5}) {
      std::vector<POINT3D> line;
      // Point h of a line lies at height h, so ring i, at height 2i, is crossed at point 2i of
      // each vertical line.
      for (int h = 0; h <= 4; ++h) line.push_back({around[size_t(j)].x, around[size_t(j)].y, float(h)});
      v.push_back(o.add(polyline(line)));
    }
  }
};

class GordonShape : public ::testing::Test {
 protected:
  // As a fixture member it is set up before the test body and outlives the body's locals,
  // including the curves and shapes that are released when the body ends.
  testkit::WindowScope window_;
};

GORDON_INTER** analyse(std::vector<GEN3D*>& u, std::vector<GEN3D*>& v, bool* meets, bool coefficients = false) {
  // Starts as null so that a test can assert that the analysis really delivered a table. The
  // caller releases it with freeTable.
  GORDON_INTER** table = nullptr;
  *meets = AnalyseGordonNetwork(u.data(), int(u.size()), v.data(), int(v.size()), &table, coefficients);
  return table;
}

void freeTable(GORDON_INTER** table) {
  // The table is two allocations: the records, in one block starting at table[0], and the array of
  // row pointers. The records go first, because their address is read from the row array.
  if (table) Free(table[0]);
  Free(table);
}

// ---- Crossing tables ----------------------------------------------------------------------

TEST_F(GordonShape, AnalysisFindsCrossingsAndSnapsThePairsApart) {
  struct Case {
    const char* name;
    float lift;  // the V line's height above the U line
    int state;
    double distance;
  };
  for (const Case c : {Case{"SharedVertex", 0, kGordonMeets, 0}, Case{"HalfApart", 0.5f, kGordonApart, 0.5}}) {
    SCOPED_TRACE(c.name);
    Objects o;
    std::vector<GEN3D*> u{alongX(o, 0, range(0, 4), 1.0, flat)};
    // The V line starts at y = -2, so its point 2 is (2, 0, lift), straight above point 2 of the U
    // line. Both indices are therefore 2 and the distance equals the lift.
    std::vector<GEN3D*> v{alongY(o, 2, range(-2, 2), 1.0, [&](double, double) { return c.lift; })};
    bool meets = false;
    GORDON_INTER** table = analyse(u, v, &meets, true);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(meets, c.state == kGordonMeets);
    EXPECT_EQ(table[0][0].state, c.state);
    EXPECT_NEAR(table[0][0].distance, c.distance, 1e-6);
    EXPECT_EQ(table[0][0].uPoint, 2);
    EXPECT_EQ(table[0][0].vPoint, 2);
    EXPECT_EQ(table[0][0].coefU, 10.0);
    // The extra row and column stay zero.
    EXPECT_EQ(table[1][0].state, 0);
    EXPECT_EQ(table[0][1].state, 0);
    // With the last argument false both curves give way equally. For a lift of 0.5 the points at z
    // = 0 and z = 0.5 meet at 0.25; for a lift of 0 the midpoint is the shared vertex itself.
    AutoSnapGordonNetwork(u.data(), 1, v.data(), 1, table, false);
    const POINT3D mid{2, 0, c.lift / 2};
    EXPECT_TRUE(same(rep(u[0])->points[2], mid));
    EXPECT_TRUE(same(rep(v[0])->points[2], mid));
    freeTable(table);
    GORDON_STATUS status;
    // After the snap both cases must be accepted as a network, including the pair that was
    // analysed as apart. The old table is freed first because the variable is used again.
    table = ComputeGordonInter(u.data(), 1, v.data(), 1, 1, 1, false, false, &status);
    EXPECT_EQ(status.code, kGordonOk);
    EXPECT_EQ(table[0][0].uPoint, 2);
    EXPECT_EQ(table[0][0].vPoint, 2);
    freeTable(table);
  }
}

TEST_F(GordonShape, ACurveWithoutPointsIsAnalysedAndSkippedBySnapping) {
  Objects o;
  std::vector<GEN3D*> u{o.add(Init_GEN3D(kKindCurve, nullptr)), alongX(o, 0, range(0, 4), 1.0, flat)};
  std::vector<GEN3D*> v{alongY(o, 2, range(-2, 2), 1.0, [](double, double) { return 0.5; })};
  bool meets = true;
  GORDON_INTER** table = analyse(u, v, &meets);
  EXPECT_FALSE(meets);
  EXPECT_EQ(table[0][0].state, kGordonApart);
  // A pair for which no point could be chosen carries -1 for both indices and the largest float as
  // distance, so an index from the table has to be checked before it is used to address a point.
  EXPECT_EQ(table[0][0].uPoint, -1);
  EXPECT_EQ(table[0][0].vPoint, -1);
  EXPECT_EQ(table[0][0].distance, double(FLT_MAX));
  // Both modes: the empty curve's pair is left alone, the other snapped.
  AutoSnapGordonNetwork(u.data(), 2, v.data(), 1, table, true);
  AutoSnapGordonNetwork(u.data(), 2, v.data(), 1, table, false);
  // Checked after both calls: 0.25 is the midpoint between 0 and 0.5, and running the second mode
  // after the first must not move the point away from it.
  EXPECT_TRUE(same(rep(u[1])->points[2], {2, 0, 0.25f}));
  freeTable(table);
}

TEST_F(GordonShape, NurbsPairsSnapThroughTheirRecords) {
  Objects o;
  // The middle points, (2, 0, 0) and (2, 0, 0.5), are the closest pair, half a unit apart, so the
  // first analysis must report that the network does not meet.
  const POINT3D a[3] = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, b[3] = {{2, -2, 0.5f}, {2, 0, 0.5f}, {2, 2, 0.5f}};
  std::vector<GEN3D*> u{o.add(NURBS_2_REP3D(Creer_NURBS(1, a, 3), 2, nullptr))};
  std::vector<GEN3D*> v{o.add(NURBS_2_REP3D(Creer_NURBS(1, b, 3), 2, nullptr))};
  bool meets = true;
  GORDON_INTER** table = analyse(u, v, &meets);
  EXPECT_FALSE(meets);
  // Knot points p .. n: the middle one of each line.
  EXPECT_EQ(table[0][0].uPoint, 1);
  EXPECT_EQ(table[0][0].vPoint, 1);
  AutoSnapGordonNetwork(u.data(), 1, v.data(), 1, table, true);
  freeTable(table);
  // The old records describe the curves before the snap, so the network is analysed afresh; only
  // the new result shows that the curves now meet.
  table = analyse(u, v, &meets);
  EXPECT_TRUE(meets);
  // This looks at the stored points of the representation, so the snap must have reached them and
  // not just the NURBS record.
  EXPECT_TRUE(hasPoint(u[0], {2, 0, 0.25f}));
  freeTable(table);
}

TEST_F(GordonShape, TheClosingRepeatCrossesEveryRingAtItsLastPoint) {
  RingNetwork net;
  // Rings opened at their crossing with V[0], as the ordering leaves them.
  for (GEN3D* ring : net.u) SplitCurveAtPointREP3D(0, ring);
  std::vector<GEN3D*> v = net.v;
  // The same curve pointer is entered twice, which gives the table a fourth column for the end of
  // the last span round the ring.
  v.push_back(v[0]);
  GORDON_STATUS status;
  GORDON_INTER** table = ComputeGordonInter(net.u.data(), 3, v.data(), 4, 0, 0, true, false, &status);
  EXPECT_EQ(status.code, kGordonOk);
  // An opened ring has ten points, with point 9 repeating point 0. Columns 0 and 3 name the same
  // curve at the same place, yet column 0 must hold index 0 and column 3 index 9, or the last span
  // would have no length.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table[i][0].uPoint, 0);
    EXPECT_EQ(table[i][1].uPoint, 3);
    EXPECT_EQ(table[i][3].uPoint, RingNetwork::kRingPoints) << i;
    EXPECT_EQ(table[i][3].vPoint, 2 * i);
    // Across the seam the tangent runs round the ring, not back along it.
    EXPECT_NEAR(table[i][0].tangentU.y, 1.0, 1e-5);
    // The y check above needs points from both sides of the seam. At (2, 0) the neighbours lie at
    // plus and minus 40 degrees, so the chord between them is parallel to y. The chord to the next
    // point alone would give y = cos 20 degrees, about 0.94.
    EXPECT_NEAR(table[i][0].tangentV.z, 1.0, 1e-5);
  }
  freeTable(table);
}

TEST_F(GordonShape, CoefficientsChangeEveryRecordOrTheSelectedOnes) {
  GORDON_INTER records[4] = {};
  // Two rows of two records. The third pointer is the address just past the block and must not be
  // read through.
  GORDON_INTER* rows[3] = {records, records + 2, records + 4};
  for (GORDON_INTER& r : records) r.coefV = 1;
  // With first argument 1 only the U coefficient is set: coefU becomes 2, while the 5 given for V
  // is ignored and coefV keeps the 1 stored above.
  ChangeGordonCoeffTan(1, 2.0, 5.0, rows, 2, 2, false);
  for (const GORDON_INTER& r : records) {
    EXPECT_EQ(r.coefU, 2.0);
    EXPECT_EQ(r.coefV, 1.0);
  }
  // The selection is one bit of the state beside the meeting bit, so it has to be tested as a
  // mask. The next call, limited to the selection, may then change record 3 only.
  records[3].state = kGordonMeets | kGordonSelected;
  ChangeGordonCoeffTan(0, 1.0, 3.0, rows, 2, 2, true);
  EXPECT_EQ(records[0].coefU, 2.0);
  EXPECT_EQ(records[3].coefU, 1.0);
  EXPECT_EQ(records[3].coefV, 3.0);
  // First argument 2 adds to the V coefficient instead of setting it: 3.0 + 0.5 = 3.5, with the 9
  // for U ignored. Record 2, which is not selected, is expected to keep its 1 even though the last
  // argument is false.
  ChangeGordonCoeffTan(2, 9.0, 0.5, rows, 2, 2, false);
  EXPECT_EQ(records[3].coefU, 1.0);
  EXPECT_EQ(records[3].coefV, 3.5);
  EXPECT_EQ(records[2].coefV, 1.0);
}

// ---- Orientation and ordering -------------------------------------------------------------

TEST_F(GordonShape, OpenCurvesTurnToStartOnTheReferenceCurve) {
  Objects o;
  // U[1] runs backwards; U[2] is in counted control-point mode and runs
  // forwards: the mode is no reversal mark.
  std::vector<GEN3D*> u{alongX(o, 0, range(0, 4), 1.0, flat), alongX(o, 2, {4, 3, 2, 1, 0}, 1.0, flat),
                        alongX(o, 4, range(0, 4), 1.0, flat)};
  u[2]->status |= kStatusCountedCtrlPoints;
  // The line through the first point of U[0], x = 0, comes second here, so the reference has to be
  // searched for and cannot be taken as the first V curve.
  std::vector<GEN3D*> v{alongY(o, 4, range(0, 4), 1.0, flat), alongY(o, 0, range(0, 4), 1.0, flat)};
  GORDON_STATUS status{};
  uint8_t reversed[3] = {};
  EXPECT_TRUE(OrientGordonFamily(u.data(), 3, false, v.data(), 2, false, false, &status, reversed));
  for (GEN3D* c : u) EXPECT_EQ(rep(c)->points[0].x, 0.0f);
  // Packs the three flags into one number, with curve k weighing 2 to the power k. The value 2
  // means that U[1] alone was turned.
  EXPECT_EQ(reversed[0] + reversed[1] * 2 + reversed[2] * 4, 2);
  EXPECT_FALSE(u[1]->status & kStatusCountedCtrlPoints);
  EXPECT_TRUE(u[2]->status & kStatusCountedCtrlPoints);
  // No curve of b through a[0]'s first point.
  std::vector<GEN3D*> far{alongY(o, 9, range(0, 4), 1.0, flat)};
  // The line x = 9 lies beyond the U lines, which end at x = 4. The null last argument shows that
  // the reversal flags are optional.
  EXPECT_FALSE(OrientGordonFamily(u.data(), 3, false, far.data(), 1, false, false, &status, nullptr));
  EXPECT_EQ(status.code, kGordonNoReference);
}

// Two closed curves across the rings give two crossings per ring: the
// comparison must not reach for a third (ASan watches the crossing lists).
TEST_F(GordonShape, RingsAcrossTwoLoopsAreComparedByTheCrossingsThereAre) {
  RingNetwork net;
  auto loop = [&](int j) {
    // Four points further on is 160 degrees, the nearest a ring of nine has to an opposite point.
    // Loop 0 uses ring points 0 and 4, loop 2 uses points 2 and 6.
    const int opposite = (j + 4) % RingNetwork::kRingPoints;
    std::vector<POINT3D> p;
    for (int h = 0; h <= 4; ++h) p.push_back({net.around[size_t(j)].x, net.around[size_t(j)].y, float(h)});
    // Coming down, height h falls on loop point 9 - h, after point h on the way up. Each ring is
    // thus met at two vertices of the loop: the one at height 2 at loop points 2 and 7.
    for (int h = 4; h >= 0; --h) p.push_back({net.around[size_t(opposite)].x, net.around[size_t(opposite)].y, float(h)});
    return net.o.add(closedPolyline(p));
  };
  std::vector<GEN3D*> loops{loop(0), loop(2)};
  GORDON_STATUS status{};
  uint8_t reversed[3] = {};
  EXPECT_TRUE(OrientGordonFamily(net.u.data(), 3, true, loops.data(), 2, true, false, &status, reversed));
  EXPECT_EQ(status.code, kGordonOk);
}

TEST_F(GordonShape, FamiliesAreSortedAlongTheFirstCurveOfTheOther) {
  FlatNetwork net;
  std::vector<GEN3D*> v{net.v[2], net.v[0], net.v[1]}, u{net.u[1], net.u[2], net.u[0]};
  GORDON_STATUS status;
  // The caller's arrays are permuted in place, so the checks below compare curve pointers. The V
  // lines come in as x = 4, 0, 2 and must leave as 0, 2, 4.
  OrientAndOrderGordonCurves(u.data(), 3, v.data(), 3, false, false, &status);
  EXPECT_EQ(status.code, kGordonOk);
  EXPECT_EQ(v, net.v);
  // U[0] was the middle line: along V[0] (x = 0) the lines sort by y.
  EXPECT_EQ(u, net.u);
}

TEST_F(GordonShape, ARingOpensAtItsSeamCrossing) {
  RingNetwork net;
  // V[0] crosses the first ring at its point 5.
  std::vector<GEN3D*> u{net.u[0]};
  // For a closed U family the last V entry repeats the first, and the count of 3 includes that
  // repeat. The ordering has to keep the two ends on the same curve.
  std::vector<GEN3D*> v{net.v[2], net.v[0], net.v[2]};
  GORDON_STATUS status;
  OrientAndOrderGordonCurves(u.data(), 1, v.data(), 3, true, false, &status);
  EXPECT_EQ(status.code, kGordonOk);
  REP3D* ring = rep(net.u[0]);
  // Opening the ring doubles the seam point: nine points become ten, and the first and last both
  // lie at the old point 5.
  EXPECT_EQ(ring->numPts, RingNetwork::kRingPoints + 1);
  EXPECT_TRUE(ring->status & kStatusOpen);
  EXPECT_TRUE(same(ring->points[0], net.around[5]));
  EXPECT_TRUE(same(ring->points[ring->numPts - 1], net.around[5]));
  EXPECT_TRUE(testkit::isValidMesh(net.u[0]));
}

TEST_F(GordonShape, OrderingFailsForACurveMissingTheReference) {
  FlatNetwork net;
  // The third V line starts at y = 2: it never meets U[0].
  std::vector<GEN3D*> v{net.v[0], net.v[1], alongY(net.o, 4, range(2, 4), 1.0, flat)};
  GORDON_STATUS status;
  OrientAndOrderGordonCurves(net.u.data(), 3, v.data(), 3, false, false, &status);
  EXPECT_EQ(status.code, kGordonMissingCrossing);
  EXPECT_EQ(status.first, -1);
  EXPECT_EQ(status.second, -1);
}

// ---- Point grid and mesh -------------------------------------------------------------------

// The crossing table of an ordered network, for the grid alone.
struct NetworkGrid {
  // Both lists and the table must outlive any GORDON_NET taken from net(), which only points into
  // them. The destructor frees the table, so an instance must not be copied.
  List u, v;
  GORDON_INTER** table;
  NetworkGrid(const std::vector<GEN3D*>& U, const std::vector<GEN3D*>& V, int a, int b) : u(U), v(V) {
    GORDON_STATUS status;
    table = ComputeGordonInter(u.curves(), u.size(), v.curves(), v.size(), a, b, false, false, &status);
  }
  ~NetworkGrid() { freeTable(table); }
  // The modes are given again here, apart from those used for the table, so that a test can pair a
  // good table with a mode the grid must refuse.
  GORDON_NET net(int a, int b) { return {u.get(), v.get(), a, b, 0, 0, table}; }
};

TEST_F(GordonShape, TheUnitSquareAndItsBilinearGrid) {
  struct Case {
    const char* name;
    int points;  // per side
    int mode;
  };
  for (const Case c : {Case{"TwoPointSides", 2, 1}, Case{"FivePointsBilinear", 5, 1}, Case{"FivePointsHermite", 5, 0}}) {
    SCOPED_TRACE(c.name);
    Objects o;
    // Gives 1 for two points and 0.25 for five, so every lattice coordinate is an exact float.
    const double step = 1.0 / (c.points - 1);
    std::vector<GEN3D*> u{alongX(o, 0, range(0, c.points - 1), step, flat), alongX(o, 1, range(0, c.points - 1), step, flat)};
    std::vector<GEN3D*> v{alongY(o, 0, range(0, c.points - 1), step, flat), alongY(o, 1, range(0, c.points - 1), step, flat)};
    NetworkGrid g(u, v, c.mode, c.mode);
    GEN3D* shape = o.add(Init_GEN3D(kKindShape, nullptr));
    const GORDON_NET net = g.net(c.mode, c.mode);
    const GORDON_STATUS status = GordonPtsREP3D(shape, &net);
    EXPECT_EQ(status.code, kGordonOk);
    ASSERT_EQ(rep(shape)->numPts, c.points * c.points);
    // One grid row holds the stations along t, so point (s, t) has index s * points + t: with five
    // points per side, s = 2 and t = 3 give index 13 at (0.5, 0.75).
    EXPECT_EQ(rep(shape)->gridRow, c.points);
    // Station s runs along the U lines (x), t along the V lines (y).
    for (int s = 0; s < c.points; ++s)
      for (int t = 0; t < c.points; ++t)
        EXPECT_TRUE(same(rep(shape)->points[s * c.points + t], {float(s * step), float(t * step), 0})) << s << "," << t;
    // The points have to be in place first; this step only joins the finished grid into facets,
    // (points - 1) squared of them, which is 16 for five points per side.
    TopoRectMeshGordonREP3D(shape, false, false);
    EXPECT_TRUE(testkit::isValidMesh(shape));
    EXPECT_EQ(rep(shape)->numFacets, (c.points - 1) * (c.points - 1));
  }
}

TEST_F(GordonShape, AGridOfAnotherSizeOrAnUnknownModeLeavesTheShape) {
  FlatNetwork net;
  NetworkGrid g(net.u, net.v, 1, 1);
  struct Case {
    const char* name;
    GEN3D* shape;
    int mode;
  };
  // The table comes from valid modes, so each case has a single cause for failure. Modes 0 to 3
  // are accepted elsewhere in these tests, which makes 4 and -1 the first values outside the
  // range.
  for (const Case c : {Case{"OtherSize", testkit::grid(2, 2), 1}, Case{"ModeFour", Init_GEN3D(kKindShape, nullptr), 4},
                       Case{"NegativeMode", testkit::grid(4, 4), -1}}) {
    SCOPED_TRACE(c.name);
    net.o.add(c.shape);
    const std::vector<POINT3D> before = pointsOf(c.shape);
    const GORDON_NET in = g.net(c.mode, 1);
    EXPECT_EQ(GordonPtsREP3D(c.shape, &in).code, kGordonGridFailed);
    EXPECT_EQ(pointsOf(c.shape).size(), before.size());
    // Compares bytes, so not even a rounding change is allowed. For a shape without points this
    // holds trivially, and the size check before it does the work.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rep(c.shape)->points,
                           [](const POINT3D& a, const POINT3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
  }
}

// ---- Shapes -------------------------------------------------------------------------------

GEN3D* gordon(std::vector<GEN3D*> u, std::vector<GEN3D*> v, int a, int b, bool controlled, GORDON_STATUS* status) {
  // The two arrays end with this function, while the curves in them remain the caller's. A
  // controlled shape may therefore not keep a pointer to either array.
  List lu(u), lv(v);
  return Forme_Gordon(lu.get(), lv.get(), a, b, controlled, nullptr, status);
}

TEST_F(GordonShape, TheFlatNetworkGivesOnePlanarGridWhateverTheInput) {
  struct Case {
    const char* name;
    int uOrder[3];
    int vOrder[3];
    int reversedU;  // bit per U line (in given order)
    int reversedV;
  };
  const Case cases[] = {{"AsDrawn", {0, 1, 2}, {0, 1, 2}, 0, 0},
                        {"Shuffled", {2, 0, 1}, {1, 2, 0}, 0, 0},
                        {"AlternatingU", {0, 1, 2}, {0, 1, 2}, 0b010, 0},
                        {"FirstBackwards", {1, 0, 2}, {2, 1, 0}, 0b001, 0b100},
                        {"AllBackwards", {2, 1, 0}, {0, 2, 1}, 0b111, 0b111}};
  std::vector<POINT3D> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatNetwork net;
    std::vector<GEN3D*> u, v;
    for (int k = 0; k < 3; ++k) {
      u.push_back(net.u[size_t(c.uOrder[k])]);
      v.push_back(net.v[size_t(c.vOrder[k])]);
      // The shift binds tighter than the mask, so this tests bit k. In AlternatingU, 0b010 >> 1 &
      // 1 is 1, and only the second curve given is reversed.
      if (c.reversedU >> k & 1) Inverser_courbe(u.back());
      if (c.reversedV >> k & 1) Inverser_courbe(v.back());
    }
    // Taken after the reversals, so the later comparison is against the curves exactly as they
    // were passed in, backwards ones included.
    std::vector<std::vector<POINT3D>> given;
    for (GEN3D* curve : u) given.push_back(pointsOf(curve));
    for (GEN3D* curve : v) given.push_back(pointsOf(curve));
    GORDON_STATUS status{};
    testkit::ObjectPtr shape(gordon(u, v, 1, 1, false, &status));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(status.code, kGordonOk);
    EXPECT_EQ(rep(shape.get())->numPts, 25);
    EXPECT_TRUE(testkit::isValidMesh(shape.get()));
    EXPECT_TRUE(testkit::isConsistentlyOriented(shape.get()));
    for (const POINT3D& p : pointsOf(shape.get())) EXPECT_EQ(p.z, 0.0f);
    EXPECT_TRUE(curvesOnMesh(shape.get(), u));
    EXPECT_TRUE(curvesOnMesh(shape.get(), v));
    // The caller's curves are untouched.
    for (size_t k = 0; k < 6; ++k) {
      GEN3D* curve = k < 3 ? u[k] : v[k - 3];
      ASSERT_EQ(rep(curve)->numPts, int(given[k].size()));
      EXPECT_EQ(std::memcmp(rep(curve)->points, given[k].data(), given[k].size() * sizeof(POINT3D)), 0);
    }
    // The first case supplies the reference and the others must match it bit for bit. Sorting is
    // needed because the order of the grid points may depend on which curves come first and how
    // they run.
    if (reference.empty()) reference = sortedPoints(shape.get());
    else EXPECT_EQ(std::memcmp(sortedPoints(shape.get()).data(), reference.data(), reference.size() * sizeof(POINT3D)), 0);
  }
}

TEST_F(GordonShape, AControlledShapeCarriesItsCurvesAndTable) {
  FlatNetwork net;
  // The two reversed curves now start at (4, 2) and (4, 4). The smaller coordinate there is 2 or
  // 4, so the check for 0 further down fails if the construction does not turn them back.
  Inverser_courbe(net.u[1]);
  Inverser_courbe(net.v[2]);
  GORDON_STATUS status;
  testkit::ObjectPtr shape(gordon(net.u, net.v, 0, 0, true, &status));
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->status & kCtrlGordon);
  GEN3D* ctrl = rep(shape.get())->ctrl;
  ASSERT_NE(ctrl, nullptr);
  EXPECT_STREQ(ctrl->name, "Gordon_CtrlF");
  GEN3D* groups[2] = {static_cast<GROUP3D*>(ctrl)->child, static_cast<GROUP3D*>(ctrl)->child->next};
  EXPECT_STREQ(groups[0]->name, "U_group");
  EXPECT_STREQ(groups[1]->name, "V_group");
  for (GEN3D* g : groups) {
    int count = 0;
    for (GEN3D* c = static_cast<GROUP3D*>(g)->child; c; c = c->next, ++count) {
      EXPECT_FALSE(c->status & (kStatusCountedCtrlPoints | kStatusNurbs));
      // Oriented: every control curve starts at x = 0 or y = 0.
      EXPECT_EQ(std::min(rep(c)->points[0].x, rep(c)->points[0].y), 0.0f);
    }
    EXPECT_EQ(count, 3);
  }
  const auto* info = static_cast<const GORDON_INFO*>(rep(shape.get())->ctrlInfo);
  EXPECT_EQ(info->nU, 3);
  EXPECT_EQ(info->nV, 3);
  EXPECT_EQ(info->modeA, 0);
  EXPECT_EQ(info->uClosed + info->vClosed, 0);
  ASSERT_NE(info->table, nullptr);
  // The last U line, y = 4, meets the last V line, x = 4, at its point 4.
  EXPECT_EQ(info->table[2][2].uPoint, 4);
  EXPECT_EQ(info->table[2][2].coefU, 0.0);
  testkit::ObjectPtr copy(Copy_GEN3D(shape.get()));
  const auto* copied = static_cast<const GORDON_INFO*>(rep(copy.get())->ctrlInfo);
  EXPECT_NE(copied->table, info->table);
  // A copy needs its own records with equal contents. The comparison reads nine records in one run
  // from table[0], so it relies on the records forming a single block.
  EXPECT_EQ(std::memcmp(copied->table[0], info->table[0], 9 * sizeof(GORDON_INTER)), 0);
}

TEST_F(GordonShape, RingsCloseTheMeshWithoutASeam) {
  for (int mode : {0, 1, 3}) {
    SCOPED_TRACE(mode);
    RingNetwork net;
    // The middle ring turns the other way and a line runs downwards.
    Inverser_courbe(net.u[1]);
    Inverser_courbe(net.v[1]);
    GORDON_STATUS status{};
    testkit::ObjectPtr shape(gordon(net.u, net.v, mode, mode, true, &status));
    ASSERT_NE(shape, nullptr) << status.code;
    REP3D* r = rep(shape.get());
    // Nine stations round the rings (no repeated seam station), five up.
    EXPECT_EQ(r->gridRow, 5);
    EXPECT_EQ(r->numPts, 45);
    EXPECT_EQ(r->numFacets, 36);
    EXPECT_TRUE(testkit::isValidMesh(shape.get()));
    EXPECT_TRUE(testkit::isConsistentlyOriented(shape.get()));
    EXPECT_TRUE(curvesOnMesh(shape.get(), net.u));
    EXPECT_TRUE(curvesOnMesh(shape.get(), net.v));
    // Compares all 990 pairs, because a seam joined only in position, by two points at the same
    // place, is exactly what must not occur.
    for (int a = 0; a < r->numPts; ++a)
      for (int b = a + 1; b < r->numPts; ++b) EXPECT_FALSE(same(r->points[a], r->points[b])) << a << " " << b;
    const auto* info = static_cast<const GORDON_INFO*>(r->ctrlInfo);
    EXPECT_EQ(info->uClosed, 1);
    EXPECT_EQ(info->vClosed, 0);
    // The counts leave out the repeated first line, although the table has a column for it. Code
    // that needs the last span round the ring has to read column nV as well, and a copy has to
    // carry it over.
    EXPECT_EQ(info->nU, 3);
    EXPECT_EQ(info->nV, 3);
    // The fourth column: the repeated first line at every ring's end.
    EXPECT_EQ(info->table[1][3].uPoint, RingNetwork::kRingPoints);
    testkit::ObjectPtr copy(Copy_GEN3D(shape.get()));
    EXPECT_EQ(static_cast<const GORDON_INFO*>(rep(copy.get())->ctrlInfo)->table[2][3].uPoint,
              RingNetwork::kRingPoints);
    // The rings are the shape's control curves: their points are
    // recomputed in place.
    EXPECT_TRUE(UpdateGordonPtsREP3D(shape.get()));
    EXPECT_TRUE(curvesOnMesh(shape.get(), net.u));
  }
}

TEST_F(GordonShape, ANetworkCutFromAHyperbolicParaboloidStaysOnIt) {
  Objects o;
  // The function x * y is linear in each variable, so bilinear cells reproduce it. In the cell
  // from (-1, -1) to (-0.2, -0.4) the corner heights 1, 0.4, 0.2 and 0.08 average 0.42, which is
  // -0.6 * -0.7 at its centre.
  auto saddle = [](double x, double y) { return x * y; };
  // Lattice step 0.1 over [-1, 1]; the V lines at lattice -10, -2, 5, 10.
  std::vector<GEN3D*> u, v;
  for (int y : {-10, -4, 3, 10}) u.push_back(alongX(o, float(y * 0.1), range(-10, 10), 0.1, saddle));
  for (int x : {-10, -2, 5, 10}) v.push_back(alongY(o, float(x * 0.1), range(-10, 10), 0.1, saddle));
  GORDON_STATUS status;
  testkit::ObjectPtr shape(gordon(u, v, 1, 1, false, &status));
  ASSERT_NE(shape, nullptr);
  for (const POINT3D& p : pointsOf(shape.get())) EXPECT_NEAR(p.z, double(p.x) * p.y, 1e-5);
  EXPECT_TRUE(testkit::isValidMesh(shape.get()));
}

TEST_F(GordonShape, EveryModePassesThroughEveryCurve) {
  auto bump = [](double x, double y) { return 0.3 * std::sin(x) * std::cos(0.7 * y); };
  // Each pair has a different first mode, so tracing that one alone tells the cases apart. The
  // last two pairs mix modes between the directions.
  for (const auto& [modeA, modeB] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}}) {
    SCOPED_TRACE(modeA);
    Objects o;
    std::vector<GEN3D*> u, v;
    // Uneven sampling: every other curve takes every second lattice point.
    for (int k = 0; k < 3; ++k) u.push_back(alongX(o, float(k * 4 * 0.25), range(0, 12, k % 2 + 1), 0.25, bump));
    // The curves cross at lattice indices 0, 4, 8 and, along x, 12. All are even, so a curve that
    // takes only every second point still has a vertex at each crossing.
    for (int k = 0; k < 4; ++k) v.push_back(alongY(o, float(k * 4 * 0.25), range(0, 8, 2 - k % 2), 0.25, bump));
    GORDON_STATUS status;
    testkit::ObjectPtr shape(gordon(u, v, modeA, modeB, false, &status));
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(testkit::isValidMesh(shape.get()));
    EXPECT_TRUE(curvesOnMesh(shape.get(), u));
    EXPECT_TRUE(curvesOnMesh(shape.get(), v));
  }
}

TEST_F(GordonShape, TangentCoefficientsReshapeTheHermiteInterior) {
  Objects o;
  auto bump = [](double x, double y) { return 0.3 * std::sin(x) * std::cos(0.7 * y); };
  std::vector<GEN3D*> u, v;
  for (int k = 0; k < 3; ++k) u.push_back(alongX(o, float(k), range(0, 8), 0.25, bump));
  for (int k = 0; k < 3; ++k) v.push_back(alongY(o, float(k), range(0, 8), 0.25, bump));
  GORDON_STATUS status;
  testkit::ObjectPtr shape(gordon(u, v, 0, 0, true, &status));
  ASSERT_NE(shape, nullptr);
  const std::vector<POINT3D> before = pointsOf(shape.get());
  const auto* info = static_cast<const GORDON_INFO*>(rep(shape.get())->ctrlInfo);
  // The table belongs to the shape, so the coefficients change in place; the points stay as they
  // were until UpdateGordonPtsREP3D computes them again.
  ChangeGordonCoeffTan(0, 1.0, 1.0, info->table, info->nU, info->nV, true);
  EXPECT_TRUE(UpdateGordonPtsREP3D(shape.get()));
  int changed = 0;
  for (size_t k = 0; k < before.size(); ++k) {
    const POINT3D& p = rep(shape.get())->points[k];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    changed += !same(p, before[k], 1e-6);
  }
  EXPECT_GT(changed, 0);
  // The curves stay on the shape whatever the tangents.
  EXPECT_TRUE(curvesOnMesh(shape.get(), u));
  EXPECT_TRUE(curvesOnMesh(shape.get(), v));
}

testkit::ObjectPtr controlledBilinear(FlatNetwork& net) {
  // Mode 1 in both directions, with control curves and table kept so that the shape can be
  // refreshed. The result is null if the build fails, so callers assert it before use.
  GORDON_STATUS status;
  return testkit::ObjectPtr(gordon(net.u, net.v, 1, 1, true, &status));
}

TEST_F(GordonShape, MovingAControlPointChangesOnlyTheNeighbouringCells) {
  FlatNetwork net;
  testkit::ObjectPtr shape = controlledBilinear(net);
  ASSERT_NE(shape, nullptr);
  const std::vector<POINT3D> before = pointsOf(shape.get());
  // The V line x = 4, between the U lines y = 0 and y = 2.
  GEN3D* vGroup = static_cast<GROUP3D*>(rep(shape.get())->ctrl)->child->next;
  // The curve is found by its position and not by its index, so the test does not depend on the
  // order of the curves within the group.
  REP3D* line = nullptr;
  for (GEN3D* c = static_cast<GROUP3D*>(vGroup)->child; c; c = c->next)
    if (rep(c)->points[0].x == 4) line = rep(c);
  ASSERT_NE(line, nullptr);
  for (int k = 0; k < line->numPts; ++k)
    if (line->points[k].y == 1) line->points[k].z = 1;
  EXPECT_TRUE(UpdateGordonPtsREP3D(shape.get()));
  int changed = 0;
  for (size_t k = 0; k < before.size(); ++k) {
    const POINT3D& was = before[k];
    // The tolerance of 0 makes any movement count as a change, so cells outside the neighbourhood
    // must come out with exactly the same points as before.
    if (same(rep(shape.get())->points[k], was, 0)) continue;
    ++changed;
    // The lower bound on x is strict because the line x = 2 bounds the cell and must stay put.
    // There is no upper bound, since the edited line x = 4 itself moves.
    EXPECT_TRUE(was.x > 2 && was.y > 0 && was.y < 2) << was.x << "," << was.y;
  }
  EXPECT_GT(changed, 0);
  EXPECT_TRUE(hasPoint(shape.get(), {4, 1, 1}));
}

TEST_F(GordonShape, NetworksThatCannotBeBuiltAnswerNullAndLeaveNothing) {
  FlatNetwork warm;
  GORDON_STATUS status;
  // One complete build and release comes first, so that storage set up once on first use and then
  // kept is not counted as a leak in the cases below.
  Free_GEN3D(gordon(warm.u, warm.v, 1, 1, true, &status));
  struct Case {
    const char* name;
    int uCount, vCount;  // of the flat network's lines
    bool shortLine;      // a last V line that misses U[0]
    int mode;
    GORDON_STATUS expected;
  };
  const Case cases[] = {{"MissesTheFirstU", 3, 2, true, 1, {kGordonMissingCrossing, -1, -1}},
                        {"EmptyFamily", 0, 3, false, 1, {kGordonGridFailed, -1, -1}},
                        {"OneCurve", 3, 1, false, 1, {kGordonGridFailed, -1, -1}},
                        {"ModeOutOfRange", 3, 3, false, 5, {kGordonGridFailed, -1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatNetwork net;
    // Takes the first lines of each family. A count of 0 gives an empty family, which reaches the
    // constructor as an array holding only the closing null.
    std::vector<GEN3D*> u(net.u.begin(), net.u.begin() + c.uCount), v(net.v.begin(), net.v.begin() + c.vCount);
    if (c.shortLine) v.push_back(alongY(net.o, 4, range(2, 4), 1.0, flat));
    // Starts after the input curves exist, so only what the failing construction itself leaves
    // behind is counted.
    testkit::LeakGuard guard;
    EXPECT_EQ(gordon(u, v, c.mode, 1, true, &status), nullptr);
    EXPECT_EQ(guard.leaked(), 0);
    EXPECT_EQ(status.code, c.expected.code);
    EXPECT_EQ(status.first, c.expected.first);
    EXPECT_EQ(status.second, c.expected.second);
  }
}

TEST_F(GordonShape, RefreshFailsWithoutChangingThePoints) {
  FlatNetwork net;
  testkit::ObjectPtr shape = controlledBilinear(net);
  ASSERT_NE(shape, nullptr);
  const std::vector<POINT3D> before = pointsOf(shape.get());
  // A stored crossing moved past its neighbour: the grid would grow.
  static_cast<GORDON_INFO*>(rep(shape.get())->ctrlInfo)->table[1][1].uPoint = 4;
  // Index 4 is also where this line meets x = 4. Its first span now has four segments and its
  // second none, while the other U lines still have two and two, so the stored grid of 25 points
  // no longer fits.
  EXPECT_FALSE(UpdateGordonPtsREP3D(shape.get()));
  EXPECT_EQ(std::memcmp(rep(shape.get())->points, before.data(), before.size() * sizeof(POINT3D)), 0);
  // A plain grid has no Gordon control data to refresh from, and the call must answer false.
  testkit::ObjectPtr plain(testkit::grid(2, 2));
  EXPECT_FALSE(UpdateGordonPtsREP3D(plain.get()));
}

}  // namespace
