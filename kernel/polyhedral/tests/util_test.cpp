/*
 * Checks the helpers beneath the polyhedral boolean operations: ring planes and inversion, 4x4
 * matrices, pointer lists, tracked memory blocks and the failure guard. A ring of colinear points,
 * which has no normal, is used to provoke failures. BoolGuarded answers such a failure with its
 * second callable, while one outside a guard, or one from lack of memory, ends the running tool.
 * Memory tests compare block counts taken before and after their work.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "geokern/fatal.h"
#include "geokern/messages.h"
#include "kyrelhost/host.h"
#include "solids.h"
#include "testkit.h"

namespace {

using BoolUtilTest = BoolTest;

const double kSquare[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const double kSquareBack[4][3] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
const double kColinear[3][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};

TEST_F(BoolUtilTest, PlaneOfBothTurnsOfTheSquare) {
  struct Case {
    const char* name;
    const double (*pts)[3];
    double z;
  } cases[] = {{"counter-clockwise", kSquare, 1}, {"clockwise", kSquareBack, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The final 1 has the plane computed during the build. The colinear tests pass 0, so that
    // building their ring does not already fail.
    BOOL_POLYGON* p = BoolPolygonFromPoints(c.pts, 4, nullptr, 1);
    EXPECT_EQ(p->plane[0], 0);
    EXPECT_EQ(p->plane[1], 0);
    EXPECT_EQ(p->plane[2], c.z);
    EXPECT_EQ(p->plane[3], 0);
    EXPECT_EQ(p->flags, kBoolPlaneSet);
    EXPECT_EQ(BoolRingCount(p->ring), 4);
    EXPECT_EQ(p->ring->point[0], c.pts[0][0]) << "entered at the first point";
  }
}

TEST_F(BoolUtilTest, ColinearRingFailsIntoTheGuard) {
  BOOL_POLYGON* p = BoolPolygonFromPoints(kColinear, 3, nullptr, 0);
  double n[3] = {7, 7, 7};
  EXPECT_EQ(BoolRingNormal(p->ring, n), 0);
  bool fellBack = false;
  BOOL_POLYGON* got = BoolGuarded([&] { return SetBoolPolygonPlane(p); },
                                  [&]() -> BOOL_POLYGON* {
                                    fellBack = true;
                                    return nullptr;
                                  });
  EXPECT_TRUE(fellBack);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(p->flags & kBoolPlaneSet, 0);
  EXPECT_EQ(gBoolGuardDepth, 0);
}

TEST_F(BoolUtilTest, InnermostGuardAnswers) {
  int outer = BoolGuarded(
      [] {
        // BoolFail leaves the inner callable, the inner fallback answers 2 and the outer callable
        // carries on to 2 * 10 = 20. An answer of -1 would mean that the failure had skipped to
        // the outer guard.
        int inner = BoolGuarded([]() -> int { BoolFail(nullptr); }, [] { return 2; });
        return inner * 10;
      },
      [] { return -1; });
  EXPECT_EQ(outer, 20);
}

TEST_F(BoolUtilTest, InversionMovesEdgeBytes) {
  const double tri[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  BOOL_POLYGON* p = BoolPolygonFromPoints(tri, 3, nullptr, 0);
  BOOL_VERTEX *a = p->ring, *b = a->next, *c = b->next;
  // Flags and tag belong to the edge leaving a vertex, so they change vertex when the ring turns.
  // The edge a to b is stored in a; inverted, it leaves b, so b takes a's 0x01 and 1.
  a->flags = 0x01, b->flags = 0x10, c->flags = 0x11;
  a->tag = 1, b->tag = 2, c->tag = 3;
  a->edgeTag = 100;
  InvertBoolPolygon(p);
  EXPECT_EQ(p->ring, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->flags, 0x11);
  EXPECT_EQ(c->flags, 0x10);
  EXPECT_EQ(b->flags, 0x01);
  EXPECT_EQ(a->tag, 3);
  EXPECT_EQ(b->tag, 1);
  EXPECT_EQ(a->edgeTag, 100) << "the hidden-line tag stays";
}

TEST_F(BoolUtilTest, TransformByIdentityAndWithZeroW) {
  double m[16];
  BoolIdentityMatrix(m);
  double p[3] = {1.5, -2, 3};
  double out[3];
  BoolTransformPoint(out, p, m);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(out[2], 3);
  m[15] = 0;  // the w column all zero
  // With w at 0 the division uses 1e-6 in its place, so 1.5 becomes 1.5e6. Source and destination
  // are one array here, so each coordinate must be read before it is overwritten.
  BoolTransformPoint(p, p, m);
  EXPECT_DOUBLE_EQ(p[0], 1.5e6);
  EXPECT_DOUBLE_EQ(p[2], 3e6);
}

TEST_F(BoolUtilTest, InverseTimesMatrixIsIdentity) {
  std::mt19937 rng(48);
  std::uniform_real_distribution<double> d(-10, 10);
  for (int trial = 0; trial < 50; ++trial) {
    double m[16], inv[16];
    for (double& x : m) x = d(rng);
    ASSERT_EQ(BoolInvertMatrix(m, inv), 1);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += m[4 * i + k] * inv[4 * k + j];
        EXPECT_NEAR(s, i == j ? 1 : 0, 1e-9) << "trial " << trial;
      }
  }
  // Scales 2, 4 and 8, with the translation (1, 2, 3) in the last row. The inverse scales x by 0.5
  // and moves it by -1 * 0.5 = -0.5.
  double m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
  ASSERT_EQ(BoolInvertMatrix(m, m), 1) << "in place";
  EXPECT_EQ(m[0], 0.5);
  EXPECT_EQ(m[12], -0.5);
}

TEST_F(BoolUtilTest, SingularMatrixHasNoInverse) {
  double m[16];
  BoolIdentityMatrix(m);
  m[5] = 0;  // row 1 all zero
  double inv[16];
  EXPECT_EQ(BoolInvertMatrix(m, inv), 0);
}

TEST_F(BoolUtilTest, PointerBlockKeepsEveryEntry) {
  void** block = nullptr;
  // The index of the newest entry, not a count: -1 means empty, and 100 appends end at 99.
  int last = -1;
  int items[100];
  AppendBoolPointer(&items[0], &block, &last);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(block[0], &items[0]);
  for (int i = 1; i < 100; ++i) AppendBoolPointer(&items[i], &block, &last);
  EXPECT_EQ(last, 99);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], &items[i]);
  const long tracked = BoolTrackedBlocks();
  FreeBoolBlock(block);
  EXPECT_EQ(BoolTrackedBlocks(), tracked - 1);
}

// Blocks on both sides of the huge-page size, grown and shrunk across it:
// zero-filled, contents kept up to the smaller size, nothing written out of
// bounds (the sanitizer build checks), every block released.
TEST_F(BoolUtilTest, TrackedBlocksKeepTheirContentsAcrossTheHugePageSize) {
  const long tracked = BoolTrackedBlocks();
  const int small = 1000, large = int(kBoolHugeBlockBytes / sizeof(int)) + 7;
  struct Case {
    const char* name;
    int from, to;
  } cases[] = {{"small to large", small, large}, {"large to larger", large, 2 * large},
               {"large to small", large, small}, {"small to small", small, 3 * small}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* block = static_cast<int*>(BoolAllocBlock(c.from, sizeof(int)));
    ASSERT_EQ(block[0], 0);
    ASSERT_EQ(block[c.from - 1], 0);
    for (int i = 0; i < c.from; ++i) block[i] = i;
    // Takes a size in bytes, unlike the count and element size of BoolAllocBlock. The block may
    // move, so the old pointer is replaced.
    block = static_cast<int*>(BoolReallocBlock(block, c.to * int(sizeof(int))));
    const int kept = std::min(c.from, c.to);
    for (int i = 0; i < kept; ++i) ASSERT_EQ(block[i], i);
    // Tries the new last slot. This comes after the content check because shrinking makes the slot
    // one of the kept ones: index 999 for large to small.
    block[c.to - 1] = -1;
    EXPECT_EQ(BoolTrackedBlocks(), tracked + 1);
    BoolFreeBlock(block);
  }
  EXPECT_EQ(BoolTrackedBlocks(), tracked);
  BoolAllocBlock(large, sizeof(int));  // left for CloseBoolPools
}

// Work of every kind a failed operation can abandon: cuts, chains, pointer
// blocks and (failing inside the linking) edge tables.
void abandonWork() {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  BOOL_CUT* cut = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
  s->polygons->cuts = cut;
  CUT_CHAIN* chains = nullptr;
  SaveBoolChain(cut, &chains);
  void** block = nullptr;
  int last = -1;
  for (int i = 0; i < 20; ++i) AppendBoolPointer(s, &block, &last);
  DuplicateBoolSolid(s);
  LinkBoolEdges(s);
  // This call fails on the colinear ring, so the function does not return and nothing above is
  // released by hand.
  SetBoolPolygonPlane(BoolPolygonFromPoints(kColinear, 3, nullptr, 0));
}

TEST_F(BoolUtilTest, FailureLeavesNothingOnceThePoolsClose) {
  // The pools are closed and the message loaded before the leak guard starts, so that it counts
  // only what is allocated and abandoned from there on.
  CloseBoolPools();
  msgGetMessage(kBoolFailMessage);  // the message cache keeps its text for the process
  testkit::LeakGuard guard;
  OpenBoolPools();
  const bool failed = BoolGuarded(
      [] {
        abandonWork();
        return false;
      },
      [] { return true; });
  EXPECT_TRUE(failed);
  EXPECT_GT(BoolTrackedBlocks(), 0);
  CloseBoolPools();
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_EQ(BoolTrackedBlocks(), 0);
  OpenBoolPools();
}

TEST_F(BoolUtilTest, OutOfMemoryPassesThroughTheGuard) {
  bool fellBack = false;
  const int tool = kyrelhost::registerTool("bool-oom", "", nullptr);
  // Lack of memory is not answered like a BoolFail: it passes the fallback by and stops at
  // runTool, yet the guard depth must still return to 0.
  const auto outcome = kyrelhost::runTool(tool, [&] {
    BoolGuarded(
        [] {
          testkit::ScopedAllocFailure failing(1);
          BoolAllocBlock(1, sizeof(BOOL_CUT));
          return 0;
        },
        [&] {
          fellBack = true;
          return 1;
        });
  });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_FALSE(fellBack);
  EXPECT_EQ(gBoolGuardDepth, 0);
}

TEST_F(BoolUtilTest, FailureAfterTheGuardEndsAtTheToolBoundary) {
  // A guard that ends normally must leave no fallback behind, so the failure below goes to the
  // tool boundary and the line after it does not run.
  BoolGuarded([] { return 0; }, [] { return 1; });
  const int tool = kyrelhost::registerTool("bool-late-fail", "", nullptr);
  bool resumed = false;
  const auto outcome = kyrelhost::runTool(tool, [&] {
    SetBoolPolygonPlane(BoolPolygonFromPoints(kColinear, 3, nullptr, 0));
    resumed = true;
  });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_FALSE(resumed);
  const std::string text = msgGetMessage(kBoolFailMessage);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(kyrelhost::lastError(), text);
  EXPECT_NE(std::string(msgGetMessage(kBoolCoplanarFailMessage)), "");
}

}  // namespace
