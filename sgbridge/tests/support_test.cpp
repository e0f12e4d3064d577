// The support layer: loops closed from segments in any order and direction,
// chains of the line set and their refusals, tagged blocks told apart from
// foreign memory, the log and the exit hook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "sgbridge/support.h"
#include "generate/support_internal.h"

namespace {

using sgtest::RowName;

struct P {
  float x, y, z;
};
constexpr P A{0, 0, 0}, B{1, 0, 0}, C{1, 1, 0}, D{0, 1, 0}, E{2, 0, 0}, F{2, 1, 0};

void seg(P a, P b) { ASSERT_EQ(xavAddSegment(a.x, a.y, a.z, b.x, b.y, b.z), 1); }

std::vector<float> pointsOf(const float* p, int n) { return std::vector<float>(p, p + 3 * n); }

std::vector<float> flat(std::initializer_list<P> ps) {
  std::vector<float> out;
  for (P p : ps) out.insert(out.end(), {p.x, p.y, p.z});
  return out;
}

struct SquareCase {
  const char* name;
  std::vector<std::pair<P, P>> segments;
};

class FaceSetSquare : public ::testing::TestWithParam<SquareCase> {
 protected:
  void TearDown() override { xavDestroyFaceSet(); }
};

TEST_P(FaceSetSquare, ClosesIntoOneFaceOfFourCorners) {
  ASSERT_NE(xavStartFaceSet(), nullptr);
  ASSERT_NE(xavStartFace(), nullptr);
  for (auto [a, b] : GetParam().segments) seg(a, b);
  EXPECT_EQ(xavEndFace(), 1);
  XAV_FACESET* fs = xavEndFaceSet();
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->numFaces, 1);
  EXPECT_EQ(fs->numPoints, 4);
  ASSERT_EQ(fs->numIndices, 5);
  EXPECT_EQ(fs->indices[4], -1);
  // The walk follows the square's sides: consecutive corners are neighbours.
  for (int k = 0; k < 4; ++k) {
    const float* p = fs->points + 3 * fs->indices[k];
    const float* q = fs->points + 3 * fs->indices[(k + 1) % 4];
    EXPECT_EQ(std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]), 1.0f) << "corner " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FaceSetSquare,
    ::testing::Values(SquareCase{"InOrder", {{A, B}, {B, C}, {C, D}, {D, A}}},
                      SquareCase{"Shuffled", {{A, B}, {C, D}, {B, C}, {D, A}}},
                      SquareCase{"MixedDirections", {{B, A}, {C, D}, {C, B}, {A, D}}},
                      SquareCase{"AllReversed", {{A, D}, {D, C}, {C, B}, {B, A}}}),
    RowName());

TEST(FaceSet, OpenSegmentsAreDroppedAndSharedCornersReused) {
  ASSERT_NE(xavStartFaceSet(), nullptr);
  xavStartFace();
  seg(A, B), seg(B, C), seg(C, D), seg(D, A);
  ASSERT_EQ(xavEndFace(), 1);
  // Three open segments do not close: the face set stays as it was.
  xavStartFace();
  seg(A, B), seg(B, C), seg(C, D);
  EXPECT_EQ(xavEndFace(), 0);
  // A second square sharing the edge B-C reuses B and C.
  xavStartFace();
  seg(B, E), seg(E, F), seg(F, C), seg(C, B);
  EXPECT_EQ(xavEndFace(), 1);
  XAV_FACESET* fs = xavEndFaceSet();
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->numFaces, 2);
  EXPECT_EQ(fs->numPoints, 6);
  EXPECT_EQ(fs->numIndices, 10);
  xavDestroyFaceSet();
}

TEST(FaceSet, EmptyFaceSetIsNullAndLeavesTheFlag) {
  xavClearFaceSetFlag();
  ASSERT_NE(xavStartFaceSet(), nullptr);
  xavStartFace();
  seg(A, B);
  EXPECT_EQ(xavEndFace(), 0);  // fewer than 3 vertices
  EXPECT_EQ(xavEndFaceSet(), nullptr);
  EXPECT_EQ(xavGetFaceSetFlag(), 0);
  EXPECT_EQ(xavStartFace(), nullptr) << "the empty face set was destroyed";
  EXPECT_EQ(xavAddSegment(0, 0, 0, 1, 1, 1), 0);
}

