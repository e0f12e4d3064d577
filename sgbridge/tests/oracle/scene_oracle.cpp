// The scene check held against Coin itself.  For each seed the grammar
// makes a scene (scene_grammar.h); plain Coin reads it, traverses it with a
// callback action as the import does, and releases it in a child process,
// on the stack the import would give it, within a budget of processor time
// and memory, counting the triangles it makes by the kind of shape that
// makes them (Kind), their area and their box; `kyrel convert` reads it in
// another, watched alike, and writes an STL, whose triangles are counted
// alike.  Every scene Coin's read crashes on, hangs on or reads past the
// budget must be refused by the import (one that only Coin's traversal
// fails on may be refused with a reason, or read); every scene Coin reads
// and traverses within the budget must be read, within Coin's memory
// budget, its triangles Coin's kind by kind (kTolerances), unless the
// scene stands past a limit README states; the import itself never
// crashes, hangs nor passes the memory budget.  The most time and memory
// each side took ends the run's report.  A disagreement is printed, and the
// scene with Coin's and the import's words is kept in --keep's folder
// (scene_oracle_kept in the working directory by default).  --plant runs
// imports given faults on purpose (kPlants) and ends well only where each
// makes every seed it touches a disagreement; --write writes the seeds'
// scenes and reads none.
//
//   scene_oracle --kyrel PATH [--seeds 0-99,120] [--scale small|full] [--jobs N] [--keep DIR]
//                [--form NAME] [--ok-seconds S] [--hang-seconds S] [--ok-mib M] [--over-mib M]
//                [--plant doubled,moved,dropped,refused,projective|all] [--write DIR]
//
// Exit 0 when Coin and the import agree on every seed (every planted
// fault seen), 1 when they do not, 2 for a usage error.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zlib.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedNurbsSurface.h>
#include <Inventor/nodes/SoIndexedTriangleStripSet.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoQuadMesh.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>

#include "scene_grammar.h"
#include "sgbridge/scene_stack.h"

namespace fs = std::filesystem;
using oracle::LimitSide;
using oracle::Scale;
using oracle::Scene;

namespace {

struct Options {
  std::string kyrel, plugins, form;
  std::string keep = "scene_oracle_kept";  // where a disagreement's scene is kept
  std::vector<uint64_t> seeds;
  Scale scale = Scale::Small;
  int jobs = 1;
  double okSeconds = 5, hangSeconds = 30;
  long okMib = 512, overMib = 1024;
  bool verbose = false;
  // Imports wrong on purpose (Plant): the run passes when every seed
  // disagrees under each.
  std::vector<std::string> plants;
  std::string plant;  // the one the import is run with now
  std::string write;  // --write DIR: the seeds' scenes written there, none read
};

// The faults an import can be given on purpose, to show the oracle sees
// each: every triangle written twice; the scene moved by a fiftieth of its
// box's diagonal; the last shape's solid left out; a refusal; a projective
// matrix read as if w were 1 (its last column taken as 0 0 0 1).
const std::vector<std::string> kPlants = {"doubled", "moved", "dropped", "refused", "projective"};

bool parseSeeds(const std::string& text, std::vector<uint64_t>* seeds) {
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    const size_t dash = part.find('-');
    char* end = nullptr;
    const uint64_t first = std::strtoull(part.c_str(), &end, 10);
    uint64_t last = first;
    if (dash != std::string::npos) last = std::strtoull(part.c_str() + dash + 1, &end, 10);
    if (*end || last < first) return false;
    for (uint64_t s = first; s <= last; ++s) seeds->push_back(s);
  }
  return !seeds->empty();
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";

// The bytes the import hands Coin: gzip inflated, a UTF-8 mark dropped.
size_t sceneBytes(const fs::path& path) {
  gzFile gz = gzopen(path.c_str(), "rb");
  size_t bytes = 0;
  if (gz) {
    char buffer[1 << 16];
    int n;
    while ((n = gzread(gz, buffer, sizeof buffer)) > 0) bytes += size_t(n);
    gzclose(gz);
  }
  const std::string head = readAll(path).substr(0, 3);
  if (head == "\xef\xbb\xbf" && bytes >= 3) bytes -= 3;
  return bytes;
}

// ---- children ----

// The kinds of shape whose triangles the comparison holds apart, by how
// the import converts them: from Coin's own triangles or a triangulation
// that makes the same ones (alike: the same count, the same area); faces
// of face sets, which the import triangulates itself (the same count and
// area where Coin's fan of a face covers it: a convex face; a non-convex
// one Coin fans across its outline); spheres, cones and cylinders, which
// the import tessellates afresh where Coin follows its complexity; NURBS
// surfaces, sampled afresh; and shapes README says the import passes over
// (a vertex node of another type), which may give nothing.
enum Kind { kAlike, kFaces, kRound, kNurbs, kPassed, kKinds };
constexpr const char* kKindNames[kKinds] = {"alike", "faces", "round", "NURBS", "passed over"};
// The kinds the import tessellates afresh: their sides of the box may move.
constexpr bool tessellatedAfresh(Kind k) { return k == kRound || k == kNurbs; }

// A box of points; empty until the first.
struct Box {
  bool any = false;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  void add(const double p[3]) { extend(lo, hi, &any, p); }
  static void extend(double lo[3], double hi[3], bool* any, const double p[3]) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = *any ? std::min(lo[k], p[k]) : p[k];
      hi[k] = *any ? std::max(hi[k], p[k]) : p[k];
    }
    *any = true;
  }
};

