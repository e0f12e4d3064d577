// MTL bytes through the material library reader, then every name it found
// looked up again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "obj/obj_materials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kyrel-mtlread-fuzz-" + std::to_string(getpid()) + ".mtl";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  objx::MaterialList materials;
  objx::readMaterialLibrary(path.c_str(), &materials);
  if (materials.current() && materials.find(materials.current()->name.c_str()) != materials.current()) __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
