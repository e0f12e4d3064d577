/*
 * Tells whether a file holds nothing but the given blank characters, and words the refusal of an
 * empty one; the path form opens the file and leaves the reading to the stream form.
 */
#include "kyrelplugin/empty_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "geokern/memory.h"

namespace kyrelplugin {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool holdsOnlyBlanks(std::FILE* file, const char* blanks) {
  char chunk[1 << 12];
  bool blank = true;
  // NUL is ruled out before strchr, which would find it at the end of blanks. A file of no bytes
  // counts as blank.
  for (size_t got; blank && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    for (size_t i = 0; i < got && blank; ++i) blank = chunk[i] && std::strchr(blanks, chunk[i]);
  // A failed read ends the loop just as the end of the file does, so it must not pass for blank.
  blank = blank && !std::ferror(file);
  std::clearerr(file);
  std::fseek(file, 0, SEEK_SET);
  return blank;
}

bool holdsOnlyBlanks(const char* path, const char* blanks) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  return file && holdsOnlyBlanks(file.get(), blanks);
}

bool refuseEmptyFile(const char* path) {
  errSetStrError((std::string(path) + ": " + kEmptyFile).c_str());
  return false;
}

}  // namespace kyrelplugin
