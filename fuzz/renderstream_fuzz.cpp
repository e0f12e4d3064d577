// The block readers of materials, images and colour maps: the first byte
// picks the reader, the rest is the block.  Whatever the bytes, a read
// stays inside them and a material keeps a well-formed layer list; what
// was read is written again and must read back.
#include <cstdint>
#include <cstdlib>

#include "kyrelrender/colormap.h"
#include "kyrelrender/image.h"
#include "kyrelrender/material.h"
#include "kyrelrender/stream.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  rt_context context{};
  const uint8_t* block = data + 1;
  const int length = int(size - 1);
  switch (data[0] % 3) {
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
    case 1: {
      rt_image* image = rt_alloc_image(&context);
      rt_image* fresh = rt_alloc_image(&context);
      if (image && fresh && rt_image_read(image, block, length) == 0)
        rewriteAndRead(image, fresh, rt_image_write, rt_image_read);
      rt_free_image(&image);
      rt_free_image(&fresh);
      break;
    }
    default: {
      rt_colormap* map = rt_alloc_colormap(&context);
      rt_colormap* fresh = rt_alloc_colormap(&context);
      if (map && fresh && rt_colormap_read(map, block, length) == 0)
        rewriteAndRead(map, fresh, rt_colormap_write, rt_colormap_read);
      rt_free_colormap(&map);
      rt_free_colormap(&fresh);
      break;
    }
  }
  return 0;
}