// What a read gave: triangles and their box, in the scene file's frame,
// and by kind their count, those of no area and their area.
struct Figures {
  bool known = false;
  long long triangles = 0;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool finite = true, any = false;
  bool pastCoordinates = false;  // Coin's triangles took coordinates past those it has
  long long count[kKinds] = {}, flat[kKinds] = {};
  double area[kKinds] = {};
  // How far the rounding of the corners' floats may move the area of the
  // triangles of some area (addTriangle).
  double rounding = 0;
  // The boxes of the kinds the import tessellates as Coin does (sharp) and
  // of those it tessellates afresh (round and NURBS), Coin's side only.
  Box sharp, afresh;
  Kind current = kAlike;  // the kind of the shape whose triangles come
  void add(const double p[3]) {
    Box::extend(lo, hi, &any, p);
    (tessellatedAfresh(current) ? afresh : sharp).add(p);
  }
  // The box holds the triangles of some area: one of none either side may
  // drop (the import leaves degenerate faces out).
  void addTriangle(const double a[3], const double b[3], const double c[3]) {
    for (const double* p : {a, b, c})
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(p[k])) finite = false;
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double twice = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ++triangles;
    ++count[current];
    // No area beside the rounding of its corners' floats: beside its own
    // size (a sliver a hundred thousand times longer than high), or beside
    // where its corners stand.  A coordinate of Coin's is a float matrix
    // product (three products, three sums, a division by w: seven roundings
    // of half a step, a step 2^-23 of the largest magnitude M of that
    // coordinate, or 2^-149 below the normal range), one of the import's a
    // float written in decimal: either stands off by at most
    // d = 2^-21 M + 2^-147.  Then each edge's component k is off by 2 d_k,
    // and the normal's component along x, u_y v_z - u_z v_y, by at most
    // 4 (d_y s_z + d_z s_y) + 8 d_y d_z (s_k the larger edge component on
    // k), and so on round the axes.  A triangle none of whose components
    // passes that has no area rounding could not make: the quads of a cube
    // squashed to a segment far from the origin, four points in a row whose
    // halves have either some or none, while the caps of a cylinder of a
    // denormal radius, whose corners stand that near the axis, keep theirs.
    const double scale = std::max({std::abs(u[0]), std::abs(u[1]), std::abs(u[2]), std::abs(v[0]), std::abs(v[1]),
                                   std::abs(v[2])});
    double off[3], edge[3];
    for (int k = 0; k < 3; ++k) {
      off[k] = std::ldexp(std::max({std::abs(a[k]), std::abs(b[k]), std::abs(c[k])}), -21) + std::ldexp(1.0, -147);
      edge[k] = std::max(std::abs(u[k]), std::abs(v[k]));
    }
    bool beyondRounding = false;
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      beyondRounding = beyondRounding || std::abs(n[k]) > 4 * (off[i] * edge[j] + off[j] * edge[i]) + 8 * off[i] * off[j];
    }
    if (!(twice > 1e-5 * scale * scale) || !beyondRounding) {
      ++flat[current];
      return;
    }
    area[current] += twice / 2;
    // Each corner of one side stands off the other's by 2 d at most on
    // each axis, and a corner moved by m moves the area by at most half the
    // opposite edge times m: the triangle's area by its perimeter times |d|.
    const double w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const auto length = [](const double* e) { return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]); };
    rounding += (length(u) + length(v) + length(w)) * length(off);
    add(a), add(b), add(c);
  }
  double totalArea() const {
    double a = 0;
    for (double x : area) a += x;
    return a;
  }
  std::string text() const {
    if (!known) return "no figures";
    char t[300];
    std::snprintf(t, sizeof t, "%lld triangles of area %.6g, box %.4g %.4g %.4g .. %.4g %.4g %.4g", triangles,
                  totalArea(), lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    std::string s = t;
    for (int k = 1; k < kKinds; ++k)
      if (count[k]) {
        std::snprintf(t, sizeof t, "; %s %lld (%lld flat) of area %.6g", kKindNames[k], count[k], flat[k], area[k]);
        s += t;
      }
    return s + std::string(pastCoordinates ? ", some past the coordinates" : "");
  }
};

struct Outcome {
  enum Kind { Ok, Error, Crash, Hang, OverMemory } kind = Ok;
  double seconds = 0;  // processor time, user and system
  long peakMib = 0;    // largest resident set
  int status = 0;
  std::string words;  // what the process said
  bool traversal = false;  // Coin failed in the traversal, the scene read
  Figures figures;
};

const char* named(Outcome::Kind k) {
  switch (k) {
    case Outcome::Ok: return "read";
    case Outcome::Error: return "read error";
    case Outcome::Crash: return "crash";
    case Outcome::Hang: return "hang";
    case Outcome::OverMemory: return "over the memory budget";
  }
  return "?";
}

long peakMib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6) / 1024;
  return 0;
}

// Processor time a running process has taken, user and system.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k)
    if (k == 14 || k == 15) ticks += std::atof(field.c_str());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

struct Child {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point start;
  bool done = false, killedForTime = false, killedForMemory = false;
  int status = 0;
  long peak = 0;
  double seconds = 0, wall = 0;
};

// Starts body in a child of its own process group, its output to log.
template <class Body>
Child spawn(const fs::path& dir, const fs::path& log, Body body) {
  Child c;
  c.start = std::chrono::steady_clock::now();
  c.pid = fork();
  if (c.pid == 0) {
    setpgid(0, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    if (chdir(dir.c_str()) != 0) _exit(99);
    body();
    _exit(98);
  }
  return c;
}

// Waits for the children, killing one that passes the processor time or
// the memory limit; one that waits rather than works is
// killed once the wall clock passes ten times the limit (on a machine
// loaded five times over a process still gets its processor time first).  Time and
// memory are the child's own, as its end reports them.
void watch(std::vector<Child*> children, double hangSeconds, long overMib) {
  const double wallLimit = std::max(10 * hangSeconds, hangSeconds + 60);
  for (;;) {
    bool running = false;
    for (size_t i = 0; i < children.size(); ++i) {
      Child& c = *children[i];
      if (c.done) continue;
      const long peak = peakMib(c.pid);
      if (peak > c.peak) c.peak = peak;
      const double cpu = cpuSeconds(c.pid);
      if (cpu > c.seconds) c.seconds = cpu;
      int status = 0;
      rusage usage{};
      const pid_t r = wait4(c.pid, &status, WNOHANG, &usage);
      c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
      if (r == c.pid) {
        c.done = true;
        c.status = status;
        c.seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        c.peak = std::max(c.peak, long(usage.ru_maxrss / 1024));
        continue;
      }
      running = true;
      if (c.seconds > hangSeconds || c.wall > wallLimit) {
        c.killedForTime = true;
        kill(-c.pid, SIGKILL);
      } else if (c.peak > overMib) {
        c.killedForMemory = true;
        kill(-c.pid, SIGKILL);
      }
    }
    if (!running) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Said by the Coin child once the scene is read, before its traversal.
constexpr std::string_view kTraversing = "coin: read; traversing\n";

// Coin's triangles, counted and boxed in the file's frame.
void onTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                const SoPrimitiveVertex* c) {
  auto* figures = static_cast<Figures*>(data);
  const SbMatrix& model = action->getModelMatrix();
  double corners[3][3];
  int k = 0;
  for (const SoPrimitiveVertex* v : {a, b, c}) {
    SbVec3f p;
    model.multVecMatrix(v->getPoint(), p);
    corners[k][0] = p[0], corners[k][1] = p[1], corners[k][2] = p[2];
    ++k;
  }
  figures->addTriangle(corners[0], corners[1], corners[2]);
}

// Whether a shape that makes triangles takes a coordinate past those it
// has (its own VertexProperty's or VRML Coordinate's, else the state's):
// Coin reads past its array there, so its triangles and box are whatever
// memory lies beyond, where the import passes over the faces.
bool pastCoordinates(SoCallbackAction* action, const SoNode* node) {
  const auto outside = [](const SoMFInt32& indices, int32_t lowest, long long count) {
    for (int i = 0; i < indices.getNum(); ++i)
      if (indices[i] < lowest || indices[i] >= count) return true;
    return false;
  };
  if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId())) {
    const auto* shape = static_cast<const SoVRMLIndexedFaceSet*>(node);
    const SoNode* coord = shape->coord.getValue();
    if (!coord || !coord->isOfType(SoVRMLCoordinate::getClassTypeId())) return false;
    return outside(shape->coordIndex, -1, static_cast<const SoVRMLCoordinate*>(coord)->point.getNum());
  }
  long long count = SoCoordinateElement::getInstance(action->getState())->getNum();
  if (node->isOfType(SoVertexShape::getClassTypeId())) {
    const SoNode* property = static_cast<const SoVertexShape*>(node)->vertexProperty.getValue();
    if (property && property->isOfType(SoVertexProperty::getClassTypeId()) &&
        static_cast<const SoVertexProperty*>(property)->vertex.getNum() > 0)
      count = static_cast<const SoVertexProperty*>(property)->vertex.getNum();
  }
  if (node->isOfType(SoIndexedFaceSet::getClassTypeId()))
    return outside(static_cast<const SoIndexedFaceSet*>(node)->coordIndex, -1, count);
  if (node->isOfType(SoIndexedTriangleStripSet::getClassTypeId()))
    return outside(static_cast<const SoIndexedTriangleStripSet*>(node)->coordIndex, -1, count);
  if (node->isOfType(SoIndexedNurbsSurface::getClassTypeId()))
    return outside(static_cast<const SoIndexedNurbsSurface*>(node)->coordIndex, 0, count);
  if (node->isOfType(SoNurbsSurface::getClassTypeId())) {
    const auto* shape = static_cast<const SoNurbsSurface*>(node);
    return (long long)shape->numUControlPoints.getValue() * shape->numVControlPoints.getValue() > count;
  }
  // The others start at startIndex; a face set's or strip set's one
  // count may be -1, for the rest.
  const SoMFInt32* counts = nullptr;
  long long used = 0;
  if (node->isOfType(SoFaceSet::getClassTypeId())) counts = &static_cast<const SoFaceSet*>(node)->numVertices;
  else if (node->isOfType(SoTriangleStripSet::getClassTypeId()))
    counts = &static_cast<const SoTriangleStripSet*>(node)->numVertices;
  else if (node->isOfType(SoQuadMesh::getClassTypeId())) {
    const auto* mesh = static_cast<const SoQuadMesh*>(node);
    const long long rows = mesh->verticesPerColumn.getValue(), columns = mesh->verticesPerRow.getValue();
    if (rows < 0 || columns < 0) return true;
    used = rows * columns;
  } else {
    return false;
  }
  const long long start = static_cast<const SoNonIndexedShape*>(node)->startIndex.getValue();
  if (counts)
    for (int i = 0; i < counts->getNum(); ++i) {
      if ((*counts)[i] == -1 && counts->getNum() == 1) used = count - start;
      else if ((*counts)[i] < 0) return true;
      else used += (*counts)[i];
    }
  return start < 0 || start + used > count;
}