TEST(FaceSet, SelfLoopsAndCyclesAwayFromTheStartDoNotHang) {
  ASSERT_NE(xavStartFaceSet(), nullptr);
  xavStartFace();
  seg(A, A), seg(B, C), seg(C, D), seg(D, B);  // vertex 0 loops on itself
  EXPECT_EQ(xavEndFace(), 0);
  xavStartFace();
  seg(A, B), seg(B, C), seg(C, B);  // a cycle B-C that never returns to A
  EXPECT_EQ(xavEndFace(), 0);
  EXPECT_EQ(xavEndFaceSet(), nullptr);
}

// A grid of side x side unit quads, each face's segments given shuffled
// and mixed in direction.  -0 stands for 0 on the first column's faces.
void addQuadGrid(int side) {
  std::mt19937 rng(7);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const float x0 = i == 0 && j % 2 ? -0.0f : float(i);
      const P a{x0, float(j), 0}, b{float(i + 1), float(j), 0}, c{float(i + 1), float(j + 1), 0},
          d{x0, float(j + 1), 0};
      std::vector<std::pair<P, P>> sides = {{a, b}, {c, b}, {c, d}, {a, d}};
      std::shuffle(sides.begin(), sides.end(), rng);
      ASSERT_NE(xavStartFace(), nullptr);
      for (auto [p, q] : sides) seg(p, q);
      ASSERT_EQ(xavEndFace(), 1);
    }
}

// The numbering of the face set's points: a point gets its number where it
// first appears in the index list, numbers counting up from 0, and no two
// numbered points compare equal (a NaN point excepted, equal to none).
void expectFirstAppearanceNumbering(const XAV_FACESET* fs) {
  int next = 0;
  for (int i = 0; i < fs->numIndices; ++i) {
    const int v = fs->indices[i];
    if (v < 0) continue;
    ASSERT_LE(v, next) << "index " << i;
    if (v == next) ++next;
  }
  EXPECT_EQ(next, fs->numPoints);
  std::vector<std::array<float, 3>> sorted;
  for (int k = 0; k < fs->numPoints; ++k)
    sorted.push_back({fs->points[3 * k] + 0.0f, fs->points[3 * k + 1] + 0.0f, fs->points[3 * k + 2] + 0.0f});
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two equal points numbered apart";
}

TEST(FaceSet, EqualPointsShareTheirFirstNumberAcrossAGrid) {
  constexpr int kSide = 60;
  ASSERT_NE(xavStartFaceSet(), nullptr);
  addQuadGrid(kSide);
  XAV_FACESET* fs = xavEndFaceSet();
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->numFaces, kSide * kSide);
  EXPECT_EQ(fs->numPoints, (kSide + 1) * (kSide + 1)) << "-0 and 0 are one point";
  EXPECT_EQ(fs->numIndices, 5 * kSide * kSide);
  expectFirstAppearanceNumbering(fs);
  // The first face's corners take 0..3; the second shares two of them and
  // numbers its other two next.
  EXPECT_EQ(std::vector<int>(fs->indices, fs->indices + 5), (std::vector<int>{0, 1, 2, 3, -1}));
  std::vector<int> second(fs->indices + 5, fs->indices + 9);
  std::sort(second.begin(), second.end());
  EXPECT_EQ(second, (std::vector<int>{second[0], second[1], 4, 5}));
  EXPECT_LE(second[1], 3);
  xavDestroyFaceSet();
}

TEST(FaceSet, ANanCornerIsAPointOfItsOwn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const P n{nan, 0, 0};
  ASSERT_NE(xavStartFaceSet(), nullptr);
  // NaN equals nothing, not even itself: its two segments leave two loose
  // vertices and the loop does not close.
  xavStartFace();
  seg(A, n), seg(n, C), seg(C, A);
  EXPECT_EQ(xavEndFace(), 0);
  xavStartFace();
  seg(A, B), seg(B, C), seg(C, A);
  EXPECT_EQ(xavEndFace(), 1);
  XAV_FACESET* fs = xavEndFaceSet();
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->numPoints, 3);
  xavDestroyFaceSet();
}

