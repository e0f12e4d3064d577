// Host records that plug-ins read or hand to the host's services: the tool
// event, the kinds of command values, render parameters and the print-info
// record.  The host owns every record; plug-ins read only the fields named
// here and pass the records back by pointer.
#pragma once

#include <cstdint>

#include "geokern/binding.h"
#include "geokern/types.h"

// The third argument of a plug-in's entry.  The host keeps fields of its
// own beyond these; a plug-in hands the pointer to _TRUN_protoGetResult to
// read the command (OPEN) or the answer (RTRN).
struct TOOLEVENT {
  int sender;     // RTRN: id of the answering tool (_TRUN_extFindToolId)
  int hostField;  // not read by plug-ins
  int item;       // MDLG: the item hit; EDLG: kDialogConfirmed or kDialogCancelled
};

// End codes of a modal dialog (the item of EDLG).
constexpr int kDialogConfirmed = 8192;
constexpr int kDialogCancelled = 8448;

// The kind of a command value (_TRUN_protoMatch and the append services).
// What _TRUN_protoMatch stores through its out pointer:
//   protoFlag    nothing (the key is present)
//   protoPoint   two ints x, y
//   protoShape   a GEN3D *
//   protoShapes  a new null-terminated array (Alloc; the caller frees it with Free)
//   protoString  a new NUL-terminated text (Alloc; the caller frees it with Free)
// The append services take the value as one argument: a const int * to two
// ints for protoPoint, the pointer itself for the others, an int 0 for
// protoFlag.  Kinds 1 to 3 are used by no plug-in.
enum protoKind : int {
  protoFlag = 0,
  protoPoint = 4,
  protoShape = 5,
  protoShapes = 6,
  protoString = 7,
};

// Render parameters of an object (_TRUN_rendu_get_basic_params).  Colours
// run from 0 to 255.
struct RENDU_PARAMS {
  float ambient[3];
  float ambientCoef;
  float diffuse[3];
  float diffuseCoef;
  float specular[3];
  float specularCoef;  // shininess
  float colour4[3];
  float unused0;
  float colour5[3];  // scaled by transparencyCoef
  float transparencyCoef;
  float unused1;
  float creaseAngle;  // degrees
  float last;
};
static_assert(sizeof(RENDU_PARAMS) == 23 * sizeof(float), "callers reserve 23 fields");

// The host's record of a print run, reached through printInfos.
struct PRINTINFO {
  void* driverState;  // owned by the driver, stored at print start
  EXT_TOOL* tool;     // the driver's tool record
  int32_t unused;
  int pageHeight;  // device units; drivers flip y with it
};

// A host bitmap handed to the bitmap hook (devprintbmap).  Drivers read the
// size only and take the pixels row by row through _TRUN_devGetScreenRow;
// the rest is the host's.  dib is a packed DIB in a global-memory block
// (the handle the host's 32-bit layout kept as its sixth 4-byte field),
// owned by the host.
struct HOST_BITMAP {
  int width;   // pixels
  int height;  // rows
  int32_t hostData[3];
  void* dib;
};
