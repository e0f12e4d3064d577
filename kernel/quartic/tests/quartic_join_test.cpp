// The joins of the four patches of a quad facet, through a stand-in of the
// patch join that accepts two patches only when they share a boundary (its
// result stands for the pair and keeps their boundaries): pairs and halves
// of a quad facet share sides; when the final join fails the two halves
// come out apart; triangles are never joined.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/solids.h"
#include "quartic_fixture.h"

namespace {

using namespace quartictest;
using testkit::ObjectPtr;
using Boundary = std::vector<POINT3D>;

enum class Join { kAll, kNotHalves };
Join gMode = Join::kAll;
int gCalls = 0;
int gUnshared = 0;
// The boundaries of every patch the stand-in made: those of its operands.
std::map<const PATCH_NURBS*, std::vector<Boundary>> gMade;

std::vector<Boundary> boundariesOf(const PATCH_NURBS* p) {
  if (auto it = gMade.find(p); it != gMade.end()) return it->second;
  std::vector<Boundary> out(4);
  const int nu = p->numPtsU, nv = p->numPtsV;
  for (int j = 0; j < nv; ++j) out[0].push_back(p->ctrlPts[0][j]), out[1].push_back(p->ctrlPts[nu - 1][j]);
  for (int i = 0; i < nu; ++i) out[2].push_back(p->ctrlPts[i][0]), out[3].push_back(p->ctrlPts[i][nv - 1]);
  return out;
}

bool same(const Boundary& a, const Boundary& b, bool reversed) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const POINT3D &p = a[i], &q = b[reversed ? b.size() - 1 - i : i];
    if (std::fabs(p.x - q.x) > 1e-5f || std::fabs(p.y - q.y) > 1e-5f || std::fabs(p.z - q.z) > 1e-5f) return false;
  }
  return true;
}

}  // namespace

PATCH_NURBS* Concat_Patch_NURBS(PATCH_NURBS* a, PATCH_NURBS* b) {
  ++gCalls;
  const std::vector<Boundary> ba = boundariesOf(a), bb = boundariesOf(b);
  bool shared = false;
  for (const Boundary& x : ba)
    for (const Boundary& y : bb) shared = shared || same(x, y, false) || same(x, y, true);
  if (!shared) {
    ++gUnshared;
    return nullptr;
  }
  if (gMode == Join::kNotHalves && (gMade.count(a) || gMade.count(b))) return nullptr;
  PATCH_NURBS* j = Affecter_Patch_NURBS(a);
  std::vector<Boundary> both = ba;
  both.insert(both.end(), bb.begin(), bb.end());
  gMade[j] = both;
  return j;
}

namespace {

class QuarticJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = gUnshared = 0;
    gMade.clear();
  }
  testkit::WindowScope window_;
};

TEST_F(QuarticJoin, EachQuadFacetJoinsIntoOneShapeOrTwoHalves) {
  struct {
    const char* name;
    Join mode;
    int shapes;
  } const cases[] = {{"all joins", Join::kAll, 6}, {"final join fails", Join::kNotHalves, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    gMode = c.mode;
    ObjectPtr cube(testkit::unitCube());
    testkit::LeakGuard guard;
    GEN3D* result = InternalSmoothByQuartic(cube.get(), 3, 0.5, 0.5);
    ASSERT_TRUE(result);
    EXPECT_EQ(int(shapesOf(result).size()), c.shapes);
    // Two pairs and their halves per facet, every one sharing a side.
    EXPECT_EQ(gCalls, 6 * 3);
    EXPECT_EQ(gUnshared, 0);
    Free_GEN3D(result);
    EXPECT_EQ(guard.leaked(), 0);
  }
}

TEST_F(QuarticJoin, TrianglesAreNeverJoined) {
  gMode = Join::kAll;
  const POINT3D centre{0, 0, 0};
  ObjectPtr octa(Octaedre_REP3D(2, 2, 2, &centre));
  ObjectPtr result(InternalSmoothByQuartic(octa.get(), 3, 0.5, 0.5));
  ASSERT_TRUE(result);
  EXPECT_EQ(int(shapesOf(result.get()).size()), 8 * 3);
  EXPECT_EQ(gCalls, 0);
}

}  // namespace
