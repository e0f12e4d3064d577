// IGES bytes through the direct reader into kernel objects in a stand-in
// window, from a scratch file since the reader reads files.  Whatever an
// input makes is released again: the allocator's live blocks must come
// back to where they were.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/testing.h"
#include "iges/direct/iges_direct.h"
#include "kyrelhost/host.h"
#include "scratch_file.h"

namespace {

void readAll(const char* path) {
  ARRAY objects = igesDirectRead(path);
  Free_Array_GEN3D(objects);
  Free(objects);
}

// A line, two cubic B-spline curves and the ruled surface between them:
// what the kernel makes once on first use (the window's lists, the NURBS
// skin's table) is made before the first input.
std::string warmUpFile() {
  const char* params[] = {"110,0.,0.,0.,1.,0.,0.;",
                          "126,3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,2.,1.,0.,",
                          "3.,0.,0.,0.,1.,0.,0.,1.;",
                          "126,3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,2.,1.,1.,2.,2.,1.,2.,",
                          "3.,0.,2.,0.,1.,0.,0.,1.;",
                          "118,3,5;"};
  const int types[] = {110, 126, 126, 118}, firstLine[] = {0, 1, 3, 5}, lines[] = {1, 2, 2, 1};
  char record[96];
  std::string d, p;
  for (int e = 0; e < 4; ++e) {
    std::snprintf(record, sizeof record, "%8d%8d%8d%8d%40s%c%7d\n", types[e], firstLine[e] + 1, 0, 1, "", 'D', 2 * e + 1);
    d += record;
    std::snprintf(record, sizeof record, "%8d%8d%8d%8d%40s%c%7d\n", types[e], 0, 0, lines[e], "", 'D', 2 * e + 2);
    d += record;
    for (int l = 0; l < lines[e]; ++l) {
      std::snprintf(record, sizeof record, "%-64s%8d%c%7d\n", params[firstLine[e] + l], 2 * e + 1, 'P',
                    firstLine[e] + l + 1);
      p += record;
    }
  }
  std::snprintf(record, sizeof record, "%-72s%c%7d\n", "", 'S', 1);
  std::string text = record;
  std::snprintf(record, sizeof record, "%-72s%c%7d\n", "1H,,1H;;", 'G', 1);
  return text + record + d + p;
}

bool setUp() {
  kyrelhost::bind();
  kyrelhost::openWindow();
  const std::string text = warmUpFile();
  const char* path = fuzz::writeScratch("igesdirect", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!path) std::abort();
  ARRAY objects = igesDirectRead(path);
  if (arraySize(objects) != 1) std::abort();  // the skin; its curves are consumed
  Free_Array_GEN3D(objects);
  Free(objects);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const bool ready = setUp();
  return ready ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  const char* path = fuzz::writeScratch("igesdirect", data, size);
  if (!path) std::abort();
  const long live = geokernLiveBlocks();
  readAll(path);
  if (geokernLiveBlocks() != live) __builtin_trap();
  return 0;
}
