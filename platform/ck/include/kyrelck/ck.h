// Scene objects and their file: a small layer of our own with the calls of
// the scene-object library the Virtools exporter drives (context, meshes,
// materials, 3D objects, groups, target lights and cameras, file save).
// It keeps what it is given and saves it as a plain text dump.
//
// Model:
// - CKInit makes the one context and CKEnd ends it; objects are made by the
//   Create functions only, in the context, which owns them: CKEnd destroys them all.  Creation before
//   CKInit (or after CKEnd) answers null.  Object arrays and files belong to
//   their caller (DeleteCKObjectArray, DeleteCKFile).
// - Every object gets an id (1, 2, ... in creation order within a context)
//   and keeps a copy of its name.  Setters store their values as given;
//   calls that take an index check it and answer false when it is out of
//   range, leaving the object as it was.
// - Results: kCkOk (0) is success, every failure a negative code that
//   CKErrorToString names.  Out of memory inside the layer is a failure
//   result, never an exception.
// - Saving: CKFile::StartSave(path) opens the dump as the plug-ins' output
//   file (kyrelplatform::OutputFile: the path checked and refused when it is
//   not a new or writable regular file, links followed, a temporary file
//   beside it), SaveObjects adds the objects of an array (and every object
//   they refer to), EndSave writes, syncs and renames the dump to path.  A
//   save that fails removes the temporary file and leaves path as it was;
//   the reason of a kCkErrCannotWrite is the last error (errGetLongError).
//   A new file has mode 0666 & ~umask, a replaced one keeps its mode.
// - Platform stand-ins: GetDesktopWindow is a null window; MessageBoxA
//   writes "caption: text" to stderr.
//
// The dump: text lines ending in LF; numbers in the C locale, floats in
// their shortest round-trip form, flags in hexadecimal, names between
// double quotes with '"', '\' and bytes below 0x20 or from 0x7F written as
// \xHH.
//   KYREL-CK-DUMP 1
//   write-mode <CKSetFileWriteMode value>
//   save-flags <StartSave flags>
//   then each saved object once, an object always after those it refers to
//   (except along a cycle of groups):
//   object <id> <kind> "<name>"      kind: mesh, material, 3d-object,
//                                   3d-entity, group, target-light,
//                                   target-camera
//   and its property lines:
//     material:  power p / ambient r g b / diffuse r g b a / shade-mode m
//     mesh:      vertices n, then n lines "v x y z"; faces n, then n lines
//                "f a b c <material id, 0 for none>"; normals built|none
//     3d-object, 3d-entity (the entity lines):
//                position x y z / orientation px py pz ux uy uz tx ty tz
//                (only once set) / mesh <id> (only with a mesh)
//     target-light:  target <id or 0>, the entity lines, light-type t /
//                hot-spot h / specular s / fall-off f / color r g b /
//                range r / active a
//     target-camera: target <id or 0>, the entity lines, front-plane f /
//                back-plane b / fov v
//     group:     members <id> ... (the line stays "members" when empty)
//   list <flags> <id> ...           one line per SaveObjects call, in order
//   end
//
// For tests: a call log (off until ckRecordCalls(true)) holding one line per
// call, "Operation arg ...", objects by their quoted name; and a seam that
// makes a chosen call fail (ckFailCall).  Single-threaded, not re-entrant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyrelplatform {
class OutputFile;
}

#define KYREL_CK_API __attribute__((visibility("default")))

namespace kyrelck {

using CkResult = int;
constexpr CkResult kCkOk = 0;
constexpr CkResult kCkErrInvalidArgument = -1;
constexpr CkResult kCkErrNotInitialised = -2;
constexpr CkResult kCkErrAlreadyInitialised = -3;
constexpr CkResult kCkErrSaveOutOfOrder = -4;  // save steps not in the order start, objects, end
constexpr CkResult kCkErrCannotWrite = -5;
constexpr CkResult kCkErrOutOfMemory = -6;
constexpr CkResult kCkErrInjected = -7;  // made to fail by ckFailCall

// The magic first line of a dump.
constexpr const char* kDumpMagic = "KYREL-CK-DUMP 1";

struct Vector {
  float x, y, z;
};
using WindowHandle = void*;
constexpr unsigned kMessageBoxOk = 0;
constexpr int kMessageBoxAnswerOk = 1;

class CKMaterial;
class CKMesh;
struct SaveSet;

class KYREL_CK_API CKObject {
 public:
  virtual ~CKObject();
  CKObject(const CKObject&) = delete;
  CKObject& operator=(const CKObject&) = delete;
  const char* GetName() const { return name_.c_str(); }
  int id() const { return id_; }
  virtual const char* kind() const = 0;

