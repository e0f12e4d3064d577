// Shared helpers of the IGES tests: IGES text built from entities, a read
// of a text or a file with its messages recorded, and a scene import
// without Coin.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/types.h"
#include "iges/iges_bspline.h"
#include "iges/iges_entity.h"
#include "iges/iges_file.h"
#include "iges/iges_messages.h"
#include "iges/igesin.h"

namespace igestest {

// A Global section with every parameter given, two G lines: mm (flag 2),
// scale 1, version 11.
extern const char* const kGlobal;

// One directory entry and its parameter text.
struct TestEntity {
  TestEntity(int type, std::string params, std::string status = "00000000", int form = 0, std::string label = "")
      : type(type), params(std::move(params)), status(std::move(status)), form(form), label(std::move(label)) {}
  // The directory's matrix and view pointers and colour number.
  TestEntity& placed(int matrixPointer, int viewPointer = 0) {
    matrix = matrixPointer, view = viewPointer;
    return *this;
  }
  TestEntity& coloured(int number) {
    colour = number;
    return *this;
  }
  int type;
  std::string params;  // without the type number: "<type>," is put first
  std::string status;  // directory field 9, 8 columns
  int form;
  std::string label;
  int matrix = 0;
  int view = 0;
  int colour = 0;
};

// Lines of 80 columns: data padded to 72 (64 and the pointer for P lines),
// the letter, the sequence number.
std::string igesLine(const std::string& data, char letter, int sequence);
// A whole file: S, G (split at 72 columns), two D lines per entity, its P
// lines (split at 64 columns, pointer 2i + 1), T.  Lines end with lineEnd.
std::string igesText(const std::vector<TestEntity>& entities, const std::string& global = kGlobal,
                     const std::string& lineEnd = "\n");

// Writes text to the file at path (bytes as they are).
void writeText(const std::string& path, const std::string& text);
// Writes text to a file of the test's temporary directory; its path.
std::string writeTemp(const std::string& name, const std::string& text);

struct FileDeleter {
  void operator()(iges::IgesFile* f) const { iges::igesDestroy(f); }
};
using FilePtr = std::unique_ptr<iges::IgesFile, FileDeleter>;

// A read of one file without an exit hook: the exit code (0 read) and the
// messages, the file object kept for inspection.
struct ReadResult {
  int code = 0;
  std::vector<iges::IgesMessage> messages;
  FilePtr file;
  // The numbers of the messages, in order.
  std::vector<int> numbers() const;
};
ReadResult readFile(const std::string& path);
ReadResult readText(const std::string& text);

// Records the reader's messages while alive.
class MessageLog {
 public:
  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  const std::vector<iges::IgesMessage>& messages() const;
};

// translateFile of the import frame, without Coin: the scene text, or
// null (last error set).
class TextImport : public IgesImport {
 public:
  using IgesImport::nothingImported;
  using IgesImport::translateFile;
};

// A test class on type kTestType: Type, an integer, a string pointer, a
// count and a list of that many integers.  Registered once per process.
constexpr int kTestType = 777;
struct TestRecord : iges::Entity {
  int32_t value;
  char* text;
  int32_t count;
  int32_t* list;
};
void registerTestClass();

// A class reading Color Definition entities (type 314) into
// iges::ColorDefinition, unless the reader registers its own.
void registerColourClass();

// The exit code a call ends with (0 when it returns) and the messages it
// reported.
struct Outcome {
  int code = 0;
  std::vector<int> numbers;
  std::vector<iges::IgesMessage> messages;
};
Outcome outcome(const std::function<void()>& call);

// A file as Open CASCADE's IGES reader takes it: read at all, fails in
// its check list, and the distinct edges and faces its transfer gives.
struct OcctRead {
  bool read = false;
  int fails = 0;
  int edges = 0;
  int faces = 0;
};
OcctRead occtRead(const std::string& path);
// The largest distance from the points to the edges Open CASCADE's
// transfer of the file gives; -1 when it gives none.
double occtEdgeDistance(const std::string& path, const std::vector<POINT3D>& points);

using Vec3 = std::array<double, 3>;
// The largest distance from the points to the surfaces (untrimmed) of the
// faces Open CASCADE's transfer of the file gives; -1 when it gives none.
double occtFaceDistance(const std::string& path, const std::vector<Vec3>& points);
inline double pointDistance(const Vec3& a, const Vec3& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
// Open CASCADE's Geom_BSplineCurve built from the curve's knots, Cartesian
// poles and weights, evaluated at each parameter.
std::vector<Vec3> occtValues(const iges::BsplineCurve& c, const std::vector<double>& parameters);

// Tests of the reader's objects: classes registered, default settings, no
// exit hook, and every guarded block freed by the end of the test.
class GuardedObjectsTest : public ::testing::Test {
 protected:
  GuardedObjectsTest();
  ~GuardedObjectsTest() override;

 private:
  long liveAtStart_ = 0;
};

// Destroys an object of the reader's class system (for unique_ptr).
struct ObjectFree {
  void operator()(iges::IgesObject* o) const { iges::igesDestroy(o); }
};

// The scene text of what write() emits, inside one product.
std::string sceneOf(const std::function<void()>& write);

// Open CASCADE's Geom_BSplineSurface of a net (clamped knot vectors).
class OcctSurface {
 public:
  explicit OcctSurface(const iges::BsplineSurface& s);
  ~OcctSurface();
  OcctSurface(const OcctSurface&) = delete;
  OcctSurface& operator=(const OcctSurface&) = delete;
  Vec3 value(double u, double v) const;
  // GeomAPI_ProjectPointOnSurf's nearest (u, v) to p; false when none.
  bool project(const Vec3& p, double& u, double& v) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A trimming curve of a NURBS surface: its linkage (WR_START_NEW or
// WR_ADD_TO_CURRENT), points (u w, v w, w) and knots (none for a polyline).
struct SceneProfile {
  int linkage = 0;
  std::vector<std::array<float, 3>> points;
  std::vector<float> knots;
};

// One point set, line set, NURBS curve or NURBS surface of an imported
// scene: its part (the innermost named node), its points in world
// coordinates in millimetres (homogeneous for NURBS, w = 1 otherwise; a
// surface's net row by row, u fastest), knots (a surface's u knots) and
// diffuse colour.
struct SceneShape {
  enum Kind { kPoints, kLines, kNurbs, kSurface } kind = kPoints;
  std::string part;
  std::vector<std::array<float, 4>> points;
  std::vector<float> knots;
  std::array<float, 3> colour{};
  // A surface's net size, v knots and trimming curves.
  int countU = 0, countV = 0;
  std::vector<float> vKnots;
  std::vector<SceneProfile> profiles;
  std::vector<Vec3> cartesian() const;
  // count points evenly spread over a NURBS curve's domain (the toolkit
  // evaluates them); the points of a set; a surface's count x count grid
  // over its domain.
  std::vector<Vec3> samples(int count) const;
  // A surface's point at (u, v) (de Boor in u on every row, then in v).
  Vec3 surfacePoint(double u, double v) const;
};
// Millimetres per host unit: the writer's scale of a file in millimetres.
double millimetresPerHostUnit();
// The shapes of a scene text in traversal order; errors gets Coin's.
std::vector<SceneShape> sceneShapes(const std::string& text, std::string* errors = nullptr);

// An import through the frame's translateFile: the scene text (ok) or the
// ending (not ok), the messages, and the shapes read back.
struct SceneImport {
  bool ok = false;
  std::string text;
  std::vector<int> numbers;
  std::vector<iges::IgesMessage> messages;
  std::vector<SceneShape> shapes;
  std::string coinErrors;
};
SceneImport importScene(const std::string& path);
SceneImport importEntities(const std::vector<TestEntity>& entities, const std::string& name);

// Whether the import raised the numbered message.
inline bool hasMessage(const SceneImport& s, int n) {
  return std::find(s.numbers.begin(), s.numbers.end(), n) != s.numbers.end();
}
// The distance within which a point lies on a surface of a model of that
// size.
inline double sceneTolerance(double size) { return 1e-5 * (1 + size); }

#ifdef IGESIN_TEST_DATA
// The tests' data folder, with its final slash.
inline const std::string kData = IGESIN_TEST_DATA "/";
#endif
inline constexpr double kPi = std::numbers::pi;

// Knots of a curve of the degree p with count points: steps of 0.2 to 1
// with repeats up to the degree; clamped ends repeat p + 1 times.
std::vector<float> randomKnots(std::mt19937& rng, int p, int count, bool clamped);

}  // namespace igestest
