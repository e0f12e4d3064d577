// The booleans on objects against CGAL's corefinement over a corpus of
// solid pairs: each answer closed, consistently oriented and outward, no
// facet repeated, empty where CGAL's is empty, with CGAL's volume; and the
// union and intersection together hold the volume of both operands.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "cgal_boolean_oracle.h"
#include "objects_fixture.h"
#include "outside_mesh_of.h"

namespace {

using namespace booltest;
using solids::Mesh;
using testkit::ObjectPtr;

// Volumes agree within this share of the larger operand's volume: both
// sides cut the same float meshes, and ours snaps within 0.001.
constexpr double kVolumeShare = 2e-4;

// Every facet fanned into triangles from its first corner.
Mesh triangulated(Mesh m) {
  std::vector<std::vector<int>> faces;
  for (const auto& f : m.faces)
    for (size_t k = 1; k + 1 < f.size(); ++k) faces.push_back({f[0], f[k], f[k + 1]});
  m.faces = faces;
  return m;
}

// An n-sided prism about the z axis.
Mesh cylinder(int n, double r, double z0, double z1) {
  Mesh m;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * 3.14159265358979323846 * i / n;
    m.points.push_back({r * std::cos(t), r * std::sin(t), z0});
    m.points.push_back({r * std::cos(t), r * std::sin(t), z1});
  }
  std::vector<int> bottom, top;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    m.faces.push_back({2 * i, 2 * j, 2 * j + 1, 2 * i + 1});
    bottom.push_back(2 * (n - 1 - i));
    top.push_back(2 * i + 1);
  }
  m.faces.push_back(bottom);
  m.faces.push_back(top);
  return m;
}

// An L of two boxes on the floor z = 0.
Mesh lBoxes(double dx) {
  return solids::merged(solids::box({dx, 0, 0}, {dx + 2, 1, 1}), solids::box({dx, 1.5, 0}, {dx + 1, 3, 1}));
}

// A block stepped in x: x in [-0.5, 0] over z in [-2, 2] beside x in [0, 1]
// over z in [-2.2, 2.1], y in [-0.5, 0.5].  A box on its left side meets the
// step's faces at x = 0 only above z = 2 and below z = -2; in between its
// face runs through the block.  The caps are given in convex pieces.
Mesh steppedBlock() {
  const double profile[8][2] = {{-0.5, -2}, {0, -2}, {0, -2.2}, {1, -2.2}, {1, 2.1}, {0, 2.1}, {0, 2}, {-0.5, 2}};
  Mesh m;
  for (const auto& p : profile) {
    m.points.push_back({p[0], -0.5, p[1]});
    m.points.push_back({p[0], 0.5, p[1]});
  }
  for (int i = 0; i < 8; ++i) {
    const int j = (i + 1) % 8;
    m.faces.push_back({2 * i, 2 * i + 1, 2 * j + 1, 2 * j});
  }
  m.faces.push_back({0, 2, 12, 14});
  m.faces.push_back({6, 8, 10, 12, 2, 4});
  m.faces.push_back({15, 13, 3, 1});
  m.faces.push_back({7, 5, 3, 13, 11, 9});
  return m;
}

struct Pair {
  const char* name;
  Mesh a, b;
};