 protected:
  explicit CKObject(const char* name);

 private:
  friend struct SaveSet;
  // Adds the objects this one refers to (before it) to the set.
  virtual void addReferences(SaveSet& set) const;
  virtual void writeProperties(std::string& out) const = 0;

  std::string name_;
  int id_;
};

class KYREL_CK_API CKMaterial final : public CKObject {
 public:
  explicit CKMaterial(const char* name) : CKObject(name) {}
  const char* kind() const override { return "material"; }
  void SetPower(float power);
  void SetAmbient(float r, float g, float b);
  void SetDiffuse(float r, float g, float b, float a);
  void SetShadeMode(int mode);

 private:
  void writeProperties(std::string& out) const override;
  float power_ = 0;
  float ambient_[3] = {};
  float diffuse_[4] = {};
  int shadeMode_ = 0;
};

class KYREL_CK_API CKMesh final : public CKObject {
 public:
  explicit CKMesh(const char* name) : CKObject(name) {}
  const char* kind() const override { return "mesh"; }
  // Counts resize the tables (new vertices at the origin, new faces on
  // vertex 0 without material); false for a negative count.
  bool SetVertexCount(int count);
  bool SetVertexPosition(int index, const Vector* position);
  bool SetFaceCount(int count);
  // False unless face and the three vertices are in range.
  bool SetFaceVertexIndex(int face, int a, int b, int c);
  int GetFaceCount() const { return int(faces_.size()); }
  int GetVertexCount() const { return int(vertices_.size()); }
  bool SetFaceMaterial(int face, CKMaterial* material);
  void BuildNormals();

 private:
  struct Face {
    int vertex[3];
    CKMaterial* material;
  };
  void addReferences(SaveSet& set) const override;
  void writeProperties(std::string& out) const override;
  std::vector<Vector> vertices_;
  std::vector<Face> faces_;
  bool normalsBuilt_ = false;
};

class KYREL_CK_API CK3dEntity : public CKObject {
 public:
  explicit CK3dEntity(const char* name) : CKObject(name) {}
  const char* kind() const override { return "3d-entity"; }
  // The reference frame and the children flag are kept in the call log
  // only: positions are stored as given.
  void SetPosition(float x, float y, float z, CK3dEntity* reference = nullptr, int keepChildren = 0);
  // Faces the entity from position towards target with the up vector;
  // reference and flags as for SetPosition.  False for a null vector.
  bool Orient(const Vector* position, const Vector* up, const Vector* target, CK3dEntity* reference = nullptr,
              int flags = 0);
  // False for a null mesh; addToMeshes is kept in the call log only.
  bool SetCurrentMesh(CKMesh* mesh, int addToMeshes = 1);
  CKMesh* currentMesh() const { return mesh_; }

 protected:
  void addReferences(SaveSet& set) const override;
  void writeProperties(std::string& out) const override;

 private:
  Vector position_ = {0, 0, 0};
  Vector orientation_[3] = {};
  bool oriented_ = false;
  CKMesh* mesh_ = nullptr;
};

class KYREL_CK_API CK3dObject final : public CK3dEntity {
 public:
  explicit CK3dObject(const char* name) : CK3dEntity(name) {}
  const char* kind() const override { return "3d-object"; }
};

class KYREL_CK_API CKLight : public CK3dEntity {
 public:
  explicit CKLight(const char* name) : CK3dEntity(name) {}
  void SetType(int type);
  void SetHotSpot(float angle);
  void SetSpecularFlag(int on);
  void SetFallOff(float angle);
  void SetColor(float r, float g, float b);
  void SetRange(float range);
  void Active(int on);

 protected:
  void writeProperties(std::string& out) const override;

 private:
  int type_ = 0;
  float hotSpot_ = 0, fallOff_ = 0, range_ = 0;
  int specular_ = 0, active_ = 0;
  float colour_[3] = {};
};

class KYREL_CK_API CKTargetLight final : public CKLight {
 public:
  explicit CKTargetLight(const char* name) : CKLight(name) {}
  const char* kind() const override { return "target-light"; }
  // Null clears the target.
  void SetTarget(CK3dEntity* target);

 private:
  void addReferences(SaveSet& set) const override;
  void writeProperties(std::string& out) const override;
  CK3dEntity* target_ = nullptr;
};

class KYREL_CK_API CKCamera : public CK3dEntity {
 public:
  explicit CKCamera(const char* name) : CK3dEntity(name) {}
  void SetFrontPlane(float distance);
  void SetBackPlane(float distance);
  void SetFov(float angle);

