// Files, paths, working directories, preference files, catalogue lists and
// the 1/60-second clock.
//
// Paths use "/" throughout; on this platform the path converters are the
// identity and file attributes (hidden, normal) do not exist.  Several of
// these functions change the process's working directory, as each one says;
// callers that depend on the working directory set it again.
//
// Functions that write a path into a caller's buffer without a size take a
// buffer of PATH_MAX bytes and truncate what they write to it.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "geokern/types.h"

// Line length of ioScanLine, without its terminator: the line buffer holds
// kScanLineMax + 1 bytes.
constexpr int kScanLineMax = 512;
// Characters of a catalogue item's text, without its terminator.
constexpr int kCatListTextMax = 255;
// Entries of the longest catalogue list read; a catalogue window shows far
// fewer, and the bound keeps a hostile list from exhausting memory.
constexpr int kCatListMaxItems = 1 << 16;

// One line of a catalogue list.
enum CatListKind {
  kCatListEmpty = 0,  // empty line
  kCatListPlain = 1,  // plain entry
  kCatListAt = 2,     // entry that began with "@" (text after the "@")
  kCatListHttp = 3,   // entry that began with "@http://" (text after the "@")
};
struct CATLIST_ITEM {
  int kind;  // CatListKind
  char text[kCatListTextMax + 1];
};

// The host's catalogue record behind the window's catalogue pointer (the
// fields read, in order).
struct CATALOGUE {
  int state;        // non-zero: the catalogue has no directory of its own
  char* directory;  // "/" separators
};

// Clock ticks wrap modulo 2^32 (about 2.3 years): a is earlier than b when
// going forward from a reaches b in less than half the range.
constexpr bool devClockBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

GEOKERN_BEGIN_C

// ---- Byte order ------------------------------------------------------------

// Reverses the bytes of each of count items of width bytes, in place.
GEOKERN_API void Reverse_byte_order(void* data, int count, int width);
// The same, for data just read from a big-endian file.
GEOKERN_API void Reverse_read(void* data, int count, int width);
// Copies count * width bytes into __dosBuf and reverses each item there;
// data is unchanged.  The caller writes __dosBuf.  The buffer grows
// (untracked) when a call needs more than ever before and never shrinks.
GEOKERN_API void Reverse_write(const void* data, int count, int width);
GEOKERN_API extern char* __dosBuf;
// Free for the plug-ins' read results; the kernel never uses it.
GEOKERN_API extern int __dosRes;

// ---- Working directories -----------------------------------------------------
// Each makes a directory the working directory and returns 0 on success,
// -1 (the working directory unchanged) otherwise.

GEOKERN_API int dirRestoreKyrelWD(void);     // VOSTPATH
GEOKERN_API int dirRestorePlugInsWD(void);   // VOSTPATH/PLUGINS
GEOKERN_API int dirRestoreMacrosWD(void);    // VOSTPATH/MACROS
GEOKERN_API int dirRestoreShadersWD(void);   // VOSTPATH/SAMPLES/MATERIALS
GEOKERN_API int dirRestoreRsrcWD(void);      // VOSTPATH/RSRC
GEOKERN_API int dirRestoreHelpWD(void);      // VOSTPATH/help
GEOKERN_API int dirRestoreTutorialWD(void);  // VOSTPATH/TUTORIAL
// The working directory of the preferences; -1 without preferences.
GEOKERN_API int dirRestoreCurrentWD(void);
// The current window's catalogue directory.  0 without doing anything when
// the catalogue's state is non-zero; -1 without a window or catalogue.  A
// directory that cannot be entered is replaced (untracked) by a copy of
// VOSTPATH, the working directory left as it was, and -1 returned.
GEOKERN_API int dirRestoreCatalogWD(void);

// ---- Paths -------------------------------------------------------------------

// Splits path at the last "." with no "/" after it (a "." that is the
// first or the last character does not count): base gets the path before
// the extension (the whole path without one), ext the extension with its
// dot (empty without one).  base and ext hold PATH_MAX bytes.  Returns
// ioExtToFiletype(ext).
GEOKERN_API int Get_extension(const char* path, char* base, char* ext);
// The file type of an extension (with its dot, any case); 0 when unknown.
GEOKERN_API int ioExtToFiletype(const char* ext);
// True when path begins with dir and names an entry directly inside it.
GEOKERN_API bool ioHasPath(const char* path, const char* dir);
// out (PATH_MAX bytes) = the text after the last "/"; without "/", the
// whole path when shorter than 64 characters, else empty.
GEOKERN_API void ioGetFileFromPath(const char* path, char* out);
// out (PATH_MAX bytes) = the text up to and including the last "/"; empty
// without one.
GEOKERN_API void ioGetPathFromFile(const char* path, char* out);
// out (PATH_MAX bytes) = the text up to and including the second-to-last
// "/"; empty when there are fewer than two.
GEOKERN_API void ioGetPreviousDirectory(const char* path, char* out);
// out (PATH_MAX bytes) = path when shorter than max characters, else "..."
// and the last 20 characters of path.  A null path leaves out unchanged.
GEOKERN_API void ioGetReducedPath(const char* path, char* out, int max);
// Rewrites path in place without the extension of its file name.
GEOKERN_API void ioRemoveExtensionFromFileName(char* path);
// A new block (Alloc) holding the path's base and extension joined again.
GEOKERN_API char* ReductFileName(const char* path);
// The path in platform form, in a buffer shared by both converters and
// valid until the next call of either; null for null.  Identity here.
GEOKERN_API char* UnixPath2MsDOSPath(const char* path);
GEOKERN_API char* MsDOSPath2UnixPath(const char* path);

