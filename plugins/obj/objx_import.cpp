// The import road: the reader and the scene builder write one product
// through the scene writer; the import frame makes objects of it.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/empty_file.h"
#include "obj/obj_builder.h"
#include "obj/obj_reader.h"
#include "obj/objx.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/writer.h"

namespace {

// Bytes looked at for the text encoding.
constexpr size_t kEncodingProbe = 512;
// Characters of a cut statement quoted in the message.
constexpr size_t kQuotedStatement = 60;

// A text encoding whose ASCII characters take more than one byte.
struct WideEncoding {
  const char* name;
  std::string_view mark;  // its byte-order mark
  size_t unit;            // bytes a character takes
  size_t ascii;           // where an ASCII character's byte stands in its unit
};
constexpr WideEncoding kWideEncodings[] = {
    // UTF-32LE's mark begins with UTF-16LE's: the longer is tried first.
    {"UTF-32 (little-endian)", {"\xFF\xFE\0\0", 4}, 4, 0},
    {"UTF-32 (big-endian)", {"\0\0\xFE\xFF", 4}, 4, 3},
    {"UTF-16 (little-endian)", "\xFF\xFE", 2, 0},
    {"UTF-16 (big-endian)", "\xFE\xFF", 2, 1},
};

// Text of that encoding without its mark: in most units the bytes other
// than the ASCII one are zero.
bool zerosOf(const WideEncoding& e, std::string_view head) {
  size_t units = 0, ascii = 0;
  for (size_t at = 0; at + e.unit <= head.size(); at += e.unit, ++units) {
    bool others = true;
    for (size_t b = 0; b < e.unit; ++b) others = others && (b == e.ascii || head[at + b] == '\0');
    ascii += others && head[at + e.ascii] != '\0';
  }
  return units > 0 && 2 * ascii > units;
}

// Text in a wide encoding (a byte-order mark, or the zero bytes of its
// ASCII characters), or holding a NUL byte, reads as no statement or as
// cut ones: the reason an import that makes nothing gives, named as found.
// Empty for text with no NUL byte in the probe.
std::string encodingProblem(FILE* file) {
  char bytes[kEncodingProbe];
  const std::string_view head(bytes, std::fread(bytes, 1, sizeof bytes, file));
  const size_t zero = head.find('\0');
  for (const WideEncoding& e : kWideEncodings)
    if (head.starts_with(e.mark) || (zero != std::string_view::npos && zerosOf(e, head)))
      return std::string("its text is ") + e.name + ", which the OBJ reader does not decode (UTF-8 is read)";
  if (zero == std::string_view::npos) return {};
  return "it holds a NUL byte (at offset " + std::to_string(zero) + "), which no OBJ text holds";
}

}  // namespace

const char* ObjImport::translateFile(const char* path) {
  std::string directory;
  FILE* probe = objx::openWithDirectory(path, &directory);
  if (!probe) {
    errSetStrError((std::string("cannot read ") + path + ": " + std::strerror(errno)).c_str());
    return nullptr;
  }
  // Blank lines and blanks around words are passed over: a file of them
  // alone holds no statement, and is empty.
  if (kyrelplugin::holdsOnlyBlanks(probe, kyrelplugin::kTextBlanks)) {
    std::fclose(probe);
    kyrelplugin::refuseEmptyFile(path);
    return nullptr;
  }
  if (const std::string why = encodingProblem(probe); !why.empty()) errSetStrError(why.c_str());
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
  // A file whose groups alone pass the nodes a traversal may visit is
  // refused before Coin reads the scene and the traversal walks it.
  const long long nodes = builder.shapedGroups() * objx::ObjSceneBuilder::kNodesPerShapedGroup +
                          objx::ObjSceneBuilder::kSceneNodes;
  if (nodes > SoToJ3DAction::kMaxTraversedNodes) {
    errSetStrError((std::string(path) + ": it holds " + std::to_string(builder.shapedGroups()) +
                    " groups with geometry, which make more than " + std::to_string(SoToJ3DAction::kMaxTraversedNodes) +
                    " scene nodes, the most a scene may hold for its traversal")
                       .c_str());
    wrEndScene();
    return nullptr;
  }
  wrEndProduct();
  notes_ = reader.notes();
  notes_.insert(notes_.end(), builder.notes().begin(), builder.notes().end());
  return wrEndScene();
}

bool ObjImport::import(const char* path) {
  notes_.clear();
  if (!Sgbridge::import(path)) return false;
  // An import that built nothing says only what the file held.
  if (notes_.empty() || errGetLongError() == held_) return true;
  // What the file named and the read left out: each a note of the import.
  std::string text = errGetLongError();
  for (const std::string& note : notes_) text += (text.empty() ? "" : "\n") + note;
  errSetStrError(text.c_str());
  return true;
}

bool importObjFile(const char* path) {
  try {
    ObjImport importer;
    return importer.import(path);
  } catch (const std::bad_alloc&) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
}