 protected:
  void writeProperties(std::string& out) const override;

 private:
  float front_ = 0, back_ = 0, fov_ = 0;
};

class KYREL_CK_API CKTargetCamera final : public CKCamera {
 public:
  explicit CKTargetCamera(const char* name) : CKCamera(name) {}
  const char* kind() const override { return "target-camera"; }
  void SetTarget(CK3dEntity* target);

 private:
  void addReferences(SaveSet& set) const override;
  void writeProperties(std::string& out) const override;
  CK3dEntity* target_ = nullptr;
};

class KYREL_CK_API CKGroup final : public CKObject {
 public:
  explicit CKGroup(const char* name) : CKObject(name) {}
  const char* kind() const override { return "group"; }
  // False for null or the group itself.
  bool AddObject(CKObject* object);
  int memberCount() const { return int(members_.size()); }

 private:
  void addReferences(SaveSet& set) const override;
  void writeProperties(std::string& out) const override;
  std::vector<CKObject*> members_;
};

// A list of objects it does not own.
class KYREL_CK_API CKObjectArray {
 public:
  // False for null (or out of memory).
  bool InsertRear(CKObject* object);
  int GetCount() const { return int(objects_.size()); }
  // The object at index; null out of range.
  CKObject* PositionFind(int index) const;

 private:
  std::vector<CKObject*> objects_;
};

class KYREL_CK_API CKFile {
 public:
  CKFile();
  ~CKFile();
  CKFile(const CKFile&) = delete;
  CKFile& operator=(const CKFile&) = delete;
  CkResult StartSave(const char* path, uint32_t flags);
  CkResult SaveObjects(CKObjectArray* objects, uint32_t flags);
  CkResult EndSave();

 private:
  void abandon();
  std::unique_ptr<SaveSet> save_;
  std::unique_ptr<kyrelplatform::OutputFile> out_;  // the dump while a save runs
  unsigned generation_ = 0;  // the context the save started in
};

// ---- Start and end ------------------------------------------------------------

// Looks for render engines in directory: kCkOk for an existing directory
// (this layer has none to find), else kCkErrInvalidArgument.
KYREL_CK_API CkResult CKParseRenderDll(const char* directory);
// Always 0: the layer renders nothing.
KYREL_CK_API int GetRenderEngineCount();
// The text of a result; "unknown result" for others.
KYREL_CK_API const char* CKErrorToString(CkResult code);
// Makes the context; kCkErrAlreadyInitialised while one exists.
KYREL_CK_API CkResult CKInit(WindowHandle window, int flags, int renderFlags);
// Destroys the context and its objects; kCkErrNotInitialised without one.
KYREL_CK_API CkResult CKEnd();

// ---- Creation -----------------------------------------------------------------

// Null without a context (or out of memory); a null name is the empty name.
KYREL_CK_API CKObjectArray* CreateCKObjectArray();
KYREL_CK_API void DeleteCKObjectArray(CKObjectArray* array);
KYREL_CK_API CKMesh* CreateCKMesh(const char* name);
KYREL_CK_API CKMaterial* CreateCKMaterial(const char* name);
KYREL_CK_API CK3dObject* CreateCK3dObject(const char* name);
KYREL_CK_API CK3dEntity* CreateCK3dEntity(const char* name);
KYREL_CK_API CKGroup* CreateCKGroup(const char* name);
KYREL_CK_API CKTargetLight* CreateCKTargetLight(const char* name);
KYREL_CK_API CKTargetCamera* CreateCKTargetCamera(const char* name);

// ---- Files --------------------------------------------------------------------

// The write mode recorded in the next dumps of the context.
KYREL_CK_API void CKSetFileWriteMode(int mode);
KYREL_CK_API CKFile* CreateCKFile();
KYREL_CK_API void DeleteCKFile(CKFile* file);

// ---- Platform stand-ins ---------------------------------------------------------

KYREL_CK_API WindowHandle GetDesktopWindow();
KYREL_CK_API int MessageBoxA(WindowHandle owner, const char* text, const char* caption, unsigned type);

// ---- Test seams -------------------------------------------------------------------

// Starts (true) or stops recording calls; starting clears the log.
KYREL_CK_API void ckRecordCalls(bool on);
KYREL_CK_API const std::vector<std::string>& ckCallLog();
// The occurrence-th call of operation from now ("CKInit", "CreateCKMesh",
// "CKFile::EndSave", ...) fails as if out of memory, or with
// kCkErrInjected where a result code is due; null clears the seam.  Only
// calls that can fail can be made to.
KYREL_CK_API void ckFailCall(const char* operation, int occurrence = 1);

}  // namespace kyrelck
