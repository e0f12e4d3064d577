// The host's preferences record behind gPrefsPtr: the fields the kernel
// reads or writes, in the host's order.  The host owns the record and may
// keep fields of its own around these; gPrefsPtr may be null before the
// host has set it, and readers then take the first value of each code set.
#pragma once

#include <climits>
#include <cstdint>

struct PREFS {
  int lengthUnit;  // length unit code of the unit tables; written by unitChangeUnit
  int precision;   // 0 to 4; written by unitChangeUnit
  int angleUnit;   // 0 degrees, 1 radians; written by unitChangeAngle
  char workingDir[PATH_MAX];  // the user's working directory, "/" separators
  int language;    // 0 American, 1 French, 2 Spanish, 3 Japanese
  int movieFrameRate;        // frames per second
  int movieQuality;
  uint32_t movieCompressor;  // four-character code
  int creaseAngleSplit;      // non-zero: exports split normals at the crease angle
  int envMapOn;              // non-zero: web-player solids get the environment map
  char envMapPath[PATH_MAX]; // its picture, as the user gave it
};