// ---- Files ---------------------------------------------------------------------

// True when the file opens for reading.
GEOKERN_API bool ioFileExist(const char* path);
// The file's size in bytes; 0 when it does not open.
GEOKERN_API long ioGetFileSize(const char* path);
// The whole file in a new block (Alloc) with a NUL after the data; null
// when it does not open or cannot be read.
GEOKERN_API char* ioGetFileContent(const char* path);
// Reads the next line of file into line (kScanLineMax + 1 bytes) without
// its break (CR, LF or CR LF); a longer line is cut into pieces of
// kScanLineMax characters.  Returns the file position after the read, or 0
// once the end of the file is reached (line then holds what was left).
// Reads ahead; a file repositioned between calls is read afresh.
GEOKERN_API long ioScanLine(FILE* file, char* line);
// fn(name, user, ioExtToFiletype of its extension) for every regular file
// of the working directory.
GEOKERN_API void GetDirectoryContent(void (*fn)(const char* name, void* user, int type), void* user);
// fn(name, user) for every entry of the working directory that is a
// directory, "." and ".." included.
GEOKERN_API void GetDirectorySubDirectory(void (*fn)(const char* name, void* user), void* user);

// ---- Catalogue lists -------------------------------------------------------------

// Parses length bytes of catalogue-list text (see CATLIST_ITEM): the older
// form begins with ";", the newer with "#CATLIS" and a "#VERS n" line (n at
// most 1).  Returns the items (Alloc, owned by the caller) and their count;
// null and count 0 for text of neither form or without items, and for a list
// of more than kCatListMaxItems entries (the last error set).  Texts longer
// than kCatListTextMax are cut.
GEOKERN_API CATLIST_ITEM* memGetCatListContent(const char* text, int length, int* count);
// Reads "CAT.LIS" (window catalogue kind 1) or "MAT.LIS" from the working
// directory and parses it; null and count 0 without a window, or when the
// file is missing, empty, of neither form or too long.
GEOKERN_API CATLIST_ITEM* ioGetCatListContent(int* count);

// ---- Preference files --------------------------------------------------------------
// Preference files live in VOSTPATH, which each call makes the working
// directory.  Without it (VOSTPATH unset, or naming no directory that can
// be entered) no file is read or written anywhere, and the working
// directory is left as it was.

// Fills record from the file when its size is exactly size; otherwise
// calls defaults(record) (when given) and writes size bytes of record to
// the file (nothing when it cannot be created).  Without VOSTPATH: only
// defaults(record), when given; otherwise record is left as it was.
GEOKERN_API void ioGetPrefsFile(const char* name, int size, void* record, void (*defaults)(void* record));
// Writes size bytes of record to the file, replacing it; nothing without
// VOSTPATH.
GEOKERN_API void ioSavePrefsFile(const char* name, int size, const void* record);
// The whole file in a new block (Alloc, no terminator); null when it does
// not exist, and without VOSTPATH.
GEOKERN_API void* ioLoadPrefsFile(const char* name);

// ---- Unique names --------------------------------------------------------------------

// Messages holding the default names of curves and of the other kinds.
constexpr int32_t kMsgDefaultCurveName = 0x1003;
constexpr int32_t kMsgDefaultShapeName = 0x1203;

// obj's name (with an empty array), else its name or, when empty, the
// default name of its kind (message kMsgDefaultCurveName for a curve,
// kMsgDefaultShapeName otherwise),
// followed by "_" and a process-wide counter when two objects of the array
// bear obj's name.  At most 31 characters (the base is cut, the suffix
// kept), in a buffer valid until the next call.
GEOKERN_API const char* ioGetUniqueName(ARRAY objects, GEN3D* obj);

// Where to cut text of length bytes so that at most max remain without
// splitting a UTF-8 letter: length when it fits, else max moved back over
// the continuation bytes of the letter it would split (at most three; a
// longer run is not UTF-8 and is cut at max).
GEOKERN_API size_t ioTextCut(const char* text, size_t length, size_t max);

// ---- Clock -------------------------------------------------------------------------

// Ticks of 1/60 second since 1970, modulo 2^32.  Compare with devClockBefore.
GEOKERN_API uint32_t devClock(void);

GEOKERN_END_C
