// Helpers shared by the sweep sources and reached by their tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "geokern/meshedit.h"
#include "geokern/object.h"

namespace geokern {

// Re-aligns the band that joins the last section of a skin closed across
// its sections (Geode_GEN3D layout: point j of section i at j * sections +
// i) back to the first.  A closed profile: the first-section point that
// lies most directly ahead of the last section's point 0 becomes its
// partner and the band is turned by that many points; an open profile: the
// band is mirrored when the last section comes back reversed.  A profile
// whose edges are not one run (a curve of several loops) keeps its band as
// skinned, since turning it would join points of different loops.  Returns
// whether the band changed.
bool RelinkClosingBand(REP3D* skin, const REP3D* profile, int sections);

// The group's children, detached from it and from each other; the group
// itself is released.
std::vector<GEN3D*> DetachChildren(GEN3D* group);

// Makes result a derived sweep: status kCtrlSweep, a control object
// grouping copies of the parts (visible, outside the garbage set) and a
// copy of the record, also outside it.
void AttachSweepControl(REP3D* result, std::initializer_list<GEN3D*> parts, const SWEEP_INFO& info);

}  // namespace geokern
