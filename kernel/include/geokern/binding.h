// Host binding of the kernel: the _KRUN_ service slots and the data cells
// the host writes.
//
// KyrelImport asks the host's lookup callback for each of 25 service names
// and stores the addresses it answers into the slots.  Kernel code tests only
// the three progress slots and _KRUN_rendu_get_angle_cassure before use; the
// host supplies every other service.
#pragma once

#include <csetjmp>
#include <climits>

#include "geokern/types.h"

// The host's record for one service; only `address` is read.
struct HOST_SYMBOL {
  void* hostFields[3];
  void* address;
};

// The host's record handed to KyrelImport; only `lookup` is read.  It
// answers the service of that name, or null when the host has none.
struct HOST_IMPORT {
  void* hostFields[11];
  HOST_SYMBOL* (*lookup)(HOST_IMPORT* self, const char* name);
};

// The tool being served, as the host keeps it: only these fields are read,
// in this order.
struct TOOL_CONTEXT {
  int toolId;
  EXPORT_SETTINGS* exportSettings;  // valid while flags has kToolExportSettings
  GARBY* garbage;                   // the tool's garbage set
  uint32_t flags;
};
constexpr uint32_t kToolExportSettings = 0x8;
constexpr uint32_t kToolDxfImport = 0x800;

// The host's export settings of a tool (the fields read by the kernel).
struct EXPORT_SETTINGS {
  float creaseAngle;  // radians
  uint8_t creaseAngleOn;
  uint8_t simplify;
  uint8_t active;
};

// The host's record of a registered tool (the fields the system reads, in
// their order; the host keeps fields of its own around them).
struct EXT_TOOL {
  void* hostField;
  char* name;
  int realNameId;     // message id of the declared display name
  char* path;         // the tool's file
  void* module;       // its loaded module (searched for "VOST" resources)
  char extension[11];
  int16_t pageMetrics[8];  // 0, 0, width, height, printable l, t, r, b (device pixels)
  float dpi;
  float zoom;  // percent
  float facetAngle;  // radians, valid with facetAngleOn
  uint8_t facetAngleOn;
  uint8_t colour;
  uint8_t depthCue;
};

typedef void (*KRUN_InitWait)(int message, int counted, int total, int flag);
// A progress step; a non-zero answer asks the work to stop (readers that can
// stop test it, other callers go on).
typedef int (*KRUN_DoWait)(int step);
typedef void (*KRUN_CloseWait)(void);
typedef void (*KRUN_ViewFn)(VIEW3D* view);
typedef POINT3D (*KRUN_ProjectFn)(VIEW3D* view, const POINT3D* p);
typedef POINT3D (*KRUN_InverseFn)(VIEW3D* view, int sx, int sy, double value);
typedef void* (*KRUN_CloneBehavior)(void* behaviour);
typedef int (*KRUN_AlrtAlert)(int message);
typedef void (*KRUN_EmergencyExit)(void);
typedef int (*KRUN_IntFn)(int value);
typedef int (*KRUN_GetLightPoints)(GEN3D* light, POINT3D points[4]);
typedef void (*KRUN_SetLightPoints)(GEN3D* light, const POINT3D* points);
typedef void (*KRUN_GetCameraPoints)(GEN3D* camera, POINT3D* eye, POINT3D* target, POINT3D* third);
typedef void (*KRUN_SetCameraPoints)(GEN3D* camera, const POINT3D* eye, const POINT3D* target,
                                     const POINT3D* third);
typedef void (*KRUN_SetCameraAngle)(GEN3D* camera, float angle);
typedef double (*KRUN_AngleCassure)(GEN3D* obj);
typedef void (*KRUN_Void)(void);
typedef EXT_TOOL* (*KRUN_FindTool)(int toolId);

GEOKERN_BEGIN_C

// Binds the 25 service slots by name; a name the host does not know leaves
// its slot as it was.  May be called again to rebind.
GEOKERN_API void KyrelImport(HOST_IMPORT* host);

