// Module state of the decimator around each test case, and small meshes.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "decim_model.h"
#include "geokern/types.h"
#include "mesh_decimator.h"

class DecimTest : public testing::Test {
 protected:
  void TearDown() override {
    decim::resetSolveMatrix();
    decim::resetColorBuffer();
  }
};

struct TriMesh {
  std::vector<POINT3D> points;
  std::vector<int> triangles;  // three indices per triangle
};

// The closed tetrahedron on (0,0,0), (1,0,0), (0,1,0), (0,0,1), facing out.
TriMesh tetrahedron();
// A flat n x n grid of unit squares in z = 0, two triangles per square
// facing +z.
TriMesh flatGrid(int n);
// The unit icosahedron subdivided `levels` times, points on the unit
// sphere, facing out: 20 * 4^levels triangles.
TriMesh icosphere(int levels);

void feed(decim::MeshDecimator& d, const TriMesh& m);
// checkVertex of every vertex; the first nonzero code, else 0.
int checkAllVertices(decim::DecimModel& m);
