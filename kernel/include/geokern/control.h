// Control objects and regeneration: the control link of a controlled curve
// or shape (its control object and control info, both owned by it and made
// outside garbage tracking), control-point mode, and the regeneration of a
// controlled object from its control object.
//
// Info records by mode: SMOOTHING (smooth.h), COONS_INFO and GORDON_INFO
// (patch.h), SWEEP_INFO, EXTRUDE_INFO and GEODE_INFO (meshedit.h).
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

struct SMOOTHING;

// UpdateGEN3DByCtrl flag and result bit: the control topology changed
// (flag), the regenerated object's counts or edges changed (result).
constexpr uint32_t kCtrlTopologyChanged = 2;
// UpdateGEN3DByCtrl result bit: an object was regenerated and copied back.
constexpr uint32_t kCtrlRegenerated = 1;
// Counted temporary control-point mode (SetCtrlModeGEN3D, UnSetCtrlModeGEN3D).
constexpr uint32_t kCtrlModeCounted = kStatusCountedCtrlPoints;

GEOKERN_BEGIN_C

// A free-standing editable form of the tree's control objects: groups give a
// group of their children's results (null when none), smoothed objects a
// copy of their control object without its crease, smoothing and hidden
// marks and blending weights, any other object a copy.
GEOKERN_API GEN3D* CtrlFormGEN3D(GEN3D* tree);
// Drops the control link of every controlled curve and shape of the tree
// (control object and info freed, mode bit cleared, control-point mode left
// unless NURBS-backed): each keeps its current geometry.  Then gives the tree
// new creation times.  An object with two mode bits keeps its info.
GEOKERN_API void FreeCtrlGEN3D(GEN3D* tree);
// Drops the control link inside the control objects of the tree's controlled
// leaves, and that of NURBS-backed leaves.
GEOKERN_API void FreeCtrlOfCtrlGEN3D(GEN3D* tree);
// For each controlled leaf with a control object: a smoothed one gets
// FreeCtrlOfCtrlGEN3D of its control object, the others FreeCtrlGEN3D.
GEOKERN_API void FreeCtrlOfCtrlCurves(GEN3D* tree);
// FreeCtrlGEN3D of the control object of each smoothed leaf.
GEOKERN_API void FreeSmoothCtrlGEN3D(GEN3D* tree);
// Gives dest a copy of the source's control object and control info (dest's
// former link is not read nor released); nothing when the source has no
// control mode.  The mode bits are the caller's to copy.
GEOKERN_API void CopyCtrlInfos(GEN3D* source, GEN3D* dest);
// Deep copy of a smoothing info over n control edges.
GEOKERN_API SMOOTHING* Copy_SMOOTHING(const SMOOTHING* info, int n);

// Switches control-point mode over the tree and, pass by pass, one level
// deeper into the control trees (three passes).  mode 0 sets or clears kStatusCtrlPoints
// plainly; kCtrlModeCounted nests, the count kept in stamp ('disp', 'tmpp'):
// a counted on followed by a counted off restores every level.  Only groups,
// lights, cameras, NURBS-backed and controlled objects are touched.
GEOKERN_API void SetCtrlModeGEN3D(GEN3D* tree, bool on, uint32_t mode);
// The same in one pass that does not enter control trees.
GEOKERN_API void SetCtrlModeOneLevelGEN3D(GEN3D* tree, bool on, uint32_t mode);
// Over every node (three passes): mode 0 sets kStatusCtrlPoints plainly;
// with kCtrlModeCounted, off parks it as kStatusParkedCtrlPoints and on
// restores it.
GEOKERN_API void UnSetCtrlModeGEN3D(GEN3D* tree, uint32_t mode, bool on);
// Set or clear kStatusBeingModified on every curve and shape of the tree
// (groups descended, control objects not entered).
GEOKERN_API void SetBeingModifiedGEN3D(GEN3D* tree);
GEOKERN_API void UnsetBeingModifiedGEN3D(GEN3D* tree);

// Regenerates the controlled objects of the tree (control objects first)
// and copies each result back into its object; flags bit
// kCtrlTopologyChanged says the control topology changed.  Returns flags or
// kCtrlRegenerated when an object was regenerated, and kCtrlTopologyChanged
// when a copy-back changed counts or edges; 0 for an object regenerated in
// place, without control object, or whose generator gave nothing.  A plain
// curve or NURBS-backed object without control object is re-evaluated and
// answers 1.
GEOKERN_API uint32_t UpdateGEN3DByCtrl(GEN3D* tree, uint32_t flags);

GEOKERN_END_C
