// The movie writer: an AVI file of 24-bit frames through the platform's AVI
// file services, with the frame rate, quality and compressor of the host's
// preferences (PREFS: movieFrameRate in frames a second, movieQuality in
// percent, movieCompressor a four-character code, first character in the
// most significant byte; 0 and 'DIB ' are uncompressed).
#pragma once

#include <cstdint>

#include "geokern/export.h"

struct MOVIE_HANDLES;

// An open movie (Alloc).
struct MOVIE {
  int frameCount;  // frames announced: frame indices run 0 .. frameCount - 1
  int width;
  int height;
  char* path;  // a copy (Alloc)
  MOVIE_HANDLES* handles;
};

// The host's bitmap record of a rendered frame: the fields before the
// packed DIB's global-memory handle are the host's own.
struct HOST_BITMAP {
  int32_t hostFields[5];
  void* dib;  // HGLOBAL of a packed DIB: header, colour table, bits
};

// Host alerts of the movie writer.
constexpr int kMovieOpenAlert = 0x15403;
constexpr int kMovieFrameAlert = 0x16b03;

GEOKERN_BEGIN_C

// Creates the AVI file at path for frames of width x height pixels; the
// second argument is not used.  Returns the movie, or null after alert
// kMovieOpenAlert with nothing left open or allocated.
GEOKERN_API MOVIE* movieOpenMovie(const char* path, int ignored, int width, int height, int frameCount);
// Writes frame frameIndex (0 .. frameCount - 1, in any order) from a
// 24-bit DIB of the movie's size.  Returns 1, or 0 after alert
// kMovieFrameAlert (the movie stays open) when the DIB does not match the
// movie, its bits run past its block, the index is outside the movie, or
// the file cannot take it.
GEOKERN_API int movieWriteFrame(MOVIE* m, const HOST_BITMAP* frame, int frameIndex);
// Finishes the file and frees the movie; null: nothing.
GEOKERN_API void movieCloseMovie(MOVIE* m);

GEOKERN_END_C
