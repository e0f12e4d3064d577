// Scene objects: creation with its defaults, deep copy, release, the status
// word and its rules, ids, times and the colour cycle.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <cassert>
#include <climits>
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/control.h"
#include "geokern/fileio.h"
#include "geokern/group.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/stamps.h"
#include "geokern/topology.h"
#include "geokern/window.h"
#include "layer_foundation.h"
#include "model_internal.h"

namespace {

// Process-wide state of object creation (single-threaded).
int gLastId = 0;
uint32_t gLastTime = 0;
bool gMirrorCopy = false;

// Host parameters of a new light (the kernel only stores them).
constexpr float kSpotParam = 1.0f;
constexpr int kSpotIntParams[3] = {5, 1, 1};
constexpr int kFirstLightTypeNumber = 1;
constexpr float kCameraParam = 1.0f;

constexpr POINT3D kIdentityFrame[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Kind rules: no kind gives a shape; a shape yields to any other kind.
uint32_t applyKindRules(uint32_t status) {
  if (!(status & kKindBits)) status |= kKindShape;
  if ((status & kKindShape) && (status & kKindsOverShape)) status &= ~kKindShape;
  return status;
}

// The body a status needs: curves and shapes share one.
uint32_t bodyOf(uint32_t status) {
  const uint32_t kind = status & kKindBits;
  return (kind & (kKindCurve | kKindShape)) ? (kind & ~(kKindCurve | kKindShape)) | kKindCurve : kind;
}

[[maybe_unused]] int countKinds(uint32_t bits) {
  int n = 0;
  for (uint32_t k : {kKindSpot, kKindCamera, kKindCurve, kKindShape, kKindGroup}) n += (bits & k) ? 1 : 0;
  return n;
}

void setStatusRaw(GEN3D* obj, uint32_t bits, bool on) {
  obj->status = applyKindRules(on ? obj->status | bits : obj->status & ~bits);
}

// ---- The window's list of all objects
//
// The list is a null-terminated array inside a larger block, with spare room
// at both ends: an object created goes to the back, and a release shifts
// whichever side of the entry is shorter, so releasing in creation order
// takes the front and in reverse order the back.  The room doubles when it
// runs out and halves when a quarter is used: creating then releasing n
// objects in either order is linear.  A release elsewhere costs its
// distance to the nearer end.

// Room of a block never shrinks below this many pointers.
constexpr int kListMinRoom = 16;

int listFront(const WINDOW3D* w) { return w->allObjects ? int(w->allObjects - w->allObjectsBlock) : 0; }

// Moves the entries and the terminator to the start of a block of room
// pointers (untracked, the caller suspends tracking).
void relocateList(WINDOW3D* w, long long room) {
  const int n = w->allObjectsCount;
  void** block = w->allObjectsBlock;
  if (const int front = listFront(w); front > 0) {
    std::memmove(block, block + front, sizeof(void*) * size_t(n + 1));
    w->allObjects = block;  // whole again should the resize take the fatal-error path
  }
  // A room past the allocator's int range is handed over as a failed request.
  const long long bytes = static_cast<long long>(sizeof(void*)) * room;
  block = static_cast<void**>(Realloc(block, bytes > INT_MAX ? -1 : int(bytes)));
  w->allObjectsBlock = block;
  w->allObjectsCapacity = int(room);
  w->allObjects = block;
}

void listInWindow(GEN3D* obj) {
  WINDOW3D* w = gWindow;
  if (!w) return;
  garbyEnterSafe();
  const int n = w->allObjectsCount;
  if (!w->allObjects) {
    relocateList(w, kListMinRoom);
    w->allObjects[0] = nullptr;
  } else if (listFront(w) + n + 2 > w->allObjectsCapacity) {
    // Room freed at the front pays for sliding back into it; otherwise grow.
    relocateList(w, listFront(w) > n ? w->allObjectsCapacity : 2 * static_cast<long long>(w->allObjectsCapacity));
  }
  w->allObjects[n] = obj;
  w->allObjects[n + 1] = nullptr;
  w->allObjectsCount = n + 1;
  garbyGoOutSafe();
}

// The entry's position, searched from both ends at once; -1 when absent.
int listPosition(const WINDOW3D* w, const GEN3D* obj) {
  for (int lo = 0, hi = w->allObjectsCount - 1; lo <= hi; ++lo, --hi) {
    if (w->allObjects[lo] == obj) return lo;
    if (w->allObjects[hi] == obj) return hi;
  }
  return -1;
}

void unlistFromWindow(GEN3D* obj) {
  WINDOW3D* w = gWindow;
  if (!w || !w->allObjects) return;
  const int at = listPosition(w, obj);
  if (at < 0) return;
  garbyEnterSafe();
  const int n = --w->allObjectsCount;
  void** list = w->allObjects;
  if (n == 0) {
    Free(w->allObjectsBlock);
    w->allObjects = w->allObjectsBlock = nullptr;
    w->allObjectsCapacity = 0;
  } else if (at < n - at) {
    std::memmove(list + 1, list, sizeof(void*) * size_t(at));
    w->allObjects = list + 1;
  } else {
    std::memmove(list + at, list + at + 1, sizeof(void*) * size_t(n - at + 1));
  }
  if (n > 0 && w->allObjectsCapacity > kListMinRoom && 4 * (n + 1) < w->allObjectsCapacity)
    relocateList(w, w->allObjectsCapacity / 2);
  garbyGoOutSafe();
}

// The next step of the window's colour cycle.
void takeColour(GEN3D* obj) {
  obj->colourIndex = 0;
  if (!gWindow) return;
  const int colours = gWindow->colourCount > 0 ? gWindow->colourCount : 1;
  const int index = int(gWindow->colourStep % unsigned(colours)) * gWindow->shadesPerColour + gWindow->firstColour;
  obj->colourIndex = uint8_t(index);
  ++gWindow->colourStep;
  std::memcpy(obj->rgb, gWindow->palette[obj->colourIndex], sizeof obj->rgb);
}

void setName(GEN3D* obj, const char* name) {
  std::memset(obj->name, 0, sizeof obj->name);
  if (name) std::strncpy(obj->name, name, kGen3dNameMax);
}

void initSpot(SPOT3D* spot) {
  spot->param = kSpotParam;
  std::fill(std::begin(spot->params), std::end(spot->params), 1.0f);
  spot->lightType = _KRUN_getLightTypeFromTypeNum(kFirstLightTypeNumber);
  std::copy(std::begin(kSpotIntParams), std::end(kSpotIntParams), spot->intParams);
  std::fill(std::begin(spot->params2), std::end(spot->params2), 1.0f);
}

void initRep(REP3D* rep) {
  std::copy(std::begin(kIdentityFrame), std::end(kIdentityFrame), rep->frame);
}

// The record with its body defaults and status; times, lists, colour and
// source come after.
GEN3D* newRecord(uint32_t bits) {
  const uint32_t kind = bits & kKindBits;
  GEN3D* obj = static_cast<GEN3D*>(Alloc(1, geokern::recordSize(kind)));
  if (kind & kKindGroup) {
    obj->status = kKindGroup;
  } else {
    obj->status = bits;
    if (kind & kKindSpot) initSpot(static_cast<SPOT3D*>(obj));
    if (kind & (kKindCurve | kKindShape)) {
      initRep(geokern::asRep(obj));
      obj->status |= kStatusOpenGridU | kStatusOpenGridV;
    }
  }
  return obj;
}

// Control set-up lent by a controlled source to a new curve or shape.
void takeControlFrom(GEN3D* obj, GEN3D* source) {
  setStatusRaw(obj, source->status, true);
  CopyCtrlInfos(source, obj);
}

void takeFromSource(GEN3D* obj, GEN3D* source) {
  std::memcpy(obj->name, source->name, sizeof obj->name);
  std::memcpy(obj->rgb, source->rgb, sizeof obj->rgb);
  obj->ownColour = source->ownColour;
  obj->stamps = stampDuplicate(source->stamps);
  if ((source->status & kCtrlModes) && geokern::isRep(obj)) takeControlFrom(obj, source);
  else setStatusRaw(obj, kStatusOpen, (source->status & kStatusOpen) != 0);
}

uint8_t giveCreationTime(GEN3D* node, void*) {
  node->created = geokern::nextObjectTime();
  return 0;
}

uint8_t giveModificationTime(GEN3D* node, void*) {
  node->modified = geokern::nextObjectTime();
  return 0;
}

template <class T>
T* copyBlock(const T* src, int n) {
  if (!src || n <= 0) return nullptr;
  T* dst = static_cast<T*>(Alloc(n, int(sizeof(T))));
  std::memcpy(dst, src, size_t(n) * sizeof(T));
  return dst;
}

// A record just copied field by field names the source's blocks: it lets go
// of them before anything can fail, so it never owns what the source owns.
void forgetSourceBlocks(GEN3D* copy) {
  copy->stamps = nullptr;
  if (geokern::isGroup(copy)) {
    geokern::asGroup(copy)->child = nullptr;
  } else if (geokern::isRep(copy)) {
    REP3D* r = geokern::asRep(copy);
    r->points = nullptr;
    r->proj = nullptr;
    r->edges = nullptr;
    r->facets = nullptr;
    r->nurbs = nullptr;
    r->ctrl = nullptr;
    r->ctrlInfo = nullptr;
    r->gregory = nullptr;
    for (Occur* s : {&r->ptOccur, &r->edgeOccur, &r->facetOccur}) s->tags = nullptr;
    r->topo = TOPOLOGY{};
  }
}

GREGORY_CTRL* copyGregoryCtrl(const GREGORY_CTRL* src) {
  if (!src) return nullptr;
  auto* dst = static_cast<GREGORY_CTRL*>(Alloc(1, int(sizeof(GREGORY_CTRL))));
  dst->sides = src->sides;
  dst->points = copyBlock(src->points, GregoryCtrlPointCount(src->sides));
  return dst;
}

void freeGregoryCtrl(REP3D* rep) {
  if (!rep->gregory) return;
  Free(rep->gregory->points);
  Free(rep->gregory);
  rep->gregory = nullptr;
}

// The blocks of a curve or shape, copied from the source.
void copyRepBody(REP3D* dst, const REP3D* src) {
  dst->points = copyBlock(src->points, src->numPts);
  dst->proj = copyBlock(src->proj, src->numPts);
  dst->edges = copyBlock(src->edges, src->numEdges);
  dst->facets = copyBlock(src->facets, src->facetLen);
  CopyTopoREP3D(dst, src);
  if (src->status & kStatusNurbs) {
    if (src->status & kKindCurve) dst->nurbs = src->nurbs ? Copy_NURBS(static_cast<const NURBS*>(src->nurbs)) : nullptr;
    else dst->nurbs = src->nurbs ? Affecter_Patch_NURBS(static_cast<const PATCH_NURBS*>(src->nurbs)) : nullptr;
  }
  CopyOccur(&dst->ptOccur, &src->ptOccur);
  CopyOccur(&dst->edgeOccur, &src->edgeOccur);
  CopyOccur(&dst->facetOccur, &src->facetOccur);
  dst->gregory = copyGregoryCtrl(src->gregory);
}

void copyChildren(GROUP3D* dst, GROUP3D* src) {
  GEN3D** link = &dst->child;
  for (GEN3D* c = src->child; c; c = c->next) {
    GEN3D* copy = Copy_GEN3D(c);
    copy->next = nullptr;
    *link = copy;
    link = &copy->next;
  }
}

void freeRepBody(REP3D* rep) {
  Libere_nurbs(rep);
  freeGregoryCtrl(rep);
  geokern::emptyMesh(rep);
}

void freeChildren(GROUP3D* group) {
  for (GEN3D* c = group->child; c;) {
    GEN3D* next = c->next;
    Free_GEN3D(c);
    c = next;
  }
  group->child = nullptr;
}

// Restores the mirror-copy flag however the copy ends.
struct MirrorScope {
  bool saved = gMirrorCopy;
  MirrorScope() { gMirrorCopy = true; }
  ~MirrorScope() { gMirrorCopy = saved; }
};

}  // namespace

// ---- Internal helpers ------------------------------------------------------------

namespace geokern {

uint32_t nextObjectTime() {
  uint32_t t = devClock();
  if (t <= gLastTime) t = gLastTime + 1;
  gLastTime = t;
  return t;
}

int recordSize(uint32_t kind) {
  size_t size = sizeof(GEN3D);
  if (kind & kKindSpot) size = std::max(size, sizeof(SPOT3D));
  if (kind & kKindCamera) size = std::max(size, sizeof(CAMERA3D));
  if (kind & (kKindCurve | kKindShape)) size = std::max(size, sizeof(REP3D));
  if (kind & kKindGroup) size = std::max(size, sizeof(GROUP3D));
  return int(size);
}

void* allocUntracked(int count, int size) {
  garbyEnterSafe();
  void* p = Alloc(count, size);
  garbyGoOutSafe();
  return p;
}

void releaseOwned(void* block) {
  if (!block) return;
  garbyFree(block);
  FreeSafe(block);
}

ARRAY* stampsOf(GEN3D* obj) { return &obj->stamps; }

GEN3D* firstChildOf(GEN3D* group) { return firstChild(group); }

GEN3D* nextSiblingOf(GEN3D* obj) { return obj ? obj->next : nullptr; }

}  // namespace geokern

// ---- Creation ----------------------------------------------------------------------

namespace {

// A new record listed in the window, with its id, times and colour step, on
// no layer yet.
GEN3D* newListedObject(uint32_t bits) {
  if (!(bits & kKindBits)) bits |= kKindShape;
  assert(countKinds(bits) == 1 && "Init_GEN3D: exactly one kind bit");
  // With two kinds the record is made large enough for either, so that no
  // reader of the kind left by the rules runs past it.
  bits = applyKindRules(bits);
  GEN3D* obj = newRecord(bits);
  obj->next = nullptr;
  obj->id = ++gLastId;
  obj->created = obj->modified = geokern::nextObjectTime();
  listInWindow(obj);
  obj->status |= kStatusVisible;
  takeColour(obj);
  return obj;
}

}  // namespace

GEN3D* Init_GEN3D(uint32_t bits, GEN3D* source) {
  GEN3D* obj = newListedObject(bits);
  if (source) takeFromSource(obj, source);
  if (gWindow) {
    const char* layer = source ? layerGetName(source) : nullptr;
    layerSetName(obj, layer ? layer : gWindow->activeLayerName);
  }
  return obj;
}

GEN3D* Init_REP3D2(GEN3D* source, const char* name) {
  GEN3D* obj = Init_GEN3D(kKindShape, source);
  if (name) setName(obj, name);
  return obj;
}

GEN3D* Cree_forme_courbe(const POINT3D* points, int n, int type) {
  REP3D* curve = geokern::asRep(Init_GEN3D(kKindCurve | (type == 1 ? kStatusOpen : 0), nullptr));
  if (n > 0 && points) {
    curve->numPts = n;
    curve->points = copyBlock(points, n);
    curve->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));
    curve->gridRow = n;
    Cree_aretes_courbe(curve);
  }
  Update_Box_GEN3D(curve);
  return curve;
}

