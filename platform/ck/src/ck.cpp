// The scene-object layer: context, objects, arrays, dump files, and the
// call log and failure seam of the tests.
#include "kyrelck/ck.h"

#include "kyrelplatform/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

namespace kyrelck {

// The objects of one save, each once, in the order they are written.
struct SaveSet {
  std::string head;  // the magic line, write mode and save flags
  // Borrowed pointers into the context's objects, usable only while that context lives. CKFile
  // compares generations before it follows them.
  std::vector<const CKObject*> order;
  std::unordered_set<const CKObject*> seen;
  std::vector<std::string> lists;  // one "list" line per SaveObjects
  // Depth-first walk that appends an object after everything it refers to. An object already seen,
  // or null, is skipped, so callers can pass an unset mesh, material or target unchecked.
  void add(const CKObject* object) {
    // The object is marked before its references are walked, which is what ends a cycle. With
    // groups A and B holding each other, add(A) marks A and goes to B, B's add(A) returns at once,
    // and the order becomes B, A.
    if (!object || !seen.insert(object).second) return;
    object->addReferences(*this);
    order.push_back(object);
  }
  // writeProperties is private to CKObject and SaveSet is its friend, so CKFile::EndSave reaches
  // it through here.
  static void write(const CKObject& object, std::string& out) { object.writeProperties(out); }
};

namespace {

// Owns every object made by create(). Objects point at each other with raw pointers that no
// destructor follows, so the order of their destruction doesn't matter.
struct Context {
  std::vector<std::unique_ptr<CKObject>> objects;
  // Starting at 1 leaves 0 free for "none" in the dump. An object takes its id in its constructor,
  // so a creation that fails after that point leaves a gap in the numbers.
  int nextId = 1;
  int writeMode = 0;
};

// The one context; null between CKEnd and CKInit.
std::unique_ptr<Context> gContext;
// Bumped by CKEnd, so that a file started in an ended context refuses to
// touch its objects.
unsigned gGeneration = 0;

// The log and the seam live outside the context, so CKInit and CKEnd leave them as they are and
// can themselves be recorded or made to fail.
bool gRecording = false;
std::vector<std::string> gLog;
std::string gFailOperation;
// Matching calls left until the failure; 0 means the seam is off.
int gFailCountdown = 0;

// ---- Text ---------------------------------------------------------------------

void append(std::string& out, float v) {
  // to_chars ignores the locale and gives the shortest text that reads back to the same float,
  // such as 0.1 or 1. That fits easily in 32 characters, so the error code isn't looked at.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append(std::string& out, long long v) {
  // A 64-bit number takes at most 20 characters with its sign.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Without this overload an int argument would be ambiguous between the float, long long and
// uint32_t versions.
void append(std::string& out, int v) { append(out, static_cast<long long>(v)); }

// Lower-case digits without prefix or padding: 255 gives ff.
void appendHex(std::string& out, uint32_t v) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  out.append(buf, r.ptr);
}

// Escaping the quote, the backslash and control bytes keeps a name on one line and its closing
// quote unmistakable: a"b becomes "a\x22b". A null name gives an empty pair of quotes.
void appendName(std::string& out, const char* name) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += '"';
  for (const char* c = name; c && *c; ++c) {
    // Where char is signed, a byte from 0x80 up would be negative, pass for a control byte and
    // index kDigits below its start. UTF-8 text is escaped byte by byte, so C3 A9 becomes
    // \xC3\xA9.
    const auto b = static_cast<unsigned char>(*c);
    if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 0xF];
    } else {
      out += char(b);
    }
  }
  out += '"';
}

// A null object gives the bare word null, which differs from an object of that name because the
// latter is quoted.
void append(std::string& out, const CKObject* object) {
  if (object) appendName(out, object->GetName());
  else out += "null";
}

// Plain text goes in without quotes or escapes. Creating a mesh named box therefore logs
// CreateCKMesh box, while a later call on it shows "box".
void append(std::string& out, const char* text) { out += text ? text : "null"; }

