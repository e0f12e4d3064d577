// The exact output of the quartic smoothing on small closed meshes (joined
// quads, lone triangles, pentagons, a skewed prism mixing both): every
// patch's net, weights and knots and every display point and facet, to the
// last bit, against the output recorded in data/.  The speed work on the
// patch joins and the sampling must change none of it.  On a mismatch the
// output is written beside the build as <name>.actual for comparison.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "geokern/solids.h"
#include "quartic_fixture.h"

namespace {

using namespace quartictest;
using testkit::ObjectPtr;

class QuarticGolden : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// Floats and doubles in hexadecimal: exact, and a changed bit shows.
void hexOut(std::ostream& out, double v) {
  char text[40];
  std::snprintf(text, sizeof text, " %a", v);
  out << text;
}

void dumpPoint(std::ostream& out, const POINT3D& p) {
  hexOut(out, p.x);
  hexOut(out, p.y);
  hexOut(out, p.z);
}

std::string dump(GEN3D* result) {
  std::ostringstream out;
  for (GEN3D* s : shapesOf(result)) {
    const REP3D* r = rep(s);
    const PATCH_NURBS* p = patchOf(s);
    out << "patch " << p->numPtsU << " " << p->numPtsV << " " << p->degreeU << " " << p->degreeV << "\n";
    for (int i = 0; i < p->numPtsU; ++i)
      for (int j = 0; j < p->numPtsV; ++j) {
        dumpPoint(out, p->ctrlPts[i][j]);
        hexOut(out, p->weights[i][j]);
        out << "\n";
      }
    for (int k = 0; k < p->numKnotsU; ++k) hexOut(out, p->knotsU[k]);
    out << "\n";
    for (int k = 0; k < p->numKnotsV; ++k) hexOut(out, p->knotsV[k]);
    out << "\nshape " << r->numPts << " " << r->numFacets << " " << r->numEdges << "\n";
    for (int i = 0; i < r->numPts; ++i) {
      dumpPoint(out, r->points[i]);
      out << "\n";
    }
    for (int i = 0; i < r->facetLen; ++i) out << " " << r->facets[i];
    out << "\n";
  }
  return out.str();
}

// A triangular prism, skewed and tapered so that no two patches are alike:
// two triangles and three quads.
GEN3D* skewedPrism() {
  return testkit::makeShape({{0, 0, 0}, {2, 0, 0.2f}, {0.4f, 0, 1.7f}, {0.3f, 1.5f, 0.1f}, {1.6f, 1.3f, 0.5f},
                             {0.5f, 1.4f, 1.2f}},
                            {3, 0, 2, 1, 3, 3, 4, 5, 4, 0, 1, 4, 3, 4, 1, 2, 5, 4, 4, 2, 0, 3, 5});
}

struct GoldenCase {
  const char* name;
  GEN3D* (*make)();
  int steps;
};

const GoldenCase kGoldenCases[] = {
    {"cube", testkit::unitCube, 3},
    {"octahedron", octahedron, 2},
    {"dodecahedron", dodecahedron, 1},
    {"skewed_prism", skewedPrism, 4},
};

class QuarticGoldenCase : public QuarticGolden, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(QuarticGoldenCase, OutputIsTheRecordedOne) {
  const GoldenCase& c = GetParam();
  ObjectPtr mesh(c.make());
  ObjectPtr result(InternalSmoothByQuartic(mesh.get(), c.steps, 0.5, 0.5));
  ASSERT_TRUE(result);
  const std::string actual = dump(result.get());
  std::ifstream in(std::string(KYREL_TEST_DATA) + "/" + c.name + ".golden");
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::ofstream(std::string(c.name) + ".actual") << actual;
    FAIL() << c.name << ": output differs from data/" << c.name << ".golden (written to " << c.name << ".actual)";
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, QuarticGoldenCase, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
