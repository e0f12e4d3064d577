// The scene check held against Coin itself.  For each seed the grammar
// makes a scene (scene_grammar.h); plain Coin reads it, traverses it with a
// callback action as the import does, and releases it in a child process,
// on the stack the import would give it, within a budget of processor time
// and memory, counting each shape's triangles, their area, their box and
// their corners' colours, by the kind of shape it is (Kind); `kyrel
// convert` reads it in another, watched alike, and writes an STL, whose
// solids are counted alike (and, where Coin shows colours, a scene file
// plain Coin reads, which colours them: paintSolids).  Every
// scene Coin's read crashes on, hangs on or reads past the budget must be
// refused by the import (one that only Coin's traversal fails on may be
// refused with a reason, or read, the shapes Coin ended first); every
// scene Coin reads and traverses within the budget must be read, within
// Coin's memory budget, each of Coin's shapes its solid by the shape's
// kind's tolerance (kTolerances, sameShapes), unless the
// scene stands past a limit README states; the import itself never
// crashes, hangs nor passes the memory budget.  The most time and memory
// each side took ends the run's report.  A disagreement is printed, and the
// scene with Coin's and the import's words is kept in --keep's folder
// (scene_oracle_kept in the working directory by default).  --plant runs
// imports given faults on purpose (kPlants) and ends well only where each
// makes every seed it touches a disagreement; --write writes the seeds'
// scenes and reads none; --scene judges a scene file of one's own (and,
// with --plant, every fault planted into its import).
//
//   scene_oracle --kyrel PATH [--seeds 0-99,120] [--scale small|full] [--jobs N] [--keep DIR]
//                [--form NAME] [--ok-seconds S] [--hang-seconds S] [--ok-mib M] [--over-mib M]
//                [--plant doubled,moved,dropped,refused,projective,swollen,split,recoloured,turned,mirrored|all] [--write DIR]
//                [--scene FILE]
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

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zlib.h>

#include <Inventor/SbVec3d.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/caches/SoNormalCache.h>
#include <Inventor/details/SoFaceDetail.h>
#include <Inventor/details/SoPointDetail.h>
#include <Inventor/nodes/SoVertexShape.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/VRMLnodes/SoVRMLCone.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLCylinder.h>
#include <Inventor/VRMLnodes/SoVRMLElevationGrid.h>
#include <Inventor/VRMLnodes/SoVRMLExtrusion.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLSphere.h>
#include <Inventor/elements/SoComplexityElement.h>
#include <Inventor/elements/SoComplexityTypeElement.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoLazyElement.h>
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
#include <Inventor/nodes/SoShapeHints.h>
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
  std::vector<std::string> scenes;  // --scene FILE: scene files judged in place of seeds
};

// The faults an import can be given on purpose, to show the oracle sees
// each: every triangle written twice; the scene moved by a fiftieth of its
// box's diagonal along every axis; the last shape's solid left out; a refusal; a projective
// matrix read as if w were 1 (its last column taken as 0 0 0 1); the solid
// of the most triangles grown to 1.15 of its area; each solid's largest
// triangle split in two; every colour moved half the scale round.
const std::vector<std::string> kPlants = {"doubled", "moved",  "dropped", "refused",
                                          "projective", "swollen", "split", "recoloured",
                                          "turned", "mirrored"};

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

// The kinds of shape, each compared by its own tolerance, by how the
// import converts them: from Coin's own triangles or a triangulation that
// makes the same ones (alike: the same count, the same area); faces of
// face sets, which the import triangulates itself (the same count, and the
// same area where every face is plain: plainFace); spheres, cones and
// cylinders, which
// the import tessellates afresh, compared with Coin's at its default
// complexity (atDefaultComplexity); NURBS surfaces, sampled afresh, alike;
// and shapes README says the import passes over
// (a vertex node of another type), which may give nothing.
enum Kind { kAlike, kFaces, kRound, kNurbs, kPassed, kKinds };
constexpr const char* kKindNames[kKinds] = {"alike", "faces", "round", "NURBS", "passed over"};
// The kinds the import tessellates afresh: their sides of the box may move.
constexpr bool tessellatedAfresh(Kind k) { return k == kRound || k == kNurbs; }

// A box of points; empty until the first.
struct Box {
  bool any = false;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  void add(const double p[3]) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = any ? std::min(lo[k], p[k]) : p[k];
      hi[k] = any ? std::max(hi[k], p[k]) : p[k];
    }
    any = true;
  }
  void add(const Box& b) {
    if (b.any) add(b.lo), add(b.hi);
  }
};

// A box's diagonal: a shape's own size.
double diagonalOf(const Box& b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (b.hi[k] - b.lo[k]) * (b.hi[k] - b.lo[k]);
  return std::sqrt(d);
}

// The diffuse colours of a shape's triangles of some area: each channel's
// range over their corners, and each triangle's colour (its corners'
// mean) summed weighted by its area.  uniform where every triangle's
// corners share one colour; a shape coloured per corner is one the import
// colours face by face with its corners' mean, a colour within the range
// only.
struct Colours {
  bool any = false, uniform = true;
  // A corner took a colour past those the state holds (a binding asking
  // for more than are given): Coin reads past its array there, so the
  // shape's colours are whatever lies beyond, and are not compared.
  bool past = false;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, weighted[3] = {0, 0, 0};
  void add(const double (&corners)[3][3], double area) {
    const bool first = !any;
    any = true;
    for (int k = 0; k < 3; ++k) {
      if (first) lo[k] = hi[k] = corners[0][k];
      for (const double* c : corners) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
      uniform = uniform && corners[0][k] == corners[1][k] && corners[0][k] == corners[2][k];
      weighted[k] += area * (corners[0][k] + corners[1][k] + corners[2][k]) / 3;
    }
  }
  void merge(const Colours& c) {
    if (!c.any) return;
    for (int k = 0; k < 3; ++k) {
      lo[k] = any ? std::min(lo[k], c.lo[k]) : c.lo[k];
      hi[k] = any ? std::max(hi[k], c.hi[k]) : c.hi[k];
      weighted[k] += c.weighted[k];
    }
    uniform = uniform && c.uniform;
    any = true;
  }
};

// One shape's triangles, in the scene file's frame: Coin's of one shape
// node, the import's of one solid of its STL (a solid a shape, or one a
// colour where it splits a shape by colour).
struct ShapeFigures {
  long long start = 0;  // Coin's: the order the shape began in
  Kind kind = kAlike;   // Coin's: by its node (the import's solids have none)
  // Coin's: the shape takes a coordinate past those it has (Coin reads
  // past its array there, and the import leaves out what lies past them),
  // or a point of it lies past the float range: its triangles are not
  // compared.
  bool pastCoordinates = false, finite = true;
  // Coin's face sets: every face planar with its corners turning one way
  // about its first, so that Coin's fan of it and any other split of it
  // cover the same area (plainFaces).
  bool plain = true;
  // Coin's face sets: how far another split of its faces may move the
  // volume (0 where every face is plain; a warped face's split bounds a
  // volume of its own), infinite where a face is not plain even in its
  // own plane, so that another split may cover it otherwise.
  double splitVolume = 0;
  long long count = 0, flat = 0;  // triangles, those of no area among them
  double area = 0;                // of the triangles of some area
  // How far the rounding of the corners' floats may move that area.
  double rounding = 0;
  Box some, all;  // the corners of the triangles of some area; of all of them
  // The colours of the triangles of some area: Coin's corners', the
  // import's solid's own (paint), where its colours were asked.
  Colours colour;
  // Which way the triangles of some area look, their fronts as given:
  // their summed normal (twice their vector area, the same for any split
  // of the same faces) and the signed volume they bound about origin,
  // their first corner (a closed shape's is the same about any point).
  double normal[3] = {0, 0, 0}, volume = 0, origin[3] = {0, 0, 0};
  bool compared() const { return !pastCoordinates && finite; }
  void addFacing(const double a[3], const double b[3], const double c[3]) {
    if (count - flat == 1) std::copy(a, a + 3, origin);
    double p[3][3];
    for (int k = 0; k < 3; ++k) p[0][k] = a[k] - origin[k], p[1][k] = b[k] - origin[k], p[2][k] = c[k] - origin[k];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    for (int k = 0; k < 3; ++k) {
      const int i = (k + 1) % 3, j = (k + 2) % 3;
      normal[k] += u[i] * v[j] - u[j] * v[i];
      volume += p[0][k] * (p[1][i] * p[2][j] - p[1][j] * p[2][i]) / 6;
    }
  }
  // The volume the triangles bound about another point: each triangle's
  // tetrahedron about o less that about the origin is (o - origin) . n / 6.
  double volumeAbout(const double (&o)[3]) const {
    double shift = 0;
    for (int k = 0; k < 3; ++k) shift += (o[k] - origin[k]) * normal[k];
    return volume - shift / 6;
  }
  // A triangle of no area beside the rounding of its corners' floats is
  // counted flat and left out of the area and of the box of some area:
  // either side may drop it (the import leaves degenerate faces out).
  void addTriangle(const double a[3], const double b[3], const double c[3],
                   const double (*colours)[3][3] = nullptr) {
    for (const double* p : {a, b, c}) {
      all.add(p);
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(p[k])) finite = false;
    }
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double twice = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ++count;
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
      ++flat;
      return;
    }
    area += twice / 2;
    if (colours) colour.add(*colours, twice / 2);
    // Each corner of one side stands off the other's by 2 d at most on
    // each axis, and a corner moved by m moves the area by at most half the
    // opposite edge times m: the triangle's area by its perimeter times |d|.
    const double w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const auto length = [](const double* e) { return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]); };
    rounding += (length(u) + length(v) + length(w)) * length(off);
    some.add(a), some.add(b), some.add(c);
    addFacing(a, b, c);
  }
  // The import's solids of one shape split by colour, taken together.
  void merge(const ShapeFigures& s) {
    if (count == flat) std::copy(s.origin, s.origin + 3, origin);
    volume += s.volumeAbout(origin);
    for (int k = 0; k < 3; ++k) normal[k] += s.normal[k];
    count += s.count, flat += s.flat, area += s.area, rounding += s.rounding;
    some.add(s.some), all.add(s.all);
    colour.merge(s.colour);
  }
  // The import's solid given the one colour its scene file states.
  void paint(const double (&rgb)[3]) {
    colour = {};
    if (count == flat) return;
    colour.any = true;
    for (int k = 0; k < 3; ++k) colour.lo[k] = colour.hi[k] = rgb[k], colour.weighted[k] = area * rgb[k];
  }
};

