// Control objects and regeneration: the control link of a controlled curve
// or shape (its control object and control info) and its regeneration.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// UpdateGEN3DByCtrl flag: the control topology changed.
constexpr uint32_t kCtrlTopologyChanged = 2;

GEOKERN_BEGIN_C

// Drops the control link of every controlled curve and shape of the tree,
// then gives the tree new creation times.
GEOKERN_API void FreeCtrlGEN3D(GEN3D* tree);
// Gives dest a copy of the source's control object and control info; nothing
// when the source has no control mode.
GEOKERN_API void CopyCtrlInfos(GEN3D* source, GEN3D* dest);
// Regenerates the controlled objects of the tree; returns the or of the
// flags and the per-object results.
GEOKERN_API uint32_t UpdateGEN3DByCtrl(GEN3D* tree, uint32_t flags);
// Switches control-point mode (status 0x10) on or off over the tree and its
// control trees: plainly (mode 0), or counted and temporary (mode
// kStatusCountedCtrlPoints), so that matching on and off calls nest.
GEOKERN_API void SetCtrlModeGEN3D(GEN3D* tree, bool on, uint32_t mode);

GEOKERN_END_C
