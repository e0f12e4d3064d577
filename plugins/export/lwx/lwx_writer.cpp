// The LightWave writer.
#include "lwx/lwx_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geokern/array.h"
#include "geokern/exportmesh.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "kyrelplatform/files_read.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/toolhost.h"

namespace lwx {
namespace {

// Turns the run's shapes into one binary object file per top-level entry with a mesh, plus a text
// scene that loads them by path. For each entry the meshes are gathered, then measured, then
// written out. Sizes stand ahead of the data they describe, so the measuring and writing passes
// must walk the same meshes by the same rules. The export state carries the directory, the scene
// name and the names already taken. Files take their final names only once all are written, and
// stale files go last.
constexpr std::string_view kSceneHeader = "LWSC\n1\n\n";
constexpr std::string_view kLoadObject = "LoadObject ";
constexpr std::string_view kObjectExtension = ".lwo";
constexpr std::string_view kSceneExtension = ".lws";
// IFF chunk header: tag and 32-bit size.
constexpr uint64_t kChunkHeader = 8;
constexpr uint64_t kPointBytes = 12;
constexpr uint64_t kMaxChunk = UINT32_MAX;

void setError(const std::string& text) { errSetStrError(text.c_str()); }

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a symbolic link is not a regular file here and is never deleted
// by clearLightwaveFiles.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The strict comparison wants at least one character before the tail: "a.lwo" matches, a file
// called just ".lwo" does not.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSafeNameChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == '.';
}

// The name field of an object header, which need not hold its NUL.
std::string_view objectName(const GEN3D* obj) { return {obj->name, strnlen(obj->name, kGen3dNameSize)}; }

// Big-endian IFF bytes of one object file.
class IffBuffer {
 public:
  void tag(const char (&t)[5]) { bytes_.append(t, 4); }
  void u16(uint32_t v) {
    const char b[2] = {char(v >> 8), char(v)};
    bytes_.append(b, 2);
  }
  // Keeps the low 32 bits only; sizes are checked against kMaxChunk before they come here.
  void u32(uint64_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    bytes_.append(b, 4);
  }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
  }
  void text(std::string_view s) { bytes_.append(s); }
  void byte(char c) { bytes_.push_back(c); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The export meshes and surface names gathered for one object file; the
// meshes are released with the gathering.
struct Gathered {
  // Runs parallel to surfaces: entry m of both belongs to one shape, whose polygons carry surface
  // number m + 1.
  std::vector<EXPORT_MESH*> meshes;
  std::vector<std::string> surfaces;  // stored form: padded, without the NUL
  Gathered() = default;
  // A copy would close the same meshes a second time.
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;
  ~Gathered() {
    for (EXPORT_MESH* mesh : meshes) Generate_Close(mesh);
  }
};

// A shape's surface name as stored: its name ("unnamed" when empty), one
// blank added to an even length so that the NUL makes the total even.
std::string surfaceName(const GEN3D* shape) {
  std::string name(objectName(shape));
  if (name.empty()) name = kDefaultSurfaceName;
  // "cube" becomes "cube " and takes 6 bytes with its NUL; "box" stays as it is and takes 4.
  if (name.size() % 2 == 0) name += ' ';
  return name;
}

// Adds the meshes of obj's tree, groups through their members.
bool gather(GEN3D* obj, Gathered& g) {
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next)
      if (!gather(child, g)) return false;
    return true;
  }
  // An entry that is neither group nor shape adds nothing and is no failure.
  if (!(obj->status & kKindShape)) return true;
  EXPORT_MESH* mesh = Generate_New(obj, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!mesh) return false;
  g.meshes.push_back(mesh);
  g.surfaces.push_back(surfaceName(obj));
  return true;
}

struct ChunkSizes {
  uint64_t points = 0, surfaces = 0, polygons = 0;
};

