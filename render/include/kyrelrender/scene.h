// The scene-side records: render objects and styles (object.h, style.h),
// cameras (camera.h), lights (light.h) and environments (env.h), with the
// change bits of objects and of the context.
#pragma once

#include <cstdint>

#include "kyrelrender/camera.h"
#include "kyrelrender/context.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/object.h"
#include "kyrelrender/style.h"

// Flags of a render object: what must be computed again.
enum rt_object_flag {
  RT_OBJECT_BOUNDS_STALE = 0x01,
  RT_OBJECT_LIGHT_FACTORS_STALE = 0x02,
  RT_OBJECT_CREASES_STALE = 0x04,
  RT_OBJECT_CAMERA_CHANGED = 0x08,
  RT_OBJECT_SHADING_CHANGED = 0x10,
  RT_OBJECT_EDGES_STALE = 0x20,
  RT_OBJECT_EDGE_TABLE_STALE = 0x40,
  RT_OBJECT_GEOMETRY_CHANGED = 0x80,
};

// Bits of the context's change_flags.
enum rt_context_change {
  RT_SCENE_LINE_WIDTH_CHANGED = 0x1,
  RT_SCENE_BOUNDS_STALE = 0x2,
  RT_SCENE_CHANGED = 0x4,
};