// Which kind a shape's triangles are of (Kind).
Kind kindOf(const SoNode* node) {
  // A vertex node of another type than the field's own (README: passed over).
  static const std::pair<const char*, const char*> kHolders[] = {{"vertexProperty", "VertexProperty"},
                                                                 {"coord", "Coordinate"},
                                                                 {"normal", "Normal"},
                                                                 {"color", "Color"},
                                                                 {"texCoord", "TextureCoordinate"}};
  for (const auto& [name, held] : kHolders) {
    const SoField* field = const_cast<SoNode*>(node)->getField(name);
    if (!field || !field->isOfType(SoSFNode::getClassTypeId())) continue;
    const SoNode* value = static_cast<const SoSFNode*>(field)->getValue();
    if (!value) continue;
    std::string type = value->getTypeId().getName().getString();
    if (type.starts_with("VRML")) type = type.substr(4);
    if (!type.starts_with(held)) return kPassed;
  }
  if (node->isOfType(SoSphere::getClassTypeId()) || node->isOfType(SoCone::getClassTypeId()) ||
      node->isOfType(SoCylinder::getClassTypeId()))
    return kRound;
  if (node->isOfType(SoNurbsSurface::getClassTypeId()) || node->isOfType(SoIndexedNurbsSurface::getClassTypeId()))
    return kNurbs;
  if (node->isOfType(SoIndexedFaceSet::getClassTypeId()) || node->isOfType(SoFaceSet::getClassTypeId()) ||
      node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId()))
    return kFaces;
  return kAlike;
}

// The file the Coin child writes its figures to once it has traversed,
// and the one it writes those of the shapes before each shape to (what
// Coin made before its traversal failed).
constexpr const char* kCoinFigures = "coin.figures";
constexpr const char* kCoinPartial = "coin.partial";

void writeFigures(const Figures& f, const char* file = kCoinFigures);

SoCallbackAction::Response onShape(void* data, SoCallbackAction* action, const SoNode* node) {
  auto* figures = static_cast<Figures*>(data);
  writeFigures(*figures, kCoinPartial);
  if (pastCoordinates(action, node)) figures->pastCoordinates = true;
  figures->current = kindOf(node);
  // A vertex node of another type that Coin runs in its shape's state (a
  // node kit's shape, say) makes triangles of its own below that shape:
  // passed over with it.
  const SoPath* path = action->getCurPath();
  for (int i = 0; i + 1 < path->getLength() && figures->current != kPassed; ++i)
    if (const SoNode* above = path->getNode(i); above->isOfType(SoShape::getClassTypeId()) && kindOf(above) == kPassed)
      figures->current = kPassed;
  return SoCallbackAction::CONTINUE;
}

void writeFigures(const Figures& f, const char* file) {
  FILE* out = std::fopen(file, "w");
  if (!out) return;
  std::fprintf(out, "%lld %d %.9g %.9g %.9g %.9g %.9g %.9g %d\n", f.triangles, f.finite ? 1 : 0, f.lo[0], f.lo[1],
               f.lo[2], f.hi[0], f.hi[1], f.hi[2], f.pastCoordinates ? 1 : 0);
  for (int k = 0; k < kKinds; ++k) std::fprintf(out, "%lld %lld %.17g\n", f.count[k], f.flat[k], f.area[k]);
  for (const Box* b : {&f.sharp, &f.afresh})
    std::fprintf(out, "%d %.9g %.9g %.9g %.9g %.9g %.9g\n", b->any ? 1 : 0, b->lo[0], b->lo[1], b->lo[2], b->hi[0],
                 b->hi[1], b->hi[2]);
  std::fprintf(out, "%.17g\n", f.rounding);
  std::fclose(out);
}

