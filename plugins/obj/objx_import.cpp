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

namespace {

// Bytes looked at for the text encoding.
constexpr size_t kEncodingProbe = 512;
// Characters of a cut statement quoted in the message.
constexpr size_t kQuotedStatement = 60;

// UTF-16 text (a byte-order mark, or the zero bytes of its ASCII
// characters) reads as no statement at all: the reason an import that
// makes nothing gives.
bool looksLikeUtf16(FILE* file) {
  unsigned char head[kEncodingProbe];
  const size_t n = std::fread(head, 1, sizeof head, file);
  if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return true;
  return std::memchr(head, 0, n) != nullptr;
}

}  // namespace

const char* ObjImport::translateFile(const char* path) {
  std::string directory;
  FILE* probe = objx::openWithDirectory(path, &directory);
  if (!probe) {
    errSetStrError((std::string("cannot read ") + path + ": " + std::strerror(errno)).c_str());
    return nullptr;
  }
  if (looksLikeUtf16(probe)) errSetStrError("its text is UTF-16, which the OBJ reader does not decode (UTF-8 is read)");
  std::fclose(probe);
  objx::ObjSceneBuilder builder;
  objx::ObjReader reader;
  wrBeginScene();
  wrBeginProduct(path);
  reader.readObjFile(path, &builder);
  held_ = "it holds " + reader.statementsRead();
  if (!reader.cutStatement().empty()) {
    // The interrupted scene's parts are discarded when the text is released.
    const std::string why = "the file ends inside its last statement, \"" + reader.cutStatement().substr(0, kQuotedStatement) +
                            "\": it is cut short";
    errSetStrError(why.c_str());
    wrEndScene();
    return nullptr;
  }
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
