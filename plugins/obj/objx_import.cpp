// The import road: the reader and the scene builder write one product
// through the scene writer; the import frame makes objects of it.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "geokern/memory.h"
#include "obj/obj_builder.h"
#include "obj/obj_reader.h"
#include "obj/objx.h"
#include "sgbridge/writer.h"

const char* ObjImport::translateFile(const char* path) {
  std::string directory;
  FILE* probe = objx::openWithDirectory(path, &directory);
  if (!probe) {
    errSetStrError((std::string("cannot read ") + path + ": " + std::strerror(errno)).c_str());
    return nullptr;
  }
  std::fclose(probe);
  objx::ObjSceneBuilder builder;
  objx::ObjReader reader;
  wrBeginScene();
  wrBeginProduct(path);
  reader.readObjFile(path, &builder);
  wrEndProduct();
  return wrEndScene();
}

bool importObjFile(const char* path) {
  try {
    ObjImport importer;
    return importer.import(path);
  } catch (const std::bad_alloc&) {
    errSetStrError("out of memory while reading the OBJ file");
    return false;
  }
}
