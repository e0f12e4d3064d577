// Host binding: the _KRUN_ slots filled by name, and the cells the host writes.
#include "geokern/binding.h"

// Holds the global cells through which this library and its host reach each other. The function
// slots start null and KyrelImport fills them by asking the host for each name; a name the host
// does not know leaves its slot as it was. The remaining cells are plain storage that starts null
// or zero.
KRUN_InitWait _KRUN_InitWait = nullptr;
KRUN_DoWait _KRUN_DoWait = nullptr;
KRUN_CloseWait _KRUN_CloseWait = nullptr;
KRUN_ViewFn _KRUN_kyrglInitView = nullptr;
// These three slots share one type, as do the three inverse ones below, so the compiler will not
// notice if two of them are swapped in KyrelImport.
KRUN_ProjectFn _KRUN_kyrglViewCoord2ScreenCoord = nullptr;
KRUN_ProjectFn _KRUN_kyrglPersProjectPOINT3D = nullptr;
KRUN_ProjectFn _KRUN_kyrglProjectPOINT3D = nullptr;
KRUN_InverseFn _KRUN_kyrglInverse_ptX = nullptr;
KRUN_InverseFn _KRUN_kyrglInverse_ptY = nullptr;
KRUN_InverseFn _KRUN_kyrglInverse_ptZ = nullptr;
KRUN_CloneBehavior _KRUN_cloneBehavior = nullptr;
KRUN_AlrtAlert _KRUN_alrtAlert = nullptr;
KRUN_EmergencyExit _KRUN_Emergency_exit = nullptr;
KRUN_IntFn _KRUN_getNumTypeFromLightType = nullptr;
KRUN_GetLightPoints _KRUN_getLightControlPoints = nullptr;
KRUN_SetLightPoints _KRUN_setLightControlPoints = nullptr;
KRUN_GetCameraPoints _KRUN_getCameraControlPoints = nullptr;
KRUN_SetCameraPoints _KRUN_setCameraControlPoints = nullptr;
KRUN_SetCameraAngle _KRUN_setCameraAngle = nullptr;
KRUN_IntFn _KRUN_getLightTypeFromTypeNum = nullptr;
KRUN_AngleCassure _KRUN_rendu_get_angle_cassure = nullptr;
KRUN_Void _KRUN_AnimUpdateFormeInitialPosition = nullptr;
KRUN_Void _KRUN_dataInvalScene = nullptr;
KRUN_Void _KRUN_dataInvalView = nullptr;
KRUN_FindTool _KRUN_extFindToolById = nullptr;
// KyrelImport does not look up these four, so they stay null unless something else sets them.
void* _KRUN_SetWaitPosition = nullptr;
void* _KRUN_computeViewZFar = nullptr;
void* _KRUN_glInitView = nullptr;
void* _KRUN_glProjectPOINT3D = nullptr;

// Null until set, which is why windowSamples in bicubic.cpp tests it before use.
WINDOW3D* gWindow = nullptr;
PREFS* gPrefsPtr = nullptr;
TOOL_CONTEXT* gTopContext = nullptr;
TOOL_CONTEXT* gPrevContext = nullptr;
TOOL_CONTEXT* gTargetContext = nullptr;
void* gKyrel = nullptr;
void* hInstKyrel = nullptr;
void* hPalKyrel = nullptr;
char VOSTPATH[PATH_MAX] = {};
// A jump through one of these buffers is valid only after setjmp has filled it, and while the
// function that called setjmp is still running.
jmp_buf gGarbyJumping;
unsigned char gVediziUse = 0;
jmp_buf gVediziJumping;
int gMESACaptureOutOfMem = 0;
jmp_buf gMESAOpenJump;
void* vediziAllocFunc = nullptr;
void* vediziFreeFunc = nullptr;
void* vediziTrowFunc = nullptr;
int vediziCaptureFlag = 0;
void* gGrabTools = nullptr;
int gNumGrabTools = 0;
void* gTargetGrab = nullptr;

namespace {

// Lookup order is part of the contract: the host may rely on it.
template <class Slot>
void bind(HOST_IMPORT* host, const char* name, Slot& slot) {
  // The address is cast to the slot's type without any check, so the declared type must match the
  // host's function exactly. It is copied now, so a later change to the symbol is not seen.
  if (HOST_SYMBOL* symbol = host->lookup(host, name)) slot = reinterpret_cast<Slot>(symbol->address);
}

}  // namespace

// Missing names are not reported, so a caller has to test a slot for null before using it. The
// strings are the host's own names, without the _KRUN_ prefix. Calling it again replaces the slots
// whose names are found and keeps the others.
void KyrelImport(HOST_IMPORT* host) {
  bind(host, "InitWait", _KRUN_InitWait);
  bind(host, "DoWait", _KRUN_DoWait);
  bind(host, "CloseWait", _KRUN_CloseWait);
  bind(host, "kyrglInitView", _KRUN_kyrglInitView);
  bind(host, "kyrglViewCoord2ScreenCoord", _KRUN_kyrglViewCoord2ScreenCoord);
  bind(host, "kyrglPersProjectPOINT3D", _KRUN_kyrglPersProjectPOINT3D);
  bind(host, "kyrglProjectPOINT3D", _KRUN_kyrglProjectPOINT3D);
  bind(host, "kyrglInverse_ptX", _KRUN_kyrglInverse_ptX);
  bind(host, "kyrglInverse_ptY", _KRUN_kyrglInverse_ptY);
  bind(host, "kyrglInverse_ptZ", _KRUN_kyrglInverse_ptZ);
  bind(host, "cloneBehavior", _KRUN_cloneBehavior);
  bind(host, "alrtAlert", _KRUN_alrtAlert);
  bind(host, "Emergency_exit", _KRUN_Emergency_exit);
  bind(host, "getNumTypeFromLightType", _KRUN_getNumTypeFromLightType);
  bind(host, "getLightControlPoints", _KRUN_getLightControlPoints);
  bind(host, "setLightControlPoints", _KRUN_setLightControlPoints);
  bind(host, "getCameraControlPoints", _KRUN_getCameraControlPoints);
  bind(host, "setCameraControlPoints", _KRUN_setCameraControlPoints);
  bind(host, "setCameraAngle", _KRUN_setCameraAngle);
  bind(host, "getLightTypeFromTypeNum", _KRUN_getLightTypeFromTypeNum);
  bind(host, "rendu_get_angle_cassure", _KRUN_rendu_get_angle_cassure);
  bind(host, "AnimUpdateFormeInitialPosition", _KRUN_AnimUpdateFormeInitialPosition);
  bind(host, "dataInvalScene", _KRUN_dataInvalScene);
  bind(host, "dataInvalView", _KRUN_dataInvalView);
  bind(host, "extFindToolById", _KRUN_extFindToolById);
}
