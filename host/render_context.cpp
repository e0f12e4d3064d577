// Each window's render context and the render material stamp.
#include <cstdlib>
#include <cstring>

#include "geokern/stamps.h"
#include "kyrelhost/render.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/image.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "kyrelrender/style.h"

namespace kyrelhost {

const char* const kDefaultMaterialName = "Default";
const char* const kDefaultColormapName = "Default";

namespace {

constexpr uint32_t kRenderClass = 0x726e6420;     // 'rnd '
constexpr uint32_t kMaterialStamp = 0x73686164;   // 'shad'

// The render library's allocations that failed, in this process.
long gAllocationFailures = 0;

// The standard library's functions, which every copy of the render library
// (the plug-ins and the bridge carry their own) allocates with, so that a
// record one copy makes another may free; a failure is counted.
void* countedCalloc(size_t count, size_t size) {
  void* block = std::calloc(count, size);
  // A null result counts as a failure only when bytes were asked for, since calloc may answer null
  // for a zero count or size.
  if (!block && count && size) ++gAllocationFailures;
  return block;
}

void* countedRealloc(void* block, size_t size) {
  void* moved = std::realloc(block, size);
  // A failed resize leaves the old block allocated and still the caller's; a size of 0 may give
  // null without any failure.
  if (!moved && size) ++gAllocationFailures;
  return moved;
}

// The next link is read before the record is freed. freeOne gets the address of the local head, so
// the list field the caller passed in keeps its old value.
template <class T, class Free>
void freeList(T* head, Free freeOne) {
  while (head) {
    T* next = head->next;
    freeOne(&head);
    head = next;
  }
}

}  // namespace

int giveHostFinish(rt_material* material) {
  return rt_material_interface(material, RT_MATERIAL_AMBIENT, double(kHostAmbient), RT_MATERIAL_DIFFUSE,
                               double(kHostDiffuse), RT_END);
}

void countRenderAllocationFailures() { rt_set_memory_functions(countedCalloc, countedRealloc, nullptr); }

// The count never goes down, so one reading says nothing about one render: renderPicture reads it
// first and looks for a change afterwards.
long renderAllocationFailures() { return gAllocationFailures; }

// The zeroed record starts with empty lists, which lets closeRenderContext take down a context
// that is only partly built.
rt_context* openRenderContext() {
  auto* c = static_cast<rt_context*>(std::calloc(1, sizeof(rt_context)));
  if (!c) return nullptr;
  c->image_callback = imageCallback;
  c->default_material = rt_new_material(c, kDefaultMaterialName);
  c->default_colormap = rt_new_colormap(c, kDefaultColormapName);
  if (c->default_colormap) {
    const rt_colormap_entry black{0, 0, 0, 0, 1}, white{1, 1, 1, 1, 1};
    rt_colormap_add_entry(c->default_colormap, &black, RT_COLORMAP_LINEAR);
    rt_colormap_add_entry(c->default_colormap, &white, RT_COLORMAP_LINEAR);
  }
  // The null tests come first, so the finish is set only on a material that exists.
  if (!c->default_material || !c->default_colormap || giveHostFinish(c->default_material) != 0) {
    closeRenderContext(c);
    return nullptr;
  }
  return c;
}

void closeRenderContext(rt_context* c) {
  if (!c) return;
  freeList(c->objects, rt_free_object);
  freeList(c->styles, rt_free_style);
  freeList(c->lights, rt_free_light);
  freeList(c->cameras, rt_free_camera);
  freeList(c->environments, rt_free_env);
  freeList(c->materials, rt_free_material);
  freeList(c->colormaps, rt_free_colormap);
  freeList(c->images, rt_free_image);
  // This takes the context itself, so it must run before the record is freed.
  rt_release_style_data(c);
  std::free(c);
}

// The old stamp goes first, so a second call replaces the name. The name must not be null.
void setRenderMaterial(GEN3D* obj, const char* materialName) {
  stampFree(obj, kRenderClass, kMaterialStamp);
  // The length takes in the closing zero, 4 bytes for "Oak", because renderMaterialOf hands the
  // data back as a C string.
  stampInsert(obj, kRenderClass, kMaterialStamp, materialName, int(std::strlen(materialName) + 1));
}

const char* renderMaterialOf(GEN3D* obj) {
  return static_cast<const char*>(stampGetData(obj, kRenderClass, kMaterialStamp));
}

}  // namespace kyrelhost