// What a read gave: its shapes' triangles, and their sums by kind.
struct Figures {
  bool known = false;
  // Coin's traversal ended; else its shapes are those it ended before it
  // failed.
  bool complete = true;
  std::vector<ShapeFigures> shapes;
  // Coin's shapes again with those the import tessellates afresh drawn at
  // its default complexity, one for each of shapes; empty where the scene
  // draws every such shape at the default (atDefaultComplexity).
  std::vector<ShapeFigures> atDefault;
  // Summed over the shapes (sum()): the triangles, by kind their count,
  // those of no area and their area; whether every point lies within the
  // float range, whether a shape takes coordinates past those it has,
  // whether some triangle has area; the box of the triangles of some area
  // of the shapes compared.
  long long triangles = 0;
  long long count[kKinds] = {}, flat[kKinds] = {};
  double area[kKinds] = {};
  bool finite = true, pastCoordinates = false, any = false;
  Box box;
  void sum() {
    for (const ShapeFigures& s : shapes) {
      triangles += s.count;
      count[s.kind] += s.count;
      flat[s.kind] += s.flat;
      area[s.kind] += s.area;
      finite = finite && s.finite;
      pastCoordinates = pastCoordinates || s.pastCoordinates;
      any = any || s.count > s.flat;
      if (s.compared()) box.add(s.some);
    }
  }
  double totalArea() const {
    double a = 0;
    for (double x : area) a += x;
    return a;
  }
  std::string text() const {
    if (!known) return "no figures";
    char t[300];
    std::snprintf(t, sizeof t, "%lld triangles of area %.6g in %zu %s, box %.4g %.4g %.4g .. %.4g %.4g %.4g",
                  triangles, totalArea(), shapes.size(), shapes.size() == 1 ? "shape" : "shapes", box.lo[0],
                  box.lo[1], box.lo[2], box.hi[0], box.hi[1], box.hi[2]);
    std::string s = t;
    for (int k = 1; k < kKinds; ++k)
      if (count[k]) {
        std::snprintf(t, sizeof t, "; %s %lld (%lld flat) of area %.6g", kKindNames[k], count[k], flat[k], area[k]);
        s += t;
      }
    return s + std::string(pastCoordinates ? ", some past the coordinates" : "") +
           (finite ? "" : ", some past the float range") + (complete ? "" : ", before the failure");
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

// Coin's shapes as its traversal meets them: those begun and not ended
// (a node kit's shape may run inside another's state), innermost last;
// each written to kCoinShapes as it ends, and flushed, so that those Coin
// ended before its traversal failed are known.
struct CoinShapes {
  std::vector<ShapeFigures> open;
  long long started = 0;
  FILE* out = nullptr;
  // Whether shapes the import tessellates afresh are drawn at Coin's
  // default complexity (atDefaultComplexity), and whether, drawn at the
  // scene's, one of them was drawn at another.
  bool atDefault = false, offDefault = false;
  // Where the first such shape is said (kCoinOffDefault), as soon as it
  // is met: a traversal that then fails has its shapes compared too.
  const char* offDefaultFile = nullptr;
  // The scene's complexity where such a shape is drawn at the default, to
  // be set again after it.
  struct Complexity {
    const SoNode* shape;
    float value;
    SoComplexityTypeElement::Type type;
  };
  std::vector<Complexity> set;
};

// The import tessellates spheres, cones, cylinders and NURBS surfaces at
// its own density whatever the scene's Complexity (README), where Coin's
// falls to an octahedron, a pyramid and a prism at low complexity; only
// the shapes it takes from Coin's triangles (a cone drawn without its
// base, say) come at the scene's.  Where the scene draws such a shape at
// another complexity than Coin's default, Coin's traversal runs again
// with each drawn at the default, in object space (its neighbours at the
// scene's again once it ends: restoreComplexity), and the import's solid
// may match either (sameShapes).
void atDefaultComplexity(CoinShapes& shapes, SoCallbackAction* action, const SoNode* node) {
  SoState* state = action->getState();
  if (!shapes.atDefault) {
    const bool off = SoComplexityElement::get(state) != SoComplexityElement::getDefault() ||
                     SoComplexityTypeElement::get(state) != SoComplexityTypeElement::OBJECT_SPACE;
    if (off && !shapes.offDefault && shapes.offDefaultFile) writeAll(shapes.offDefaultFile, "\n");
    shapes.offDefault = shapes.offDefault || off;
    return;
  }
  shapes.set.push_back({node, SoComplexityElement::get(state), SoComplexityTypeElement::get(state)});
  SoComplexityElement::set(state, const_cast<SoNode*>(node), SoComplexityElement::getDefault());
  SoComplexityTypeElement::set(state, const_cast<SoNode*>(node), SoComplexityTypeElement::OBJECT_SPACE);
}

void restoreComplexity(CoinShapes& shapes, SoCallbackAction* action, const SoNode* node) {
  if (shapes.set.empty() || shapes.set.back().shape != node) return;
  SoState* state = action->getState();
  SoComplexityElement::set(state, const_cast<SoNode*>(node), shapes.set.back().value);
  SoComplexityTypeElement::set(state, const_cast<SoNode*>(node), shapes.set.back().type);
  shapes.set.pop_back();
}

// Whether a triangle's corners took a normal past those Coin's generation
// reads from: the state's list (the shape's vertex property applied, as it
// stands while Coin generates), or, where the state holds none, the list
// Coin made for the shape.
// Coin reads past its array there; the import passes such a shape over,
// or reads it from its fields.  A point's detail names the normal it took.
// The normals Coin made for a shape, asked through its own member.
struct MadeNormals : SoVertexShape {
  static const SoNormalCache* of(const SoVertexShape* shape) {
    constexpr auto made = &MadeNormals::getNormalCache;
    return (shape->*made)();
  }
};

bool readsPastNormals(SoCallbackAction* action, std::initializer_list<const SoPrimitiveVertex*> corners) {
  long long count = action->getNumNormals();
  if (count == 0) {
    const SoNode* tail = action->getCurPathTail();
    if (!tail || !tail->isOfType(SoVertexShape::getClassTypeId())) return false;
    const SoNormalCache* made = MadeNormals::of(static_cast<const SoVertexShape*>(tail));
    if (!made) return false;
    count = made->getNum();
  }
  // A corner's detail is its point's, or its face's, which holds its
  // points' (a triangle of a strip or of a face).
  for (const SoPrimitiveVertex* v : corners) {
    const SoDetail* detail = v->getDetail();
    if (!detail) continue;
    if (detail->isOfType(SoPointDetail::getClassTypeId()) &&
        static_cast<const SoPointDetail*>(detail)->getNormalIndex() >= count)
      return true;
    if (detail->isOfType(SoFaceDetail::getClassTypeId())) {
      const auto* face = static_cast<const SoFaceDetail*>(detail);
      for (int k = 0; k < face->getNumPoints(); ++k)
        if (face->getPoint(k)->getNormalIndex() >= count) return true;
    }
  }
  return false;
}

// Whether Coin's render fronts the shape's triangles where their placed
// corners turn clockwise: it sets the GL front face from the vertex
// ordering the state holds (shape hints), which the VRML 97 face set,
// extrusion and elevation grid set from their own ccw while they draw,
// and the VRML 97 sphere, cone and cylinder set counter-clockwise (Coin's
// GL render, culling back faces, draws them alike under either ordering
// of a solid's hints; the VRML 97 box follows the state); an unknown
// ordering fronts counter-clockwise corners, and a mirroring matrix turns
// nothing.
bool frontsClockwise(SoCallbackAction* action, const SoNode* node) {
  if (node && (node->isOfType(SoVRMLSphere::getClassTypeId()) || node->isOfType(SoVRMLCone::getClassTypeId()) ||
               node->isOfType(SoVRMLCylinder::getClassTypeId())))
    return false;
  if (node && node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId()))
    return !static_cast<const SoVRMLIndexedFaceSet*>(node)->ccw.getValue();
  if (node && node->isOfType(SoVRMLExtrusion::getClassTypeId()))
    return !static_cast<const SoVRMLExtrusion*>(node)->ccw.getValue();
  if (node && node->isOfType(SoVRMLElevationGrid::getClassTypeId()))
    return !static_cast<const SoVRMLElevationGrid*>(node)->ccw.getValue();
  return action->getVertexOrdering() == SoShapeHints::CLOCKWISE;
}

// Coin's triangles, counted and boxed in the file's frame, the innermost
// open shape's.
void onTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                const SoPrimitiveVertex* c) {
  auto* shapes = static_cast<CoinShapes*>(data);
  if (shapes->open.empty()) {
    shapes->open.emplace_back();
    shapes->open.back().start = shapes->started++;
  }
  const SbMatrix& model = action->getModelMatrix();
  const int32_t given = SoLazyElement::getInstance(action->getState())->getNumDiffuse();
  double corners[3][3], colours[3][3];
  bool past = false;
  int k = 0;
  for (const SoPrimitiveVertex* v : {a, b, c}) {
    SbVec3f p;
    model.multVecMatrix(v->getPoint(), p);
    corners[k][0] = p[0], corners[k][1] = p[1], corners[k][2] = p[2];
    // The corner's diffuse colour, as the state binds it (a vertex
    // property's packed colours among them).
    SbColor ambient, diffuse, specular, emission;
    float shininess = 0, transparency = 0;
    past = past || v->getMaterialIndex() < 0 || v->getMaterialIndex() >= given;
    action->getMaterial(ambient, diffuse, specular, emission, shininess, transparency, v->getMaterialIndex());
    // Drawn, a channel past 0 .. 1 is clamped to it.
    for (int c = 0; c < 3; ++c) colours[k][c] = std::clamp(double(diffuse[c]), 0.0, 1.0);
    ++k;
  }
  ShapeFigures& shape = shapes->open.back();
  shape.pastCoordinates = shape.pastCoordinates || readsPastNormals(action, {a, b, c});
  shape.colour.past = shape.colour.past || past;
  // The front Coin's render gives the triangle: its corners the other
  // way round where the ordering is clockwise.
  if (frontsClockwise(action, action->getCurPathTail())) {
    std::swap(corners[1], corners[2]);
    std::swap(colours[1], colours[2]);
  }
  shape.addTriangle(corners[0], corners[1], corners[2], past ? nullptr : &colours);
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
  if (node->isOfType(SoIndexedTriangleStripSet::getClassTypeId())) {
    // Coin takes a strip's first three indices before it looks for a -1:
    // a strip shorter than three, three or more indices from the end,
    // makes it take a -1 as a vertex.
    const SoMFInt32& index = static_cast<const SoIndexedTriangleStripSet*>(node)->coordIndex;
    for (int at = 0; at + 2 < index.getNum();) {
      if (index[at] < 0 || index[at + 1] < 0 || index[at + 2] < 0) return true;
      while (at < index.getNum() && index[at] >= 0) ++at;
      ++at;
    }
    return outside(index, -1, count);
  }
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

// A line's or a point's vertices past the float range, where Coin's float
// matrix takes them, keep their shape from the comparison as a triangle's
// do: the import refuses a scene that places any point there (README).
void markPastFloatRange(CoinShapes& shapes, SoCallbackAction* action,
                        std::initializer_list<const SoPrimitiveVertex*> vs) {
  if (shapes.open.empty()) return;
  for (const SoPrimitiveVertex* v : vs) {
    SbVec3f p;
    action->getModelMatrix().multVecMatrix(v->getPoint(), p);
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(p[k])) shapes.open.back().finite = false;
  }
}

