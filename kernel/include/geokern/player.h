// The web player's records that the host keeps on objects as stamps of
// class 'Orvn': physics properties ('Prop') and behaviour lists ('Beha').
// The kernel never reads them; it only has the host clone a behaviour list
// when an object is duplicated (stamps.h).
#pragma once

#include <cstdint>

#include "geokern/types.h"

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