// Commas without spaces keep a vector one argument of the space-separated log line, as in 1,0,0.5.
void append(std::string& out, const Vector* v) {
  if (!v) {
    out += "null";
    return;
  }
  append(out, v->x);
  out += ',';
  append(out, v->y);
  out += ',';
  append(out, v->z);
}

// Unsigned arguments are logged in hexadecimal and signed ones in decimal: StartSave flags of 10
// appear as a, CKInit flags of 10 as 10.
void append(std::string& out, uint32_t v) { appendHex(out, v); }

int idOf(const CKObject* object) { return object ? object->id() : 0; }

// ---- Call log and seam --------------------------------------------------------

template <typename... Args>
void logCall(const char* operation, const Args&... args) {
  // Callers log before they check their arguments, so refused calls are recorded too. While
  // recording is off no text is built.
  if (!gRecording) return;
  std::string line = operation;
  ((line += ' ', append(line, args)), ...);
  gLog.push_back(std::move(line));
}

// True when the seam makes this call of operation fail.
bool injected(const char* operation) {
  // Counts down on calls of the armed operation alone. With occurrence 2 the first call lowers the
  // count to 1 and passes, the second reaches 0, disarms the seam and fails, and later calls pass.
  // Callers test their arguments and state first, so a call refused for those reasons uses up no
  // count.
  if (gFailCountdown <= 0 || gFailOperation != operation) return false;
  if (--gFailCountdown > 0) return false;
  gFailOperation.clear();
  return true;
}

