// Queries and commands over the current window's layers.
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/views.h"
#include "geokern/window.h"

namespace {

// Answers queries about layers by name and applies commands to whole layers. Two sources are
// combined: the window's layer records, which hold the time and the hidden and locked flags, and
// the layer names stamped on objects, found by scanning the visible and the hidden scene. The
// status commands write the record first and then the matching bit on every object of the layer.
// Shape and name lists are built afresh for each call.
LAYER* layerRecord(const char* name) {
  if (!gWindow || !name) return nullptr;
  for (int i = 0, n = arraySize(gWindow->layers); i < n; ++i) {
    LAYER* l = static_cast<LAYER*>(gWindow->layers[i]);
    if (std::strcmp(l->name, name) == 0) return l;
  }
  return nullptr;
}

// An object without a layer name matches no name, not even an empty one.
bool onLayer(GEN3D* obj, const char* name) {
  const char* layer = layerGetName(obj);
  return layer && std::strcmp(layer, name) == 0;
}

// The array may be replaced as it grows, so callers must go on with the returned one. A null
// result stays null when nothing matches.
ARRAY addOnLayer(ARRAY result, ARRAY objects, const char* name) {
  for (int i = 0, n = arraySize(objects); i < n; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(objects[i]);
    if (onLayer(obj, name)) result = arrayAddEntry(result, obj);
  }
  return result;
}

// Only the n characters are copied; the terminator is the extra byte, which relies on Alloc
// handing out zeroed memory.
char* copyName(const char* name) {
  const size_t n = std::strlen(name);
  char* copy = static_cast<char*>(Alloc(int(n + 1), 1));
  std::memcpy(copy, name, n);
  return copy;
}

// Sets or clears a status bit on every object of the layer.
void setLayerStatus(const char* name, uint32_t bit, bool on) {
  // The list is complete before the first bit changes, so a change of visibility cannot alter
  // which objects are visited.
  ARRAY shapes = layerGetShapes(name, false);
  for (int i = 0, n = arraySize(shapes); i < n; ++i) dataSetGEN3DStatus(static_cast<GEN3D*>(shapes[i]), bit, on);
  Free(shapes);
}

}  // namespace

void layerSetShapes(const char* name, ARRAY objects) {
  for (int i = 0, n = arraySize(objects); i < n; ++i) layerSetName(static_cast<GEN3D*>(objects[i]), name);
  _KRUN_dataInvalScene();
}

// oldName is read only while the shapes are collected, so it may lie in a record that goes away as
// its last stamp is replaced. newName must stay valid throughout.
void layerChangeName(const char* oldName, const char* newName, bool visibleOnly) {
  ARRAY shapes = layerGetShapes(oldName, visibleOnly);
  for (int i = arraySize(shapes) - 1; i >= 0; --i) layerSetName(static_cast<GEN3D*>(shapes[i]), newName);
  Free(shapes);
}

// Visible objects come first, then hidden ones; null when the layer has none.
ARRAY layerGetShapes(const char* name, bool visibleOnly) {
  if (!gWindow || !name) return nullptr;
  ARRAY result = addOnLayer(nullptr, winGetScene(1), name);
  if (!visibleOnly) result = addOnLayer(result, winGetHidedScene(), name);
  return result;
}

ARRAY layerGetLayers(ARRAY objects) {
  ARRAY names = nullptr;
  for (int i = 0, n = arraySize(objects); i < n; ++i) {
    const char* name = layerGetName(static_cast<GEN3D*>(objects[i]));
    if (name && layerNameIsInList(names, name) < 0) names = arrayAddEntry(names, copyName(name));
  }
  return names;
}

// A record whose name is on no object of either scene is left out.
ARRAY winGetLayers(void) {
  if (!gWindow) return nullptr;
  ARRAY names = nullptr;
  for (int i = 0, n = arraySize(gWindow->layers); i < n; ++i) {
    const char* name = static_cast<LAYER*>(gWindow->layers[i])->name;
    ARRAY shapes = layerGetShapes(name, false);
    if (shapes) names = arrayAddEntry(names, copyName(name));
    Free(shapes);
  }
  return names;
}

// Gives the first matching index or -1. layerGetLayers starts with a null list, which counts as
// empty.
int layerNameIsInList(ARRAY names, const char* name) {
  if (!name) return -1;
  for (int i = 0, n = arraySize(names); i < n; ++i)
    if (std::strcmp(static_cast<const char*>(names[i]), name) == 0) return i;
  return -1;
}

// 0 also stands for a layer without a record.
uint32_t layerGetTime(const char* name) {
  const LAYER* record = layerRecord(name);
  return record ? record->lastUse : 0;
}

// Judged by the objects, not by the record's flag: one visible object makes it false, and a layer
// without objects gives true.
bool layerIsHidden(const char* name) {
  ARRAY shapes = layerGetShapes(name, false);
  bool hidden = true;
  for (int i = 0, n = arraySize(shapes); i < n && hidden; ++i)
    hidden = !(static_cast<GEN3D*>(shapes[i])->status & kStatusVisible);
  Free(shapes);
  return hidden;
}

// Unlike layerIsHidden, this reads the record alone.
bool layerIsLocked(const char* name) {
  const LAYER* record = layerRecord(name);
  return record && record->locked;
}

// The object bit means visible, hence the inverted value. Without a record no object is touched.
void layerSetHiddenStatus(const char* name, bool hidden) {
  LAYER* record = layerRecord(name);
  if (!record) return;
  record->hidden = hidden;
  setLayerStatus(name, kStatusVisible, !hidden);
}

void layerSetLockedStatus(const char* name, bool locked) {
  LAYER* record = layerRecord(name);
  if (!record) return;
  record->locked = locked;
  setLayerStatus(name, kStatusLocked, locked);
}