void onLine(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b) {
  markPastFloatRange(*static_cast<CoinShapes*>(data), action, {a, b});
}

void onPoint(void* data, SoCallbackAction* action, const SoPrimitiveVertex* v) {
  markPastFloatRange(*static_cast<CoinShapes*>(data), action, {v});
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

// The files the Coin child writes: its shapes, a line each as each ends,
// and, once its traversal has ended, a word that it did.
constexpr const char* kCoinShapes = "coin.shapes";
constexpr const char* kCoinDone = "coin.done";
// Written by the first where a shape tessellated afresh is drawn at
// another complexity than the default; those of the run at the default.
constexpr const char* kCoinOffDefault = "coin.off-default";
constexpr const char* kCoinShapesAtDefault = "coin-default.shapes";
constexpr const char* kCoinDoneAtDefault = "coin-default.done";

// A face whose area Coin's fan of it and any other split of it give alike:
// planar, its corners turning one way about its first, less than a turn in
// all (a fan from its first corner covers it once).  A face that is not
// planar or crosses itself gives each split an area of its own.
bool plainFace(const std::vector<SbVec3f>& corners) {
  if (corners.size() < 4) return true;
  const SbVec3f& o = corners[0];
  SbVec3f sum(0, 0, 0);
  std::vector<SbVec3f> normals;
  double turned = 0;
  for (size_t k = 1; k + 1 < corners.size(); ++k) {
    const SbVec3f u = corners[k] - o, v = corners[k + 1] - o;
    const SbVec3f n = u.cross(v);
    normals.push_back(n);
    sum += n;
    turned += std::atan2(double(n.length()), double(u.dot(v)));
  }
  // Parallel within 1e-4: the splits' areas then differ by far less than
  // the faces' tolerance.
  constexpr double kParallel = 1e-4;
  const double length = sum.length();
  if (!(length > 0) || !std::isfinite(length) || !(turned < 2 * M_PI - kParallel)) return false;
  for (const SbVec3f& n : normals) {
    const double along = n.dot(sum) / length;
    if (along < 0 || (n.length() - along) > kParallel * n.length()) return false;
  }
  return true;
}

// How far two splits of a face not plain may stand apart in volume, in its
// own coordinates: infinite unless it is plain once its corners are laid
// onto its own plane (the plane through their mean across their summed
// normal), a face warped out of that plane; else both splits lie in the
// hull of its corners, within the slab of twice their farthest distance
// from the plane, over at most the square of their box's diagonal.
double warpedSplitVolume(const std::vector<SbVec3f>& corners) {
  SbVec3d sum(0, 0, 0), mean(0, 0, 0);
  const SbVec3d o(corners[0][0], corners[0][1], corners[0][2]);
  for (const SbVec3f& c : corners) mean += SbVec3d(c[0], c[1], c[2]);
  mean /= double(corners.size());
  for (size_t k = 1; k + 1 < corners.size(); ++k) {
    const SbVec3d u = SbVec3d(corners[k][0], corners[k][1], corners[k][2]) - o,
                  v = SbVec3d(corners[k + 1][0], corners[k + 1][1], corners[k + 1][2]) - o;
    sum += u.cross(v);
  }
  const double length = sum.length();
  if (!(length > 0) || !std::isfinite(length)) return HUGE_VAL;
  const SbVec3d axis = sum / length;
  std::vector<SbVec3f> laid;
  double farthest = 0;
  SbVec3d lo = o, hi = o;
  for (const SbVec3f& c : corners) {
    const SbVec3d p(c[0], c[1], c[2]);
    const double off = (p - mean).dot(axis);
    farthest = std::max(farthest, std::abs(off));
    const SbVec3d q = p - axis * off;
    laid.emplace_back(float(q[0]), float(q[1]), float(q[2]));
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  const double spread = (hi - lo).length();
  return plainFace(laid) ? 2 * farthest * spread * spread : HUGE_VAL;
}

// Whether every face of a face set is plain (plainFace), in the shape's
// own coordinates (the model matrix keeps a face planar and its turning),
// and, where one is not, how far another split may move the volume, in
// the file's frame (the sum of the faces' warpedSplitVolume, times the
// model matrix's determinant).  A face taking a coordinate past those it
// has is left to pastCoordinates.
struct FacesPlain {
  bool plain = true;
  double splitVolume = 0;
};
FacesPlain plainFaces(SoCallbackAction* action, const SoNode* node) {
  std::vector<SbVec3f> points;
  const auto take = [&](const SbVec3f* p, int n) { points.assign(p, p + std::max(n, 0)); };
  if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId())) {
    const SoNode* coord = static_cast<const SoVRMLIndexedFaceSet*>(node)->coord.getValue();
    if (coord && coord->isOfType(SoVRMLCoordinate::getClassTypeId())) {
      const SoMFVec3f& point = static_cast<const SoVRMLCoordinate*>(coord)->point;
      take(point.getValues(0), point.getNum());
    }
  } else if (const SoNode* property = static_cast<const SoVertexShape*>(node)->vertexProperty.getValue();
             property && property->isOfType(SoVertexProperty::getClassTypeId()) &&
             static_cast<const SoVertexProperty*>(property)->vertex.getNum() > 0) {
    const SoMFVec3f& vertex = static_cast<const SoVertexProperty*>(property)->vertex;
    take(vertex.getValues(0), vertex.getNum());
  } else {
    const SoCoordinateElement* element = SoCoordinateElement::getInstance(action->getState());
    for (int i = 0; i < element->getNum(); ++i) {
      if (element->is3D()) {
        points.push_back(element->get3(i));
      } else {
        SbVec3f p;
        element->get4(i).getReal(p);
        points.push_back(p);
      }
    }
  }
  // The faces as runs of indices.
  std::vector<std::vector<int32_t>> faces;
  const SoMFInt32* index = nullptr;
  if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId()))
    index = &static_cast<const SoVRMLIndexedFaceSet*>(node)->coordIndex;
  else if (node->isOfType(SoIndexedFaceSet::getClassTypeId()))
    index = &static_cast<const SoIndexedFaceSet*>(node)->coordIndex;
  if (index) {
    faces.emplace_back();
    for (int i = 0; i < index->getNum(); ++i)
      if ((*index)[i] < 0) faces.emplace_back();
      else faces.back().push_back((*index)[i]);
  } else if (node->isOfType(SoFaceSet::getClassTypeId())) {
    const auto* set = static_cast<const SoFaceSet*>(node);
    int32_t at = set->startIndex.getValue();
    for (int i = 0; i < set->numVertices.getNum(); ++i) {
      const int32_t n = set->numVertices[i] == -1 ? int32_t(points.size()) - at : set->numVertices[i];
      faces.emplace_back();
      for (int32_t k = 0; k < n && at >= 0; ++k) faces.back().push_back(at++);
    }
  }
  FacesPlain all;
  for (const std::vector<int32_t>& face : faces) {
    std::vector<SbVec3f> corners;
    for (int32_t i : face) {
      if (i < 0 || size_t(i) >= points.size()) return all;
      corners.push_back(points[size_t(i)]);
    }
    if (plainFace(corners)) continue;
    all.plain = false;
    all.splitVolume += warpedSplitVolume(corners);
  }
  all.splitVolume *= std::abs(double(action->getModelMatrix().det3()));
  if (!std::isfinite(all.splitVolume)) all.splitVolume = HUGE_VAL;
  return all;
}

SoCallbackAction::Response onShape(void* data, SoCallbackAction* action, const SoNode* node) {
  auto* shapes = static_cast<CoinShapes*>(data);
  ShapeFigures shape;
  shape.start = shapes->started++;
  shape.kind = kindOf(node);
  shape.pastCoordinates = pastCoordinates(action, node);
  // A vertex node of another type that Coin runs in its shape's state (a
  // node kit's shape, say) makes triangles of its own below that shape:
  // passed over with it.
  for (const ShapeFigures& above : shapes->open)
    if (above.kind == kPassed) shape.kind = kPassed;
  if (shape.kind == kFaces) {
    const FacesPlain faces = plainFaces(action, node);
    shape.plain = faces.plain, shape.splitVolume = faces.splitVolume;
  }
  if (tessellatedAfresh(shape.kind)) atDefaultComplexity(*shapes, action, node);
  shapes->open.push_back(shape);
  return SoCallbackAction::CONTINUE;
}

// One shape's line: its order, kind, what keeps it from the comparison,
// its counts, area and boxes; "end" closes a line written whole.
void writeShape(FILE* out, const ShapeFigures& s) {
  std::fprintf(out, "%lld %d %d %d %d %lld %lld %.17g %.17g", s.start, int(s.kind), s.pastCoordinates ? 1 : 0,
               s.finite ? 1 : 0, s.plain ? 1 : 0, s.count, s.flat, s.area, s.rounding);
  for (const Box* b : {&s.some, &s.all})
    std::fprintf(out, " %d %.17g %.17g %.17g %.17g %.17g %.17g", b->any ? 1 : 0, b->lo[0], b->lo[1], b->lo[2],
                 b->hi[0], b->hi[1], b->hi[2]);
  const Colours& c = s.colour;
  std::fprintf(out, " %d %d", c.any && !c.past ? 1 : 0, c.uniform ? 1 : 0);
  for (const double* v : {c.lo, c.hi, c.weighted}) std::fprintf(out, " %.17g %.17g %.17g", v[0], v[1], v[2]);
  std::fprintf(out, " %.17g", s.volume);
  for (const double* v : {s.normal, s.origin}) std::fprintf(out, " %.17g %.17g %.17g", v[0], v[1], v[2]);
  std::fprintf(out, " %.17g end\n", s.splitVolume);
  std::fflush(out);
}

SoCallbackAction::Response onShapeEnd(void* data, SoCallbackAction* action, const SoNode* node) {
  auto* shapes = static_cast<CoinShapes*>(data);
  restoreComplexity(*shapes, action, node);
  if (shapes->open.empty()) return SoCallbackAction::CONTINUE;
  writeShape(shapes->out, shapes->open.back());
  shapes->open.pop_back();
  return SoCallbackAction::CONTINUE;
}

// The words of a shape's line (writeShape): order, kind, three flags,
// counts, area, rounding, two boxes of seven, the colours' two flags and
// nine numbers, the facing's seven, the split's volume, "end".
constexpr size_t kShapeWords = 43;