std::vector<Pair> corpus() {
  using solids::box;
  std::vector<Pair> pairs = {
      {"OffsetCubes", box({0, 0, 0}, {2, 2, 2}), box({1, 1.5, 0.5}, {3, 3, 3})},
      {"CubesSharingAFace", box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1})},
      {"CubeInsideCube", box({1, 1, 1}, {2, 2, 2}), box({0, 0, 0}, {3, 3, 3})},
      {"DisjointCubes", box({0, 0, 0}, {1, 1, 1}), box({2, 2, 2}, {3, 3, 3})},
      {"BoxesOnOneFloor", box({0, 0, 0}, {2, 2, 1}), box({1, 1, 0}, {3, 3, 2})},
      {"BoxesOnOneFloorAsTriangles", triangulated(box({0, 0, 0}, {2, 2, 1})), triangulated(box({1, 1, 0}, {3, 3, 2}))},
      {"LBoxesWhoseBottomsDoNotOverlap", lBoxes(0), solids::box({1.2, 0.5, 0}, {1.8, 2.5, 2})},
      {"SphereAndOffsetSphere1k", solids::moved(solids::icosphere(3), 10), solids::moved(solids::icosphere(3), 10, {3.1, 2.2, 1.3})},
      {"SphereAndOffsetSphere5k", solids::moved(solids::icosphere(4), 10), solids::moved(solids::icosphere(4), 10, {3.1, 2.2, 1.3})},
      {"CubeAndCylinder", box({-1, -1, -1}, {1, 1, 1}), cylinder(64, 0.6, -2, 2)},
      {"BoxHalfTouchingAStep", steppedBlock(), box({-1, -0.5, -2.4}, {0, 0.5, 2.3})},
      // The box's top shares z = 2 with the step's lower top; the rest of it
      // is crossed by the step's walls at x = 1 and y = +-0.5, inside the
      // block between them and outside beyond.
      {"StepCrossingASharedTop", steppedBlock(), box({-1, -1, -3}, {2, 1, 2})},
      // A pad standing on the box's top, and apart from it a tilted post
      // through the top: the top beside the pad is crossed along slanted
      // lines.
      {"TiltedPostThroughATopWithAPad", box({-1, -1, -1}, {2, 1, 1}),
       solids::merged(box({-0.9, -0.5, 1}, {-0.5, 0.5, 2}),
                      solids::rotated(box({0.5, -0.3, 0.5}, {1.2, 0.3, 1.5}), 0.3, 0.2, 0.1, {0, 0, 0}))},
      {"TorusAndBox", solids::torus(24, 12, 2, 0.7), box({0.5, -3.1, -0.3}, {3.3, 3.1, 1.1})},
  };
#ifdef NDEBUG
  // 20,480 triangles each: about two seconds optimised, minutes under the
  // sanitizers of the checked build, so only optimised builds run it.
  pairs.push_back({"SphereAndOffsetSphere20k", solids::moved(solids::icosphere(5), 10),
                   solids::moved(solids::icosphere(5), 10, {3.1, 2.2, 1.3})});
#endif
  return pairs;
}

class Oracle : public testing::TestWithParam<Pair> {
 protected:
  Quiet quiet;
};

double volumeOfMesh(GEN3D* obj) { return testkit::signedVolume(obj); }

TEST_P(Oracle, AgreesWithCgalsCorefinement) {
  const Pair& pair = GetParam();
  ObjectPtr a(shapeOf(pair.a)), b(shapeOf(pair.b));
  const outside::Mesh ma = testkit::outsideMesh(rep(a.get())), mb = testkit::outsideMesh(rep(b.get()));
  const double va = volumeOfMesh(a.get()), vb = volumeOfMesh(b.get());
  const double tolerance = kVolumeShare * std::max(va, vb);
  struct Op {
    const char* name;
    GEN3D* first;
    GEN3D* second;
    int code;
    outside::CgalBoolean cgal;
    bool swap;
  } ops[] = {{"union", a.get(), b.get(), kBoolUnion, outside::CgalBoolean::kUnion, false},
             {"intersection", a.get(), b.get(), kBoolIntersection, outside::CgalBoolean::kIntersection, false},
             {"B minus A", a.get(), b.get(), kBoolBMinusA, outside::CgalBoolean::kAMinusB, true},
             {"A minus B", b.get(), a.get(), kBoolBMinusA, outside::CgalBoolean::kAMinusB, false}};
  double volumes[2] = {0, 0};
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    const outside::CgalBooleanAnswer ref = outside::cgalBoolean(op.swap ? mb : ma, op.swap ? ma : mb, op.cgal);
    ASSERT_TRUE(ref.done);
    ObjectPtr r(boolGEN3DwithGEN3D2(op.first, op.second, op.code));
    if (ref.faces == 0 || ref.volume < tolerance) {
      EXPECT_TRUE(!r || std::fabs(volumeOfMesh(r.get())) < tolerance) << "CGAL's answer is empty";
      continue;
    }
    ASSERT_TRUE(r);
    testkit::expectClosedSolid(r.get());
    EXPECT_TRUE(noRepeatedFacet(r.get()));
    const double v = volumeOfMesh(r.get());
    EXPECT_NEAR(v, ref.volume, tolerance);
    if (op.code == kBoolUnion) volumes[0] = v;
    if (op.code == kBoolIntersection) volumes[1] = v;
  }
  EXPECT_NEAR(volumes[0] + volumes[1], va + vb, 2 * tolerance);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Oracle, testing::ValuesIn(corpus()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
