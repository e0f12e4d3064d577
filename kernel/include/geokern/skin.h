// Skinning: quad meshes through ordered sections (the mesh engine of
// extrusions, sweeps and skins), the skin through section curves with its
// direction and seam adjustments, and the interpolation degree of NURBS
// skins.  Construit_geode itself is declared in meshedit.h with the other
// generators of the construction modes.
//
// Module-wide state: the interpolation degree (2 at load).  The kernel is
// single-threaded; these functions are not re-entrant.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

// Geode_GEN3D flags.
constexpr int kSkinOpenAcross = 1;  // stop at the last section; clear: close back to the first
constexpr int kSkinCapFirst = 2;    // a facet over the first section (closed sections, open across)
constexpr int kSkinCapLast = 4;     // a facet over the last section
// Construit_geode section flag: the section is left as it is.
constexpr int kSectionKeep = 2;
// Construit_geode mode: the last section is turned against the one before.
constexpr int kSkinLastFacesBack = 1;

GEOKERN_BEGIN_C

// The skin through the sections of a group: every chain of sibling curves or
// shapes (a chain holding anything else has its groups visited instead) of
// two or more members is skinned, point i of each section joined to point i
// of the next, in quads.  Sections of one chain must agree in point count,
// edge count and open bit, else the chain gives nothing; a closed-across
// skin needs three sections.  A chain of NURBS curves goes to the NURBS
// patch skinner.  The result is the single skin, a group of the skins in
// the order met, or null when nothing was skinned.  *orientation (when
// given) receives the facet orientation byte of the last mesh skin.  The
// sections are not changed.
//
// Layout open across: points section by section (row length n,
// kStatusOpenGridU = the sections' open bit, kStatusOpenGridV set, open bit
// when the sections are open).  Closed across: points point by point (row
// length = section count, kStatusOpenGridU clear, kStatusOpenGridV = the
// sections' open bit).
GEOKERN_API GEN3D* Geode_GEN3D(GEN3D* sections, int flags, char* orientation);

// Reverses curve in place when it runs against reference (closed curves: by
// their polygon normals; open ones: when curve's last point is nearer to
// reference's first than curve's first is).  Returns 0, or curve's open bit
// when one is open and the other closed (nothing changed then).
GEOKERN_API int Ajuster_courbes(REP3D* reference, REP3D* curve);

// The skin from curve to its feet on target: a second section of the foot on
// target's nearest edge of every point of curve that has one, both sections
// restarted at their nearest pair of points.  Null when fewer than two feet
// are found or the skin fails.  The inputs are not changed.
GEOKERN_API GEN3D* Ortho_Geode_REP3D(REP3D* curve, REP3D* target);

// Raise (no limit) or lower (not below 1) the degree across the sections of
// NURBS skins; AugmenterDegreInter returns the new degree.
GEOKERN_API int AugmenterDegreInter(void);
GEOKERN_API void BaisserDegreInter(void);

GEOKERN_END_C