// The chunk sizes, after checking every count against its field.
bool measure(const Gathered& g, ChunkSizes* sizes) {
  // Index of the current mesh's first point in the object's joined point list.
  uint64_t offset = 0;
  if (g.meshes.size() > kMaxSurface) {
    setError("an object has more than 32767 surfaces");
    return false;
  }
  for (size_t m = 0; m < g.meshes.size(); ++m) {
    const EXPORT_MESH& mesh = *g.meshes[m];
    sizes->surfaces += g.surfaces[m].size() + 1;
    // Facets lie in one flat run: a corner count, then that many point indices, then the next
    // count.
    const int32_t* f = mesh.facets;
    for (int i = 0; i < mesh.facetCount; ++i) {
      const int32_t corners = *f++;
      // The unsigned cast turns a negative count into a huge one, so this test refuses it too.
      if (uint32_t(corners) > kMaxField16) {
        setError("a facet has more than 65535 corners");
        return false;
      }
      // Tests the joined index, not the point count. After a mesh of 40401 points, index 25134
      // becomes 65535 and passes, while 25135 becomes 65536 and is refused. The sum is 64-bit and
      // cannot wrap.
      for (int c = 0; c < corners; ++c)
        if (offset + uint32_t(f[c]) > kMaxField16) {
          setError("an object has more than 65536 points");
          return false;
        }
      f += corners;
      // Two bytes each for the count, every corner and the surface number: a quad takes 2 * (4 +
      // 2) = 12.
      sizes->polygons += 2 * (uint64_t(corners) + 2);
    }
    offset += uint64_t(mesh.pointCount);
  }
  sizes->points = offset * kPointBytes;
  if (sizes->points > kMaxChunk || sizes->surfaces > kMaxChunk || sizes->polygons > kMaxChunk) {
    setError("an object is too large for its file");
    return false;
  }
  return true;
}

void writeChunks(const Gathered& g, const ChunkSizes& sizes, IffBuffer& out) {
  out.tag("PNTS");
  // In metres already: the declared scale (the single float nearest 0.00254,
  // the file's metres per scene tenth of an inch) applies in the export
  // transform.
  out.u32(sizes.points);
  for (const EXPORT_MESH* mesh : g.meshes)
    for (int i = 0; i < mesh->pointCount; ++i) {
      out.f32(mesh->points[i].x);
      out.f32(mesh->points[i].y);
      out.f32(mesh->points[i].z);
    }
  out.tag("SRFS");
  out.u32(sizes.surfaces);
  for (const std::string& name : g.surfaces) {
    out.text(name);
    out.byte('\0');
  }
  out.tag("POLS");
  out.u32(sizes.polygons);
  // Restarts at 0 and grows as in measure, which has shown that every sum written below fits 16
  // bits.
  uint32_t offset = 0;
  for (size_t m = 0; m < g.meshes.size(); ++m) {
    const EXPORT_MESH& mesh = *g.meshes[m];
    const int32_t* f = mesh.facets;
    for (int i = 0; i < mesh.facetCount; ++i) {
      const int32_t corners = *f++;
      out.u16(uint32_t(corners));
      // Corners go out last to first, which turns the winding round: 0 1 2 3 is stored as 3 2 1 0.
      // The index is signed so that the loop can end below 0.
      for (int c = corners - 1; c >= 0; --c) out.u16(offset + uint32_t(f[c]));
      out.u16(uint32_t(m + 1));
      f += corners;
    }
    offset += uint32_t(mesh.pointCount);
  }
}