// Read with strtod, which takes the "inf" and "nan" printf writes.
Figures readFigures(const fs::path& path) {
  Figures f;
  std::istringstream in(readAll(path));
  std::string word[9];
  for (std::string& w : word)
    if (!(in >> w)) return f;
  f.triangles = std::atoll(word[0].c_str());
  f.finite = word[1] != "0";
  f.pastCoordinates = word[8] != "0";
  for (int k = 0; k < 3; ++k) {
    f.lo[k] = std::strtod(word[2 + k].c_str(), nullptr);
    f.hi[k] = std::strtod(word[5 + k].c_str(), nullptr);
  }
  for (int k = 0; k < kKinds; ++k) {
    std::string area;
    if (!(in >> f.count[k] >> f.flat[k] >> area)) return Figures{};
    f.area[k] = std::strtod(area.c_str(), nullptr);
    f.any = f.any || f.count[k] > f.flat[k];
  }
  for (Box* b : {&f.sharp, &f.afresh}) {
    std::string w[7];
    for (std::string& x : w)
      if (!(in >> x)) return Figures{};
    b->any = w[0] != "0";
    for (int k = 0; k < 3; ++k) {
      b->lo[k] = std::strtod(w[1 + k].c_str(), nullptr);
      b->hi[k] = std::strtod(w[4 + k].c_str(), nullptr);
    }
  }
  std::string rounding;
  if (!(in >> rounding)) return Figures{};
  f.rounding = std::strtod(rounding.c_str(), nullptr);
  f.known = true;
  return f;
}

// The import's triangles from the STL it wrote, brought back to the scene
// file's frame: STL's X, Y, Z are the scene's Z, -X, -Y, and an Inventor
// file's X, Y, Z ten times the scene's Z, X, Y (README's table of axes).
Figures stlFigures(const fs::path& stl, bool inventor) {
  Figures f;
  const std::string bytes = readAll(stl);
  f.known = true;  // an import that ends well and writes nothing made no triangle
  // A triangle's corners, brought to the scene's frame.
  double corners[3][3];
  const auto add = [&](int corner, double x, double y, double z) {
    const double sceneX = -y, sceneY = -z, sceneZ = x;
    const double point[3] = {inventor ? 10 * sceneZ : sceneX, inventor ? 10 * sceneX : sceneY,
                             inventor ? 10 * sceneY : sceneZ};
    std::copy(point, point + 3, corners[corner]);
    if (corner == 2) f.addTriangle(corners[0], corners[1], corners[2]);
  };
  long long corner = 0;
  if (bytes.starts_with("solid") && bytes.find("facet") != std::string::npos) {
    std::istringstream in(bytes);
    std::string word;
    // Each number is the shortest text that reads back as the float the
    // import wrote, not that float's value: read as a double, it stands up
    // to half a float's step off, which far from the origin (a step of
    // 0.002 at 2e4) moves a small shape's area by far more than 1e-4.
    while (in >> word)
      if (word == "vertex") {
        float x = 0, y = 0, z = 0;
        in >> x >> y >> z;
        add(int(corner++ % 3), x, y, z);
      }
  } else if (bytes.size() >= 84) {
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    for (uint32_t t = 0; t < count && 84 + size_t(t + 1) * 50 <= bytes.size(); ++t)
      for (int v = 0; v < 3; ++v) {
        float p[3];
        std::memcpy(p, bytes.data() + 84 + size_t(t) * 50 + 12 + size_t(v) * 12, 12);
        add(v, p[0], p[1], p[2]);
      }
  }
  f.known = true;
  return f;
}

// Plain Coin: SoDB::readAll, a callback action with triangle callbacks over
// the scene as the import traverses it (Coin's nodes cast some node fields
// only there), and the release, on a thread whose stack is the one the
// import gives a scene of these bytes.
[[noreturn]] void coinRead(const std::string& file, size_t bytes) {
  struct Job {
    std::string file;
    int code = 2;
  } job{file};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, sgbridge::sceneStackBytes(bytes));
  pthread_t thread;
  const auto run = [](void* data) -> void* {
    auto* j = static_cast<Job*>(data);
    SoInput input;
    if (!input.openFile(j->file.c_str())) return nullptr;
    SoSeparator* root = SoDB::readAll(&input);
    j->code = root ? 0 : 3;
    if (root) {
      root->ref();
      std::fwrite(kTraversing.data(), 1, kTraversing.size(), stdout);
      std::fflush(stdout);
      Figures figures;
      SoCallbackAction traversal;
      traversal.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &figures);
      traversal.addPreCallback(SoShape::getClassTypeId(), onShape, &figures);
      traversal.apply(root);
      writeFigures(figures);
      root->unref();
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, run, &job) != 0) _exit(97);
  pthread_join(thread, nullptr);
  std::fflush(nullptr);
  _exit(job.code);
}

// Coin's own binary of the text: read, then written by SoWriteAction.
[[noreturn]] void coinBinary(const std::string& text, const std::string& binary) {
  SoInput input;
  if (!input.openFile(text.c_str())) _exit(3);
  SoSeparator* root = SoDB::readAll(&input);
  if (!root) _exit(3);
  root->ref();
  SoOutput out;
  out.setBinary(TRUE);
  if (!out.openFile(binary.c_str())) _exit(4);
  SoWriteAction write(&out);
  write.apply(root);
  out.closeFile();
  root->unref();
  _exit(0);
}

