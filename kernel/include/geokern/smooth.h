// Smoothing and subdivision surfaces: the control info of the smoothing
// mode and the services the object model calls.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

struct MAT4x4;

// Scheme bit marking a mesh source.
constexpr uint32_t kSmoothMeshSource = 0x10000;
constexpr int kSmoothCacheLevels = 10;

// Cubic poles of one control edge; index -32000 means none.
struct POLES_N_INDEX {
  POINT3D* poles;  // 4 poles, all entries' poles in one block
  int index;
};

// Control info of the smoothing mode (kCtrlSmoothing).
struct SMOOTHING {
  uint32_t scheme;   // 1, 2, 8, 16, 32, 64, 128, 256 or 512, with kSmoothMeshSource
  int levels;        // scheme 64: steps per span; scheme 128: control points
  int degree;
  uint8_t* creases;  // 3 bytes per control edge
  POLES_N_INDEX* poles;  // one per control edge
  POINT3D** tangents;    // n + 1 row pointers into one block of n rows of 4
  int param1;
  int param2;
  int word;
  GEN3D** levelCache;    // kSmoothCacheLevels entries (schemes other than 32)
};

GEOKERN_BEGIN_C

// A new smoothed object over the control curve or mesh (which it takes as
// its control object); null for an unknown scheme.
GEOKERN_API GEN3D* NewMeshSmoothREP3D(GEN3D* ctrl, uint32_t scheme, int levels, int param1, int param2);
// Frees the level caches of the smoothed shapes of the tree.
GEOKERN_API void FreeSmoothCacheGEN3D(GEN3D* tree);
// Turns the facet and vertex normals that the control object keeps as
// smoothing parameters (stamps 'smtc' 'smnf' and 'smnv') about the origin,
// as Rotation_liste turns; centre is not read.
GEOKERN_API void RotateTopoParam(REP3D* ctrl, const POINT3D* centre, double sine, double cosine, int axis);

// Builds the level cache of every subdivision-smoothed shape of the tree.
GEOKERN_API void FillSmoothCacheGEN3D(GEN3D* tree);
// Recomputes a subdivision-smoothed object's points after its control points
// moved (topology unchanged).
GEOKERN_API void UpdateSmoothPtsREP3D(GEN3D* smoothed);
// Rebuilds a subdivision-smoothed object (kCtrlSmoothing) from its control
// mesh after the mesh's connectivity changed; other objects are left alone.
GEOKERN_API void UpdateSmoothREP3DByCtrl(GEN3D* obj);
// Updates a quad-smoothed object from its control object (topologyChanged 0
// or 2).
GEOKERN_API void UpdateQuarnSmoothREP3D(GEN3D* smoothed, int topologyChanged);
// Sizes and computes a Chaikin / cubic smoothed curve from its control
// curve, and recomputes its points after the control points moved.
GEOKERN_API void InitChaikinSmoothREP3D(GEN3D* smoothed);
GEOKERN_API void UpdateChaikinPtsREP3D(GEN3D* smoothed);
GEOKERN_API void InitCubicSmoothREP3D(GEN3D* smoothed);
GEOKERN_API void UpdateCubicPtsREP3D(GEN3D* smoothed);
// Removes the two blending-weight stamps of the object.
GEOKERN_API void FreeAlphaBlending(GEN3D* obj);
// n entries with their poles in one block, copied from source when given,
// else every index -32000; FreePOLES_N_INDEX releases the array and block.
GEOKERN_API POLES_N_INDEX* AllocPOLES_N_INDEX(int n, const POLES_N_INDEX* source);
GEOKERN_API void FreePOLES_N_INDEX(POLES_N_INDEX* poles);
// Hidden marks of a smoothed object from its control mesh: quad smoothing,
// and the subdivision schemes through their levels.
GEOKERN_API void QuarnSmoothSetHiddenMarksREP3D(REP3D* smoothed);
GEOKERN_API void UpdateSmoothHiddenFlagsREP3D(REP3D* smoothed);
// Orienter_liste (orient.h) with the same centre and directions applied to
// the facet and vertex normals the control mesh keeps as smoothing
// parameters (stamps 'smtc' 'smnf' and 'smnv').
GEOKERN_API void OrientTopoParam(REP3D* ctrl, POINT3D* centre, POINT3D* from, POINT3D* to);
// The matrix applied to those same normals.
GEOKERN_API void ApplyMatrix2TopoParam(GEN3D* ctrl, const MAT4x4* matrix);

// Rebuilds the topology parameters of a quad-smoothed control shape (its
// facet and vertex normal stamps).
GEOKERN_API void InitTopoParam(REP3D* ctrl);
// Recomputes the poles of the smoothed control edges of a quad-smoothed
// object, then its tangent rows.
GEOKERN_API void QuarnSmoothPolesREP3D(REP3D* smoothed);
// Recomputes the points and topology of every quad-smoothed object of the
// tree.
GEOKERN_API void QuarnSmoothComputePtsTopoGEN3D(GEN3D* tree);

GEOKERN_END_C
