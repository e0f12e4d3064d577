// OBJ bytes through the statement reader into a recording sink, then
// through the scene builder into scene text (no parse by Coin): the reader
// reads files, so each input is written to a file of this process first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "obj/obj_builder.h"
#include "obj/obj_reader.h"
#include "recording_sink.h"
#include "sgbridge/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kyrel-objread-fuzz-" + std::to_string(getpid()) + ".obj";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  {
    objx::RecordingSink sink;
    objx::ObjReader reader;
    reader.readObjFile(path.c_str(), &sink);
  }
  {
    objx::ObjSceneBuilder builder;
    objx::ObjReader reader;
    wrBeginScene();
    wrBeginProduct("fuzz");
    reader.readObjFile(path.c_str(), &builder);
    wrEndProduct();
    wrEndScene();
    wrReleaseScene();
  }
  std::remove(path.c_str());
  return 0;
}