[[noreturn]] void execImport(const Options& o, const std::string& file) {
  std::vector<std::string> args = {o.kyrel, "convert", "--quiet"};
  if (!o.plugins.empty()) args.insert(args.end(), {"--plugins", o.plugins});
  args.insert(args.end(), {"--", file, "out.stl"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(96);
}

// The STL's solids, each from "solid" to its "endsolid" line.
std::vector<std::string> solids(const std::string& stl) {
  std::vector<std::string> all;
  for (size_t at = stl.find("solid"); at != std::string::npos;) {
    const size_t end = stl.find("endsolid", at);
    if (end == std::string::npos) break;
    const size_t next = std::min(stl.size(), stl.find('\n', end) + 1);
    all.push_back(stl.substr(at, next - at));
    at = stl.find("solid", next);
  }
  return all;
}

// The import given a fault on purpose (Options::plant), in its child: the
// real import run, its STL then spoilt.
[[noreturn]] void runImport(const Options& o, const std::string& file, const std::string& twinFile) {
  if (o.plant.empty()) execImport(o, file);
  if (o.plant == "refused") {
    std::printf("planted: the scene is refused\n");
    _exit(1);
  }
  const pid_t pid = fork();
  if (pid == 0) execImport(o, o.plant == "projective" && !twinFile.empty() ? twinFile : file);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 97);
  const std::vector<std::string> all = solids(readAll("out.stl"));
  // A fiftieth of the box's diagonal along STL's X (the scene's Z).
  const Figures f = stlFigures("out.stl", false);
  double diagonal = 0;
  for (int k = 0; k < 3; ++k) diagonal += (f.hi[k] - f.lo[k]) * (f.hi[k] - f.lo[k]);
  const double shift = 0.02 * std::sqrt(diagonal);
  std::string stl;
  for (size_t k = 0; k < all.size(); ++k) {
    if (o.plant == "dropped" && k + 1 == all.size()) break;
    if (o.plant != "doubled" && o.plant != "moved") {
      stl += all[k];
      continue;
    }
    std::istringstream in(all[k]);
    std::string line, facet;
    while (std::getline(in, line)) {
      if (o.plant == "moved" && line.find("vertex") != std::string::npos) {
        std::istringstream words(line);
        std::string word;
        double x = 0, y = 0, z = 0;
        words >> word >> x >> y >> z;
        char moved[200];
        std::snprintf(moved, sizeof moved, "          vertex %.9g %.9g %.9g", x + shift, y, z);
        line = moved;
      }
      if (o.plant == "doubled" && line.find("facet normal") != std::string::npos) facet.clear();
      facet += line + "\n";
      stl += line + "\n";
      if (o.plant == "doubled" && line.find("endfacet") != std::string::npos) stl += facet;
    }
  }
  writeAll("out.stl", stl);
  _exit(0);
}

// What a child took and said.
Outcome measured(const Child& c, const fs::path& log) {
  Outcome out;
  out.seconds = c.seconds;
  out.peakMib = c.peak;
  out.status = c.status;
  out.words = readAll(log);
  return out;
}

Outcome coinOutcome(const Child& c, const fs::path& dir, const Options& o) {
  Outcome out = measured(c, dir / "coin.log");
  if (c.killedForTime) out.kind = Outcome::Hang;
  else if (c.killedForMemory || c.peak > o.overMib) out.kind = Outcome::OverMemory;
  else if (WIFSIGNALED(c.status) || WEXITSTATUS(c.status) > 3) out.kind = Outcome::Crash;
  else if (c.seconds > o.hangSeconds) out.kind = Outcome::Hang;
  else out.kind = WEXITSTATUS(c.status) == 0 ? Outcome::Ok : Outcome::Error;
  out.traversal = out.kind != Outcome::Ok && out.words.find(kTraversing) != std::string::npos;
  if (out.kind == Outcome::Ok) out.figures = readFigures(dir / kCoinFigures);
  if (out.traversal) out.figures = readFigures(dir / kCoinPartial);
  return out;
}

Outcome importOutcome(const Child& c, const fs::path& dir, bool inventor) {
  Outcome out = measured(c, dir / "import.log");
  if (c.killedForTime) out.kind = Outcome::Hang;
  else if (c.killedForMemory) out.kind = Outcome::OverMemory;
  else if (WIFSIGNALED(c.status) || (WEXITSTATUS(c.status) != 0 && WEXITSTATUS(c.status) != 1)) out.kind = Outcome::Crash;
  else out.kind = WEXITSTATUS(c.status) == 0 ? Outcome::Ok : Outcome::Error;
  if (out.kind == Outcome::Ok) out.figures = stlFigures(dir / "out.stl", inventor);
  return out;
}

std::string described(const Outcome& o) {
  char text[200];
  std::snprintf(text, sizeof text, "%s (%.2f s processor, %ld MiB, status %d", named(o.kind), o.seconds, o.peakMib,
                o.status);
  return text + (o.figures.known ? "; " + o.figures.text() : "") + ")";
}

// The triangles Coin generates for texts, extrusions and the other shapes
// the import takes as triangles: README's cap for a whole scene.
constexpr long long kTriangleCap = 2000000;

// Whether the scene stands past a limit README states, by its own figures:
// its side of a limit as the generator made it, what it holds that a
// stated rule refuses (marked "stated:" by the generator; the binary scan's
// refusals in binary only), and what Coin's read of it gives (a point past
// the float range, triangles past the cap).
std::string statedLimit(const Scene& scene, const Outcome& coin) {
  if (scene.side == LimitSide::Over) return scene.limit;
  // A vertex node of another type is passed over with its shape, which
  // excuses that shape's triangles (kPassed), never a refusal.
  for (const std::string& m : scene.marks)
    if (m.starts_with("stated:") && m != "stated:foreign-vertex-node" &&
        (m != "stated:binary-unchecked" || scene.marked("binary")))
      return m.substr(7);
  if (coin.figures.known && !coin.figures.finite) return "float range";
  if (coin.figures.triangles > kTriangleCap) return "triangles";
  return "";
}

// How far the import's triangles of a kind may stand from Coin's: their
// count (alike: Coin's, less any of no area the import drops), their area
// as a fraction of Coin's, and the sides of the kind's box and its centre
// as fractions of the scene's diagonal.  A round shape's tessellation lies
// inside the shape on both sides, short of its extremes by up to a
// twentieth where Coin's complexity is low, alike on opposite sides: its
// box's centre stays.
struct Tolerance {
  bool countAlike;           // the same triangles, less those of no area
  double area, box, centre;  // fractions
};
constexpr Tolerance kTolerances[kKinds] = {
    {true, 1e-4, 1e-3, 1e-3},   // alike: Coin's own triangles, or the same faces of a box
    {true, 1e-4, 1e-3, 1e-3},   // faces: every simple face makes as many triangles either way
    {false, 0.1, 0.05, 5e-3},   // round: Coin's complexity against the import's own tessellation
    {false, 0.25, 0.05, 5e-3},  // NURBS: sampled afresh
    {false, 1, 1e-3, 1e-3},     // passed over: none of it, or all
};

// Whether the import's triangles are Coin's, kind by kind as kTolerances
// states; the reason they are not, else empty.
std::string sameGeometry(const Figures& c, const Figures& i) {
  long long least = 0, most = 0;
  bool unbounded = false;
  double areaLeast = 0, areaMost = 0, centre = 0;
  for (int k = 0; k < kKinds; ++k) {
    if (!c.count[k]) continue;
    const Tolerance& t = kTolerances[k];
    if (k == kPassed) {
      most += c.count[k];
      areaMost += c.area[k];
      continue;
    }
    if (t.countAlike) {
      least += c.count[k] - c.flat[k];
      most += c.count[k];
    } else {
      unbounded = true;
    }
    areaLeast += c.area[k] * (1 - t.area);
    areaMost += c.area[k] * (1 + t.area);
    if (c.count[k] > c.flat[k]) centre = std::max(centre, t.centre);
  }
  const auto number = [](double x) {
    char t[32];
    std::snprintf(t, sizeof t, "%.6g", x);
    return std::string(t);
  };
  if (i.triangles < least || (!unbounded && i.triangles > most))
    return "Coin made " + std::to_string(c.triangles) + " triangles (" + std::to_string(least) + " to " +
           (unbounded ? std::string("any more") : std::to_string(most)) + " expected of the import), the import " +
           std::to_string(i.triangles);
  if (!std::isfinite(areaMost) || !std::isfinite(i.totalArea())) return "";
  // Areas summed in double from floats, and the floats' own rounding far
  // from the origin, where Coin's float matrix product and the import's
  // float written last may come to neighbouring floats.
  const double slack = 1e-6 * (c.totalArea() + i.totalArea()) + 1e-12 + c.rounding;
  const double area = i.totalArea();
  if (area < areaLeast - slack || area > areaMost + slack)
    return "Coin's triangles cover " + number(c.totalArea()) + " (" + number(areaLeast) + " to " + number(areaMost) +
           " expected of the import), the import's " + number(area);
  if (!c.any || !i.any) return c.any == i.any ? "" : "one side's triangles have no area";
  double diagonal = 0;
  for (int k = 0; k < 3; ++k) {
    const double d = std::max(c.hi[k] - c.lo[k], i.hi[k] - i.lo[k]);
    diagonal += d * d;
  }
  const double length = std::sqrt(diagonal);
  // Beside a float's rounding where a side lies far from the origin.
  const auto rounding = [](double x) { return 1e-6 + 1e-5 * std::abs(x); };
  // Each side of Coin's box comes from its sharp kinds, which the import
  // meets within kAlike's box, or from shapes tessellated afresh, whose
  // side the import's tessellation may move either way by the loosest of
  // their kinds' box: the import's side lies where the nearer of the two
  // puts it.  An axis whose two sides both come from shapes tessellated
  // afresh keeps its centre too.
  const double tight = kTolerances[kAlike].box * length;
  double loose = 0;
  for (int k = 0; k < kKinds; ++k)
    if (tessellatedAfresh(Kind(k)) && c.count[k] > c.flat[k]) loose = std::max(loose, kTolerances[k].box * length);
  constexpr double kNone = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k) {
    const double sharpLo = c.sharp.any ? c.sharp.lo[k] : kNone, sharpHi = c.sharp.any ? c.sharp.hi[k] : -kNone;
    const double afreshLo = c.afresh.any ? c.afresh.lo[k] : kNone, afreshHi = c.afresh.any ? c.afresh.hi[k] : -kNone;
    const double loLeast = std::min(sharpLo, afreshLo - loose) - tight - rounding(c.lo[k]);
    const double loMost = std::min(sharpLo, afreshLo + loose) + tight + rounding(c.lo[k]);
    const double hiLeast = std::max(sharpHi, afreshHi - loose) - tight - rounding(c.hi[k]);
    const double hiMost = std::max(sharpHi, afreshHi + loose) + tight + rounding(c.hi[k]);
    const bool afreshBoth = afreshLo < sharpLo && afreshHi > sharpHi;
    const double centreShift = std::abs((c.lo[k] + c.hi[k]) / 2 - (i.lo[k] + i.hi[k]) / 2);
    if (i.lo[k] < loLeast || i.lo[k] > loMost || i.hi[k] < hiLeast || i.hi[k] > hiMost ||
        (afreshBoth && centreShift > centre * length + rounding(c.lo[k]) + rounding(c.hi[k])))
      return "Coin's triangles and the import's fill different boxes (on axis " + std::to_string(k) + ": " +
             number(i.lo[k]) + " .. " + number(i.hi[k]) + " where " + number(loLeast) + " .. " + number(loMost) +
             " and " + number(hiLeast) + " .. " + number(hiMost) + " are expected" +
             (afreshBoth ? ", the centre within " + number(centre) + " of the diagonal" : std::string()) + ")";
  }
  return "";
}