// ---- Copy and release -------------------------------------------------------------------

GEN3D* Copy_GEN3D(GEN3D* source) {
  if (!source) return nullptr;
  const uint32_t kind = source->status & kKindBits;
  // No layer stamp of its own: the copy takes the source's stamps, and so
  // its layer, leaving the layer counts as they were.
  GEN3D* copy = newListedObject(kind);
  const int id = copy->id;
  const uint32_t created = copy->created, modified = copy->modified;
  std::memcpy(static_cast<void*>(copy), source, size_t(geokern::recordSize(kind)));
  copy->id = id;
  if (!gMirrorCopy) {
    copy->created = created;
    copy->modified = modified;
  }
  // Among them the topology tables (which the copy of the tables would
  // otherwise release) and the control link (the copy gets its own).
  forgetSourceBlocks(copy);
  if (geokern::isRep(copy)) {
    CopyCtrlInfos(source, copy);
    copyRepBody(geokern::asRep(copy), geokern::asRep(source));
  } else if (geokern::isGroup(copy)) {
    copyChildren(geokern::asGroup(copy), geokern::asGroup(source));
  }
  copy->stamps = stampDuplicate(source->stamps);
  return copy;
}

GEN3D* Mirror_Copy_GEN3D(GEN3D* source) {
  MirrorScope mirror;
  return Copy_GEN3D(source);
}

