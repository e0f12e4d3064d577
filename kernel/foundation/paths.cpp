// Path splitting, file types by extension, the path converters and the
// application's working directories.
#include <unistd.h>

#include <cstring>
#include <strings.h>

#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/prefs.h"
#include "fileio_internal.h"

namespace {

// Without any "/", a name this long or longer is not taken for a file name.
constexpr size_t kBareNameMax = 64;
// A UTF-8 letter is a lead byte and at most this many continuation bytes.
constexpr size_t kMaxUtf8Continuation = 3;
// ioGetReducedPath keeps this many trailing characters after "...".
constexpr size_t kReducedTail = 20;

struct FileTypeRow {
  const char* ext;
  int type;
};

// First match wins: the second ".db" row is never reached.
constexpr FileTypeRow kFileTypes[] = {
    {".x", 1},     {".xsh", 2},  {".j3d", 1},   {".2D", 3},    {".ash", 2},  {".xml", 100},
    {".list", 7},  {".f", 5},    {".db", 8},    {".dxf", 4},   {".tcl", 6},  {".3dgf", 9},
    {".pict", 10}, {".ai", 11},  {".eps", 12},  {".xtcl", 16}, {".igs", 17}, {".stl", 18},
    {".db", 19},   {".xx", 20},  {".tds", 21},  {".hpl", 22},  {".rds", 13}, {".rib", 14},
    {".k3D", 23},  {".fact", 15}, {".b3d", 24}, {".dll", 25},  {".mov", 26}, {".at", 27},
};

// Index of the extension's dot in path, or -1 when it has none.
long extensionStart(const char* path) {
  // Only the last dot counts, and a "/" after it means that it belongs to a directory, as in
  // "a.b/c". A dot that opens the string or ends it makes no extension either.
  const char* dot = std::strrchr(path, '.');
  if (!dot || std::strchr(dot, '/')) return -1;
  const size_t at = size_t(dot - path);
  if (at == 0 || dot[1] == '\0') return -1;
  return long(at);
}

// The position just after the n-th "/" counted from the end, or -1.
long afterSlashFromEnd(const char* path, int n) {
  // In "/a/b/c.x", n = 1 gives 5 and n = 2 gives 3. A trailing "/" counts as the first one, so
  // "/a/b/" gives 5, its own length, for n = 1.
  for (long i = long(std::strlen(path)) - 1; i >= 0; --i)
    if (path[i] == '/' && --n == 0) return i + 1;
  return -1;
}

// VOSTPATH followed by sub ("" for VOSTPATH itself) becomes the working
// directory.  An unset VOSTPATH names no directory.
int enterUnderApplication(const char* sub) {
  if (!VOSTPATH[0]) return -1;
  char dir[PATH_MAX];
  if (!geokern::joinPath(dir, VOSTPATH, sub)) return -1;
  // chdir acts on the whole process, so relative paths opened afterwards start from the new
  // directory.
  return chdir(dir) == 0 ? 0 : -1;
}

// The converters' shared buffer lives for the process and grows to the
// longest path converted.
char* gConverted = nullptr;
// Allocated size of gConverted, terminator included; it never shrinks.
int gConvertedSize = 0;

// Copies the path unchanged into the shared buffer. The next conversion overwrites the result and
// may move it, so a caller that needs it longer must copy it.
char* convertPath(const char* path) {
  if (!path) return nullptr;
  const size_t length = std::strlen(path);
  if (length + 1 > size_t(gConvertedSize)) {
    gConverted = static_cast<char*>(ReallocSafe(gConverted, int(length + 1)));
    gConvertedSize = int(length + 1);
  }
  std::memcpy(gConverted, path, length + 1);
  return gConverted;
}

}  // namespace