// One top-level entry's object file: FORM LWOB and its gathered PNTS,
// SRFS and POLS.
bool writeObject(GEN3D* entry, kyrelplugin::OutputFile& file) {
  Gathered g;
  ChunkSizes sizes;
  if (!gather(entry, g) || !measure(g, &sizes)) return false;
  // The 4 is the LWOB tag; the FORM's own 8-byte header is not counted. Every chunk has an even
  // size, so no pad bytes are needed. Eight points, six quads and the name "cube" give 4 + 24 + 96
  // + 6 + 72 = 202, in a file of 210 bytes.
  const uint64_t formSize = 4 + 3 * kChunkHeader + sizes.points + sizes.surfaces + sizes.polygons;
  // Three chunks that each fit can still add up to more than the 32-bit size field holds.
  if (formSize > kMaxChunk) {
    setError("an object is too large for its file");
    return false;
  }
  IffBuffer out;
  out.tag("FORM");
  out.u32(formSize);
  out.tag("LWOB");
  writeChunks(g, sizes, out);
  return file.write(out.bytes().data(), out.bytes().size()) && file.finish();
}

}  // namespace

bool placeExport(const char* path, LWX_PLACE* place) {
  const std::string p = path ? path : "";
  if (!isPathWithoutControls(p)) {
    setError("The save path holds a control character, which the scene file's lines cannot hold");
    return false;
  }
  // A dot starts the extension only within the last component and with something after it.
  // "a.b/car" therefore has none, and "out/.lws" leaves an empty name and is refused below.
  size_t dot = p.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == p.size() || p.find('/', dot) != std::string::npos)
    dot = p.size();
  const std::string base = p.substr(0, dot);
  const size_t slash = base.rfind('/');
  const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
  if (name.empty()) {
    setError(p + ": no file name");
    return false;
  }
  place->sceneName = name + p.substr(dot);
  place->exists = false;
  if (slash == std::string::npos) {
    place->directory = name;
  } else {
    const std::string parent = base.substr(0, slash);
    const size_t up = parent.rfind('/');
    // For "out/car/car.lws" the parent already ends in "car", so the export goes into out/car
    // rather than out/car/car. The flag is set from the path alone, and the caller asks before
    // writing.
    if ((up == std::string::npos ? parent : parent.substr(up + 1)) == name) {
      place->directory = parent;
      place->exists = true;
      return true;
    }
    // "out/car.lws" gives out/car; "/car.lws" has an empty parent and gives /car.
    place->directory = parent + "/" + name;
  }
  place->exists = isDirectory(place->directory);
  return true;
}

ObjectNames::ObjectNames(LWX_STATE* state) : state_(state) {
  for (int i = 0, n = arraySize(state->usedNames); i < n; ++i) used_.insert(static_cast<const char*>(state->usedNames[i]));
}

std::string ObjectNames::take(std::string_view name, kyrelplatform::Claim* how) {
  std::string safe;
  // Each byte maps to one character, so the cut to 64 holds. A leading dot becomes "_": ".." turns
  // into "_.".
  for (char c : name.substr(0, kMaxObjectName)) safe += isSafeNameChar(c) && !(c == '.' && safe.empty()) ? c : '_';
  if (safe.empty()) safe = kDefaultObjectName;
  kyrelplatform::Claim claim = kyrelplatform::Claim::kReplace;
  // Reads safe and claim by reference, so each turn of the loop tests the newest name under the
  // current claim.
  const auto taken = [&] {
    return used_.count(safe) ||
           (state_->directory && !kyrelplatform::sideNameFree(std::string(state_->directory) + "/" + safe +
                                                                  std::string(kObjectExtension),
                                                              claim));
  };
  // A name asked for before was taken then, and so was every name its
  // counter passed: names are only ever added, so the counter goes on from
  // where it stopped, and the name found is the one counting from 0 finds.
  int counter = 0;
  const std::string asked = safe;
  // The resumed name is itself in used_, so the loop runs at least once and a repeated name ends
  // with claim kFresh.
  if (const auto resume = resume_.find(asked); resume != resume_.end()) {
    counter = resume->second.counter;
    safe = resume->second.name;
  }
  // Asking for "box" three times gives box, box0 and box1; the third call resumes at counter 1
  // with box0 and replaces its 0.
  for (; taken(); ++counter) {
    claim = kyrelplatform::Claim::kFresh;
    size_t keep = safe.size();
    while (keep > 1 && isDigit(safe[keep - 1])) --keep;
    const std::string digits = std::to_string(counter);
    // Sixty-four letters with counter 10 keep 62 of them, so the result is again 64 long.
    safe.resize(std::min(keep, kMaxObjectName - digits.size()));
    safe += digits;
  }
  resume_[asked] = Resume{counter, safe};
  // The state's array keeps its own copy, which outlives this object and is freed with the state.
  char* copy = static_cast<char*>(Alloc(int(safe.size() + 1), 1));
  std::memcpy(copy, safe.c_str(), safe.size() + 1);
  state_->usedNames = arrayAddEntry(state_->usedNames, copy);
  used_.insert(safe);
  if (how) *how = claim;
  return safe;
}

