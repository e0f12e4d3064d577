// The root class, the guarded allocation and the registration of every
// class of the reader.
#include "iges/iges_class.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "iges/entities/built_curves.h"
#include "iges/entities/groups.h"
#include "iges/entities/matrices_views.h"
#include "iges/entities/simple_curves.h"
#include "iges/entities/surfaces.h"
#include "iges/entities/trimmed.h"
#include "iges/iges_entity.h"
#include "iges/iges_file.h"
#include "iges/iges_messages.h"
#include "iges/iges_params.h"
#include "iges/nurbs/nurbs_curve.h"

namespace iges {

ClassDescriptor gBaseClassDescriptor{sizeof(IgesObject), "Base Class", baseClone, baseDestroy};
IgesObject gBaseClassPrototype{&gBaseClassDescriptor};

namespace {

long gLiveBlocks = 0;
// Blocks the class tables hold for the life of the process.  The leak count
// leaves them out, so that it reads the same before and after the first
// import registers the classes.
long gClassTableBlocks = 0;

// Leaves as the standard allocator's failure does, which the import road
// says as every command says it.
[[noreturn]] void outOfMemory() { throw std::bad_alloc(); }

}  // namespace

IgesObject* baseClone(const IgesObject* prototype) {
  const size_t size = prototype->descriptor->instanceSize;
  auto* copy = static_cast<IgesObject*>(igesMalloc(size));
  std::memcpy(static_cast<void*>(copy), prototype, size);
  return copy;
}

void baseDestroy(IgesObject* self) { igesFree(self); }

void* igesMalloc(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) outOfMemory();
  ++gLiveBlocks;
  return block;
}

void* igesCalloc(size_t count, size_t size) {
  void* block = std::calloc(count ? count : 1, size ? size : 1);
  if (!block) outOfMemory();
  ++gLiveBlocks;
  if (!igesQuiet()) igesAllocHook();
  return block;
}

void* igesRealloc(void* block, size_t size) {
  void* grown = std::realloc(block, size ? size : 1);
  if (!grown) outOfMemory();
  if (!block) ++gLiveBlocks;
  if (!igesQuiet()) igesAllocHook();
  return grown;
}

char* igesStrdup(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(igesMalloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

void igesFree(void* block) {
  if (!block) return;
  --gLiveBlocks;
  std::free(block);
}

long igesLiveBlocks() { return gLiveBlocks - gClassTableBlocks; }

void igesRegisterClasses() {
  static bool registered = false;
  if (registered) return;
  const bool quiet = igesSetQuiet(true);
  const long blocksBefore = gLiveBlocks;
  registerParameterClasses();
  registerFileClass();
  registerEntityBaseClass();
  registerNurbsClasses();
  registerSimpleCurveClasses();
  registerBuiltCurveClasses();
  registerSurfaceClasses();
  registerTrimmedClasses();
  registerMatrixViewClasses();
  registerGroupClasses();
  gClassTableBlocks += gLiveBlocks - blocksBefore;
  igesSetQuiet(quiet);
  registered = true;
}

}  // namespace iges
