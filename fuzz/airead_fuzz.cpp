// Illustrator 3 bytes through the path reader in a stand-in window, once
// as curves and once extruded, from a scratch file since the reader reads
// files.  Whatever an input makes is released again: the allocator's live
// blocks must come back to where they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "aiio/ai_reader.h"
#include "geokern/testing.h"
#include "kyrelhost/host.h"
#include "scratch_file.h"

namespace {

void readBoth(const char* path) {
  for (const bool extrude : {false, true}) {
    aiio::AI_OPTIONS options;
    aiio::defaultOptions(&options);
    options.extrude = extrude ? 1 : 0;
    aiio::AI_IMPORT import;
    if (aiio::aiReadFile(path, options, &import)) aiio::aiFreeImport(&import, import.groupCount, true);
  }
}

// A square with a curved side and a hole, and a flat path no extrusion
// takes: what the kernel makes once on first use (the window's lists, the
// Bernstein table, the extrusion's tables, the last error's text) is made
// before the first input.
bool setUp() {
  kyrelhost::bind();
  kyrelhost::openWindow();
  const std::string text =
      "%AI3_Note:\n0 0 m\n100 0 l\n120 30 120 70 100 100 c\n0 100 l\n0 0 l\nb\n0 D\n"
      "25 25 m\n75 25 l\n75 75 l\n25 25 l\nb\n*U\n0 150 m\n0 149 l\n0 151 l\nb\n%%EOF\n";
  const char* path = fuzz::writeScratch("airead", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!path) std::abort();
  readBoth(path);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const bool ready = setUp();
  return ready ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  const char* path = fuzz::writeScratch("airead", data, size);
  if (!path) std::abort();
  const long live = geokernLiveBlocks();
  readBoth(path);
  if (geokernLiveBlocks() != live) __builtin_trap();
  return 0;
}
