// Bodies built from three curves drawn in a canonical frame: the contour C
// gives along x the height of the body (its points carry y and z), the
// profile A gives at each x the y values the body reaches, and the section
// B (drawn in y and z) is repeated along the contour, stretched in z from
// the contour's height to the profile's level and fitted in y to the
// profile.
//
// Ownership: the record is the caller's, and so are the nodes of
// insertedList (one Alloc block each) and the placed sections of `sections`
// (an ARRAY of curves): the caller releases them (Free per node, Free_GEN3D
// per section, then Free of the array).  The results hold copies of the
// sections.  The input curves are never changed: the turns apply to working
// copies and to the placed sections.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// A section that stands on a point inserted into the contour.
struct PSC_NODE {
  int32_t section;  // index of the section (of the densified contour's point in Interpole_X_courbe)
  float distance;   // in x, from the inserted point to the nearer end of its contour segment
  PSC_NODE* next;
};

struct PSC_INFO {
  PSC_NODE* insertedList;  // out: sections on inserted contour points, by increasing distance
  ARRAY sections;          // out: the placed sections
  uint8_t startMeets;      // out: the contour meets the profile's level at its start
  uint8_t endMeets;        // out: ... at its end
  uint8_t orientation;     // out: the skin's facet orientation byte (Geode_GEN3D)
  uint8_t turnSecond;      // in: after building, turn by -90 degrees about secondAxis
  uint8_t turnFirst;       // in: after building, turn by -90 degrees about firstAxis (first)
  int32_t sectionRef;      // in: the section point placed on the contour
  uint32_t secondAxis;     // in: axis code of Rotation_liste (1 x, 2 y, 3 z)
  uint32_t firstAxis;      // in: axis code for turnFirst
};

GEOKERN_BEGIN_C

// The contour densified against the profile: out's points become the
// contour's with, inside each contour segment, one point at the x of every
// profile point strictly between the segment's ends (within kEpsilon of an end
// it is passed over), on the segment.  Answers the list of those inserted
// points (their index in out, their x distance to the nearer segment end),
// by increasing distance, equal distances in the order met; null when none
// was inserted or on a refusal (a null or empty curve: out unchanged, last
// error set).  out must be a fresh object whose points may be replaced.
GEOKERN_API PSC_NODE* Interpole_X_courbe(REP3D* profile, REP3D* contour, REP3D* out);

// The polyline body: a section placed on every point of the densified
// contour (except at an end where contour and profile meet, which gets an
// apex and a fan instead; an end that does not meet is capped by a facet
// over a closed section), skinned into quads.  Writes every output field of
// info.  Null, with the last error and nothing written to info, for a
// missing curve, a profile or contour of fewer than two points, a profile
// without x extent, a sectionRef outside the section's points, a section
// without z extent, a y fit that cannot be made, or fewer than two
// sections.
GEOKERN_API GEN3D* Make_forme_psc(PSC_INFO* info, REP3D* profile, REP3D* section, REP3D* contour);

// The NURBS body: profile, section and contour are NURBS curves; sections
// stand on every point of the contour's discretisation (two steps per span)
// and become NURBS curves of the section's structure, skinned into a NURBS
// patch.  Writes `sections` only.  Null with the last error when a curve is
// not NURBS-backed or a service fails.
GEOKERN_API GEN3D* Make_Forme_Psc_NURBS(PSC_INFO* info, REP3D* profile, REP3D* section, REP3D* contour);

// The polyline body skinned again from info's sections without those of the
// first `count` nodes of insertedList, with the same end treatment (the
// apexes are the contour's ends, turned as info asks).  Nothing in info
// changes.  Null with the last error when fewer than two sections remain.
GEOKERN_API GEN3D* Regler_maillage(PSC_INFO* info, int count, REP3D* section, REP3D* contour);

GEOKERN_END_C