std::string takeObjectName(LWX_STATE* state, std::string_view name, kyrelplatform::Claim* how) {
  return ObjectNames(state).take(name, how);
}

void clearLightwaveFiles(const char* directory, const std::vector<std::string>& keep) {
  const std::string dir = directory;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) return;
  // Names are collected first and deleted after the listing ends, so the directory does not change
  // while it is being read.
  std::vector<std::string> doomed;
  const std::unordered_set<std::string> kept(keep.begin(), keep.end());
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (!endsWith(name, kObjectExtension) && !endsWith(name, kSceneExtension)) continue;
    if (kept.count(name)) continue;
    const std::string path = dir + "/" + name;
    if (isRegularFile(path) && !kyrelplatform::wasFileRead(path)) doomed.push_back(path);
  }
  // The result is not looked at: a stale file that cannot be deleted does not fail the export.
  for (const std::string& path : doomed) unlink(path.c_str());
}

bool writeLightwave(LWX_STATE* state, const std::function<void(int)>& afterStep) {
  const std::string dir = state->directory;
  int step = 0;
  const auto stepDone = [&] {
    ++step;
    if (afterStep) afterStep(step);
  };
  kyrelplugin::OutputRun run;
  std::vector<std::string> names;
  ObjectNames objectNames(state);
  std::string scene(kSceneHeader);
  for (int i = 0, n = arraySize(state->shapes); i < n; ++i) {
    GEN3D* entry = static_cast<GEN3D*>(state->shapes[i]);
    // Skipped before a name is taken, so an entry without a mesh uses up no name and gets no scene
    // line.
    if (!dataGroupHasMesh(entry)) continue;
    kyrelplatform::Claim claim;
    names.push_back(objectNames.take(objectName(entry), &claim) + std::string(kObjectExtension));
    const std::string path = dir + "/" + names.back();
    kyrelplugin::OutputFile* object = run.create(path.c_str(), nullptr, claim);
    if (!object || !writeObject(entry, *object)) return false;
    stepDone();
    scene.append(kLoadObject).append(path).append("\n");
  }
  // The scene's name joins the list so that the clearing at the end keeps it along with the
  // objects.
  names.push_back(state->sceneName);
  // The scene file is the export's own name: it cannot take another.
  if (kyrelplatform::wasFileRead(dir + "/" + names.back())) {
    setError(dir + "/" + names.back() + ": the scene file would replace a file the import read");
    return false;
  }
  kyrelplugin::OutputFile* sceneFile = run.create((dir + "/" + names.back()).c_str());
  if (!sceneFile || !sceneFile->write(scene.data(), scene.size()) || !sceneFile->finish()) return false;
  stepDone();
  // Steps count on through the naming: two objects and a scene make 3 writes, 3 namings and 1
  // clearing, 7 in all.
  if (!run.commitAll([&](const kyrelplugin::OutputFile&) { stepDone(); })) return false;
  // Must follow the commit: until the new scene has its name, the old one may still load the files
  // deleted here.
  clearLightwaveFiles(state->directory, names);
  stepDone();
  return true;
}

bool isPathWithoutControls(std::string_view path) {
  for (const char c : path) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20, and UTF-8 paths would be
    // refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace lwx
