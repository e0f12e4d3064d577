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

// Clock ticks wrap modulo 2^32 (about 2.3 years): a is earlier than b when
// going forward from a reaches b in less than half the range.
constexpr bool devClockBefore(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

GEOKERN_BEGIN_C

// ---- Clock -------------------------------------------------------------------------

// Ticks of 1/60 second since 1970, modulo 2^32.  Compare with devClockBefore.
GEOKERN_API uint32_t devClock(void);

GEOKERN_END_C
