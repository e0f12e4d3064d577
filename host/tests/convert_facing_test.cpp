// IGES surfaces reach every format facing out: a tetrahedron of plain
// B-spline surfaces, of trimmed and of bounded ones (each face's u x v
// pointing out, as Open CASCADE reads them: the IGES tests hold that),
// converted into each export format, encloses a volume of the sign the same
// format gives the tetrahedron as an outward mesh (a mirrored format turns
// both), read from the faces the file lists (facing_volume.py: a face by
// its corners' order, a NURBS surface by its net).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "convert_fixture.h"

namespace convertfacing {
namespace {

const char* const kOutwardTetrahedron =
    "v 10 20 30\nv 11 20 30\nv 10 22 30\nv 10 20 33\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

struct Part {
  const char* name;
  const char* file;   // under the IGES test data's facing/
  bool keepsSurface;  // leaves as NURBS surfaces where a format holds them
};

const Part kParts[] = {
    {"plain", "tetra_plain_surfaces.igs", true},
    {"trimmed", "tetra_trimmed_surfaces.igs", false},
    {"bounded", "tetra_bounded_surfaces.igs", false},
    {"degree4", "tetra_degree4_surfaces.igs", false},
};

struct Format {
  const char* name;
  const char* extension;
};

const Format kFormats[] = {
    {"STL", ".stl"},      {"OBJ", ".obj"},         {"VRML", ".wrl"},       {"Inventor", ".iv"},
    {"DXF", ".dxf"},      {"IGES", ".igs"},        {"POVRay", ".pov"},     {"RIB", ".rib"},
    {"ThreeDGF", ".3DGF"}, {"TrueSpace", ".cob"},  {"LightWave", ".lws"},  {"Cinema4D", ".c4d"},
    {"RayDream", ".rds"}, {"Carrara", ".car"},     {"Artlantis", ".db"},   {"Virtools", ".nmo"},
    {"WebPlayer", ".z3d"},
};

void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }

// The volume the reading of the file stem + extension finds; NaN when it
// does not read it.
double facingVolume(const exporttest::TempDir& dir, const std::string& stem, const std::string& extension) {
  // A LightWave scene is a directory named after it.
  const std::string file = extension == ".lws" ? stem + "/" + stem + extension : stem + extension;
  const auto run = exporttest::runCommand("/usr/bin/python3 '" FACING_VOLUME_SCRIPT "' '" + dir.path(file) + "'");
  if (run.status != 0) return NAN;
  return std::strtod(run.out.c_str(), nullptr);
}

class Facing : public testing::TestWithParam<Format> {};

TEST_P(Facing, IgesSurfacesFaceAsAnOutwardMesh) {
  const std::string ext = GetParam().extension;
  exporttest::TempDir dir;
  convertest::writeBytes(dir.path("in_mesh.obj"), kOutwardTetrahedron);
  const auto made = convertest::convert(dir, "--yes in_mesh.obj mesh" + ext);
  ASSERT_EQ(made.status, 0) << made.err;
  const double outward = facingVolume(dir, "mesh", ext);
  ASSERT_FALSE(std::isnan(outward)) << "the reading refuses the mesh's file";
  for (const Part& part : kParts) {
    SCOPED_TRACE(part.name);
    convertest::writeBytes(dir.path(std::string("in_") + part.name + ".igs"),
                           exporttest::readFile(IGES_TEST_DATA "/facing/" + std::string(part.file)));
    const auto run = convertest::convert(dir, std::string("--yes in_") + part.name + ".igs " + part.name + ext);
    ASSERT_EQ(run.status, 0) << run.err;
    const double volume = facingVolume(dir, part.name, ext);
    ASSERT_FALSE(std::isnan(volume));
    if (outward == 0) {
      // The format gives a mesh no side (IGES writes meshes as paths):
      // only its NURBS surfaces have one, Open CASCADE's.
      if (part.keepsSurface) EXPECT_GT(volume, 0) << "inside out";
      else EXPECT_EQ(volume, 0);
    } else {
      EXPECT_GT(volume * outward, 0) << "inside out against the mesh (" << volume << " against " << outward << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Facing, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace convertfacing