void Free_GEN3D(GEN3D* obj) {
  if (!obj) return;
  if (geokern::isRep(obj) && (obj->status & kCtrlModes)) FreeCtrlGEN3D(obj);
  if (geokern::isRep(obj)) freeRepBody(geokern::asRep(obj));
  else if (geokern::isGroup(obj)) freeChildren(geokern::asGroup(obj));
  stampFlush(obj);
  geokern::dropTemporaryEntries(obj);
  unlistFromWindow(obj);
  Free(obj);
}

void Free_Array_GEN3D(ARRAY objects) {
  for (int i = 0, n = arraySize(objects); i < n; ++i) Free_GEN3D(static_cast<GEN3D*>(objects[i]));
}

void Libere_scene(void) {
  if (!gWindow) return;
  ARRAY scene = gWindow->scene;
  gWindow->scene = nullptr;
  gWindow->sceneState = 0;
  Free_Array_GEN3D(scene);
  Free(scene);
}

// ---- Status, times ------------------------------------------------------------------------

void dataSetGEN3DStatus(GEN3D* obj, uint32_t bits, bool on) {
  if (!obj) return;
  const uint32_t next = applyKindRules(on ? obj->status | bits : obj->status & ~bits);
  if (bodyOf(next) != bodyOf(obj->status)) {
    assert(false && "dataSetGEN3DStatus: the change needs another body");
    return;
  }
  obj->status = next;
  if ((bits == kStatusVisible || bits == kStatusLocked || bits == kStatusHostFlag) && geokern::isGroup(obj)) {
    for (GEN3D* c = geokern::asGroup(obj)->child; c; c = c->next) dataSetGEN3DStatus(c, bits, on);
    return;
  }
  if (bits == kStatusCtrlPoints && (obj->status & kCtrlModes)) {
    GEN3D* ctrl = geokern::ctrlOf(obj);
    if (!ctrl || !dataGroupIsNurbs(ctrl)) return;
    for (GEN3D* c = geokern::firstChild(ctrl); c; c = c->next) dataSetGEN3DStatus(c, bits, on);
    dataSetGEN3DStatus(ctrl, bits, on);
  }
}