// Coin's shapes, in the order they began, read with strtod (which takes
// the "inf" and "nan" printf writes); a line cut short by a crash is left
// out with its shape.
Figures readFigures(const fs::path& dir, const char* shapesFile = kCoinShapes, const char* doneFile = kCoinDone) {
  Figures f;
  if (!fs::exists(dir / shapesFile)) return f;
  std::istringstream lines(readAll(dir / shapesFile));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    if (w.size() != kShapeWords || w.back() != "end") continue;
    const auto real = [&](size_t k) { return std::strtod(w[k].c_str(), nullptr); };
    ShapeFigures s;
    s.start = std::atoll(w[0].c_str());
    s.kind = Kind(std::clamp(std::atoi(w[1].c_str()), 0, kKinds - 1));
    s.pastCoordinates = w[2] != "0", s.finite = w[3] != "0", s.plain = w[4] != "0";
    s.count = std::atoll(w[5].c_str()), s.flat = std::atoll(w[6].c_str());
    s.area = real(7), s.rounding = real(8);
    size_t at = 9;
    for (Box* b : {&s.some, &s.all}) {
      b->any = w[at] != "0";
      for (int k = 0; k < 3; ++k) b->lo[k] = real(at + 1 + size_t(k)), b->hi[k] = real(at + 4 + size_t(k));
      at += 7;
    }
    s.colour.any = w[at] != "0", s.colour.uniform = w[at + 1] != "0";
    at += 2;
    for (double* v : {s.colour.lo, s.colour.hi, s.colour.weighted})
      for (int k = 0; k < 3; ++k) v[k] = real(at++);
    s.volume = real(at++);
    for (double* v : {s.normal, s.origin})
      for (int k = 0; k < 3; ++k) v[k] = real(at++);
    s.splitVolume = real(at++);
    f.shapes.push_back(s);
  }
  std::sort(f.shapes.begin(), f.shapes.end(),
            [](const ShapeFigures& a, const ShapeFigures& b) { return a.start < b.start; });
  f.complete = fs::exists(dir / doneFile);
  f.known = true;
  f.sum();
  return f;
}

