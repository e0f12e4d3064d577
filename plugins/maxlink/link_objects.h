// Kernel objects to link records and back, and the merge of what 3ds Max
// sends into the current window's scene.
//
// Link ids: every shape that goes out carries a link id stamp (int id,
// int 0); one without gets the id counter's value, and the counter moves
// on.  3ds Max sends the stamp back with the object, and a received shape
// whose link id matches a scene shape replaces that shape's geometry in
// place; the others join the scene.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geokern/types.h"
#include "maxlink/link_archive.h"

namespace maxlink {

// Steps per span of the mesh a shape received with a patch but without a
// mesh gets from its patch.
constexpr int kPatchMeshSteps = 5;
// Most display points a received patch may ask for, at its steps or
// kPatchMeshSteps, whichever is more.
constexpr long long kMaxPatchSamples = 1 << 20;
// Steps per span a received NURBS shape may keep; others get
// kPatchMeshSteps.
constexpr int kMaxPatchSteps = 64;

// The record of an object as it goes out: status, the first 20 name bytes,
// colour, every stamp but the behaviour stamp (a pointer of this process),
// a group's shape and group members (curves and other members left out), a
// shape's points, facets, discretisation and, when NURBS-backed, patch.
LinkRecord recordOfObject(GEN3D* obj);

// The record of a scene object to send: a copy without construction links
// (its current geometry), each shape of it carrying the link id of the
// matching shape of obj, which gets one from *counter when it has none.
LinkRecord outgoingRecord(GEN3D* obj, int* counter);

// The link id stamp of a kernel object; nullopt when it has none of 8
// bytes.
std::optional<LinkId> objectLinkId(GEN3D* obj);

// The objects of received records, made in the current window, or none:
// each patch must pass Check_PATCH_NURBS with knot counts of rows + degree
// + 1 and sample within kMaxPatchSamples; a shape with neither points nor
// facets gets the mesh of its patch.  Received stamps of classes the
// kernel reads are dropped, except the link id and a render material name
// ending in a NUL; others are kept as opaque data.  On failure every
// object made is freed, *error says why and the result is empty.
std::vector<GEN3D*> buildReceived(const std::vector<LinkRecord>& records, std::string* error);

// The shapes of the visible scene by link id: both words equal first (the
// first met, groups searched depth first, top-level objects in order),
// else the last met with the id.
class SceneIndex {
 public:
  SceneIndex();
  GEN3D* find(const LinkId& id) const;
  // Adds the shapes of a tree, as met after everything added before.
  void add(GEN3D* tree);

 private:
  std::map<std::pair<int32_t, int32_t>, GEN3D*> exact_;
  std::unordered_map<int32_t, GEN3D*> last_;
};

// Merges received objects (buildReceived's, taken over) into the scene:
// matched shapes get the received geometry in place; unmatched shapes and
// groups of at least two unmatched members are checked in (a new group
// with default attributes); the one unmatched member of another group is
// checked in on its own.  A received link id not below *counter moves it
// to id + 1.  Curves, lights and cameras are dropped.
void mergeReceived(std::vector<GEN3D*> objects, int* counter);

}  // namespace maxlink
