// Records shared by every family of the kernel.
#pragma once

#include <cstdint>

#include "geokern/export.h"

// Four-character codes hold their first character in the most significant
// byte: FOURCC('t','r','i','c') == 0x74726963.
constexpr uint32_t FOURCC(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
         (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
// The same from a four-character literal: fourcc("tric").
constexpr uint32_t fourcc(const char (&s)[5]) { return FOURCC(s[0], s[1], s[2], s[3]); }

// A point or a vector; arithmetic is done in double and stored back as float.
struct POINT3D {
  float x, y, z;
};

// w is a rational weight, or the curve parameter t in point tables.
struct POINT4D {
  float x, y, z, w;
};

// A surface point with its surface parameters.
struct POINT5D {
  float x, y, z, u, v;
};

// Axis-aligned box; empty when the minima exceed the maxima.
struct BOX {
  float xmin, xmax, ymin, ymax, zmin, zmax;
};

// Two point indices into a POINT3D array.
struct EDGE {
  int first, second;
};

// Screen record of a projected point: pixel position truncated toward zero,
// projected depth, projection w and clip code (0 inside).
struct PROJ_POINT {
  int x, y;
  float depth;
  float w;
  uint8_t clip;
};

// A bare null-terminated array of pointers; null is the empty array.
typedef void** ARRAY;

struct GEN3D;
struct REP3D;
struct WINDOW3D;
struct VIEW3D;
struct PREFS;
struct EXT_TOOL;
struct GARBY;
struct TOOL_CONTEXT;
struct EXPORT_SETTINGS;