// The import's triangles from the STL it wrote, brought back to the scene
// file's frame: STL's X, Y, Z are the scene's Z, -X, -Y, and an Inventor
// file's X, Y, Z ten times the scene's Z, X, Y (the table of axes in
// docs/commands.md).
Figures stlFigures(const fs::path& stl, bool inventor) {
  Figures f;
  const std::string bytes = readAll(stl);
  f.known = true;  // an import that ends well and writes nothing made no triangle
  // A triangle's corners, brought to the scene's frame, the last solid's.
  double corners[3][3];
  const auto add = [&](int corner, double x, double y, double z) {
    const double sceneX = -y, sceneY = -z, sceneZ = x;
    const double point[3] = {inventor ? 10 * sceneZ : sceneX, inventor ? 10 * sceneX : sceneY,
                             inventor ? 10 * sceneY : sceneZ};
    std::copy(point, point + 3, corners[corner]);
    if (f.shapes.empty()) f.shapes.emplace_back();
    if (corner == 2) f.shapes.back().addTriangle(corners[0], corners[1], corners[2]);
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
      if (word == "solid") {
        f.shapes.emplace_back();
        corner = 0;
      } else if (word == "vertex") {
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
  // A solid without a facet is no shape of the import's.
  std::erase_if(f.shapes, [](const ShapeFigures& s) { return s.count == 0; });
  f.sum();
  return f;
}

// Plain Coin: SoDB::readAll, a callback action with triangle callbacks over
// the scene as the import traverses it (Coin's nodes cast some node fields
// only there), and the release, on a thread whose stack is the one the
// import gives a scene of these bytes.
// atDefault: the run with the shapes the import tessellates afresh drawn
// at Coin's default complexity (atDefaultComplexity); offDefaultFile, where
// a run at the scene's says it met one drawn at another.
[[noreturn]] void coinRead(const std::string& file, size_t bytes, const char* shapesFile = kCoinShapes,
                           const char* doneFile = kCoinDone, bool atDefault = false,
                           const char* offDefaultFile = nullptr) {
  struct Job {
    std::string file;
    const char* shapes;
    const char* done;
    bool atDefault;
    const char* offDefault;
    int code = 2;
  } job{file, shapesFile, doneFile, atDefault, offDefaultFile};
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
      CoinShapes shapes;
      shapes.atDefault = j->atDefault;
      shapes.offDefaultFile = j->offDefault;
      shapes.out = std::fopen(j->shapes, "w");
      if (!shapes.out) _exit(4);
      SoCallbackAction traversal;
      traversal.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, &shapes);
      traversal.addLineSegmentCallback(SoShape::getClassTypeId(), onLine, &shapes);
      traversal.addPointCallback(SoShape::getClassTypeId(), onPoint, &shapes);
      traversal.addPreCallback(SoShape::getClassTypeId(), onShape, &shapes);
      traversal.addPostCallback(SoShape::getClassTypeId(), onShapeEnd, &shapes);
      traversal.apply(root);
      for (; !shapes.open.empty(); shapes.open.pop_back()) writeShape(shapes.out, shapes.open.back());
      std::fclose(shapes.out);
      writeAll(j->done, "done\n");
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

// The import's outputs: the STL its shapes' triangles are counted from,
// and a scene file of the input's dialect its colours are read from.
constexpr const char* kImportStl = "out.stl";

[[noreturn]] void execImport(const Options& o, const std::string& file, const std::string& output) {
  std::vector<std::string> args = {o.kyrel, "convert", "--quiet"};
  if (!o.plugins.empty()) args.insert(args.end(), {"--plugins", o.plugins});
  args.insert(args.end(), {"--", file, output});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(96);
}

// An ASCII STL's solids as their triangles' corners, in STL's frame, and
// the STL written again from them.
using Corners = std::array<double, 9>;
std::vector<std::vector<Corners>> stlSolids(const std::string& stl) {
  std::vector<std::vector<Corners>> solids;
  std::istringstream in(stl);
  Corners t{};
  int corner = 0;
  for (std::string word; in >> word;)
    if (word == "solid") {
      solids.emplace_back();
      corner = 0;
    } else if (word == "vertex" && !solids.empty()) {
      in >> t[size_t(3 * corner)] >> t[size_t(3 * corner + 1)] >> t[size_t(3 * corner + 2)];
      if (++corner == 3) solids.back().push_back(t), corner = 0;
    }
  return solids;
}

std::string stlText(const std::vector<std::vector<Corners>>& solids) {
  std::string stl;
  char line[200];
  for (size_t k = 0; k < solids.size(); ++k) {
    stl += "solid Planted" + std::to_string(k + 1) + "\n";
    for (const Corners& t : solids[k]) {
      stl += "  facet normal 0 0 0\n    outer loop\n";
      for (int v = 0; v < 3; ++v) {
        std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g\n", t[size_t(3 * v)], t[size_t(3 * v + 1)],
                      t[size_t(3 * v + 2)]);
        stl += line;
      }
      stl += "    endloop\n  endfacet\n";
    }
    stl += "endsolid Planted" + std::to_string(k + 1) + "\n";
  }
  return stl;
}

// The plants "turned", every triangle turned round, and "mirrored", one
// triangle of the STL mirrored in its own plane: its corners the same, its
// front the other side.  The triangle is the largest beside its distance
// from the origin, where the floats' rounding hides the least of it.
void turnRound(const std::string& plant, std::vector<std::vector<Corners>>* solids) {
  const auto turn = [](Corners& t) { std::swap_ranges(t.begin() + 3, t.begin() + 6, t.begin() + 6); };
  if (plant == "turned") {
    for (auto& solid : *solids) std::for_each(solid.begin(), solid.end(), turn);
    return;
  }
  Corners* largest = nullptr;
  double most = -1;
  for (auto& solid : *solids)
    for (Corners& t : solid) {
      const double u[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, v[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double side = std::sqrt(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
      double reach = 0;
      for (double x : t) reach = std::max(reach, std::abs(x));
      const double score = side / (reach + side);
      if (score > most) most = score, largest = &t;
    }
  if (largest) turn(*largest);
}

// The plant "swollen" grows a solid to this fraction of its area.
constexpr double kSwelling = 1.15;

// The planted faults that spoil the import's STL (kPlants).
void spoil(const std::string& plant, std::vector<std::vector<Corners>>* solids) {
  if (solids->empty()) return;
  Box box;
  for (const auto& solid : *solids)
    for (const Corners& t : solid)
      for (int v = 0; v < 3; ++v) box.add(&t[size_t(3 * v)]);
  if (plant == "dropped") {
    solids->pop_back();
  } else if (plant == "doubled") {
    for (auto& solid : *solids) solid.insert(solid.end(), solid.begin(), solid.end());
  } else if (plant == "moved") {
    // A fiftieth of the box's diagonal along every axis: a shape far from
    // the origin along one, where a float's step passes the move, shows
    // it along the others.
    const double shift = 0.02 * diagonalOf(box);
    for (auto& solid : *solids)
      for (Corners& t : solid)
        for (double& x : t) x += shift;
  } else if (plant == "swollen") {
    // The solid of the most triangles (in a scene of a sphere and cubes,
    // the sphere's) grown about its box's centre to 1.15 of its area:
    // within the box a round shape's tessellation may move, past the area.
    auto& solid = *std::max_element(solids->begin(), solids->end(),
                                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
    Box own;
    for (const Corners& t : solid)
      for (int v = 0; v < 3; ++v) own.add(&t[size_t(3 * v)]);
    const double factor = std::sqrt(kSwelling);
    for (Corners& t : solid)
      for (size_t k = 0; k < 9; ++k) {
        const double centre = (own.lo[k % 3] + own.hi[k % 3]) / 2;
        t[k] = centre + (t[k] - centre) * factor;
      }
  } else if (plant == "turned" || plant == "mirrored") {
    turnRound(plant, solids);
  } else if (plant == "split") {
    // Each solid's largest triangle split in two at its first edge's
    // middle: the same area and box, one triangle more, which shows in
    // every shape whose triangles are counted (countsTriangles).
    const auto twiceArea = [](const Corners& t) {
      const double u[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, v[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      return n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    };
    for (auto& solid : *solids) {
      if (solid.empty()) continue;
      const auto largest = std::max_element(solid.begin(), solid.end(), [&](const Corners& a, const Corners& b) {
        return twiceArea(a) < twiceArea(b);
      });
      Corners a = *largest, b = *largest;
      for (size_t k = 0; k < 3; ++k) a[3 + k] = b[k] = (a[k] + a[3 + k]) / 2;
      *largest = a;
      solid.insert(largest + 1, b);
    }
  }
}

// Every diffuse colour of the import's scene file moved half the scale
// round, channel by channel (the plant "recoloured").
std::string recoloured(const std::string& text) {
  constexpr std::string_view kField = "diffuseColor";
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(kField); at != std::string::npos; at = text.find(kField, from)) {
    at += kField.size();
    out.append(text, from, at - from);
    const char* p = text.c_str() + at;
    for (int k = 0; k < 3; ++k) {
      char* end = nullptr;
      const double c = std::strtod(p, &end);
      if (end == p) break;
      out += ' ';
      out += std::to_string(std::fmod(c + 0.5, 1.0));
      p = end;
    }
    from = size_t(p - text.c_str());
  }
  return out + text.substr(from);
}

// The import given a fault on purpose (Options::plant), in its child: the
// real import run, its STL (or its scene file of colours) then spoilt.
[[noreturn]] void runImport(const Options& o, const std::string& file, const std::string& twinFile,
                            const std::string& output) {
  if (o.plant.empty()) execImport(o, file, output);
  if (o.plant == "refused") {
    std::printf("planted: the scene is refused\n");
    _exit(1);
  }
  const pid_t pid = fork();
  if (pid == 0) execImport(o, o.plant == "projective" && !twinFile.empty() ? twinFile : file, output);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 97);
  const bool stl = output == kImportStl;
  if (o.plant == "recoloured" && !stl) writeAll(output, recoloured(readAll(output)));
  if (o.plant != "projective" && o.plant != "recoloured" && stl) {
    std::vector<std::vector<Corners>> solids = stlSolids(readAll(output));
    spoil(o.plant, &solids);
    writeAll(output, stlText(solids));
  }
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
  if (out.kind == Outcome::Ok || out.traversal) out.figures = readFigures(dir);
  return out;
}

Outcome importOutcome(const Child& c, const fs::path& dir, bool inventor) {
  Outcome out = measured(c, dir / "import.log");
  if (c.killedForTime) out.kind = Outcome::Hang;
  else if (c.killedForMemory) out.kind = Outcome::OverMemory;
  else if (WIFSIGNALED(c.status) || (WEXITSTATUS(c.status) != 0 && WEXITSTATUS(c.status) != 1)) out.kind = Outcome::Crash;
  else out.kind = WEXITSTATUS(c.status) == 0 ? Outcome::Ok : Outcome::Error;
  if (out.kind == Outcome::Ok) out.figures = stlFigures(dir / kImportStl, inventor);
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

// How far the import's triangles of a shape may stand from Coin's, by the
// shape's kind: their count (alike: Coin's, less any of no area the import
// drops), their area as a fraction of Coin's, and each side of the shape's
// box and its centre as fractions of the scene's diagonal.  A round
// shape's tessellation lies inside the shape on both sides, short of its
// extremes where it is coarse, alike on opposite sides: its box's centre
// stays.
struct Tolerance {
  bool countAlike;           // the same triangles, less those of no area
  double area, box, centre;  // fractions
};
constexpr Tolerance kTolerances[kKinds] = {
    {true, 1e-4, 1e-3, 1e-3},   // alike: Coin's own triangles, or the same faces of a box
    {true, 1e-4, 1e-3, 1e-3},   // faces: every face makes as many triangles either way
    {false, 0.1, 0.05, 5e-3},   // round: Coin's default complexity against the import's own tessellation
    {false, 0.25, 0.05, 5e-3},  // NURBS: sampled afresh
    {false, 1, 1e-3, 1e-3},     // passed over: none of it, or all
};

std::string number(double x) {
  char t[32];
  std::snprintf(t, sizeof t, "%.6g", x);
  return t;
}

std::string shapeText(const ShapeFigures& s, bool coins) {
  std::string t = std::to_string(s.count) + " triangles (" + std::to_string(s.flat) + " flat) of area " +
                  number(s.area) + ", box " + number(s.some.lo[0]) + " " + number(s.some.lo[1]) + " " +
                  number(s.some.lo[2]) + " .. " + number(s.some.hi[0]) + " " + number(s.some.hi[1]) + " " +
                  number(s.some.hi[2]);
  return coins ? std::string(kKindNames[s.kind]) + (s.kind == kFaces && !s.plain ? ", not plain" : "") + ": " + t : t;
}

// Beside a float's rounding, in the shape's own size: far from the origin
// a step of the side's own magnitude; near it a millionth of the shape's
// size (a side Coin's float matrix product places near 0 stands off by
// the rounding of what cancels there), never a length of its own, which
// would hide a shape in nanometres; below the normal range a few of the
// floats' smallest steps.
double sideRounding(double x, double size) { return 1e-5 * std::abs(x) + 1e-6 * size + std::ldexp(1.0, -144); }

// How far the import's area of Coin's shape c may stand from c's beside
// the kind's tolerance: both summed in double from floats (a millionth of
// both, a trillionth of the square of the shape's own size), and the
// floats' own rounding far from the origin, where Coin's float matrix
// product and the import's float written last may come to neighbouring
// floats.
double areaSlack(const ShapeFigures& c, const ShapeFigures& i) {
  const double size = diagonalOf(c.some);
  return 1e-6 * (c.area + i.area) + 1e-12 * size * size + c.rounding;
}

// How far each side of the import's box of a shape may stand from Coin's
// c on axis k, and a shape tessellated afresh its box's centre: the
// kind's fraction of the scene's diagonal (length), beside the rounding
// of the side in the shape's own size.  byArea: c's triangles of some
// area are compared, else all of them (a face set not plain).
struct BoxSlack {
  double lo, hi, centre;
};
BoxSlack boxSlack(const ShapeFigures& c, int k, double length, bool byArea) {
  const Tolerance& t = kTolerances[c.kind];
  const Box& b = byArea ? c.some : c.all;
  const double size = diagonalOf(b);
  const double side = (kTolerances[kAlike].box + (tessellatedAfresh(c.kind) ? t.box : 0)) * length;
  const double lo = sideRounding(b.lo[k], size), hi = sideRounding(b.hi[k], size);
  return {side + lo, side + hi, tessellatedAfresh(c.kind) ? t.centre * length + lo + hi : HUGE_VAL};
}

// How far the import's colour of a shape may stand from Coin's, channel by
// channel: its scene file writes a channel with two decimals where those
// keep the float (half a hundredth off), more where they would not.
constexpr double kColourSlack = 0.006;
// Coin's diffuse colour where the state sets none.
constexpr double kDefaultDiffuse = 0.8;

std::string colourText(const double (&c)[3]) { return number(c[0]) + " " + number(c[1]) + " " + number(c[2]); }

// Why the import's colours of a shape cannot be Coin's; empty where they
// can (or where either side's colours are unknown).  Every colour of the
// import's lies within the range of Coin's corners' colours; where each
// of Coin's triangles has one colour, the colour of the whole, each
// triangle weighted by its area, is Coin's, within what the kind's area
// tolerance lets the parts' areas move it (byArea: the areas are
// compared at all).
std::string coloursDiffer(const ShapeFigures& c, const ShapeFigures& i, const Tolerance& t, bool byArea) {
  const Colours &cc = c.colour, &ic = i.colour;
  if (!cc.any || !ic.any) return "";
  for (int k = 0; k < 3; ++k)
    if (ic.lo[k] < cc.lo[k] - kColourSlack || ic.hi[k] > cc.hi[k] + kColourSlack)
      return "colours " + colourText(ic.lo) + " .. " + colourText(ic.hi) + " where Coin's corners' lie within " +
             colourText(cc.lo) + " .. " + colourText(cc.hi);
  if (!cc.uniform || !byArea || !(c.area > 0) || !(i.area > 0)) return "";
  double coin[3], import[3];
  for (int k = 0; k < 3; ++k) coin[k] = cc.weighted[k] / c.area, import[k] = ic.weighted[k] / i.area;
  for (int k = 0; k < 3; ++k)
    if (std::abs(coin[k] - import[k]) > kColourSlack + 2 * t.area * (cc.hi[k] - cc.lo[k]))
      return "colour by area " + colourText(import) + " where Coin's is " + colourText(coin);
  return "";
}

// Whether Coin's figures show a colour other than its default on a shape
// compared: only then are the import's colours asked (paintSolids).
bool showsColour(const Figures& f) {
  for (const ShapeFigures& s : f.shapes) {
    if (!s.compared() || s.kind == kPassed || !s.colour.any) continue;
    for (int k = 0; k < 3; ++k)
      if (std::abs(s.colour.lo[k] - kDefaultDiffuse) > kColourSlack ||
          std::abs(s.colour.hi[k] - kDefaultDiffuse) > kColourSlack)
        return true;
  }
  return false;
}

// A shape of Coin's that must have its solid: compared, not passed over,
// with a triangle of some area (sameShapes' others may have none).
bool needsSolid(const ShapeFigures& s) { return s.compared() && s.kind != kPassed && s.count > s.flat; }

// Whether some shape of Coin's must have its solid: where triangles
// doubled, moved or taken away show.
bool shapesShow(const Figures& f) {
  return std::any_of(f.shapes.begin(), f.shapes.end(), needsSolid);
}

// Whether some shape of Coin's is compared by its count of triangles, one
// of some area among them and none flat: where a triangle more shows (the
// plant "split"; a shape with flat triangles, which the import may drop,
// holds one more within its range).
bool countsTriangles(const Figures& f) {
  for (const ShapeFigures& s : f.shapes)
    if (needsSolid(s) && kTolerances[s.kind].countAlike && s.flat == 0) return true;
  return false;
}

bool showsFacing(const ShapeFigures& s, double moved);
struct FacingSlack {
  double normal, volume;
};
FacingSlack facingSlack(const ShapeFigures& c, const ShapeFigures& i);

// Whether the shape's figures may be compared with the whole of what
// ShapeFigures sums: its area, and which way it looks.
bool wholeCompared(const ShapeFigures& s) { return needsSolid(s) && (s.kind != kFaces || s.plain); }

// Whether every triangle doubled shows on Coin's shape s: its count where
// fewer than half of Coin's triangles are flat (the import may drop those,
// and twice the rest passes Coin's count), its area where a copy passes its
// tolerance and the rounding of its corners (a cube far from the origin,
// whose corners' rounding passes its size, shows neither), or which way
// it looks.
bool showsDoubled(const ShapeFigures& s) {
  if (!needsSolid(s)) return false;
  if (kTolerances[s.kind].countAlike && s.count > 2 * s.flat) return true;
  if (!wholeCompared(s)) return false;
  ShapeFigures twice = s;
  twice.area *= 2;
  return s.area > kTolerances[s.kind].area * s.area + areaSlack(s, twice) || showsFacing(s, 1);
}

// Whether the import's triangles of Coin's shape s moved by shift along
// every axis stand past its box's tolerance on one (boxSlack): not on an
// axis where the shape lies so far from the origin that a float's step
// there passes the shift.
bool showsMove(const ShapeFigures& s, double shift, double length) {
  if (!needsSolid(s)) return false;
  const bool byArea = s.kind != kFaces || s.plain;
  for (int k = 0; k < 3; ++k) {
    const BoxSlack b = boxSlack(s, k, length, byArea);
    if (shift > std::min({b.lo, b.hi, b.centre})) return true;
  }
  return false;
}

// Whether Coin's shape s grown about its box's centre to 1.15 of its area
// shows: its area past its tolerance and its corners' rounding (a round
// shape far from the origin, whose corners' rounding lets its area move
// by more, shows neither), or a side of its box, moved by 0.036 of the
// box's width, past its tolerance on some axis (boxSlack).
bool showsSwelling(const ShapeFigures& s, double length) {
  if (!needsSolid(s)) return false;
  const bool byArea = s.kind != kFaces || s.plain;
  ShapeFigures grown = s;
  grown.area *= 1.15;
  if (byArea && 0.15 * s.area > kTolerances[s.kind].area * s.area + areaSlack(s, grown)) return true;
  const Box& b = byArea ? s.some : s.all;
  for (int k = 0; k < 3; ++k) {
    const BoxSlack slack = boxSlack(s, k, length, byArea);
    if ((std::sqrt(1.15) - 1) / 2 * (b.hi[k] - b.lo[k]) > std::min(slack.lo, slack.hi)) return true;
  }
  return false;
}

// Whether one triangle of Coin's shape s mirrored in its plane shows in
// its summed normal: it moves it by twice its own, at least four times
// the mean triangle's area, which must pass what the shape's rounding lets
// the normal move.
bool showsMirrored(const ShapeFigures& s) {
  return wholeCompared(s) && facingSlack(s, s).normal < 4 * s.area / double(s.count - s.flat);
}

// Whether a colour moved half the scale round leaves the range of Coin's
// shape s's corners' colours on some channel: where the range with its
// slack spans less than half the scale (a shape coloured per corner from
// black to white on every channel holds any colour).
bool showsRecolouring(const ShapeFigures& s) {
  if (!needsSolid(s) || !s.colour.any || s.colour.past) return false;
  for (int k = 0; k < 3; ++k)
    if (s.colour.hi[k] - s.colour.lo[k] + 2 * kColourSlack < 0.5) return true;
  return false;
}

// The import's solid the plant "swollen" grew (its first of the most
// triangles), and its figures before: the same triangles shrunk about
// their box's centre back to their area, which scales every sum by the
// factor's power its dimension gives.
size_t swollenSolid(const Figures& import) {
  return size_t(std::max_element(import.shapes.begin(), import.shapes.end(),
                                 [](const auto& a, const auto& b) { return a.count < b.count; }) -
                import.shapes.begin());
}
ShapeFigures unswollen(ShapeFigures s) {
  const double f = 1 / std::sqrt(kSwelling);
  double centre[3];
  for (int k = 0; k < 3; ++k) centre[k] = (s.all.lo[k] + s.all.hi[k]) / 2;
  for (Box* b : {&s.some, &s.all})
    for (int k = 0; k < 3; ++k)
      b->lo[k] = centre[k] + (b->lo[k] - centre[k]) * f, b->hi[k] = centre[k] + (b->hi[k] - centre[k]) * f;
  for (int k = 0; k < 3; ++k) {
    s.origin[k] = centre[k] + (s.origin[k] - centre[k]) * f;
    s.normal[k] *= f * f;
    s.colour.weighted[k] *= f * f;
  }
  s.area *= f * f, s.rounding *= f * f, s.volume *= f * f * f;
  return s;
}

long coinShapeOf(const Figures& c, const Figures& i, size_t e);

// Why a planted fault cannot show on a seed's scene, as the unplanted
// figures tell (Verdict), and for the growth, the import's planted ones;
// null where it can.  The last solid dropped shows where Coin's last shape
// must have its solid; the import's solid of the most triangles grown by
// 0.15 of its area where Coin's shape it stands for (else, where the
// import's solids are not Coin's shapes, Coin's of the most triangles) is
// held within a tenth of its area.
const char* plantUnseen(const std::string& plant, bool shapesCompared, bool refusalShows, bool coloursCompared,
                        const Figures& coin, const Figures& import) {
  if (plant == "refused") return refusalShows ? nullptr : "Coin does not read it, or a stated limit excuses a refusal";
  if (!shapesCompared) return "its shapes are not compared";
  if (!shapesShow(coin)) return "no shape of Coin's must have its solid";
  if (plant == "dropped" && !needsSolid(coin.shapes.back())) return "Coin's last shape need have no solid";
  // A shape the import tessellates afresh matches Coin's at the default
  // complexity too: a fault shows on it where it stands off both.
  const auto bothShow = [&](size_t k, auto shows) {
    return shows(coin.shapes[k]) && (!tessellatedAfresh(coin.shapes[k].kind) ||
                                     coin.atDefault.size() != coin.shapes.size() || shows(coin.atDefault[k]));
  };
  const auto any = [&](auto shows) { return std::any_of(coin.shapes.begin(), coin.shapes.end(), shows); };
  if (plant == "swollen") {
    long shape = -1;
    if (!import.shapes.empty()) {
      Figures before = import;
      const size_t grown = swollenSolid(import);
      before.shapes[grown] = unswollen(import.shapes[grown]);
      shape = coinShapeOf(coin, before, grown);
    }
    const size_t most = shape >= 0 ? size_t(shape) : swollenSolid(coin);
    if (!needsSolid(coin.shapes[most]) || kTolerances[coin.shapes[most].kind].area >= 0.15)
      return "its largest shape is held more loosely";
    if (!bothShow(most, [&](const ShapeFigures& s) { return showsSwelling(s, diagonalOf(coin.box)); }))
      return "its largest shape's area and box hold the growth within their tolerances and its corners' rounding";
  }
  if (plant == "doubled" && !any(showsDoubled))
    return "no shape shows a second copy beyond its tolerances and its corners' rounding";
  if (plant == "moved" && !any([&](const ShapeFigures& s) {
        const double length = diagonalOf(coin.box);
        return showsMove(s, 0.02 * length, length);
      }))
    return "no shape's box is held within a fiftieth of the scene's size beside its corners' rounding";
  if (plant == "split" && !countsTriangles(coin)) return "no shape's triangles are counted, none flat";
  if (plant == "recoloured" && !coloursCompared) return "its colours are not compared";
  if (plant == "recoloured" && !any(showsRecolouring)) return "every shape's colours span half the scale";
  if (plant == "turned") {
    bool turnedShows = false;
    for (size_t k = 0; k < coin.shapes.size() && !turnedShows; ++k)
      turnedShows = bothShow(k, [](const ShapeFigures& s) { return showsFacing(s, 2); });
    if (!turnedShows) return "no shape shows which way it looks beyond its rounding";
  }
  if (plant == "mirrored" && !any(showsMirrored)) return "no shape shows a triangle turned beyond its rounding";
  return nullptr;
}

// How far the rounding of the corners lets a shape's summed normal and
// its volume move, both sides' taken together, in the shape's own size: a
// corner off by d moves its triangle's normal by its perimeter times d at
// most (rounding), and the volume by that times the reach of the corners
// from the volume's origin over three; each sum in double besides.  A
// shape tessellated afresh may turn its normal by its kind's area
// fraction (a NURBS surface, sampled afresh, may move its edge by as much
// again).  Its volume moves as far as the tessellations' own volumes
// stand apart: both inscribed in the same shape, with areas within the
// kind's fraction t of each other, so that their volumes, which go as the
// area times the distance of the faces from the shape's middle, stand
// within (1 + t)^2 - 1 of Coin's where the shape's normal sums to nothing
// (closed, or open alike on every side, whose volume is the same about
// any point); else as far as its area and box let it.  A face set with a
// warped face may move its volume by what another split of it bounds.
FacingSlack facingSlack(const ShapeFigures& c, const ShapeFigures& i) {
  double reach = 0, normal = 0;
  for (int k = 0; k < 3; ++k) {
    const double r = std::max(std::abs(c.all.hi[k] - c.origin[k]), std::abs(c.all.lo[k] - c.origin[k]));
    reach += r * r;
    normal += c.normal[k] * c.normal[k];
  }
  reach = std::sqrt(reach);
  normal = std::sqrt(normal);
  const double rounding = 2 * (c.rounding + i.rounding) + 1e-9 * (c.area + i.area);
  FacingSlack s{2 * rounding, 2 * rounding * reach / 3 + 1e-9 * (c.area + i.area) * reach};
  if (tessellatedAfresh(c.kind)) {
    const double t = kTolerances[c.kind].area;
    const bool sumsToNothing = c.kind == kRound && !(normal > s.normal);
    s.normal += t * normal + (c.kind == kNurbs ? 2 * t * c.area : 0);
    s.volume += sumsToNothing ? ((1 + t) * (1 + t) - 1) * std::abs(c.volume) : t * c.area * reach;
  }
  if (c.kind == kFaces) s.volume += c.splitVolume;
  return s;
}

// Whether Coin's shape c's facing may be compared: a face set's where
// every face is plain at least in its own plane (a warped face's summed
// normal is the same for any split of it; a face that crosses itself may
// be covered otherwise).
bool facingCompared(const ShapeFigures& c) {
  return needsSolid(c) && (c.kind != kFaces || std::isfinite(c.splitVolume));
}

// Why the import's triangles i cannot look the way Coin's shape c looks;
// empty where they can.  Both sums are compared: the normal shows an open
// shape turned round and a triangle turned within a shape, the volume a
// closed shape turned inside out.
std::string facingDiffers(const ShapeFigures& c, const ShapeFigures& i) {
  if (!facingCompared(c)) return "";
  const FacingSlack slack = facingSlack(c, i);
  double apart = 0;
  for (int k = 0; k < 3; ++k) apart += (i.normal[k] - c.normal[k]) * (i.normal[k] - c.normal[k]);
  if (!(std::sqrt(apart) <= slack.normal))
    return "summed normal " + number(i.normal[0]) + " " + number(i.normal[1]) + " " + number(i.normal[2]) +
           " where Coin's is " + number(c.normal[0]) + " " + number(c.normal[1]) + " " + number(c.normal[2]) +
           " within " + number(slack.normal);
  const double volume = i.volumeAbout(c.origin);
  if (!(std::abs(volume - c.volume) <= slack.volume))
    return "volume " + number(volume) + " where Coin's is " + number(c.volume) + " within " + number(slack.volume);
  return "";
}

// Whether a fault that moves Coin's shape s's summed normal and volume by
// moved times their own can show (every triangle turned round moves them
// by twice, a second copy by once): past what the shape's rounding and
// tessellation let them move.
bool showsFacing(const ShapeFigures& s, double moved) {
  if (!facingCompared(s)) return false;
  const FacingSlack slack = facingSlack(s, s);
  const double n = std::sqrt(s.normal[0] * s.normal[0] + s.normal[1] * s.normal[1] + s.normal[2] * s.normal[2]);
  return moved * n > slack.normal || moved * std::abs(s.volume) > slack.volume;
}

// Why the import's triangles i cannot be Coin's shape c by c's kind's
// tolerance (kTolerances); empty where they can.  length is the scene's
// diagonal.  A face set with a face that is not plain (plainFace) has an
// area each split gives its own: its count and the box of all its
// triangles are compared.
std::string shapeDiffers(const ShapeFigures& c, const ShapeFigures& i, double length) {
  if (!c.compared()) return "";
  const Tolerance& t = kTolerances[c.kind];
  const double slack = areaSlack(c, i);
  if (c.kind == kPassed)
    return i.count > c.count || i.area > 2 * c.area + slack ? "more than Coin's triangles of a shape passed over" : "";
  if (t.countAlike && (i.count < c.count - c.flat || i.count > c.count))
    return std::to_string(i.count) + " triangles where " + std::to_string(c.count - c.flat) + " to " +
           std::to_string(c.count) + " are expected";
  if (c.count == c.flat) return i.count > i.flat ? "triangles of some area where Coin's have none" : "";
  const bool byArea = c.kind != kFaces || c.plain;
  if (byArea && std::isfinite(c.area) && !(std::abs(i.area - c.area) <= t.area * c.area + slack))
    return "area " + number(i.area) + " where " + number(c.area * (1 - t.area)) + " to " +
           number(c.area * (1 + t.area)) + " is expected";
  const Box& cb = byArea ? c.some : c.all;
  const Box& ib = byArea ? i.some : i.all;
  if (!ib.any) return "no triangle of some area";
  for (int k = 0; k < 3; ++k) {
    const double centre = std::abs((cb.lo[k] + cb.hi[k]) / 2 - (ib.lo[k] + ib.hi[k]) / 2);
    const BoxSlack b = boxSlack(c, k, length, byArea);
    if (std::abs(ib.lo[k] - cb.lo[k]) > b.lo || std::abs(ib.hi[k] - cb.hi[k]) > b.hi || centre > b.centre)
      return "on axis " + std::to_string(k) + " " + number(ib.lo[k]) + " .. " + number(ib.hi[k]) + " where " +
             number(cb.lo[k]) + " .. " + number(cb.hi[k]) + " is expected within " + number(std::max(b.lo, b.hi)) +
             (tessellatedAfresh(c.kind) ? ", the centre within " + number(b.centre) : std::string());
  }
  if (std::string why = facingDiffers(c, i); !why.empty()) return why;
  return coloursDiffer(c, i, t, byArea);
}

// The widest set of places in the import's solids the matching keeps a
// shape of Coin's at: past it the middle of the set is left out (a scene
// of thousands of shapes that may each be matched or not).
constexpr size_t kWidestPlaces = 4096;

// Runs, for each of Coin's shapes, of the import's solids [from, end) that
// may stand for it (sameShapes' runs).
using ShapeRuns = std::vector<std::vector<std::pair<size_t, size_t>>>;

// Whether the import's solids are Coin's shapes, each by its own kind's
// tolerance (shapeDiffers), in Coin's order: a shape with triangles of
// some area by the next solid, or by a run of them (the import splits a
// shape by colour); a shape passed over, one of no area or one not
// compared (past its coordinates or the float range) by one or none;
// where Coin's traversal failed, the shapes it ended by the first solids.
// The reason they are not, else empty.
std::string sameShapes(const Figures& c, const Figures& i, ShapeRuns* runs = nullptr) {
  double diagonal = 0;
  for (int k = 0; k < 3; ++k) diagonal += (c.box.hi[k] - c.box.lo[k]) * (c.box.hi[k] - c.box.lo[k]);
  const double length = std::sqrt(diagonal);
  const size_t n = c.shapes.size(), m = i.shapes.size();
  // The places in the import's solids the shapes so far may end at.
  std::vector<size_t> places = {0};
  if (runs) runs->assign(n, {});
  for (size_t k = 0; k < n; ++k) {
    const ShapeFigures& shape = c.shapes[k];
    std::vector<size_t> next;
    if (!needsSolid(shape)) next = places;
    // A shape the import tessellates afresh matches Coin's at the scene's
    // complexity or at the default.
    const ShapeFigures* atDefault =
        tessellatedAfresh(shape.kind) && c.atDefault.size() == n ? &c.atDefault[k] : nullptr;
    const auto differs = [&](const ShapeFigures& run) {
      std::string why = shapeDiffers(shape, run, length);
      if (why.empty() || !atDefault) return why;
      const std::string whyAtDefault = shapeDiffers(*atDefault, run, length);
      return whyAtDefault.empty() ? whyAtDefault : why + "; at Coin's default complexity, " + whyAtDefault;
    };
    for (size_t j : places) {
      ShapeFigures run;
      for (size_t e = j; e < m; ++e) {
        run.merge(i.shapes[e]);
        if (e > j && run.count > std::max(shape.count, atDefault ? atDefault->count : 0)) break;
        if (!differs(run).empty()) continue;
        next.push_back(e + 1);
        if (runs) (*runs)[k].emplace_back(j, e + 1);
      }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    if (next.size() > kWidestPlaces)
      next.erase(next.begin() + kWidestPlaces / 2, next.end() - kWidestPlaces / 2);
    if (next.empty()) {
      const size_t j = places.front();
      return "Coin's shape " + std::to_string(k + 1) + " of " + std::to_string(n) + " (" + shapeText(shape, true) +
             ") " +
             (j < m ? "is not the import's solid " + std::to_string(j + 1) + " (" + shapeText(i.shapes[j], false) +
                          "): " + differs(i.shapes[j])
                    : "has no solid of the import's left");
    }
    places = std::move(next);
  }
  if (c.complete && places.back() != m)
    return "the import wrote " + std::to_string(m - places.back()) + " solid(s) past Coin's " + std::to_string(n) +
           " shapes, the first " + shapeText(i.shapes[places.back()], false);
  return "";
}

// Which of Coin's shapes the import's solid e stands for where the
// import's solids are Coin's shapes (sameShapes): the first whose run
// holds e along a matching of every shape; none (-1) where they are not.
long coinShapeOf(const Figures& c, const Figures& i, size_t e) {
  ShapeRuns runs;
  if (!sameShapes(c, i, &runs).empty()) return -1;
  const size_t n = c.shapes.size();
  // Back from the last shape: the ends each shape's run may take on a
  // matching of them all.
  std::vector<std::vector<size_t>> ends(n + 1);
  if (c.complete) ends[n] = {i.shapes.size()};
  else for (size_t end = 0; end <= i.shapes.size(); ++end) ends[n].push_back(end);
  std::vector<std::vector<std::pair<size_t, size_t>>> kept(n);
  for (size_t k = n; k-- > 0;) {
    const auto reaches = [&](size_t end) { return std::find(ends[k + 1].begin(), ends[k + 1].end(), end) != ends[k + 1].end(); };
    for (const auto& run : runs[k])
      if (reaches(run.second)) kept[k].push_back(run), ends[k].push_back(run.first);
    if (!needsSolid(c.shapes[k])) ends[k].insert(ends[k].end(), ends[k + 1].begin(), ends[k + 1].end());
  }
  for (size_t k = 0; k < n; ++k)
    for (const auto& [from, end] : kept[k])
      if (from <= e && e < end) return long(k);
  return -1;
}

// Whether a failure of the import's says why: "failed: " and its reason.
bool reasoned(const std::string& words) {
  for (size_t at = words.find("failed: "); at != std::string::npos; at = words.find("failed: ", at + 1)) {
    const size_t end = std::min(words.size(), words.find('\n', at));
    if (words.find_first_not_of(" \t\r", at + 8) < end) return true;
  }
  return false;
}


// A scene every triangle of which Coin drew for shapes the import passes
// over, by kind or for reading past their lists (some of the latter), and
// that the import says holds nothing to convert, with its reasons.
bool pastListsOnly(const Figures& coin, const std::string& words) {
  if (!coin.known || words.find("holds nothing to convert") == std::string::npos) return false;
  long long over = 0;
  bool past = false;
  for (const ShapeFigures& s : coin.shapes) {
    if (s.kind == kPassed || s.pastCoordinates) over += s.count;
    past = past || s.pastCoordinates;
  }
  return past && over == coin.triangles;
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
  if (coinFails && coin.traversal && import.kind == Outcome::Error && !reasoned(import.words) &&
      !scene.marked("percent-format"))
    return std::string("Coin's traversal ends in a ") + named(coin.kind) + ", and the import failed without a reason";
  // Where the import reads it, the shapes Coin ended before its traversal
  // failed are the import's first, each by its kind.
  if (coinFails && coin.traversal && import.kind == Outcome::Ok && coin.figures.known && import.figures.known &&
      coin.figures.triangles <= kTriangleCap) {
    if (std::string why = sameShapes(coin.figures, import.figures); !why.empty())
      return "Coin's traversal ends in a " + std::string(named(coin.kind)) + " after " +
             std::to_string(coin.figures.shapes.size()) + " shapes, which the import's do not hold: " + why;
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
                       (flatOnly && import.words.find("the shapes have no extent") != std::string::npos) ||
                       pastListsOnly(coin.figures, import.words);
  if (coin.kind == Outcome::Ok && coin.seconds <= o.okSeconds && coin.peakMib <= o.okMib) {
    if (import.kind != Outcome::Ok && stated.empty() && !nothing)
      return "Coin reads the scene within the budget, the import failed";
    // The import's memory beside Coin's: within the budget Coin kept to.
    if (import.peakMib > o.okMib)
      return "Coin read the scene in " + std::to_string(coin.peakMib) + " MiB, the import took " +
             std::to_string(import.peakMib) + " MiB";
    // A stated refusal excuses the import's refusal, not what it reads:
    // where it reads, its shapes are Coin's (README's passed-over vertex
    // nodes excuse only their own shapes, a shape past its coordinates or
    // the float range only itself), unless Coin's triangles pass the cap.
    const bool figuresStated = scene.side == LimitSide::Over || coin.figures.triangles > kTriangleCap;
    if (import.kind == Outcome::Ok && coin.figures.known && import.figures.known && !figuresStated) {
      if (std::string why = sameShapes(coin.figures, import.figures); !why.empty()) return why;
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
  if (scene.marked("loop")) tag("loop of ROUTEs");
  if (scene.marked("colour")) tag("coloured set");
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
  bool coloursAsked;
  std::string colourNote;
  // What a planted fault could show on (plantUnseen): Coin read the scene
  // within the budget and its shapes are compared with the import's
  // solids (the import read it: the real import, but where it is refused
  // on purpose); Coin read it and no stated limit excuses a refusal.
  bool shapesCompared, refusalShows;
  // The projective plant: Coin's own read of the affine twin stands off
  // its read of the scene (projectiveShows).
  bool projectiveShows = true;
};

struct Judged {
  Scene scene;
  Outcome coin, import;
  std::string why;
  // Whether the import's colours were asked (paintSolids), and why they
  // could not be compared where they were not.
  bool coloursAsked = false;
  std::string colourNote;
};

// The files of the colour pass: the import's scene file and plain Coin's
// read of it.
constexpr const char* kColourShapes = "colours.shapes";
constexpr const char* kColourDone = "colours.done";

// Gives each of the import's solids the colour its own scene file states:
// the import writes the scene again in a scene file of the input's
// dialect, one shape with one material for each object, in the order its
// STL writes them, and plain Coin reads that file; its shapes with
// triangles, in order, are the STL's solids.  The reason the solids stay
// unpainted, else empty.
std::string paintSolids(const Scene& scene, const std::string& affineFile, const fs::path& dir, const Options& o,
                        Figures* import) {
  const std::string output = scene.fileName.find(".iv") != std::string::npos ? "colours.iv" : "colours.wrl";
  Child convert = spawn(dir, dir / "colours-import.log", [&] { runImport(o, scene.fileName, affineFile, output); });
  watch({&convert}, o.hangSeconds, o.overMib);
  if (!WIFEXITED(convert.status) || WEXITSTATUS(convert.status) != 0 || !fs::exists(dir / output))
    return "the import did not write its scene file " + output;
  const size_t bytes = sceneBytes(dir / output);
  Child coin = spawn(dir, dir / "colours-coin.log", [&] { coinRead(output, bytes, kColourShapes, kColourDone); });
  watch({&coin}, o.hangSeconds, o.overMib);
  const Figures read = readFigures(dir, kColourShapes, kColourDone);
  if (!read.known || !read.complete) return "plain Coin did not read the import's " + output;
  std::vector<const ShapeFigures*> shapes;
  for (const ShapeFigures& s : read.shapes)
    if (s.count > 0) shapes.push_back(&s);
  if (shapes.size() != import->shapes.size())
    return "the import's " + output + " holds " + std::to_string(shapes.size()) + " shapes of triangles, its STL " +
           std::to_string(import->shapes.size()) + " solids";
  for (size_t k = 0; k < shapes.size(); ++k) {
    const ShapeFigures& s = *shapes[k];
    double rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = s.area > 0 ? s.colour.weighted[c] / s.area : s.colour.lo[c];
    import->shapes[k].paint(rgb);
  }
  return "";
}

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
  Judged j{scene, {}, {}, {}, false, {}};
  // Processor time stretches less than the wall clock under load, but
  // still some: a disagreement that involves time is asked again, each
  // process alone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const char* file : {kCoinShapes, kCoinDone, kCoinOffDefault, kCoinShapesAtDefault, kCoinDoneAtDefault})
      fs::remove(dir / file);
    fs::remove(dir / kImportStl);
    Child coin = spawn(dir, dir / "coin.log", [&] { coinRead(coinFile, bytes, kCoinShapes, kCoinDone, false, kCoinOffDefault); });
    if (attempt) watch({&coin}, o.hangSeconds, o.overMib);
    Child import = spawn(dir, dir / "import.log", [&] { runImport(o, scene.fileName, affineFile, kImportStl); });
    watch({&coin, &import}, o.hangSeconds, o.overMib);
    j.coin = coinOutcome(coin, dir, o);
    if (j.coin.figures.known && fs::exists(dir / kCoinOffDefault)) {
      fs::remove(dir / kCoinOffDefault);
      Child again = spawn(dir, dir / "coin-default.log",
                          [&] { coinRead(coinFile, bytes, kCoinShapesAtDefault, kCoinDoneAtDefault, true); });
      watch({&again}, o.hangSeconds, o.overMib);
      // Taken where it ended as the first did: its traversal to its end,
      // or failing after as many shapes.
      const Figures atDefault = readFigures(dir, kCoinShapesAtDefault, kCoinDoneAtDefault);
      if (!again.killedForTime && !again.killedForMemory && atDefault.complete == j.coin.figures.complete &&
          atDefault.shapes.size() == j.coin.figures.shapes.size())
        j.coin.figures.atDefault = atDefault.shapes;
    }
    j.import = importOutcome(import, dir, inventor);
    j.why = disagreement(scene, j.coin, j.import, o, dir);
    const bool timed = j.coin.kind == Outcome::Hang || j.import.kind == Outcome::Hang ||
                       j.coin.seconds > o.okSeconds / 2 || j.import.seconds > o.okSeconds / 2;
    if (j.why.empty() || !timed) break;
  }
  // Where Coin shows colours and the shapes agree, the colours too.
  if (j.why.empty() && j.import.kind == Outcome::Ok && j.import.figures.known && showsColour(j.coin.figures)) {
    j.coloursAsked = true;
    j.colourNote = paintSolids(scene, affineFile, dir, o, &j.import.figures);
    if (j.colourNote.empty()) j.why = disagreement(scene, j.coin, j.import, o, dir);
  }
  return j;
}

// What a planted fault could show on (plantUnseen): Coin read the scene
// within the budget and its shapes are compared with the import's solids
// (the import read it: the real import, but where it is refused on
// purpose); Coin read it and no stated limit excuses a refusal.
struct Shows {
  bool shapes, refusal;
};

Shows whatShows(const Judged& j, const Options& o) {
  const bool coinWithin = j.coin.kind == Outcome::Ok && j.coin.seconds <= o.okSeconds && j.coin.peakMib <= o.okMib &&
                          j.coin.figures.known;
  return {coinWithin && j.import.kind == Outcome::Ok && j.scene.side != LimitSide::Over &&
              j.coin.figures.triangles <= kTriangleCap,
          coinWithin && statedLimit(j.scene, j.coin).empty() && shapesShow(j.coin.figures)};
}

// Whether a projective matrix read with w taken as 1 can show on the
// scene: Coin's own read of its affine twin (judge wrote it into dir)
// stands off Coin's read of the scene by the shapes' tolerances.  A matrix
// the grammar writes into a field that places nothing (a shader's
// parameter) leaves every shape where it was.  Shown where Coin's read of
// the twin is unknown.
bool projectiveShows(const Scene& affine, const Figures& coin, const fs::path& dir, const Options& o) {
  constexpr const char* kTwinShapes = "coin-affine.shapes";
  constexpr const char* kTwinDone = "coin-affine.done";
  const std::string file = "affine-" + affine.fileName;
  const size_t bytes = sceneBytes(dir / file);
  Child twin = spawn(dir, dir / "coin-affine.log", [&] { coinRead(file, bytes, kTwinShapes, kTwinDone); });
  watch({&twin}, o.hangSeconds, o.overMib);
  Figures read = readFigures(dir, kTwinShapes, kTwinDone);
  if (!coin.known || !read.known || !read.complete || !coin.complete) return true;
  // As the import's solids: a shape without a triangle is none.
  std::erase_if(read.shapes, [](const ShapeFigures& s) { return s.count == 0; });
  return !sameShapes(coin, read).empty();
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
  const Shows shows = whatShows(j, o);
  if (j.coloursAsked && j.colourNote.empty()) line += ", colours compared";
  if (!j.colourNote.empty()) line += "\n  colours not compared: " + j.colourNote;
  const bool projective = o.plant == "projective" && j.scene.marked("projective-matrix") &&
                          !projectiveShows(affine, j.coin.figures, dir, o);
  fs::remove_all(dir);
  return {seed,         line,          j.why.empty(), j.coin,
          j.import,     j.scene.marked("projective-matrix"), j.coloursAsked, j.colourNote,
          shows.shapes, shows.refusal, !projective};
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
                       "[--hang-seconds S] [--ok-mib M] [--over-mib M] [--plant doubled,moved,dropped,refused,projective,swollen,split,recoloured,turned,mirrored|all] "
                       "[--write DIR] [--scene FILE] [--verbose]\n", why);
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
    else if (a == "--scene") o.scenes.push_back(next());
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

  // Scene files of one's own (a disagreement made smaller, say), each
  // judged as a seed's scene is; what they hold is unknown to the grammar,
  // so no disagreement is excused by a mark.  Each planted fault besides
  // must make every file it can show on a disagreement (the projective
  // one, which plants in a twin of a seed's scene, is a seed's alone).
  if (!o.scenes.empty()) {
    bool passed = true;
    std::vector<std::string> plants = {""};  // the import as it is, then each planted fault
    plants.insert(plants.end(), o.plants.begin(), o.plants.end());
    std::vector<Scene> scenes;
    for (const std::string& file : o.scenes) {
      Scene& scene = scenes.emplace_back();
      scene.form = "file";
      scene.fileName = fs::path(file).filename().string();
      scene.bytes = readAll(file);
    }
    for (const std::string& plant : plants) {
      if (plant == "projective") continue;
      o.plant = plant;
      for (size_t k = 0; k < scenes.size(); ++k) {
        const std::string& file = o.scenes[k];
        const Judged j = judge(scenes[k], work / "file", o);
        if (!plant.empty()) {
          const Shows shows = whatShows(j, o);
          const bool coloursCompared = j.coloursAsked && j.colourNote.empty();
          if (const char* unseen =
                  plantUnseen(plant, shows.shapes, shows.refusal, coloursCompared, j.coin.figures, j.import.figures)) {
            std::printf("planted %s: %s not planted: %s\n", plant.c_str(), file.c_str(), unseen);
          } else {
            std::printf("planted %s: %s %s\n", plant.c_str(), file.c_str(),
                        j.why.empty() ? "agrees, the fault unseen" : ("disagrees: " + j.why).c_str());
            passed = passed && !j.why.empty();
          }
          continue;
        }
        std::printf("%s: Coin %s, import %s%s\n", file.c_str(), described(j.coin).c_str(),
                    described(j.import).c_str(), j.coloursAsked && j.colourNote.empty() ? ", colours compared" : "");
        if (!j.colourNote.empty()) std::printf("  colours not compared: %s\n", j.colourNote.c_str());
        if (!j.why.empty()) std::printf("  DISAGREE: %s\n", j.why.c_str());
        passed = passed && j.why.empty();
      }
    }
    fs::remove_all(work);
    return passed ? 0 : 1;
  }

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
        // A plant that cannot show on the seed's scene is said and passed.
        const char* unseen = plantUnseen(plant, v.shapesCompared, v.refusalShows,
                                         v.coloursAsked && v.colourNote.empty(), v.coin.figures, v.import.figures);
        if (!unseen && !v.projectiveShows)
          unseen = "its projective matrices place no shape of Coin's otherwise than their affine twins";
        if (unseen) {
          std::printf("planted %s: seed %llu not planted: %s\n", plant.c_str(), static_cast<unsigned long long>(seed),
                      unseen);
          continue;
        }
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
        if (o.verbose || !v.agree || !v.colourNote.empty()) {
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