// Why Coin's outcome and the import's disagree; empty when they agree.
std::string disagreement(const Scene& scene, const Outcome& coin, const Outcome& import, const Options& o,
                         const fs::path& dir) {
  if (import.kind == Outcome::Crash) return "the import crashed";
  if (import.kind == Outcome::Hang) return "the import did not end within " + std::to_string(int(o.hangSeconds)) + " s";
  if (import.kind == Outcome::OverMemory)
    return "the import passed the memory budget of " + std::to_string(o.overMib) + " MiB";
  const std::string absolute = fs::absolute(dir).string();
  if (scene.marked("externproto") && import.words.find(absolute) != std::string::npos) return "the import's message names the working directory";
  const bool coinFails = coin.kind == Outcome::Crash || coin.kind == Outcome::Hang || coin.kind == Outcome::OverMemory;
  // A '%' that reaches Coin's message formatting (an EXTERNPROTO's URL,
  // which no message of the import's Coin sees, a Texture3's name) makes
  // plain Coin's read undefined.
  if (coinFails && import.kind == Outcome::Ok && !coin.traversal && !scene.marked("percent-format"))
    return std::string("Coin's read ends in a ") + named(coin.kind) + ", but the import read the scene";
  // Coin read the scene and its traversal failed: the import's own
  // traversal must refuse it with its reason, or read it (its roads for
  // the shape that failed Coin's are its own) within the budgets.
  if (coinFails && coin.traversal && import.kind == Outcome::Error && import.words.find("refused") == std::string::npos &&
      import.words.find("holds nothing") == std::string::npos && !scene.marked("percent-format"))
    return std::string("Coin's traversal ends in a ") + named(coin.kind) + ", and the import failed without a refusal";
  // Where the import reads it, the triangles Coin made before its
  // traversal failed are among the import's: shapes read before one that
  // fails Coin are read alike.
  if (coinFails && coin.traversal && import.kind == Outcome::Ok && coin.figures.known && import.figures.known &&
      coin.figures.finite && !coin.figures.pastCoordinates) {
    const Figures& c = coin.figures;
    const long long least = c.count[kAlike] - c.flat[kAlike] + c.count[kFaces] - c.flat[kFaces];
    const double area = (c.area[kAlike] + c.area[kFaces]) * (1 - 1e-4) +
                        c.area[kRound] * (1 - kTolerances[kRound].area) + c.area[kNurbs] * (1 - kTolerances[kNurbs].area);
    if (import.figures.triangles < least || import.figures.totalArea() < area - 1e-6 * area - 1e-12)
      return "Coin's traversal ends in a " + std::string(named(coin.kind)) + " after " + std::to_string(c.triangles) +
             " triangles of area " + std::to_string(c.totalArea()) + ", which the import's " +
             std::to_string(import.figures.triangles) + " triangles of area " +
             std::to_string(import.figures.totalArea()) + " do not hold";
  }
  const std::string stated = statedLimit(scene, coin);
  // A scene without a triangle but those of shapes the import passes
  // over: the import says it holds nothing; or one whose other triangles
  // all have no area (a shape scaled to a point): the import says its
  // shapes have no extent, and writes no file of nothing.
  long long flat = 0;
  for (int k = 0; k < kKinds; ++k)
    if (k != kPassed) flat += coin.figures.flat[k];
  const bool passedOnly = coin.figures.known && coin.figures.triangles == coin.figures.count[kPassed];
  const bool flatOnly = coin.figures.known && coin.figures.triangles == coin.figures.count[kPassed] + flat;
  const bool nothing = (passedOnly && import.words.find("holds nothing to convert") != std::string::npos) ||
                       (flatOnly && import.words.find("the shapes have no extent") != std::string::npos);
  if (coin.kind == Outcome::Ok && coin.seconds <= o.okSeconds && coin.peakMib <= o.okMib) {
    if (import.kind != Outcome::Ok && stated.empty() && !nothing)
      return "Coin reads the scene within the budget, the import failed";
    // The import's memory beside Coin's: within the budget Coin kept to.
    if (import.peakMib > o.okMib)
      return "Coin read the scene in " + std::to_string(coin.peakMib) + " MiB, the import took " +
             std::to_string(import.peakMib) + " MiB";
    // A stated refusal excuses the import's refusal, not what it reads:
    // where it reads, its triangles are Coin's (README's passed-over vertex
    // nodes excuse only their own shapes' triangles), unless Coin's own
    // figures stand past the float range or the triangles' cap.
    const bool figuresStated = scene.side == LimitSide::Over || !coin.figures.finite ||
                               coin.figures.triangles > kTriangleCap;
    if (import.kind == Outcome::Ok && coin.figures.known && import.figures.known && !figuresStated &&
        !coin.figures.pastCoordinates) {
      if (std::string why = sameGeometry(coin.figures, import.figures); !why.empty()) return why;
    }
  }
  if (scene.side == LimitSide::Within && import.kind != Outcome::Ok && coin.kind == Outcome::Ok && stated.empty() &&
      !nothing)
    return "the scene stands within the stated limit " + scene.limit + ", the import refused it";
  if (scene.side == LimitSide::Over && import.kind == Outcome::Ok)
    return "the scene passes the stated limit " + scene.limit + ", the import read it";
  return "";
}

