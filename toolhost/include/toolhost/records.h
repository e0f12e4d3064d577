// Host records that plug-ins read or hand to the host's services: the tool
// event, the command text with the kinds of its values, render parameters
// and the print-info record.  The host owns every record; plug-ins read only the fields named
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

// ---- The command text: the contract between the host and the plug-ins ----
//
// A tool is run with a command text (read in OPEN through
// _TRUN_protoGetResult) and answers its caller with a result text (read in
// RTRN the same way).  The host writes both (kyrelhost::CommandText) and
// reads them for the plug-ins (_TRUN_protoMatch, _TRUN_protoMatchOption);
// a plug-in adds items through the append services.
// A text is a blank-separated list of items:
//   word                 a flag (protoFlag); word is [A-Za-z0-9_]+
//   word=value           a value under a key
//   value                a value without key
// and a value is one of
//   "text"               protoString: \" and \\ stand for " and \, \xHH
//                        for any byte below 0x20 and 0x7f; other bytes
//                        stand as they are
//   #id                  protoShape: one object by its id
//   [#id #id ...]        protoShapes, [] when empty
//   (x,y)                protoPoint: two ints
// Every value is delimited by its own syntax, so no text inside a string
// can end it early or make a key of its own.  Objects travel by id and are
// resolved in the current window by the reader.  Nothing of a text that is
// not of this form matches.
//
// The commands of a file's road through kyrel:
//   open="PATH"                    an import tool reads PATH into the
//                                  current window's scene
//   save="PATH" shapes=[#id ...]   an export tool writes the objects to
//                                  PATH; without shapes, the window's scene;
//                                  curveformats="LIST", when given, names
//                                  the formats that hold curves in a
//                                  refusal of curves alone
//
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
