// The Virtools writer.
#include "nmox/nmox_writer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/box.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelplugin/file_space.h"
#include "kyrelplugin/object_colour.h"
#include "toolhost/toolhost.h"

namespace nmox {
namespace {

// Scales a byte channel to the unit range: 255 gives 1 and 51 gives 0.2.
constexpr float kByteToUnit = 1.0f / 255.0f;
constexpr float kDefaultAmbient = 0.2f;
constexpr float kDefaultPower = 0.2f;
constexpr float kOpaque = 1.0f;
constexpr int kShadeMode = 2;
constexpr int kFileWriteMode = 0;
constexpr uint32_t kSaveAll = 0xFFFFFFFF;

// The light: type 2, angles in radians, colour on the 0-255 scale, range in
// world units.
constexpr int kLightType = 2;
// Used for both the hot spot and the fall-off, so the light's two cones have the same width.
constexpr float kLightAngle = 3.14f;
constexpr float kLightGrey = 180;
constexpr float kLightRange = 4000;
// The camera: planes in world units, field of view in radians.
constexpr float kFrontPlane = 2;
constexpr float kFieldOfView = 0.5f;

// Names run over the exports of the plug-in's life.
int gMeshCounter = 0;
int gGroupCounter = 0;

// Records the error text and yields false, so a caller can fail in one expression, either as a
// return value or after "||".
bool refused(const char* call) {
  errSetStrError((std::string("the scene-object layer refused ") + call).c_str());
  return false;
}

bool failed(const char* call, kyrelck::CkResult result) {
  std::string text = std::string(call) + " failed: " + kyrelck::CKErrorToString(result);
  // The layer's output file left the path and the system's reason.
  if (result == kyrelck::kCkErrCannotWrite && *errGetLongError()) text += std::string(": ") + errGetLongError();
  errSetStrError(text.c_str());
  return false;
}

// The longest prefix passed here has 10 letters; with a sign, ten digits and the terminator that
// makes 22 bytes, well within the buffer. A longer prefix would be cut by snprintf, not overrun.
std::string numbered(const char* prefix, int n) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%d", prefix, n);
  return name;
}

// The colours of a shape's material, components from 0 to 1.
struct Surface {
  float power;
  float ambient[3];
  float diffuse[3];
};

// Takes the object's render parameters when it has them; otherwise the diffuse colour comes from
// the object's own rgb, with default power and ambient.
Surface surfaceOf(GEN3D* obj) {
  Surface s;
  RENDU_PARAMS params;
  if (_TRUN_rendu_get_basic_params(obj, &params)) {
    s.power = params.specularCoef;
    for (int c = 0; c < 3; ++c) {
      s.diffuse[c] = params.diffuse[c] * kByteToUnit;
      s.ambient[c] = params.ambient[c] * kByteToUnit;
    }
    return s;
  }
  // The grey for an object with no colour is used unscaled, so it has to be on the 0 to 1 scale
  // already, unlike rgb.
  const bool black = kyrelplugin::hasNoColour(obj);
  s.power = kDefaultPower;
  for (int c = 0; c < 3; ++c) {
    s.diffuse[c] = black ? kyrelplugin::kNoColourGrey : obj->rgb[c] * kByteToUnit;
    s.ambient[c] = kDefaultAmbient;
  }
  return s;
}

// One material named after the mesh's face count, on every face.
bool addMaterial(kyrelck::CKMesh* mesh, GEN3D* obj) {
  const Surface s = surfaceOf(obj);
  // Needs the face count that fillMesh has set. The count also forms the name, so two meshes of 12
  // faces both get a material called Material12; names do not identify a material.
  const int faces = mesh->GetFaceCount();
  kyrelck::CKMaterial* material = kyrelck::CreateCKMaterial(numbered("Material", faces).c_str());
  if (!material) return refused("CreateCKMaterial");
  material->SetPower(s.power);
  material->SetAmbient(s.ambient[0], s.ambient[1], s.ambient[2]);
  material->SetDiffuse(s.diffuse[0], s.diffuse[1], s.diffuse[2], kOpaque);
  material->SetShadeMode(kShadeMode);
  for (int i = 0; i < faces; ++i)
    if (!mesh->SetFaceMaterial(i, material)) return refused("CKMesh::SetFaceMaterial");
  // Normals derive from vertices and faces, so this has to follow fillMesh.
  mesh->BuildNormals();
  return true;
}

// Generates a mesh from the object, copies it into the layer, gives it a material and registers
// it. A grouped mesh goes into the mesh list as well as its group, so add3dObjects finds it too.
bool addMesh(NMO_STATE* s, GEN3D* obj, kyrelck::CKGroup* group) {
  EXPORT_MESH* source = Generate_New(obj, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!source) return false;
  kyrelck::CKMesh* mesh = kyrelck::CreateCKMesh(numbered("KyrelNemo", gMeshCounter++).c_str());
  bool ok = mesh ? fillMesh(mesh, *source) : refused("CreateCKMesh");
  // Closed before ok is looked at, so the generated mesh is released whether or not the copy
  // worked; nothing below may read source.
  Generate_Close(source);
  ok = ok && addMaterial(mesh, obj);
  if (ok && !s->meshes->InsertRear(mesh)) ok = refused("CKObjectArray::InsertRear");
  if (ok && group && !group->AddObject(mesh)) ok = refused("CKGroup::AddObject");
  return ok;
}

bool isMeshable(const GEN3D* obj) { return obj->status & (kKindShape | kStatusNurbs); }

// Recurses through nested groups. A group joins its parent before its children are built but
// enters the list after them: for A holding B, A is KyrelGroup0 and B is KyrelGroup1, while the
// list reads B, A. An empty group is still created and listed.
bool addGroup(NMO_STATE* s, GEN3D* obj, kyrelck::CKGroup* parent) {
  kyrelck::CKGroup* group = kyrelck::CreateCKGroup(numbered("KyrelGroup", gGroupCounter++).c_str());
  if (!group) return refused("CreateCKGroup");
  if (parent && !parent->AddObject(group)) return refused("CKGroup::AddObject");
  for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) {
    bool ok = true;
    if (child->status & kKindGroup) ok = addGroup(s, child, group);
    // Lights and cameras carry no mesh for the generator to make.
    else if ((child->status & kKindCurve) || isMeshable(child)) ok = addMesh(s, child, group);
    if (!ok) return false;
  }
  return s->groups->InsertRear(group) || refused("CKObjectArray::InsertRear");
}