// The faults a disagreement on a marked scene or with these words belongs
// to, as far as the oracle can tell.
std::string knownFault(const Scene& scene, const Outcome& import) {
  std::string tags;
  const auto tag = [&](const char* t) { tags += tags.empty() ? t : std::string(", ") + t; };
  if (scene.marked("binary")) tag("binary road");
  if (scene.marked("externproto")) tag("EXTERNPROTO followed");
  if (scene.marked("mixed-chain") || scene.marked("proto-route") || scene.marked("fan-in") ||
      scene.marked("proto-nest") || import.words.find("notifications") != std::string::npos)
    tag("notification count");
  if (scene.marked("kit-part-type")) tag("node kit part of another type");
  if (scene.marked("projective-matrix")) tag("projective matrix");
  if (import.words.find("inside its own DEF") != std::string::npos) tag("USE inside its own DEF");
  if (import.kind == Outcome::Crash && import.words.find("LeakSanitizer") != std::string::npos) tag("sanitized leak");
  if (scene.marked("vt-ff")) tag("spelled with vertical tabs and form feeds");
  // A scene holding NULs is no fault of its own: only the import's refusal
  // of one is tagged.
  if (import.words.find("a NUL byte") != std::string::npos) tag("NUL bytes");
  return tags;
}

struct Verdict {
  uint64_t seed;
  std::string line;
  bool agree;
  Outcome coin, import;
  bool projective;  // the scene holds a projective matrix
};

struct Judged {
  Scene scene;
  Outcome coin, import;
  std::string why;
};

// Writes the scene into dir, makes its binary where its form asks, and
// has Coin and the import read it.
Judged judge(Scene scene, const fs::path& dir, const Options& o, const Scene* affine = nullptr) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& side : scene.sideFiles) writeAll(dir / side.name, side.bytes);
  writeAll(dir / scene.fileName, scene.bytes);
  if (scene.toBinary) {
    Child c = spawn(dir, dir / "binary.log", [&] { coinBinary(scene.fileName, "binary.iv"); });
    watch({&c}, o.hangSeconds, o.overMib);
    if (WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0 && fs::exists(dir / "binary.iv")) {
      fs::rename(dir / scene.fileName, dir / "text-source");
      scene.fileName = "binary.iv";
    } else {
      scene.form += ":text";  // Coin could not read the text: the text goes on
      scene.marks.erase(std::remove(scene.marks.begin(), scene.marks.end(), "binary"), scene.marks.end());
    }
  }
  const size_t bytes = sceneBytes(dir / scene.fileName);
  const bool inventor = scene.fileName.find(".iv") != std::string::npos;
  // The import drops a UTF-8 mark before Coin reads: so does the oracle's Coin.
  std::string coinFile = scene.fileName;
  if (scene.bytes.starts_with(kUtf8Mark) && !scene.toBinary) {
    coinFile = "coin-" + scene.fileName;
    writeAll(dir / coinFile, scene.bytes.substr(kUtf8Mark.size()));
  }
  std::string affineFile;
  if (affine) {
    affineFile = "affine-" + affine->fileName;
    writeAll(dir / affineFile, affine->bytes);
  }
  Judged j{scene, {}, {}, {}};
  // Processor time stretches less than the wall clock under load, but
  // still some: a disagreement that involves time is asked again, each
  // process alone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    fs::remove(dir / kCoinFigures);
    fs::remove(dir / kCoinPartial);
    fs::remove(dir / "out.stl");
    Child coin = spawn(dir, dir / "coin.log", [&] { coinRead(coinFile, bytes); });
    if (attempt) watch({&coin}, o.hangSeconds, o.overMib);
    Child import = spawn(dir, dir / "import.log", [&] { runImport(o, scene.fileName, affineFile); });
    watch({&coin, &import}, o.hangSeconds, o.overMib);
    j.coin = coinOutcome(coin, dir, o);
    j.import = importOutcome(import, dir, inventor);
    j.why = disagreement(scene, j.coin, j.import, o, dir);
    const bool timed = j.coin.kind == Outcome::Hang || j.import.kind == Outcome::Hang ||
                       j.coin.seconds > o.okSeconds / 2 || j.import.seconds > o.okSeconds / 2;
    if (j.why.empty() || !timed) break;
  }
  return j;
}

