// The scene-side records: render objects and styles (object.h, style.h),
// and lights, environments and cameras as far as the material, colour and
// change-marking operations reach into them (their leading list fields and
// the fields these operations read or write; the rest follows when the
// renderer's scene side is built).
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"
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

constexpr uint32_t RT_LIGHT_MAP_STALE = 0x1;  // a light's change mask

struct rt_light {
  rt_light* next;
  rt_context* context;
  void* user_data;
  int32_t number;
  float* light_map;  // owned, through the library's memory functions
  rt_material* material;
  uint32_t change_mask;
};

struct rt_env {
  rt_env* next;
  rt_context* context;
  void* user_data;
  int32_t number;
  rt_material* material;
  uint32_t change_mask;
};

struct rt_camera {
  rt_camera* next;
  rt_context* context;
  void* user_data;
  int32_t number;
  rt_row_callback row_callback;
  void* callback_data;
  int32_t light_map_flag;  // non-zero: a light-map render, no rows delivered
};
