// The host's window record and its views, as the kernel reads and writes
// them, and the scene query.
//
// The host owns WINDOW3D and switches the current one through gWindow (null:
// no window).  The host data spans keep the order and widths of the host's
// own layout; the kernel never reads them.  VIEW3D is one camera of a
// window's view stack; it is copied whole.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/types.h"

struct NOTIFY;
struct rt_context;

// The host's web-player settings of a window (the kernel never reads them).
struct PLAYER_SETTINGS {
  uint8_t gravity;     // non-zero: the scene gets a gravity force
  float fog;           // non-zero: fog with visibility (1 - fog) x scene size
  float ambientLight;
  float headlight;
  uint8_t arrowKeys;   // non-zero: the arrow keys turn the camera
  uint8_t examiner;    // non-zero: the player starts in examiner mode
  int32_t limitEffect; // 0 none, 1 collidable, 2 absorb, 3 cycle
  float damping;       // angular and linear damping of the whole scene
};

constexpr int kPaletteSize = 256;
// Views held by one view-stack block.
constexpr int kViewStackSize = 8;

struct WINDOW3D {
  int sceneState;        // 0 after Libere_scene; otherwise the host's
  ARRAY scene;           // top-level objects of the window's scene
  GEN3D* currentObject;  // the object the host designates as current
  uint8_t hostData0[324];
  void* catalogue;       // host catalogue record: state word, working directory
  uint8_t hostData1[4];
  int catalogueKind;     // 1 "CAT.LIS", else "MAT.LIS"
  uint8_t hostData2[255];
  uint8_t hiddenLineColour[3];  // RGB of the hidden-line polylines without an object
  uint8_t nurbsMode;
  uint8_t hostData3[25];
  // Every object created while this window was current, listed outside
  // garbage tracking (Init_GEN3D appends, Free_GEN3D removes); it points
  // into allObjectsBlock, whose room and entry count close the record.
  ARRAY allObjects;
  ARRAY layers;           // LAYER*, untracked
  char* activeLayerName;  // layer new objects are put on
  int viewDepth;
  VIEW3D* views;          // block of kViewStackSize views; top at viewDepth - 1
  uint8_t hostData4[44];
  uint8_t mouse[40];      // the host's mouse state
  int decorCount;
  GEN3D** decor;          // scenery shown with the scene but not part of it
  uint8_t hostData5[16];
  GEN3D** symbolShapes;   // light symbols by light type number, 0 for cameras
  uint8_t hostData6[16];
  int unitWord;
  uint8_t hostData7[12];
  double* smoothingWeights;  // cubic Bernstein weights, four per sample
  int smoothingSamples;
  double* bezierWeights;
  int bezierSamples;
  uint8_t palette[kPaletteSize][3];  // RGB triplets
  uint8_t hostData8[8];
  // New objects cycle through colourCount colours of shadesPerColour
  // palette entries each, from firstColour.
  int firstColour;
  int colourCount;
  int shadesPerColour;
  // Working-plane frame: the plane's first direction, its centre and its
  // second direction (all zero while the host has set none).
  POINT3D workPlaneFirst;
  POINT3D workPlaneCentre;
  POINT3D workPlaneSecond;
  int changeCounter;      // bumped by the host when the scene changes
  uint8_t hostData10[60];
  float worldScale;       // world units per displayed unit
  uint8_t hostData11[120];
  ARRAY notifySubscribers;
  NOTIFY* notify;
  rt_context* renderContext;  // the host's render records; the kernel never reads it
  PLAYER_SETTINGS* playerSettings;  // the host's; null when the window has none
  // The block allObjects lives in (what the host frees when the window
  // closes), its room and the entries listed.  Only Init_GEN3D and
  // Free_GEN3D change them; all are null or 0 while the list is empty.
  void** allObjectsBlock;
  int allObjectsCapacity;  // pointers the block holds
  int allObjectsCount;     // entries before allObjects' terminator
  // The colour cycle's next step: 0 when the window opens, so that a scene
  // shown in a new window takes the colours it took in the first.
  unsigned colourStep;
  // The lens a file's viewpoint set in this window, as VIEW3D holds a
  // camera's: its angle in radians on the picture's smaller side (0 while
  // the window keeps the host's own), and whether the transformations above
  // that viewpoint mirror it.
  double lensAngle;
  uint8_t lensMirrored;
  // How much wider than its lens a parallel view of this window sees
  // across the picture (0 for no stretch), as VIEW3D's lensStretch.
  double lensStretch;
};