// The curve test comes first, so a curve that also has the NURBS status is left out here rather
// than meshed. Kinds that cannot be meshed count as success, so they do not stop the export.
bool addEntry(NMO_STATE* s, GEN3D* obj) {
  if (obj->status & kKindCurve) return true;
  if (obj->status & kKindGroup) return addGroup(s, obj, nullptr);
  if (isMeshable(obj)) return addMesh(s, obj, nullptr);
  return true;
}

// Makes one 3D object per listed mesh, under the mesh's name. It has to run after the last
// addEntry, and before saveFile, which is handed the objects and not the mesh list.
bool add3dObjects(NMO_STATE* s) {
  for (int i = 0, n = s->meshes->GetCount(); i < n; ++i) {
    auto* mesh = static_cast<kyrelck::CKMesh*>(s->meshes->PositionFind(i));
    kyrelck::CK3dObject* object = kyrelck::CreateCK3dObject(mesh->GetName());
    if (!object) return refused("CreateCK3dObject");
    if (!object->SetCurrentMesh(mesh, 1)) return refused("CK3dEntity::SetCurrentMesh");
    if (!s->objects->InsertRear(object)) return refused("CKObjectArray::InsertRear");
  }
  return true;
}

// The view's eye, up vector and target in file space.
struct ViewPoints {
  kyrelck::Vector eye, up, target;
};

kyrelck::Vector vectorOf(const POINT3D& p) { return kyrelck::Vector{p.x, p.y, p.z}; }

ViewPoints viewPoints(const VIEW3D& view) {
  const kyrelplugin::FileView file = kyrelplugin::viewInFileSpace(view);
  return {vectorOf(file.eye), vectorOf(file.up), vectorOf(file.target)};
}

// A target light or camera at the eye, aimed at a new entity at the target.
template <typename T>
T* aimed(T* (*create)(const char*), const char* name, const char* targetName, const ViewPoints& p) {
  T* entity = create(name);
  if (!entity) return nullptr;
  entity->SetPosition(p.eye.x, p.eye.y, p.eye.z, nullptr, 0);
  kyrelck::CK3dEntity* target = kyrelck::CreateCK3dEntity(targetName);
  if (!target) return nullptr;
  target->SetPosition(p.target.x, p.target.y, p.target.z, nullptr, 0);
  entity->SetTarget(target);
  // Both positions are set before the entity is turned. A null result covers a failure at any
  // step, so the caller's message names only the light or camera.
  return entity->Orient(&p.eye, &p.up, &p.target, nullptr, 0) ? entity : nullptr;
}

bool addLight(NMO_STATE* s, const ViewPoints& p) {
  kyrelck::CKTargetLight* light = aimed(kyrelck::CreateCKTargetLight, "KyrelLight", "KyrelLightTarget", p);
  if (!light) return refused("the light");
  light->SetType(kLightType);
  light->SetHotSpot(kLightAngle);
  light->SetSpecularFlag(1);
  light->SetFallOff(kLightAngle);
  light->SetColor(kLightGrey, kLightGrey, kLightGrey);
  light->SetRange(kLightRange);
  light->Active(1);
  return s->lights->InsertRear(light) || refused("CKObjectArray::InsertRear");
}

bool addCamera(NMO_STATE* s, const ViewPoints& p, const VIEW3D& view) {
  kyrelck::CKTargetCamera* camera = aimed(kyrelck::CreateCKTargetCamera, "KyrelCamera", "KyrelCameraTarget", p);
  if (!camera) return refused("the camera");
  camera->SetFrontPlane(kFrontPlane);
  // Twice the scene extent, so 500 gives a back plane at 1000. The cap keeps the double within
  // float range before the cast. The extent uses the unconverted view because it is merged with
  // the window's own object boxes.
  camera->SetBackPlane(float(std::min(2 * sceneExtent(view.eye, view.target), double(FLT_MAX))));
  camera->SetFov(kFieldOfView);
  return s->cameras->InsertRear(camera) || refused("CKObjectArray::InsertRear");
}

