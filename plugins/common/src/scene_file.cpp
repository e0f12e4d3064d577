// Names, camera rotations, materials and the file-reading import shared by
// the VRML and Open Inventor plug-ins.
#include <fcntl.h>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "kyrelplugin/compressed_text.h"
#include "kyrelplugin/empty_file.h"
#include "kyrelplugin/object_colour.h"
#include "kyrelplugin/scene_file.h"
#include "binary_nesting.h"
#include "extern_libraries.h"
#include "last_error.h"
#include "geokern/exportmesh.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/smooth.h"
#include "sgbridge/coin_read.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/scene_bytes.h"
#include "sgbridge/scene_stack.h"
#include "sgbridge/so_to_j3d_action.h"
#include "toolhost/toolhost.h"

namespace scenefile {

std::string defName(const char* text, int& counter) {
  std::string name;
  for (const char* c = text; c && *c && c < text + kGen3dNameSize && int(name.size()) < kDefNameMax; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  if (name.empty()) return "defaultname" + std::to_string(counter++);
  if (std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(name.begin(), '_');
  return name;
}

std::string commentText(const char* name) {
  std::string s;
  for (const char* c = name; c && *c && c < name + kGen3dNameSize; ++c)
    s += std::iscntrl(static_cast<unsigned char>(*c)) ? ' ' : *c;
  return s;
}

// ---- Rotations ----------------------------------------------------------------------

namespace {

// Vectors shorter than this have no direction.
constexpr double kNoDirection = 1e-4;

struct Vec {
  double x, y, z;
};

Vec vec(POINT3D p) { return {p.x, p.y, p.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec scaled(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec plus(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec unit(Vec a) {
  const double l = length(a);
  return l < kNoDirection ? Vec{0, 0, 0} : scaled(a, 1 / l);
}
// Rounding can push the dot product of unit vectors past ±1.
double safeAcos(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }

struct Quat {
  double w;
  Vec p;
};
constexpr Quat kIdentity{1, {0, 0, 0}};

Quat fromAxisAngle(Vec axis, double angle) { return {std::cos(angle / 2), scaled(axis, std::sin(angle / 2))}; }
Vec rotate(const Quat& q, Vec v) {
  return plus(plus(scaled(v, q.w * q.w - dot(q.p, q.p)), scaled(q.p, 2 * dot(q.p, v))), scaled(cross(q.p, v), 2 * q.w));
}
Quat multiply(const Quat& a, const Quat& b) {
  return {a.w * b.w - dot(a.p, b.p), plus(plus(scaled(b.p, a.w), scaled(a.p, b.w)), cross(a.p, b.p))};
}

// The rotation taking the unit vector from onto the unit vector to; about
// fallback when they are opposite.
Quat turn(Vec from, Vec to, Vec fallback) {
  const Vec axis = unit(cross(from, to));
  if (length(axis) == 0) return dot(from, to) > 0 ? kIdentity : fromAxisAngle(fallback, std::numbers::pi);
  return fromAxisAngle(axis, safeAcos(dot(from, to)));
}

}  // namespace

AxisAngle viewRotation(POINT3D direction, POINT3D upVector) {
  const Vec d = unit(vec(direction));
  if (length(d) == 0) return {0, 0, 1, 0};
  const Vec u = unit(cross(d, cross(vec(upVector), d)));
  const Quat q1 = turn({0, 0, -1}, d, {0, 1, 0});
  Quat q = q1;
  if (length(u) > 0) q = multiply(turn(rotate(q1, {0, 1, 0}), u, d), q1);
  if (q.w < 0) q = {-q.w, scaled(q.p, -1)};
  const Vec axis = unit(q.p);
  if (length(axis) == 0) return {0, 0, 1, 0};
  return {axis.x, axis.y, axis.z, 2 * safeAcos(q.w)};
}

CameraAngles cameraAngles(POINT3D d) {
  const double c = safeAcos(std::fabs(double(d.z)));
  CameraAngles a{0, 0};
  if (d.y != 0) {
    a.aboutX = d.y > 0 ? c : -c;
    if (d.z > 0) a.aboutX += std::numbers::pi;
  }
  if (d.x != 0) {
    a.aboutY = d.x < 0 ? c : -c;
    if (d.z > 0) a.aboutY = std::numbers::pi - a.aboutY;
  }
  return a;
}

// ---- Materials and meshes -----------------------------------------------------------

namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;
// Export mesh requests: texture coordinates, normals split at the crease
// angle, NURBS handed over as they are.
constexpr int kWriterMeshFlags = kExportUVs | kExportSplitNormals | kExportNurbs | kExportWriterMark | kExportCreaseAngle;

}  // namespace

Material materialOf(GEN3D* object) {
  Material m{};
  RENDU_PARAMS params;
  if (_TRUN_rendu_get_basic_params(object, &params)) {
    for (int c = 0; c < 3; ++c) {
      m.diffuse[c] = params.diffuse[c] * kByteToUnit;
      m.ambient[c] = params.ambient[c] * kByteToUnit;
      m.specular[c] = params.specular[c] * kByteToUnit;
    }
    m.shininess = params.specularCoef;
    return m;
  }
  const bool none = kyrelplugin::hasNoColour(object);
  for (int c = 0; c < 3; ++c) {
    m.diffuse[c] = none ? kyrelplugin::kNoColourGrey : object->rgb[c] * kByteToUnit;
    m.ambient[c] = m.specular[c] = kDefaultMaterialValue;
  }
  m.shininess = kDefaultMaterialValue;
  return m;
}

int meshFlags(GEN3D* object) {
  if (!(object->status & kCtrlSmoothing) || !(object->status & (kKindShape | kKindCurve))) return kWriterMeshFlags;
  const auto* smoothing = static_cast<const SMOOTHING*>(static_cast<REP3D*>(object)->ctrlInfo);
  if (smoothing && (smoothing->scheme & kSchemeQuad)) return kWriterMeshFlags;
  return kWriterMeshFlags | kExportSmoothed;
}

// ---- Import -------------------------------------------------------------------------

namespace {

// Coin's words for a text that ends inside a node.
constexpr char kCoinEndOfFile[] = "Premature end of file";

// Coin's handler for one kind of error (SoReadError, SoDebugError) set to
// callback while it lives, the one before it put back after.
template <class Error>
class CoinErrorHook {
 public:
  CoinErrorHook(SoErrorCB* callback, void* data)
      : handler_(Error::getHandlerCallback()), data_(Error::getHandlerData()) {
    Error::setHandlerCallback(callback, data);
  }
  ~CoinErrorHook() { Error::setHandlerCallback(handler_, data_); }
  CoinErrorHook(const CoinErrorHook&) = delete;
  CoinErrorHook& operator=(const CoinErrorHook&) = delete;

 private:
  SoErrorCB* handler_;
  void* data_;
};

// Coin's read errors while a file is parsed: the first one, which names
// the cause and the line where Coin stopped, is kept for the last error
// rather than printed.
class ReadErrors {
 public:

  // "<cause> (line <n>)" from Coin's "Coin read error: <cause>\n\tOccurred
  // at line <n> in <file>"; empty when Coin said nothing.  *lineNumber is
  // n (0 when Coin named no line).
  std::string first(long* lineNumber) const {
    std::string cause = first_;
    const size_t prefix = cause.find(kPrefix);
    if (prefix != std::string::npos) cause.erase(0, prefix + std::strlen(kPrefix));
    const size_t where = cause.find(kWhere);
    std::string line;
    if (where != std::string::npos) {
      const char* digits = cause.c_str() + where + std::strlen(kWhere);
      while (*digits == ' ') ++digits;
      while (std::isdigit(static_cast<unsigned char>(*digits))) line += *digits++;
      cause.erase(where);
    }
    if (const size_t at = cause.find(kBinaryWhere); at != std::string::npos) cause.erase(at);
    while (!cause.empty() && std::isspace(static_cast<unsigned char>(cause.back()))) cause.pop_back();
    *lineNumber = line.empty() ? 0 : std::strtol(line.c_str(), nullptr, 10);
    return line.empty() ? cause : cause + " (line " + line + ")";
  }

 private:
  static constexpr const char* kPrefix = "read error: ";
  static constexpr const char* kWhere = "Occurred at line";
  // A binary scene's position, which Coin gives as 0 wherever it stopped.
  static constexpr const char* kBinaryWhere = "Occurred at position";

  static void keep(const SoError* error, void* data) {
    auto* self = static_cast<ReadErrors*>(data);
    if (self->first_.empty()) self->first_ = error->getDebugString().getString();
  }

  std::string first_;
  CoinErrorHook<SoReadError> hook_{keep, this};
};

// Coin's own messages while a scene is read and converted (warnings on what
// the file holds, some with Coin's support address) become the import's
// notes instead of lines on standard error: each different one once, the
// first kMaxNotes of them.  Its messages on sound (its advice on enabling
// sound on this platform, its loading of audio clips) are passed over: no
// sound is converted, and the traversal names the Sound nodes instead.
class CoinNotes {
 public:

  // A note of the import's own.
  void add(const std::string& note) {
    if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
  }

  // The notes, one a line, after what the last error holds.
  void addToLastError() const {
    if (notes_.empty()) return;
    std::string text = errGetLongError();
    for (const std::string& note : notes_) text += (text.empty() ? "" : "\n") + note;
    if (more_ > 0) text += "\nand " + std::to_string(more_) + " more messages from Coin";
    errSetStrError(text.c_str());
  }

 private:
  static constexpr size_t kMaxNotes = 10;

  static void keep(const SoError* error, void* data) {
    auto* self = static_cast<CoinNotes*>(data);
    std::string note = error->getDebugString().getString();
    if (note.find("SoVRMLSound::") != std::string::npos || note.find("SoVRMLAudioClip") != std::string::npos) return;
    note.erase(std::min(note.find('\n'), note.size()));
    if (note.empty() || std::find(self->notes_.begin(), self->notes_.end(), note) != self->notes_.end()) return;
    if (self->notes_.size() < kMaxNotes) self->notes_.push_back(note);
    else ++self->more_;
  }

  std::vector<std::string> notes_;
  long more_ = 0;
  CoinErrorHook<SoDebugError> hook_{keep, this};
};

}  // namespace

namespace {

// Binary Inventor is read by Coin without the text check: its reader
// recurses once per record inside another, as the text reader does, a few
// bytes make a level, and a count of values is allocated for before its
// values are read.  The scan walks the records before Coin reads them and
// refuses a scene whose groups nest deeper than the graph check takes, whose
// records nest deeper than the scene's stack holds, or which holds a count
// the rest of the file cannot: what passes is read on the scene's stack
// (reserved for the links its bytes may write), held to that stack.
constexpr size_t kMaxBinaryBytes = size_t(64) << 20;

BinaryLimits binaryLimits(size_t links) { return {SoToJ3DAction::kMaxGraphDepth, sgbridge::sceneRecordNesting(links)}; }

// The binary input's read; where the input refused what the scan did not
// see, Coin may have taken the refusal for the end of the scene, and the
// graph is released.
SoSeparator* readBinaryScene(BinaryInput* input, size_t links, bool* refused) {
  input->limitStack(sgbridge::sceneReadingRoom(links));
  SoSeparator* root = SoDB::readAll(input);
  if (!root) return nullptr;
  root->ref();
  *refused = !input->refusal().empty() || !SoToJ3DAction::checkGraph(root);
  if (*refused) {
    root->unref();
    return nullptr;
  }
  root->unrefNoDelete();
  return root;
}

// SoDB::readAll of the input, or, for binary Inventor, of the bytes of text
// once the scan found them within the limits, held to what the scan saw;
// *refused when the scan or a check refused it (last error set, naming
// format where the file cannot be read as one), *ended when Coin took every
// byte of a binary scene.
SoSeparator* readAllBounded(SoInput* input, const std::string& text, const char* format, bool* refused,
                            bool* ended) {
  *refused = *ended = false;
  if (!input->isBinary()) return SoDB::readAll(input);
  *refused = true;
  if (text.size() > kMaxBinaryBytes) {
    fail("the binary scene is larger than " + std::to_string(kMaxBinaryBytes >> 20) + " MiB");
    return nullptr;
  }
  // The scene's stack is reserved for the links its bytes may write (the
  // text check counts no links in binary).
  const size_t links = sgbridge::linksInBytes(text.size());
  const BinaryScanResult scan = scanBinaryNesting(text.data(), text.size(), binaryLimits(links));
  switch (scan.verdict) {
    case BinaryScan::TooDeep:
    case BinaryScan::TooCostly:
    case BinaryScan::Refused: fail("the scene is refused: " + scan.why); return nullptr;
    case BinaryScan::TooLarge:
      fail("the file cannot be read as " + std::string(format) + ": it is cut short or damaged: " + scan.why);
      return nullptr;
    case BinaryScan::Unchecked:
      fail("the binary scene cannot be checked before it is read: " + scan.why);
      return nullptr;
    case BinaryScan::Within: break;
  }
  BinaryInput binary(text.data(), text.size());
  binary.allowLargeValues(&scan.largeValues);
  bool refusedByCheck = false;
  SoSeparator* root = readBinaryScene(&binary, links, &refusedByCheck);
  if (!binary.refusal().empty()) {
    fail("the scene is refused: " + binary.refusal());
    return nullptr;
  }
  *refused = refusedByCheck;
  *ended = binary.eof();
  return root;
}

// Coin's reading of the checked text, the keeper holding what it makes;
// null when Coin read no graph (last error: format, Coin's first complaint
// and the line, or the refusal).
SoSeparator* parseChecked(const std::string& text, const char* format, sgbridge::CoinReadKeeper* keeper) {
  // Coin reads the checked text as a stream, as it reads a file.
  FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (!stream) {
    fail(std::string("cannot read the scene text: ") + std::strerror(errno));
    return nullptr;
  }
  const std::unique_ptr<FILE, int (*)(FILE*)> closed(stream, std::fclose);
  sgbridge::CoinReadKeeper::Input input(text);
  input.setFilePointer(stream);
  ReadErrors errors;
  bool refused = false, ended = false;
  SoSeparator* parsed = readAllBounded(&input, text, format, &refused, &ended);
  keeper->endReading();
  if (parsed || refused) return parsed;
  long line = 0;
  const std::string cause = errors.first(&line);
  // Coin stopping at the end of the text, or on a last line without its
  // line end, or having taken every byte of a binary scene: the file ends
  // inside a statement.
  const long lines = long(std::count(text.begin(), text.end(), '\n')) + 1;
  const bool cutShort = cause.find(kCoinEndOfFile) != std::string::npos ||
                        (input.isBinary() ? ended : text.back() != '\n' && line >= lines);
  const std::string cut = cutShort ? "the file ends inside a statement, it is cut short: " : "";
  const std::string engines = keeper->settleEngines();
  fail("the file cannot be read as " + std::string(format) + ": " + cut +
       (cause.empty() ? std::string("Coin found no scene in it") : cause) +
       (engines.empty() ? "" : "; " + engines));
  return nullptr;
}

}  // namespace

bool CoinFileImport::convertChecked(const char* path, SoSeparator* root) {
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  // Texture files are named from the scene file's folder.
  if (const std::string folder = folderOf(path); !folder.empty()) action.setSceneFolder(folder);
  action.apply(root);
  if (action.refused()) return false;
  if (action.builtNothing()) errSetStrError(Sgbridge::nothingToImport(root, &action.passedOver()).c_str());
  return true;
}

bool CoinFileImport::import(const char* path) {
  sgbridgeInitCoin();
  CoinNotes notes;
  std::string text;
  if (!readSceneText(path, &text)) return false;
  // Coin passes over blanks, but only after the header: a text of them
  // alone is no scene, and empty.
  if (sgbridge::bytes::holdsOnlyBlanks(text)) return kyrelplugin::refuseEmptyFile(path);
  if (dropUtf8Mark(&text) && text.empty()) return fail("the file holds only a UTF-8 byte-order mark");
  ExternLibraries libraries;
  sgbridge::CoinRead read;
  read.text = text;
  read.follow = [&](long long* budgetNs, size_t* links, bool externProtos) {
    return libraries.follow(path, text, externProtos, budgetNs, links);
  };
  read.fetch = [&](SoInput* in, const SbString* urls, int count) { return libraries.fetch(in, urls, count); };
  read.parse = [&](sgbridge::CoinReadKeeper* keeper) { return parseChecked(text, format_, keeper); };
  // The scene holds the prototypes it took from the libraries.
  read.readEnded = [&] { libraries.endReading(); };
  read.convert = [&](SoSeparator* root) { return convertChecked(path, root); };
  if (!sgbridge::readThroughCoin(read)) return false;
  for (const std::string& note : libraries.notes()) notes.add(note);
  notes.addToLastError();
  return true;
}

WorkingDirectoryKeeper::WorkingDirectoryKeeper() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

WorkingDirectoryKeeper::~WorkingDirectoryKeeper() {
  if (fd_ < 0) return;
  if (fchdir(fd_) != 0) {
    // The directory is gone: nothing to go back to.
  }
  close(fd_);
}

}  // namespace scenefile