struct VIEW3D {
  uint8_t hostArea0[72];
  double rowRight[3];    // screen-right direction
  double rowUp[3];       // rowForward x rowRight (down the screen when upright)
  double rowForward[3];  // unit vector from eye to target
  uint8_t hostArea1[24];
  // The near plane: a w of the perspective road's clip coordinates, or the
  // depth from the eye of a view the host draws in parallel.
  double nearDistance;
  double clipX, clipY, clipW;
  double projX, projY, projZ, projW;
  double walkFactor;
  double moveHorizontalLength;
  double moveDistance;
  double moveHorizontalStep[2];
  double moveStep[3];
  double stepCos, stepSin;
  double moveDelta[3];
  // Row-vector matrix (x_c, y_c, w, 1) . M = (world, 1) from the clip
  // coordinates of a perspective view (the host's x right, y down the
  // window and w) back to the world; the host keeps it in step with the
  // camera.  Unused by orthographic views.
  double hiddenToWorld[16];
  uint8_t hostArea2[272];
  double viewportWidth, viewportHeight;  // pixels
  double viewportRight, viewportBottom;
  double viewportLeft, viewportTop;
  double centreX, centreY;
  POINT3D eye;
  POINT3D target;
  POINT3D up;
  double focal;      // the projection's focal factor (projection.h)
  // A camera's lens as a tool hands it to the host or the host hands it to
  // a tool: its angle in radians on the picture's smaller side (0 for none
  // given), and whether the transformations above the camera mirror it,
  // which eye, target and up cannot hold.
  double lensAngle;
  uint8_t lensMirrored;
  // A parallel camera's width across the picture against what its lens
  // sees on the smaller side: the scale of the transformations above it
  // along its right over that along its top (0 for none given, as 1).
  double lensStretch;
  // Set only with perspective, and only by the host's print road for the
  // length of a print: the view is parallel, along its own direction, and
  // the host's projection draws it (see perspective).
  uint8_t parallelByHost;
  uint8_t vertical;
  uint8_t front;
  int viewCode;      // 1-4 side and front views, 11-14 views from above
  // Which road the kernel's projection takes: 1, every point through the
  // perspective road (its own perspective, or the host's projection in the
  // host projection mode); 0, the kernel's own parallel projection along the
  // axis nearest the view.  The picture is in perspective when perspective
  // is set and parallelByHost is not: a view the print road draws in
  // parallel along its own direction keeps perspective set so that the
  // kernel hands its points to the host.  Every other view is 0 or 1 here
  // and 0 in parallelByHost.
  uint8_t perspective;
  double scaleRatio; // pixels per world unit of a parallel view
  int plane;         // working plane: 4 xy, 5 xz, 6 zy
  int verticalAxis;  // 1 x, 2 y, 3 z
  int horizontalAxis;
  uint32_t changeTime;
  uint32_t touchTime;
  uint8_t shiftDisabled;
};

GEOKERN_BEGIN_C

// A copy of the current window's scene (only the objects with kStatusVisible
// when visibleOnly is nonzero), held by the kernel until the next call, which
// releases it: the caller neither frees nor keeps it.  Null without a window
// or scene, or when no object is left.
GEOKERN_API ARRAY winGetScene(uint8_t visibleOnly);

GEOKERN_END_C
