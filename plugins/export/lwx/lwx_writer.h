// The LightWave writer: an export directory named after the chosen file,
// holding a text scene file (".lws") that loads one object file (".lwo",
// IFF "LWOB", big-endian) per top-level entry holding a mesh.  Every path
// is built from the export directory; the process's working directory is
// never changed or relied upon.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geokern/exportmesh.h"
#include "geokern/types.h"
#include "kyrelplatform/output_file.h"

namespace lwx {

// Request bits of the export meshes.
constexpr int kMeshFlags = kExportSmoothed | kExportWriterMark;
// Longest object name (the object file's name without ".lwo").
constexpr size_t kMaxObjectName = 64;
// An object's name when its entry has none.
constexpr const char* kDefaultObjectName = "Surf";
// A surface's name when its shape has none.
constexpr const char* kDefaultSurfaceName = "unnamed";
// Largest corner count and point index of the 16-bit polygon fields.
constexpr unsigned kMaxField16 = 0xFFFF;
// Largest surface number: the field is signed, a negative number marks a
// polygon followed by detail polygons.
constexpr unsigned kMaxSurface = 0x7FFF;

// The exporter's tool state (Alloc, zeroed by OPEN, freed by EXIT).  The
// strings and arrays are Alloc blocks the state owns.
struct LWX_STATE {
  ARRAY shapes;       // the run's shapes, until the run ends
  char* directory;    // the export directory
  char* sceneName;    // the scene file's name (file name and extension)
  ARRAY usedNames;    // object names taken in this export (char*)
  bool asking;        // waiting for the answer to the question
};

// Where an export to a chosen path goes.
struct LWX_PLACE {
  std::string directory;  // "D/N", or D when D's last component is N
  std::string sceneName;  // N and the extension
  bool exists;            // the directory exists: ask before writing
};

// Splits the chosen path P into D (before the last "/"), N (the file name
// without its extension) and the extension; false, last error set, when
// the path has no file name or holds a control character (a line break
// would split the scene file's "LoadObject" line).  The existence test looks at the directory
// itself, never at a path relative to the working directory.
bool placeExport(const char* path, LWX_PLACE* place);

// The object name of an entry named name: names come from foreign files,
// so the name is made a safe file name (letters, digits, "_", "-", and "."
// except first; every other byte becomes "_"; empty: kDefaultObjectName)
// of at most kMaxObjectName characters, then unique among the state's used
// names by replacing its trailing digits (never the first character) with
// a counter from 0 up, cutting the rest to keep kMaxObjectName.  With a
// directory in the state, the object file's name is a side file name
// (kyrelplatform::sideNameFree): its own passes over a file an import read,
// a counted one over anything that stands there; *how tells which.  The
// name is added to the used names.
std::string takeObjectName(LWX_STATE* state, std::string_view name, kyrelplatform::Claim* how = nullptr);

// The same over one export's objects, each name taken in constant time
// however many are taken: the used names by hash, and for each name asked
// for, the counter its last renaming reached.  The state's used names
// must change only through it while it lives.
class ObjectNames {
 public:
  explicit ObjectNames(LWX_STATE* state);
  std::string take(std::string_view name, kyrelplatform::Claim* how = nullptr);

 private:
  struct Resume {
    int counter;       // the next counter to try
    std::string name;  // the name that counter replaces the digits of
  };
  LWX_STATE* state_;
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, Resume> resume_;
};

// True when path holds no control character (bytes below 0x20, 0x7f).
bool isPathWithoutControls(std::string_view path);

// Deletes the regular files of the directory whose names end in exactly
// ".lwo" or ".lws" (after at least one other character) and are not among
// keep; other entries stay.  A directory that cannot be read deletes
// nothing.
void clearLightwaveFiles(const char* directory, const std::vector<std::string>& keep);

// Writes the object files of state->shapes and the scene file into
// state->directory (which must exist), then deletes the directory's other
// LightWave files (clearLightwaveFiles).  Every file is written and synced
// under a temporary name first; then the objects take their names, then
// the scene, then the stale files go: a run stopped at any point leaves a
// scene file whose every object is whole, the old export or the new one.
// afterStep, when set, is called with the step's number (from 1) after
// each file written, each file named and the stale files deleted.  False,
// last error set and no file of the run left, when a file cannot be
// written, an export mesh cannot be made, or a count exceeds its field.
bool writeLightwave(LWX_STATE* state, const std::function<void(int)>& afterStep = {});

}  // namespace lwx
