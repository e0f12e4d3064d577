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

GEOKERN_END_C