GEOKERN_API extern KRUN_InitWait _KRUN_InitWait;
GEOKERN_API extern KRUN_DoWait _KRUN_DoWait;
GEOKERN_API extern KRUN_CloseWait _KRUN_CloseWait;
GEOKERN_API extern KRUN_ViewFn _KRUN_kyrglInitView;
GEOKERN_API extern KRUN_ProjectFn _KRUN_kyrglViewCoord2ScreenCoord;
GEOKERN_API extern KRUN_ProjectFn _KRUN_kyrglPersProjectPOINT3D;
GEOKERN_API extern KRUN_ProjectFn _KRUN_kyrglProjectPOINT3D;
GEOKERN_API extern KRUN_InverseFn _KRUN_kyrglInverse_ptX;
GEOKERN_API extern KRUN_InverseFn _KRUN_kyrglInverse_ptY;
GEOKERN_API extern KRUN_InverseFn _KRUN_kyrglInverse_ptZ;
GEOKERN_API extern KRUN_CloneBehavior _KRUN_cloneBehavior;
GEOKERN_API extern KRUN_AlrtAlert _KRUN_alrtAlert;
GEOKERN_API extern KRUN_EmergencyExit _KRUN_Emergency_exit;
GEOKERN_API extern KRUN_IntFn _KRUN_getNumTypeFromLightType;
GEOKERN_API extern KRUN_GetLightPoints _KRUN_getLightControlPoints;
GEOKERN_API extern KRUN_SetLightPoints _KRUN_setLightControlPoints;
GEOKERN_API extern KRUN_GetCameraPoints _KRUN_getCameraControlPoints;
GEOKERN_API extern KRUN_SetCameraPoints _KRUN_setCameraControlPoints;
GEOKERN_API extern KRUN_SetCameraAngle _KRUN_setCameraAngle;
GEOKERN_API extern KRUN_IntFn _KRUN_getLightTypeFromTypeNum;
GEOKERN_API extern KRUN_AngleCassure _KRUN_rendu_get_angle_cassure;
GEOKERN_API extern KRUN_Void _KRUN_AnimUpdateFormeInitialPosition;
GEOKERN_API extern KRUN_Void _KRUN_dataInvalScene;
GEOKERN_API extern KRUN_Void _KRUN_dataInvalView;
GEOKERN_API extern KRUN_FindTool _KRUN_extFindToolById;
// Exported for the host, never filled nor read by the kernel.
GEOKERN_API extern void* _KRUN_SetWaitPosition;
GEOKERN_API extern void* _KRUN_computeViewZFar;
GEOKERN_API extern void* _KRUN_glInitView;
GEOKERN_API extern void* _KRUN_glProjectPOINT3D;

// Cells the host writes; all zero at load.
GEOKERN_API extern WINDOW3D* gWindow;
GEOKERN_API extern PREFS* gPrefsPtr;
GEOKERN_API extern TOOL_CONTEXT* gTopContext;
GEOKERN_API extern TOOL_CONTEXT* gPrevContext;  // non-null while a tool context runs
GEOKERN_API extern TOOL_CONTEXT* gTargetContext;
GEOKERN_API extern void* gKyrel;
GEOKERN_API extern void* hInstKyrel;  // the host's module handle
GEOKERN_API extern void* hPalKyrel;
// The application directory.
GEOKERN_API extern char VOSTPATH[PATH_MAX];
// Jump buffers of the host: exported for its own use, never jumped to (the
// fatal path throws geokern::FatalError to the host that armed them).
GEOKERN_API extern jmp_buf gGarbyJumping;
GEOKERN_API extern unsigned char gVediziUse;
GEOKERN_API extern jmp_buf gVediziJumping;
GEOKERN_API extern int gMESACaptureOutOfMem;
GEOKERN_API extern jmp_buf gMESAOpenJump;
GEOKERN_API extern void* vediziAllocFunc;
GEOKERN_API extern void* vediziFreeFunc;
GEOKERN_API extern void* vediziTrowFunc;
GEOKERN_API extern int vediziCaptureFlag;
GEOKERN_API extern void* gGrabTools;
GEOKERN_API extern int gNumGrabTools;
GEOKERN_API extern void* gTargetGrab;

GEOKERN_END_C