// Shared body of the object creation functions. The context takes ownership and the caller gets a
// borrowed pointer that lasts until CKEnd.
template <typename T>
T* create(const char* operation, const char* name) {
  logCall(operation, name);
  if (!gContext || injected(operation)) return nullptr;
  try {
    // Held by a unique_ptr until the context has it, so that a push_back that runs out of memory
    // frees the object again.
    auto object = std::make_unique<T>(name);
    T* raw = object.get();
    gContext->objects.push_back(std::move(object));
    return raw;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- Property lines ---------------------------------------------------------------

template <typename... Values>
void property(std::string& out, const char* key, Values... values) {
  // Makes one dump line from a key and its values, each value after a single space: key v with 0,
  // 0.5 and 1 gives "v 0 0.5 1".
  out += key;
  ((out += ' ', append(out, values)), ...);
  out += '\n';
}

}  // namespace

// ---- Objects ------------------------------------------------------------------------

CKObject::CKObject(const char* name) : name_(name ? name : ""), id_(gContext ? gContext->nextId++ : 0) {}
CKObject::~CKObject() = default;
// Suits a class without links to other objects, such as CKMaterial. A class that writes another
// object's id must override this, or the dump could name an id it doesn't contain.
void CKObject::addReferences(SaveSet&) const {}

void CKMaterial::SetPower(float power) {
  logCall("CKMaterial::SetPower", this, power);
  power_ = power;
}

void CKMaterial::SetAmbient(float r, float g, float b) {
  logCall("CKMaterial::SetAmbient", this, r, g, b);
  ambient_[0] = r;
  ambient_[1] = g;
  ambient_[2] = b;
}

void CKMaterial::SetDiffuse(float r, float g, float b, float a) {
  logCall("CKMaterial::SetDiffuse", this, r, g, b, a);
  diffuse_[0] = r;
  diffuse_[1] = g;
  diffuse_[2] = b;
  diffuse_[3] = a;
}

void CKMaterial::SetShadeMode(int mode) {
  logCall("CKMaterial::SetShadeMode", this, mode);
  shadeMode_ = mode;
}

// The order of these lines is part of the dump format; the same holds for the other
// writeProperties methods.
void CKMaterial::writeProperties(std::string& out) const {
  property(out, "power", power_);
  property(out, "ambient", ambient_[0], ambient_[1], ambient_[2]);
  property(out, "diffuse", diffuse_[0], diffuse_[1], diffuse_[2], diffuse_[3]);
  property(out, "shade-mode", shadeMode_);
}

bool CKMesh::SetVertexCount(int count) {
  logCall("CKMesh::SetVertexCount", this, count);
  // The sign is tested before the conversion to size_t, which would turn -1 into a huge count.
  if (count < 0 || injected("CKMesh::SetVertexCount")) return false;
  try {
    // Entries below the new count keep their positions. When memory runs out, resize leaves the
    // table as it was.
    vertices_.resize(size_t(count), Vector{0, 0, 0});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CKMesh::SetVertexPosition(int index, const Vector* position) {
  logCall("CKMesh::SetVertexPosition", this, index, position);
  if (!position || index < 0 || index >= GetVertexCount()) return false;
  vertices_[size_t(index)] = *position;
  return true;
}

bool CKMesh::SetFaceCount(int count) {
  logCall("CKMesh::SetFaceCount", this, count);
  if (count < 0 || injected("CKMesh::SetFaceCount")) return false;
  try {
    faces_.resize(size_t(count), Face{{0, 0, 0}, nullptr});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Corners are checked against the current vertex count, so SetVertexCount has to come first.
bool CKMesh::SetFaceVertexIndex(int face, int a, int b, int c) {
  logCall("CKMesh::SetFaceVertexIndex", this, face, a, b, c);
  const int n = GetVertexCount();
  if (face < 0 || face >= GetFaceCount()) return false;
  // All three corners are checked before one is stored, so a refused call leaves the face whole.
  // With 4 vertices, corners 0, 1, 4 are refused because the highest index is 3.
  for (int v : {a, b, c})
    if (v < 0 || v >= n) return false;
  faces_[size_t(face)].vertex[0] = a;
  faces_[size_t(face)].vertex[1] = b;
  faces_[size_t(face)].vertex[2] = c;
  return true;
}

// Null is accepted and takes the material off the face, which is then written with material id 0.
bool CKMesh::SetFaceMaterial(int face, CKMaterial* material) {
  logCall("CKMesh::SetFaceMaterial", this, face, static_cast<const CKObject*>(material));
  if (face < 0 || face >= GetFaceCount()) return false;
  faces_[size_t(face)].material = material;
  return true;
}

// No normals are computed; the flag just changes the "normals" line of the dump.
void CKMesh::BuildNormals() {
  logCall("CKMesh::BuildNormals", this);
  normalsBuilt_ = true;
}

// Puts the materials ahead of the mesh. A material shared by many faces is added once, as the set
// drops repeats.
void CKMesh::addReferences(SaveSet& set) const {
  for (const Face& f : faces_) set.add(f.material);
}

void CKMesh::writeProperties(std::string& out) const {
  property(out, "vertices", GetVertexCount());
  for (const Vector& v : vertices_) property(out, "v", v.x, v.y, v.z);
  property(out, "faces", GetFaceCount());
  for (const Face& f : faces_) property(out, "f", f.vertex[0], f.vertex[1], f.vertex[2], idOf(f.material));
  property(out, "normals", normalsBuilt_ ? "built" : "none");
}

void CK3dEntity::SetPosition(float x, float y, float z, CK3dEntity* reference, int keepChildren) {
  logCall("CK3dEntity::SetPosition", this, x, y, z, static_cast<const CKObject*>(reference), keepChildren);
  position_ = Vector{x, y, z};
}

bool CK3dEntity::Orient(const Vector* position, const Vector* up, const Vector* target, CK3dEntity* reference,
                        int flags) {
  logCall("CK3dEntity::Orient", this, position, up, target, static_cast<const CKObject*>(reference), flags);
  // Checked before anything is stored, so a refused call keeps the earlier orientation. The
  // vectors are copied and the caller's need not outlive the call.
  if (!position || !up || !target) return false;
  orientation_[0] = *position;
  orientation_[1] = *up;
  orientation_[2] = *target;
  oriented_ = true;
  return true;
}

// Since null is refused, a mesh once set can be replaced but not taken away.
bool CK3dEntity::SetCurrentMesh(CKMesh* mesh, int addToMeshes) {
  logCall("CK3dEntity::SetCurrentMesh", this, static_cast<const CKObject*>(mesh), addToMeshes);
  if (!mesh) return false;
  mesh_ = mesh;
  return true;
}

void CK3dEntity::addReferences(SaveSet& set) const { set.add(mesh_); }

void CK3dEntity::writeProperties(std::string& out) const {
  property(out, "position", position_.x, position_.y, position_.z);
  if (oriented_) {
    const Vector* o = orientation_;
    // Written in the order position, up, target, three numbers each.
    property(out, "orientation", o[0].x, o[0].y, o[0].z, o[1].x, o[1].y, o[1].z, o[2].x, o[2].y, o[2].z);
  }
  if (mesh_) property(out, "mesh", mesh_->id());
}

void CKLight::SetType(int type) {
  logCall("CKLight::SetType", this, type);
  type_ = type;
}

void CKLight::SetHotSpot(float angle) {
  logCall("CKLight::SetHotSpot", this, angle);
  hotSpot_ = angle;
}

void CKLight::SetSpecularFlag(int on) {
  logCall("CKLight::SetSpecularFlag", this, on);
  specular_ = on;
}

void CKLight::SetFallOff(float angle) {
  logCall("CKLight::SetFallOff", this, angle);
  fallOff_ = angle;
}

void CKLight::SetColor(float r, float g, float b) {
  logCall("CKLight::SetColor", this, r, g, b);
  colour_[0] = r;
  colour_[1] = g;
  colour_[2] = b;
}

void CKLight::SetRange(float range) {
  logCall("CKLight::SetRange", this, range);
  range_ = range;
}

void CKLight::Active(int on) {
  logCall("CKLight::Active", this, on);
  active_ = on;
}

void CKLight::writeProperties(std::string& out) const {
  // The entity lines come first, then the light's own; CKTargetLight puts its target line ahead of
  // both.
  CK3dEntity::writeProperties(out);
  property(out, "light-type", type_);
  property(out, "hot-spot", hotSpot_);
  property(out, "specular", specular_);
  property(out, "fall-off", fallOff_);
  property(out, "color", colour_[0], colour_[1], colour_[2]);
  property(out, "range", range_);
  property(out, "active", active_);
}

void CKTargetLight::SetTarget(CK3dEntity* target) {
  logCall("CKTargetLight::SetTarget", this, static_cast<const CKObject*>(target));
  target_ = target;
}

void CKTargetLight::addReferences(SaveSet& set) const {
  // The base call adds the mesh. Without it the entity lines could name a mesh that was not saved.
  CK3dEntity::addReferences(set);
  set.add(target_);
}

void CKTargetLight::writeProperties(std::string& out) const {
  property(out, "target", idOf(target_));
  CKLight::writeProperties(out);
}

void CKCamera::SetFrontPlane(float distance) {
  logCall("CKCamera::SetFrontPlane", this, distance);
  front_ = distance;
}

void CKCamera::SetBackPlane(float distance) {
  logCall("CKCamera::SetBackPlane", this, distance);
  back_ = distance;
}

void CKCamera::SetFov(float angle) {
  logCall("CKCamera::SetFov", this, angle);
  fov_ = angle;
}

void CKCamera::writeProperties(std::string& out) const {
  CK3dEntity::writeProperties(out);
  property(out, "front-plane", front_);
  property(out, "back-plane", back_);
  property(out, "fov", fov_);
}

void CKTargetCamera::SetTarget(CK3dEntity* target) {
  logCall("CKTargetCamera::SetTarget", this, static_cast<const CKObject*>(target));
  target_ = target;
}

void CKTargetCamera::addReferences(SaveSet& set) const {
  // As for the target light, the base call brings in the mesh before the target is added.
  CK3dEntity::addReferences(set);
  set.add(target_);
}

void CKTargetCamera::writeProperties(std::string& out) const {
  property(out, "target", idOf(target_));
  CKCamera::writeProperties(out);
}

bool CKGroup::AddObject(CKObject* object) {
  logCall("CKGroup::AddObject", this, static_cast<const CKObject*>(object));
  // Only direct membership in itself is refused. Longer cycles are accepted and ended by
  // SaveSet::add, and an object added twice is listed twice in "members" though saved once.
  if (!object || object == this || injected("CKGroup::AddObject")) return false;
  try {
    members_.push_back(object);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CKGroup::addReferences(SaveSet& set) const {
  for (const CKObject* m : members_) set.add(m);
}

// Built by hand because the number of ids varies, while property() takes a fixed list of values.
void CKGroup::writeProperties(std::string& out) const {
  out += "members";
  for (const CKObject* m : members_) {
    out += ' ';
    append(out, m->id());
  }
  out += '\n';
}

// ---- Arrays ----------------------------------------------------------------------------

bool CKObjectArray::InsertRear(CKObject* object) {
  logCall("CKObjectArray::InsertRear", object);
  // Keeping null out of the array is what lets SaveObjects use its entries without a check.
  if (!object || injected("CKObjectArray::InsertRear")) return false;
  try {
    objects_.push_back(object);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

CKObject* CKObjectArray::PositionFind(int index) const {
  // Not logged, so the loop in SaveObjects leaves no extra lines in the call log.
  return index >= 0 && index < GetCount() ? objects_[size_t(index)] : nullptr;
}

// ---- Files -------------------------------------------------------------------------------

CKFile::CKFile() = default;
// Defined here, where SaveSet and OutputFile are complete types, as their unique_ptr members need.
// A save still open is dropped.
CKFile::~CKFile() { abandon(); }

// Ends a save whether it succeeded or not. A null save_ means that no save is running, so the same
// CKFile can start another one; calling this twice does no harm.
void CKFile::abandon() {
  out_.reset();
  save_.reset();
}

CkResult CKFile::StartSave(const char* path, uint32_t flags) {
  logCall("CKFile::StartSave", path, flags);
  // Null and empty are tested first, so that strlen(path) - 1 can't wrap round. A path such as
  // "out/" names a directory and is refused.
  if (!path || !*path || path[std::strlen(path) - 1] == '/') return kCkErrInvalidArgument;
  // A second start is refused without disturbing the save in progress.
  if (save_) return kCkErrSaveOutOfOrder;
  if (!gContext) return kCkErrNotInitialised;
  if (injected("CKFile::StartSave")) return kCkErrInjected;
  try {
    out_ = std::make_unique<kyrelplatform::OutputFile>();
    if (!out_->open(path)) {
      // save_ is still null here, so StartSave can be called again after a failed open.
      out_.reset();
      return kCkErrCannotWrite;
    }
    save_ = std::make_unique<SaveSet>();
    // The write mode is read now, so a later CKSetFileWriteMode affects the next save and not this
    // one.
    std::string& head = save_->head;
    head = std::string(kDumpMagic) + "\nwrite-mode ";
    append(head, gContext->writeMode);
    head += "\nsave-flags ";
    appendHex(head, flags);
    head += '\n';
  } catch (const std::bad_alloc&) {
    abandon();
    return kCkErrOutOfMemory;
  }
  // Remembers which context the collected pointers will belong to; the later steps compare it with
  // gGeneration.
  generation_ = gGeneration;
  return kCkOk;
}

// Collects objects without writing to the file. References are gathered here but property lines
// are read in EndSave, so links between objects should be in place before this call.
CkResult CKFile::SaveObjects(CKObjectArray* objects, uint32_t flags) {
  // A null array is logged with the count -1.
  logCall("CKFile::SaveObjects", objects ? objects->GetCount() : -1, flags);
  if (!objects) return kCkErrInvalidArgument;
  if (!save_) return kCkErrSaveOutOfOrder;
  // A context alone is not enough: after CKEnd and a new CKInit the pointers collected earlier
  // refer to destroyed objects, and the generation tells the two contexts apart.
  if (!gContext || generation_ != gGeneration) return kCkErrNotInitialised;
  if (injected("CKFile::SaveObjects")) return kCkErrInjected;
  try {
    std::string list = "list ";
    appendHex(list, flags);
    // The list line names the array's own entries, repeats included, and not the objects pulled in
    // by reference. Flags 0 with objects 3 and 5 gives "list 0 3 5".
    for (int i = 0; i < objects->GetCount(); ++i) {
      const CKObject* object = objects->PositionFind(i);
      save_->add(object);
      list += ' ';
      append(list, object->id());
    }
    save_->lists.push_back(list + '\n');
  } catch (const std::bad_alloc&) {
    return kCkErrOutOfMemory;
  }
  return kCkOk;
}

CkResult CKFile::EndSave() {
  logCall("CKFile::EndSave");
  if (!save_) return kCkErrSaveOutOfOrder;
  CkResult result = kCkOk;
  // Checked before the collected pointers are followed, as they dangle once their context has
  // ended.
  if (!gContext || generation_ != gGeneration) result = kCkErrNotInitialised;
  else if (injected("CKFile::EndSave")) result = kCkErrInjected;
  if (result != kCkOk) {
    // A failed end also closes the save, so a retry has to begin again with StartSave.
    abandon();
    return result;
  }
  try {
    // The whole dump is built in memory first, so running out of memory while formatting happens
    // before a byte goes to the file.
    std::string text = save_->head;
    for (const CKObject* object : save_->order) {
      text += "object ";
      append(text, object->id());
      text += ' ';
      text += object->kind();
      text += ' ';
      appendName(text, object->GetName());
      text += '\n';
      SaveSet::write(*object, text);
    }
    for (const std::string& list : save_->lists) text += list;
    text += "end\n";
    // commit is reached only after a complete write, so a partial dump doesn't replace the file at
    // path.
    if (!out_->write(text.data(), text.size()) || !out_->commit()) result = kCkErrCannotWrite;
  } catch (const std::bad_alloc&) {
    result = kCkErrOutOfMemory;
  }
  // Reached on success as well: after a commit this just releases the finished save.
  abandon();
  return result;
}

// ---- Start and end ------------------------------------------------------------------

CkResult CKParseRenderDll(const char* directory) {
  logCall("CKParseRenderDll", directory);
  struct stat st;
  // Null is tested before stat sees it. stat follows links, so a link to a directory counts as
  // one.
  return directory && ::stat(directory, &st) == 0 && S_ISDIR(st.st_mode) ? kCkOk : kCkErrInvalidArgument;
}

int GetRenderEngineCount() {
  logCall("GetRenderEngineCount");
  return 0;
}

const char* CKErrorToString(CkResult code) {
  logCall("CKErrorToString", code);
  // The texts are string literals: they stay valid after CKEnd and the caller must not free them.
  switch (code) {
    case kCkOk: return "no error";
    case kCkErrInvalidArgument: return "invalid argument";
    case kCkErrNotInitialised: return "the scene-object context is not initialised";
    case kCkErrAlreadyInitialised: return "the scene-object context is already initialised";
    case kCkErrSaveOutOfOrder: return "save steps out of order";
    case kCkErrCannotWrite: return "cannot write the file";
    case kCkErrOutOfMemory: return "out of memory";
    case kCkErrInjected: return "failure injected by a test";
    default: return "unknown result";
  }
}

CkResult CKInit(WindowHandle window, int flags, int renderFlags) {
  // Logs whether a window was given rather than its address, which would differ from run to run.
  logCall("CKInit", window ? "window" : "null", flags, renderFlags);
  if (gContext) return kCkErrAlreadyInitialised;
  if (injected("CKInit")) return kCkErrInjected;
  try {
    gContext = std::make_unique<Context>();
  } catch (const std::bad_alloc&) {
    return kCkErrOutOfMemory;
  }
  return kCkOk;
}

CkResult CKEnd() {
  logCall("CKEnd");
  if (!gContext) return kCkErrNotInitialised;
  // Every object pointer handed out so far dangles from here on. Arrays and files remain, and
  // their owners still have to delete them.
  gContext.reset();
  // A file started at generation 0 now meets 1, so its next SaveObjects or EndSave answers
  // kCkErrNotInitialised even after another CKInit.
  ++gGeneration;
  return kCkOk;
}

// ---- Creation ------------------------------------------------------------------------

CKObjectArray* CreateCKObjectArray() {
  logCall("CreateCKObjectArray");
  if (!gContext || injected("CreateCKObjectArray")) return nullptr;
  // The nothrow form turns lack of memory into the null result callers expect.
  return new (std::nothrow) CKObjectArray;
}

void DeleteCKObjectArray(CKObjectArray* array) {
  logCall("DeleteCKObjectArray");
  // Frees the list and not the objects in it, which belong to the context. Null is allowed.
  delete array;
}

// The operation string serves as both the log entry and the name ckFailCall matches, so in these
// functions it must equal the function's name.
CKMesh* CreateCKMesh(const char* name) { return create<CKMesh>("CreateCKMesh", name); }
CKMaterial* CreateCKMaterial(const char* name) { return create<CKMaterial>("CreateCKMaterial", name); }
CK3dObject* CreateCK3dObject(const char* name) { return create<CK3dObject>("CreateCK3dObject", name); }
CK3dEntity* CreateCK3dEntity(const char* name) { return create<CK3dEntity>("CreateCK3dEntity", name); }
CKGroup* CreateCKGroup(const char* name) { return create<CKGroup>("CreateCKGroup", name); }
CKTargetLight* CreateCKTargetLight(const char* name) { return create<CKTargetLight>("CreateCKTargetLight", name); }
CKTargetCamera* CreateCKTargetCamera(const char* name) {
  return create<CKTargetCamera>("CreateCKTargetCamera", name);
}

// ---- Files ------------------------------------------------------------------------------

void CKSetFileWriteMode(int mode) {
  logCall("CKSetFileWriteMode", mode);
  // The mode is kept in the context: without one the call has no effect, and a new context starts
  // again at 0.
  if (gContext) gContext->writeMode = mode;
}

CKFile* CreateCKFile() {
  logCall("CreateCKFile");
  if (!gContext || injected("CreateCKFile")) return nullptr;
  return new (std::nothrow) CKFile;
}

void DeleteCKFile(CKFile* file) {
  logCall("DeleteCKFile");
  // Deleting a file before EndSave drops its save, as the destructor calls abandon().
  delete file;
}

// ---- Platform stand-ins ----------------------------------------------------------------

WindowHandle GetDesktopWindow() { return nullptr; }

int MessageBoxA(WindowHandle, const char* text, const char* caption, unsigned type) {
  // The log gets the caption and type; the message text goes to stderr alone.
  logCall("MessageBoxA", caption, type);
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return kMessageBoxAnswerOk;
}

// ---- Test seams -------------------------------------------------------------------------

void ckRecordCalls(bool on) {
  gRecording = on;
  // Stopping empties the log as well as starting, so read ckCallLog before calling this with
  // false.
  gLog.clear();
}

// Refers to the live log, which later calls extend or clear; copy it to keep a state.
const std::vector<std::string>& ckCallLog() { return gLog; }

void ckFailCall(const char* operation, int occurrence) {
  // One operation can be armed at a time, and a new call replaces the last. An operation that
  // doesn't consult injected(), such as CKMesh::BuildNormals, never fires and stays armed.
  gFailOperation = operation ? operation : "";
  // An occurrence below 1 turns the seam off, just as a null operation does.
  gFailCountdown = operation && occurrence > 0 ? occurrence : 0;
}

}  // namespace kyrelck
