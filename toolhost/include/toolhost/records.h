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

// ---- Physics and behaviours of the web player (stamps of class 'Orvn') ----

// Stamp ('Orvn', 'Prop'): the physics properties of a solid, 36 bytes; a
// shorter stamp is not read.
struct PROP_DATA {
  uint8_t fixed;       // non-zero: the solid does not move
  uint8_t pad0[3];
  int32_t volume;      // bounding volume: 1 sphere, 2 box, 4 the geometry
  uint8_t pad1[4];
  float mass;
  float stiffness;
  uint8_t hostData[16];
};
static_assert(sizeof(PROP_DATA) == 36, "the host keeps 36 bytes");

// Kinds of a behaviour's parameter.
enum BehaviourParamType {
  kParamFlag = 0,
  kParamChoice = 1,
  kParamReal = 2,
  kParamInt = 3,
  kParamText = 4,
  kParamSolid = 5,  // the name of another object
  kParamPoint = 6,
  kParamVector = 7,
};

struct BEHAVIOUR_PARAM {
  int32_t type;  // BehaviourParamType
  const char* name;
  uint8_t flag;
  int32_t integer;  // kParamInt, and the chosen index of kParamChoice
  const char* const* choices;
  int32_t choiceCount;
  float real;
  const char* text;  // kParamText, kParamSolid (may be null)
  POINT3D point;     // kParamPoint, kParamVector
};

struct BEHAVIOUR {
  const char* handler;  // names the script "<handler>Behavior.js"
  uint8_t enabled;
  int32_t paramCount;
  BEHAVIOUR_PARAM* params;
};

// Event kinds of a behaviour.
enum BehaviourEvent { kEventTimer = 0, kEventMouseOver = 1, kEventMouseClick = 2 };

// Stamp ('Orvn', 'Beha'): its data is one pointer to the host's list.
struct BEHAVIOUR_LIST {
  int32_t count;
  const int32_t* events;  // BehaviourEvent per behaviour
  BEHAVIOUR* const* behaviours;
};

constexpr uint32_t kPlayerClass = 0x4f72766e;  // 'Orvn'
constexpr uint32_t kPropStamp = 0x50726f70;    // 'Prop'
constexpr uint32_t kBehaviourStamp = 0x42656861;  // 'Beha'
