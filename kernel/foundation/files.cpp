// Byte-order reversal, whole-file reading, the buffered line reader and the
// listings of the working directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "fileio_internal.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "layer_foundation.h"

// Swaps byte order in memory, measures and loads whole files, reads text line by line and lists
// the working directory. Reverse_write leaves its swapped copy in __dosBuf, which is kept between
// calls and grows on demand. The line reader has a single shared read-ahead, so alternating
// between two files drops the buffered bytes at each switch. Files opened here are closed by their
// handles on every return path, while ioScanLine leaves its caller's file open.
char* __dosBuf = nullptr;
int __dosRes = 0;

namespace {

// __dosBuf's capacity: the largest size ever asked for.
int gDosBufSize = 0;

// The line reader's read-ahead over one file at one position.
constexpr int kReadAheadBytes = 2048;
struct ReadAhead {
  FILE* file = nullptr;
  long position = -1;  // file position after the last refill
  int fill = 0;
  int next = 0;
  char data[kReadAheadBytes];
} gAhead;

// The next byte of the read-ahead, refilled as needed; -1 when a refill
// reads nothing.
int takeByte(FILE* file) {
  if (gAhead.next == gAhead.fill) {
    gAhead.fill = int(std::fread(gAhead.data, 1, kReadAheadBytes, file));
    gAhead.next = 0;
    if (gAhead.fill == 0) return -1;
  }
  // The unsigned cast makes a 0xFF byte 255 rather than -1, which would read as the end.
  return static_cast<unsigned char>(gAhead.data[gAhead.next++]);
}

// Steps over the next byte when it equals c.
void takeIf(FILE* file, int c) {
  const int next = takeByte(file);
  // A byte was just taken, so next is at least 1 even after a refill and can step back.
  if (next >= 0 && next != c) --gAhead.next;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

bool isKind(const char* name, mode_t kind) {
  struct stat st {};
  return stat(name, &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

}  // namespace

long geokern::openFileSize(FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return long(st.st_size);
}

void Reverse_byte_order(void* data, int count, int width) {
  if (!data || count <= 0 || width <= 1) return;
  auto* bytes = static_cast<unsigned char*>(data);
  for (int i = 0; i < count; ++i, bytes += width) std::reverse(bytes, bytes + width);
}

void Reverse_read(void* data, int count, int width) { Reverse_byte_order(data, count, width); }

void Reverse_write(const void* data, int count, int width) {
  if (!data || count <= 0 || width <= 0) return;
  const long long bytes = (long long)count * width;
  if (bytes > INT_MAX) {
    garbyTryToRaise(geokern::messageText(kMsgOutOfMemory));
    return;
  }
  // Pointer and capacity change together, and only once the growth has succeeded; smaller requests
  // reuse the block.
  if (bytes > gDosBufSize) {
    char* grown = static_cast<char*>(ReallocSafe(__dosBuf, int(bytes)));
    if (!grown) return;
    __dosBuf = grown;
    gDosBufSize = int(bytes);
  }
  std::memcpy(__dosBuf, data, size_t(bytes));
  Reverse_byte_order(__dosBuf, count, width);
}

bool ioFileExist(const char* path) { return geokern::FileHandle(std::fopen(path, "rb")) != nullptr; }

long ioGetFileSize(const char* path) {
  geokern::FileHandle file(std::fopen(path, "rb"));
  if (!file) return 0;
  const long size = geokern::openFileSize(file.get());
  return size < 0 ? 0 : size;
}

char* ioGetFileContent(const char* path) {
  geokern::FileHandle file(std::fopen(path, "rb"));
  if (!file) return nullptr;
  const long size = geokern::openFileSize(file.get());
  // size + 1 has to fit the int passed to Alloc.
  if (size < 0 || size >= INT_MAX) return nullptr;
  // fread fills only size bytes; the extra one ends the text and relies on Alloc's zero fill.
  char* text = static_cast<char*>(Alloc(1, int(size + 1)));
  if (std::fread(text, 1, size_t(size), file.get()) != size_t(size)) {
    Free(text);
    return nullptr;
  }
  return text;
}

long ioScanLine(FILE* file, char* line) {
  // A different file, or a position moved since the last call, makes the buffered bytes stale.
  if (file != gAhead.file || std::ftell(file) != gAhead.position) {
    gAhead.file = file;
    gAhead.fill = gAhead.next = 0;
  }
  int taken = 0;
  bool atEnd = false;
  // A longer line is split and its rest comes with the next call; line needs room for kScanLineMax
  // + 1 bytes.
  while (taken < kScanLineMax) {
    const int c = takeByte(file);
    if (c < 0) {
      atEnd = true;
      break;
    }
    if (c == '\r') takeIf(file, '\n');
    if (c == '\r' || c == '\n') break;
    line[taken++] = char(c);
  }
  line[taken] = '\0';
  gAhead.position = std::ftell(file);
  // The position is that of the last refill, not of the line's end. With 0, line may still hold a
  // last line that had no line break.
  return atEnd ? 0 : gAhead.position;
}

void GetDirectoryContent(void (*fn)(const char* name, void* user, int type), void* user) {
  std::unique_ptr<DIR, DirCloser> dir(opendir("."));
  if (!dir) return;
  char base[PATH_MAX];
  char ext[PATH_MAX];
  while (const dirent* entry = readdir(dir.get())) {
    if (!isKind(entry->d_name, S_IFREG)) continue;
    fn(entry->d_name, user, Get_extension(entry->d_name, base, ext));
  }
}

void GetDirectorySubDirectory(void (*fn)(const char* name, void* user), void* user) {
  std::unique_ptr<DIR, DirCloser> dir(opendir("."));
  if (!dir) return;
  // The entries "." and ".." are directories too, so fn must expect them.
  while (const dirent* entry = readdir(dir.get()))
    if (isKind(entry->d_name, S_IFDIR)) fn(entry->d_name, user);
}
