// The block readers of the render library: the first byte picks the reader
// (material, image, colour map, camera, light, environment, style, render
// object, render settings), the rest is the block.  Whatever the bytes, a
// read stays inside them and a material keeps a well-formed layer list;
// what was read is written again and must read back.
#include <cstdint>
#include <cstdlib>

#include "kyrelrender/camera.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/env.h"
#include "kyrelrender/image.h"
#include "kyrelrender/light.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/stream.h"
#include "kyrelrender/style.h"

namespace {

// A written block must read back into a fresh record.
template <class R>
void rewriteAndRead(R* record, R* fresh, int (*write)(R*, uint8_t**, int*), int (*read)(R*, const uint8_t*, int)) {
  uint8_t* bytes = nullptr;
  int size = 0;
  if (write(record, &bytes, &size) != 0) __builtin_trap();
  if (read(fresh, bytes, size) != 0) __builtin_trap();
  rt_free(bytes);
}

// Reads the block into a new record and, when it reads, writes it again
// into a second one; both are freed.
template <class R>
void roundTrip(rt_context* context, R* (*make)(rt_context*), void (*release)(R**),
               int (*read)(R*, const uint8_t*, int), int (*write)(R*, uint8_t**, int*), const uint8_t* block,
               int length) {
  R* record = make(context);
  R* fresh = make(context);
  if (record && fresh && read(record, block, length) == 0) rewriteAndRead(record, fresh, write, read);
  release(&record);
  release(&fresh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  rt_context context{};
  const uint8_t* block = data + 1;
  const int length = int(size - 1);
  switch (data[0] % 9) {
    case 0: {
      rt_material* m = rt_alloc_material(&context);
      rt_material* fresh = rt_alloc_material(&context);
      if (m && fresh && rt_material_read(m, block, length) == 0) {
        int number = 0;
        for (rt_layer* l = m->layers; l; l = l->next)
          if (l->number != ++number) __builtin_trap();
        rewriteAndRead(m, fresh, rt_material_write, rt_material_read);
      }
      rt_free_material(&m);
      rt_free_material(&fresh);
      break;
    }
    case 1:
      roundTrip(&context, rt_alloc_image, rt_free_image, rt_image_read, rt_image_write, block, length);
      break;
    case 2:
      roundTrip(&context, rt_alloc_colormap, rt_free_colormap, rt_colormap_read, rt_colormap_write, block, length);
      break;
    case 3:
      roundTrip(&context, rt_new_camera, rt_free_camera, rt_camera_read, rt_camera_write, block, length);
      break;
    case 4:
      roundTrip(&context, rt_new_light, rt_free_light, rt_light_read, rt_light_write, block, length);
      break;
    case 5:
      roundTrip(&context, rt_new_env, rt_free_env, rt_env_read, rt_env_write, block, length);
      break;
    case 6:
      roundTrip(&context, rt_new_style, rt_free_style, rt_style_read, rt_style_write, block, length);
      break;
    case 7:
      roundTrip(&context, rt_new_object, rt_free_object, rt_object_read, rt_object_write, block, length);
      break;
    default: {
      rt_context fresh{};
      if (rt_context_read_settings(&context, block, length) == 0)
        rewriteAndRead(&context, &fresh, rt_context_write_settings, rt_context_read_settings);
      break;
    }
  }
  return 0;
}