// The first failing result is kept: it skips the remaining lists and EndSave, and step then names
// the stage for the error text. The file object is deleted on success and failure alike.
bool saveFile(NMO_STATE* s, const char* path) {
  kyrelck::CKFile* file = kyrelck::CreateCKFile();
  if (!file) return refused("CreateCKFile");
  kyrelck::CkResult result = file->StartSave(path, kSaveAll);
  const char* step = "saving";
  if (result != kyrelck::kCkOk) step = "starting the save";
  for (kyrelck::CKObjectArray* list : {s->objects, s->lights, s->cameras, s->groups})
    if (result == kyrelck::kCkOk) result = file->SaveObjects(list, kSaveAll);
  if (result == kyrelck::kCkOk) {
    result = file->EndSave();
    step = "ending the save";
  }
  kyrelck::DeleteCKFile(file);
  return result == kyrelck::kCkOk || failed((std::string(step) + " of " + path).c_str(), result);
}

bool save(NMO_STATE* s, const char* path) {
  kyrelck::CKSetFileWriteMode(kFileWriteMode);
  VIEW3D view;
  // Any field the view call leaves untouched then reads as zero.
  std::memset(static_cast<void*>(&view), 0, sizeof view);
  _TRUN_Get_current_view(&view);
  const ViewPoints p = viewPoints(view);
  // The light and camera must be in their lists before saveFile reads them.
  return addLight(s, p) && addCamera(s, p, view) && saveFile(s, path);
}

void widenByVisible(BOX* box, GEN3D* const* objects, int n) {
  for (int i = 0; i < n; ++i)
    if (objects[i] && (objects[i]->status & kStatusVisible)) UpdateBOXbyBox(&objects[i]->classBox, box);
}

}  // namespace

// Facets are runs of a corner count followed by that many indices. Runs under 3 corners are
// skipped, in the counting pass and the filling pass alike, so the two must keep the same test.
// For 3,7,8,9,2,4,5 the runs start at 0 and 4, and one face results, 9,8,7.
bool fillMesh(kyrelck::CKMesh* mesh, const EXPORT_MESH& source) {
  if (!mesh->SetVertexCount(source.pointCount)) return refused("CKMesh::SetVertexCount");
  for (int i = 0; i < source.pointCount; ++i) {
    const kyrelck::Vector v{source.points[i].x, source.points[i].y, source.points[i].z};
    if (!mesh->SetVertexPosition(i, &v)) return refused("CKMesh::SetVertexPosition");
  }
  int faces = 0;
  for (int at = 0; at < source.facetLen; at += source.facets[at] + 1)
    if (source.facets[at] >= 3) ++faces;
  if (!mesh->SetFaceCount(faces)) return refused("CKMesh::SetFaceCount");
  int face = 0;
  for (int at = 0; at < source.facetLen; at += source.facets[at] + 1) {
    const int32_t* f = source.facets + at;
    // Corners go in reversed, which flips the winding.
    if (f[0] >= 3 && !mesh->SetFaceVertexIndex(face++, f[3], f[2], f[1]))
      return refused("CKMesh::SetFaceVertexIndex");
  }
  return true;
}

// Highest coordinate on any axis minus the lowest on any axis, not the size along one axis. With x
// 0 to 10, y -5 to 5 and z 100 to 120 it gives 125. Without a window only the eye and target
// count.
double sceneExtent(const POINT3D& eye, const POINT3D& target) {
  BOX box;
  InitBOX(&box);
  if (gWindow) {
    widenByVisible(&box, gWindow->decor, gWindow->decorCount);
    widenByVisible(&box, reinterpret_cast<GEN3D* const*>(gWindow->scene), arraySize(gWindow->scene));
  }
  UpdateBOXbyPOINT3D(&eye, &box);
  UpdateBOXbyPOINT3D(&target, &box);
  // Clamping both ends to float range keeps the difference finite in double.
  const double high = std::min(double(std::max({box.xmax, box.ymax, box.zmax})), double(FLT_MAX));
  const double low = std::max(double(std::min({box.xmin, box.ymin, box.zmin})), -double(FLT_MAX));
  return std::fabs(high - low);
}

// Meshes and groups are built first, then the 3D objects, then the light, camera and file. The
// state's five lists must already exist. Failures clear ok instead of returning, so the wait
// display is closed on every path.
bool writeNmo(NMO_STATE* state, ARRAY shapes, const char* path) {
  const int n = arraySize(shapes);
  const int toolId = gTargetContext ? gTargetContext->toolId : 0;
  _KRUN_InitWait(msgAddTempMessage(_TRUN_extFindRealNameById(toolId)), 1, n, 0);
  _KRUN_DoWait(0);
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) ok = addEntry(state, static_cast<GEN3D*>(shapes[i]));
  ok = ok && add3dObjects(state) && save(state, path);
  _KRUN_CloseWait();
  return ok;
}

}  // namespace nmox