Verdict runSeed(uint64_t seed, const Options& o, const fs::path& work) {
  const auto make = [&](oracle::Twin twin) {
    return o.form.empty() ? oracle::generate(seed, o.scale, twin) : oracle::generateForm(o.form, seed, o.scale, twin);
  };
  const fs::path dir = work / ("seed-" + std::to_string(seed));
  Scene affine;
  if (o.plant == "projective") affine = make({.affineMatrices = true});
  Judged j = judge(make({}), dir, o, o.plant == "projective" ? &affine : nullptr);
  std::string line = "seed " + std::to_string(seed) + " " + j.scene.form + ": Coin " + described(j.coin) +
                     ", import " + described(j.import);
  if (!j.why.empty()) {
    std::string known = knownFault(j.scene, j.import);
    const fs::path kept = fs::path(o.keep) / ("seed-" + std::to_string(seed));
    fs::remove_all(kept);
    fs::create_directories(kept);
    fs::copy(dir, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The same scene with its vertical tabs and form feeds written as
    // spaces tells whether those two blank classes make the disagreement.
    if (j.scene.marked("vt-ff")) {
      const Judged twin = judge(make({.plainBlanks = true}), dir / "twin", o);
      known += std::string(known.empty() ? "" : ", ") +
               (twin.why.empty() ? "VT/FF: its twin with spaces agrees" : "its twin with spaces disagrees too");
    }
    line += "\n  DISAGREE: " + j.why + (known.empty() ? "" : " [" + known + "]");
    writeAll(kept / "why.txt", line + "\n");
    line += "\n  kept: " + (kept / j.scene.fileName).string();
    const std::string first = j.import.words.substr(0, j.import.words.find('\n'));
    if (!first.empty()) line += "\n  import said: " + first;
  }
  fs::remove_all(dir);
  return {seed, line, j.why.empty(), j.coin, j.import, j.scene.marked("projective-matrix")};
}

// The most processor time and memory each side took over a run, and the
// seeds that took them.
struct Peaks {
  double seconds[2] = {0, 0};
  long mib[2] = {0, 0};
  uint64_t secondsSeed[2] = {0, 0}, mibSeed[2] = {0, 0};
  void take(int side, double s, long m, uint64_t seed) {
    if (s > seconds[side]) seconds[side] = s, secondsSeed[side] = seed;
    if (m > mib[side]) mib[side] = m, mibSeed[side] = seed;
  }
  void add(const Verdict& v) {
    take(0, v.coin.seconds, v.coin.peakMib, v.seed);
    take(1, v.import.seconds, v.import.peakMib, v.seed);
  }
  void merge(const Peaks& p) {
    for (int side = 0; side < 2; ++side) {
      take(side, p.seconds[side], 0, p.secondsSeed[side]);
      take(side, 0, p.mib[side], p.mibSeed[side]);
    }
  }
  void print() const {
    for (int side = 0; side < 2; ++side)
      std::printf("%s: at most %.2f s of processor time (seed %llu), %ld MiB resident (seed %llu)\n",
                  side ? "import" : "Coin", seconds[side], static_cast<unsigned long long>(secondsSeed[side]),
                  mib[side], static_cast<unsigned long long>(mibSeed[side]));
  }
};

int usage(const char* why) {
  std::fprintf(stderr, "scene_oracle: %s\nusage: scene_oracle --kyrel PATH [--plugins DIR] [--seeds LIST] "
                       "[--scale small|full] [--jobs N] [--keep DIR] [--form NAME] [--ok-seconds S] "
                       "[--hang-seconds S] [--ok-mib M] [--over-mib M] [--plant doubled,moved,dropped,refused,projective|all] "
                       "[--write DIR] [--verbose]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string seeds = "0-99";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--kyrel") o.kyrel = next();
    else if (a == "--plugins") o.plugins = next();
    else if (a == "--seeds") seeds = next();
    else if (a == "--scale") o.scale = next() == "full" ? Scale::Full : Scale::Small;
    else if (a == "--jobs") o.jobs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--keep") o.keep = next();
    else if (a == "--form") o.form = next();
    else if (a == "--ok-seconds") o.okSeconds = std::atof(next().c_str());
    else if (a == "--hang-seconds") o.hangSeconds = std::atof(next().c_str());
    else if (a == "--ok-mib") o.okMib = std::atol(next().c_str());
    else if (a == "--over-mib") o.overMib = std::atol(next().c_str());
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--write") o.write = next();
    else if (a == "--plant") {
      std::stringstream list(next());
      for (std::string p; std::getline(list, p, ',');) {
        if (p == "all") o.plants.insert(o.plants.end(), kPlants.begin(), kPlants.end());
        else if (std::find(kPlants.begin(), kPlants.end(), p) != kPlants.end()) o.plants.push_back(p);
        else return usage(("no planted fault " + p).c_str());
      }
    }
    else return usage(("unknown option " + a).c_str());
  }
  if (o.kyrel.empty()) return usage("--kyrel is needed");
  o.kyrel = fs::absolute(o.kyrel).string();
  if (!o.plugins.empty()) o.plugins = fs::absolute(o.plugins).string();
  o.keep = fs::absolute(o.keep).string();
  if (!parseSeeds(seeds, &o.seeds)) return usage("--seeds takes a list such as 0-99,120");
  if (!o.form.empty() && std::find(oracle::formNames().begin(), oracle::formNames().end(), o.form) ==
                             oracle::formNames().end())
    return usage(("no form " + o.form).c_str());

  SoDB::init();
  SoNodeKit::init();
  if (!o.write.empty()) {
    for (uint64_t seed : o.seeds) {
      const Scene scene = o.form.empty() ? oracle::generate(seed, o.scale) : oracle::generateForm(o.form, seed, o.scale);
      const fs::path dir = fs::path(o.write) / ("seed-" + std::to_string(seed));
      fs::create_directories(dir);
      for (const auto& side : scene.sideFiles) writeAll(dir / side.name, side.bytes);
      writeAll(dir / scene.fileName, scene.bytes);
      std::string marks;
      for (const std::string& m : scene.marks) marks += " " + m;
      std::printf("seed %llu %s:%s\n", static_cast<unsigned long long>(seed), scene.form.c_str(), marks.c_str());
    }
    return 0;
  }
  char pattern[] = "/tmp/scene_oracle.XXXXXX";
  if (!mkdtemp(pattern)) return usage("no temporary folder");
  const fs::path work = pattern;

  // Each planted fault must make every seed it touches a disagreement
  // (the projective one, seeds holding a projective matrix), at least one.
  if (!o.plants.empty()) {
    o.keep = (work / "kept").string();  // the planted faults' scenes are no finding
    bool caught = true;
    for (const std::string& plant : o.plants) {
      o.plant = plant;
      int touched = 0, missed = 0;
      for (uint64_t seed : o.seeds) {
        const Verdict v = runSeed(seed, o, work);
        if (plant == "projective" && !v.projective) continue;
        ++touched;
        if (v.agree) {
          ++missed;
          std::printf("planted %s: seed %llu agrees, the fault unseen\n%s\n", plant.c_str(),
                      static_cast<unsigned long long>(seed), v.line.c_str());
        } else if (o.verbose) {
          std::printf("planted %s: %s\n", plant.c_str(), v.line.c_str());
        }
      }
      std::printf("planted %s: %d of %d seeds disagree\n", plant.c_str(), touched - missed, touched);
      caught = caught && touched > 0 && missed == 0;
    }
    fs::remove_all(work);
    return caught ? 0 : 1;
  }

  // Workers take every jobs-th seed; each prints its lines whole, and at
  // its end the most processor time and memory each side took.
  int most[2];
  if (pipe(most) != 0) return usage("no pipe");
  std::vector<pid_t> workers;
  for (int w = 0; w < o.jobs; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(most[0]);
      bool agree = true;
      Peaks peaks;
      for (size_t k = size_t(w); k < o.seeds.size(); k += size_t(o.jobs)) {
        const Verdict v = runSeed(o.seeds[k], o, work);
        agree = agree && v.agree;
        peaks.add(v);
        if (o.verbose || !v.agree) {
          const std::string line = v.line + "\n";
          if (write(1, line.data(), line.size()) < 0) break;
        }
      }
      if (write(most[1], &peaks, sizeof peaks) != sizeof peaks) _exit(1);
      _exit(agree ? 0 : 1);
    }
    workers.push_back(pid);
  }
  close(most[1]);
  bool agree = true;
  Peaks peaks, one;
  while (read(most[0], &one, sizeof one) == sizeof one) peaks.merge(one);
  for (pid_t pid : workers) {
    int status = 0;
    waitpid(pid, &status, 0);
    agree = agree && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  fs::remove_all(work);
  std::printf("%zu seeds: %s\n", o.seeds.size(), agree ? "Coin and the import agree on every one"
                                                        : "disagreements above");
  peaks.print();
  return agree ? 0 : 1;
}
