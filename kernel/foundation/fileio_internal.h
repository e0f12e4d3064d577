// Helpers shared by the file families of the foundation.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace geokern {

// Copies at most capacity - 1 bytes of text (length bytes long) into out and
// terminates it; nothing when capacity is 0.
void copyBounded(char* out, size_t capacity, const char* text, size_t length);
// out (PATH_MAX bytes) = dir, "/" when dir does not end with one, then sub;
// sub "" gives dir alone.  False, out undefined, when it would not fit.
bool joinPath(char* out, const char* dir, const char* sub);

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;
// Size in bytes of an open regular file, or -1.
long openFileSize(FILE* file);

}  // namespace geokern