namespace geokern {

// Always terminates out unless capacity is 0, and writes at most capacity bytes, terminator
// included. The two buffers must not overlap because of the memcpy.
void copyBounded(char* out, size_t capacity, const char* text, size_t length) {
  if (capacity == 0) return;
  length = ioTextCut(text, length, capacity - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace geokern

size_t ioTextCut(const char* text, size_t length, size_t max) {
  if (length <= max) return length;
  // text[cut] is the first byte left out; if it is a continuation byte, the cut falls inside a
  // letter and moves back to its lead byte. With the bytes 61 C3 A9 and max 2, byte 2 is a
  // continuation and byte 1 is not, so 1 is returned.
  const auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  size_t cut = max;
  while (cut > 0 && max - cut < kMaxUtf8Continuation && continuation(cut)) --cut;
  // Still on a continuation byte after the allowed steps back, the text is not valid UTF-8 and is
  // cut at max.
  return continuation(cut) ? max : cut;
}

namespace geokern {

// out must hold PATH_MAX bytes and is left untouched when the result would not fit. "/app" and
// "RSRC" need 4 + 1 + 4 + 1 = 10 bytes; an empty sub adds no "/".
bool joinPath(char* out, const char* dir, const char* sub) {
  const size_t dirLength = std::strlen(dir);
  const bool slash = sub[0] && dirLength && dir[dirLength - 1] != '/';
  const size_t subLength = std::strlen(sub);
  if (dirLength + slash + subLength + 1 > PATH_MAX) return false;
  std::memcpy(out, dir, dirLength);
  if (slash) out[dirLength] = '/';
  std::memcpy(out + dirLength + slash, sub, subLength + 1);
  return true;
}

}  // namespace geokern

using geokern::copyBounded;

// ext carries its dot, and case is ignored, so ".STL" gives 18. Unknown or null gives 0.
int ioExtToFiletype(const char* ext) {
  if (!ext) return 0;
  for (const FileTypeRow& row : kFileTypes)
    if (strcasecmp(row.ext, ext) == 0) return row.type;
  return 0;
}

// base and ext must each hold PATH_MAX bytes. "part.v2.stl" splits into "part.v2" and ".stl" and
// returns 18; without an extension ext is empty and the type is 0.
int Get_extension(const char* path, char* base, char* ext) {
  const long at = extensionStart(path);
  const size_t length = std::strlen(path);
  const size_t baseLength = at < 0 ? length : size_t(at);
  copyBounded(base, PATH_MAX, path, baseLength);
  copyBounded(ext, PATH_MAX, path + baseLength, length - baseLength);
  return ioExtToFiletype(ext);
}

bool ioHasPath(const char* path, const char* dir) {
  if (!path || !dir) return false;
  const size_t dirLength = std::strlen(dir);
  if (std::strncmp(path, dir, dirLength) != 0) return false;
  const char* rest = path + dirLength;
  if (*rest == '/') ++rest;
  // Another "/" means that the path lies deeper than directly in dir.
  return std::strchr(rest, '/') == nullptr;
}

void ioGetFileFromPath(const char* path, char* out) {
  // For a path ending in "/" the position equals the length, so the file name comes out empty.
  const long at = afterSlashFromEnd(path, 1);
  const size_t length = std::strlen(path);
  if (at >= 0) copyBounded(out, PATH_MAX, path + at, length - size_t(at));
  else if (length < kBareNameMax) copyBounded(out, PATH_MAX, path, length);
  else out[0] = '\0';
}

void ioGetPathFromFile(const char* path, char* out) {
  const long at = afterSlashFromEnd(path, 1);
  // The closing "/" is kept, so a file name can be appended directly; a path without any "/" gives
  // an empty string.
  copyBounded(out, PATH_MAX, path, at < 0 ? 0 : size_t(at));
}

void ioGetPreviousDirectory(const char* path, char* out) {
  // Cutting after the second "/" from the end turns "/a/b/c.x" and "/a/b/" alike into "/a/". Fewer
  // than two slashes give an empty string.
  const long at = afterSlashFromEnd(path, 2);
  copyBounded(out, PATH_MAX, path, at < 0 ? 0 : size_t(at));
}

void ioGetReducedPath(const char* path, char* out, int max) {
  if (!path) return;
  const size_t length = std::strlen(path);
  // max only decides whether the path is shortened; the shortened form has up to 23 characters
  // whatever max is.
  if (max > 0 && length < size_t(max)) {
    copyBounded(out, PATH_MAX, path, length);
    return;
  }
  const size_t tail = length < kReducedTail ? length : kReducedTail;
  std::memcpy(out, "...", 3);
  copyBounded(out + 3, PATH_MAX - 3, path + length - tail, tail);
}

void ioRemoveExtensionFromFileName(char* path) {
  const long at = extensionStart(path);
  if (at >= 0) path[at] = '\0';
}

// Returns a full copy that the caller owns.
char* ReductFileName(const char* path) {
  const size_t length = std::strlen(path);
  char* copy = static_cast<char*>(Alloc(1, int(length + 1)));
  // The terminator is not copied, so the string relies on Alloc returning zeroed memory.
  std::memcpy(copy, path, length);
  return copy;
}

char* UnixPath2MsDOSPath(const char* path) { return convertPath(path); }
char* MsDOSPath2UnixPath(const char* path) { return convertPath(path); }

int dirRestoreKyrelWD(void) { return enterUnderApplication(""); }
int dirRestorePlugInsWD(void) { return enterUnderApplication("PLUGINS"); }
int dirRestoreMacrosWD(void) { return enterUnderApplication("MACROS"); }
int dirRestoreShadersWD(void) { return enterUnderApplication("SAMPLES/MATERIALS"); }
int dirRestoreRsrcWD(void) { return enterUnderApplication("RSRC"); }
int dirRestoreHelpWD(void) { return enterUnderApplication("help"); }
int dirRestoreTutorialWD(void) { return enterUnderApplication("TUTORIAL"); }

int dirRestoreCurrentWD(void) {
  if (!gPrefsPtr || !gPrefsPtr->workingDir[0]) return -1;
  char dir[PATH_MAX];
  // strnlen bounds the read in case the stored directory has no terminator, and the copy supplies
  // one for chdir.
  copyBounded(dir, sizeof dir, gPrefsPtr->workingDir, strnlen(gPrefsPtr->workingDir, PATH_MAX));
  return chdir(dir) == 0 ? 0 : -1;
}