void setNewCreatedTimeToShape(GEN3D* tree) {
  if (tree) Search_Group_GEN3D(tree, giveCreationTime, nullptr, kSearchCtrlThenObject);
}

void Touch_GEN3D(GEN3D* obj, bool whole) {
  if (!obj) return;
  // With whole, an object in control-point mode is touched after its control
  // tree as well: caches keyed on its time must miss too.
  if (whole) Search_Group_GEN3D(obj, giveModificationTime, nullptr, kSearchCtrlThenObject);
  else obj->modified = geokern::nextObjectTime();
  _KRUN_dataInvalScene();
}

namespace {

uint8_t dropNurbs(GEN3D* leaf, void*) {
  if (!(leaf->status & kStatusNurbs)) return 0;
  REP3D* rep = geokern::asRep(leaf);
  leaf->status &= ~kStatusNurbs;
  if (geokern::isCurve(leaf)) {
    Free_NURBS(static_cast<NURBS*>(rep->nurbs));
  } else {
    Free_Patch_NURBS(static_cast<PATCH_NURBS*>(rep->nurbs));
    rep->vDisc = 0;
  }
  rep->nurbs = nullptr;
  rep->uDisc = 0;
  return 0;
}

}  // namespace

void Libere_nurbs(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, dropNurbs, nullptr, kSearchCtrlInstead);
}
