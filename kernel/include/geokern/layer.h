// Layers: the layer of an object is its stamp ('layr', 'name'); the current
// window keeps one LAYER record per layer name with a count of the live
// layer stamps naming it.  A record is born with the first stamp that names
// it and dies with the last.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/types.h"

// Layer names keep at most this many characters.
constexpr int kLayerNameMax = 19;
constexpr int kLayerNameSize = 20;

struct LAYER {
  char name[kLayerNameSize];
  uint8_t hidden;
  uint8_t locked;
  uint32_t lastUse;  // clock ticks of the last time an object was put on it
  int references;    // live layer stamps naming it
};

GEOKERN_BEGIN_C

// Installs the release hook of the layer stamps; once, before layers are used.
GEOKERN_API void layerInit(void);
// Puts the object on the layer (name cut to 19 characters) with a new layer
// stamp in instance mode, so that copies of the object share it.  Needs a
// current window; without one nothing happens.
GEOKERN_API void layerSetName(GEN3D* obj, const char* name);
// The object's layer name (the stamp's data), null when it has none.
GEOKERN_API const char* layerGetName(GEN3D* obj);
// The release hook: the record of the object's layer loses one reference
// and leaves the window at 0.  Nothing without an object, a window or a
// record.
GEOKERN_API void layerDeleteLayer(GEN3D* obj);

// ---- Queries and commands over the current window's layers ------------------
//
// Names are compared exactly (case-sensitive).  Arrays returned are new
// (Alloc, owned by the caller); name arrays hold new strings (release with
// arrayFreeArray).  The commands and queries by name answer 0 / false and
// change nothing for a name without a layer record.

// Puts every object of the array on the layer, then tells the host the
// scene changed (also for a null array).
GEOKERN_API void layerSetShapes(const char* name, ARRAY objects);
// Moves the objects of layer oldName (only the visible ones with
// visibleOnly) to layer newName; the old record goes with its last object.
GEOKERN_API void layerChangeName(const char* oldName, const char* newName, bool visibleOnly);
// The top-level scene objects on the layer: the visible ones in scene order,
// then (unless visibleOnly) the hidden ones; null when none or no window.
GEOKERN_API ARRAY layerGetShapes(const char* name, bool visibleOnly);
// The distinct layer names of the objects, in first-appearance order.
GEOKERN_API ARRAY layerGetLayers(ARRAY objects);
// The names of the window's layers that hold a top-level scene object, in
// the order of the window's layer table.
GEOKERN_API ARRAY winGetLayers(void);
// Index of the name in the array of names; -1 when absent or name is null.
GEOKERN_API int layerNameIsInList(ARRAY names, const char* name);
// Clock ticks of the last time an object was put on the layer.
GEOKERN_API uint32_t layerGetTime(const char* name);
// True when no object of the layer is visible (also for an empty layer).
GEOKERN_API bool layerIsHidden(const char* name);
GEOKERN_API bool layerIsLocked(const char* name);
// Sets the record's flag and the visible (kStatusVisible, cleared when
// hidden) or locked (kStatusLocked) status of the layer's objects, passed down to group members.
GEOKERN_API void layerSetHiddenStatus(const char* name, bool hidden);
GEOKERN_API void layerSetLockedStatus(const char* name, bool locked);

GEOKERN_END_C