TEST(LineSet, ChainsOpenAndClosedPieces) {
  ASSERT_NE(xavStartLineSet(), nullptr);
  seg(A, B), seg(C, D), seg(B, C);
  ASSERT_EQ(xavEndFace(), 1);
  XAV_LINESET* ls = xavEndLineSet();
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(pointsOf(ls->points, ls->numPoints), flat({A, B, C, D}));
  // The point count is the record's first int: a one-entry list of set sizes.
  EXPECT_EQ(*reinterpret_cast<int*>(ls), 4);

  ASSERT_NE(xavStartLineSet(), nullptr);
  seg(A, B), seg(B, C), seg(C, A);
  ASSERT_EQ(xavEndFace(), 1);
  ls = xavEndLineSet();
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(pointsOf(ls->points, ls->numPoints), flat({A, B, C, A}));
  xavDestroyLineSet();
}

TEST(LineSet, TwoPiecesDestroyTheSet) {
  ASSERT_NE(xavStartLineSet(), nullptr);
  seg(A, B), seg(C, D);
  EXPECT_EQ(xavEndFace(), 0);
  EXPECT_EQ(xavEndLineSet(), nullptr);
  EXPECT_EQ(xavStartFace(), nullptr);
  EXPECT_EQ(xavAddSegment(0, 0, 0, 1, 0, 0), 0);
}

TEST(LineSet, AForkDestroysTheSet) {
  ASSERT_NE(xavStartLineSet(), nullptr);
  seg(A, B), seg(A, C), seg(A, D);
  EXPECT_EQ(xavEndFace(), 0);
  EXPECT_EQ(xavEndLineSet(), nullptr);
}

TEST(TaggedBlocks, TagInFrontAndForeignPointersIgnored) {
  auto* block = static_cast<char*>(xavmalloc(10));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block - 4, 3), "xav");
  EXPECT_EQ(block[-1], '\0');
  std::memcpy(block, "123456789", 10);
  block = static_cast<char*>(xavrealloc(block, 4000));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "123456789");
  EXPECT_EQ(std::string(block - 4, 3), "xav");
  EXPECT_EQ(xavrealloc(nullptr, 10), nullptr);
  EXPECT_EQ(xavmalloc(-1), nullptr);
  // A foreign block at the very start of an allocation: nothing in front of
  // it may be read (AddressSanitizer would stop here), nothing happens.
  void* foreign = std::malloc(8);
  EXPECT_EQ(xavrealloc(foreign, 16), nullptr);
  xavfree(foreign);
  std::free(foreign);
  int onStack = 0;
  xavfree(&onStack);
  xavfree(block);
  xavfree(block);  // freed already: no longer tagged, ignored
  xavfree(nullptr);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int gExitCode = 0;

TEST(LogAndExit, ExitLogsAndCallsTheInstalledFunction) {
  char dir[] = "/tmp/xavlogXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/error.log";
  xavLog("before any destination\n");
  xavSetLogFile(path.c_str());
  xavSetExitFun(nullptr);
  xavExit(2);
  EXPECT_EQ(readAll(path), "xavExit... does nothing\n");
  const XAV_EXITFUN keep = [](int code) { gExitCode = code; };
  EXPECT_EQ(xavSetExitFun(keep), keep);
  xavExit(7);
  EXPECT_EQ(gExitCode, 7);
  EXPECT_EQ(readAll(path), "xavExit... does nothing\nxavExit... call exitfun\n");
  const std::string longText(5000, 'x');
  xavLog("%s", longText.c_str());
  EXPECT_EQ(readAll(path).size(), std::string("xavExit... does nothing\nxavExit... call exitfun\n").size() + 4095);
  xavSetExitFun(nullptr);
  xavSetLogFile(nullptr);
  xavLog("after\n");
  EXPECT_EQ(readAll(path).find("after"), std::string::npos);
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
