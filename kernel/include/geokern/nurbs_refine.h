// Knot insertion, rescaling, balancing and removal on NURBS curve and patch
// records.  None of them changes the shape: insertion and removal work on
// the rational curve in homogeneous form, rescaling changes knots only.
//
// Knots and parameters closer than kKnotTolerance are equal; a value within
// that of an existing knot is inserted as a copy of that knot.  Every
// operation works in place and grows or shrinks the record's arrays with
// Realloc, so the record keeps owning them.  A refusal is reported by 0 (or
// not at all where the result is void) and leaves the record as it was;
// nothing here sets the last error.  The records are trusted to be valid
// (Check_NURBS / Check_PATCH_NURBS).
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/nurbs.h"

// The common end value of rescaled knot vectors.
constexpr double kBalancedKnotEnd = 42000.0;

GEOKERN_BEGIN_C

// ---- Insertion -------------------------------------------------------------------

// Inserts the knot u once: one control point, weight, knot and knot point
// more; the knot point of u is the curve's point there.  1 when inserted;
// 0 (curve unchanged) when u is not more than the tolerance inside the knot
// range, when u already has multiplicity degree or more, or when a blended
// weight would vanish.
GEOKERN_API uint8_t Raffiner_NURBS(NURBS* curve, double u);
// As Raffiner_NURBS without the multiplicity limit: a knot of multiplicity
// degree gains one more copy, which breaks the curve there.
GEOKERN_API void Raffiner_NURBS_Avec_Trous(NURBS* curve, double u);
// Raises u to multiplicity degree: degree - 1 insertions when u is already
// a knot, else degree.  0 at the first refused insertion (the copies made so
// far stay), else 1.
GEOKERN_API int Raffiner_NURBS_Max(NURBS* curve, double u);

// One control row more (the u knot inserted into every column's u-curve), or
// with V one control column more.  The row tables are replaced: pointers
// into the old ones die.  A refused insertion leaves the patch unchanged.
GEOKERN_API void Raffiner_Patch_NURBS_En_U(PATCH_NURBS* patch, double u);
GEOKERN_API void Raffiner_Patch_NURBS_En_V(PATCH_NURBS* patch, double v);
// u into the u knots, then v into the v knots.
GEOKERN_API void Raffiner_Patch_NURBS(PATCH_NURBS* patch, double u, double v);
// degree - 1 insertions when the value is already a knot of the direction,
// else degree; refused ones are skipped.
GEOKERN_API void Raffiner_Patch_NURBS_Max_En_U(PATCH_NURBS* patch, double u);
GEOKERN_API void Raffiner_Patch_NURBS_Max_En_V(PATCH_NURBS* patch, double v);

// ---- Rescaling and balancing ---------------------------------------------------

// Maps the m knots affinely onto [0, kBalancedKnotEnd]: translated to start
// at 0, then scaled by kBalancedKnotEnd / length.  Left alone when they
// already start within tolerance of 0 and end within tolerance of
// kBalancedKnotEnd, and when their length is not positive.
GEOKERN_API void Reduire_Noeuds(double* knots, int m);
// Rescales both knot vectors, then inserts into each curve the knots the
// other has and it lacks, position by position from degree + 1 (the degrees
// are expected equal).  1 when the rescaled vectors were already equal,
// else 2.  An insertion refused at full multiplicity leaves that position
// unbalanced.
GEOKERN_API int Equilibrer_Noeuds(NURBS* a, NURBS* b);
// The same between the u knots of both patches, the v knots of both, the u
// knots of a and the v knots of b, and the v knots of a and the u knots of b;
// a knot is inserted into the very direction compared.
GEOKERN_API int Equilibrer_Noeuds_En_U(PATCH_NURBS* a, PATCH_NURBS* b);
GEOKERN_API int Equilibrer_Noeuds_En_V(PATCH_NURBS* a, PATCH_NURBS* b);
GEOKERN_API int Equilibrer_Noeuds_En_UV(PATCH_NURBS* a, PATCH_NURBS* b);
GEOKERN_API int Equilibrer_Noeuds_En_VU(PATCH_NURBS* a, PATCH_NURBS* b);

// ---- Removal ------------------------------------------------------------------------

// Removes up to count copies of the interior knot u, as many as the shape
// allows: each removal is kept only when the reduced control polygon
// reproduces the curve (points within kEpsilon per coordinate, weights within
// kEpsilon).  Nothing changes unless every copy of u lies between indices
// degree + 1 and numPts - 1 and u has multiplicity at most degree; at most
// that multiplicity is removed.  The knot points are only resized: the next
// sampling refreshes them.
GEOKERN_API void Remove_Knot_NURBS(NURBS* curve, double u, int count);
// Knot removal on patches is not offered: answers 0, the patch unchanged.
GEOKERN_API int Remove_Knots_Patch(PATCH_NURBS* patch, int direction);

GEOKERN_END_C
