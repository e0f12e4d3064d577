// Kernel objects to link records and back, and the merge into the scene.
// Received records are made into objects all together before the scene is
// touched, so an archive that fails anywhere leaves the scene as it was.
#include "maxlink/link_objects.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/control.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/occuraddr.h"
#include "geokern/player.h"
#include "geokern/projection.h"
#include "geokern/stamps.h"
#include "geokern/window.h"
#include "toolhost/toolhost.h"

namespace maxlink {
namespace {

// The material pair is what keepStamp checks on received stamps; the behaviour class is what
// recordOfObject leaves out of records.
constexpr uint32_t kMaterialClass = fourcc("rnd ");
constexpr uint32_t kMaterialName = fourcc("shad");
constexpr uint32_t kBehaviourClass = fourcc("Orvn");

REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
GROUP3D* group(GEN3D* obj) { return static_cast<GROUP3D*>(obj); }

// ---- Out --------------------------------------------------------------------------

LinkPatch patchRecord(const PATCH_NURBS& p) {
  LinkPatch r;
  r.degreeU = p.degreeU;
  r.degreeV = p.degreeV;
  r.rows = p.numPtsU;
  r.columns = p.numPtsV;
  // Weights and points are stored row by row, so point (i, j) lands at i * columns + j, the index
  // kernelPatch uses to read it back.
  for (int i = 0; i < p.numPtsU; ++i)
    for (int j = 0; j < p.numPtsV; ++j) {
      r.weights.push_back(p.weights[i][j]);
      r.points.push_back(p.ctrlPts[i][j]);
    }
  r.knotsU.assign(p.knotsU, p.knotsU + p.numKnotsU);
  r.knotsV.assign(p.knotsV, p.knotsV + p.numKnotsV);
  return r;
}

LinkShape shapeRecord(REP3D* s) {
  LinkShape r;
  if (s->numPts > 0) r.points.assign(s->points, s->points + s->numPts);
  // The facet list holds a corner count and then that many point indices per facet, so its length
  // is not the facet count: a cube of six quads has 6 facets and 6 * 5 = 30 ints.
  r.facetCount = s->numFacets;
  if (s->facetLen > 0) r.facets.assign(s->facets, s->facets + s->facetLen);
  r.uDisc = s->uDisc;
  r.vDisc = s->vDisc;
  r.gridRow = s->gridRow;
  // Both the status bit and the pointer are required; with either one missing the shape goes out
  // as a plain mesh.
  if ((s->status & kStatusNurbs) && s->nurbs) r.patch = patchRecord(*static_cast<PATCH_NURBS*>(s->nurbs));
  return r;
}

// Walks the object and its copy in step, which relies on the copy having the same members in the
// same order. An id already on the scene shape is reused; otherwise the shape gets (*counter, 0)
// and the counter moves on, so with a counter of 7 the shape becomes (7, 0) and the counter 8.
// Stamping the scene shape as well as the copy is what lets the next transfer send the same id.
void stampLinkIds(GEN3D* obj, GEN3D* copy, int* counter) {
  if (obj->status & kKindGroup) {
    for (GEN3D *a = group(obj)->child, *b = group(copy)->child; a && b; a = a->next, b = b->next)
      stampLinkIds(a, b, counter);
    return;
  }
  if (!(obj->status & kKindShape)) return;
  std::optional<LinkId> id = objectLinkId(obj);
  if (!id) {
    id = LinkId{(*counter)++, 0};
    const int32_t words[2] = {id->id, id->second};
    stampInsert(obj, kLinkIdClass, kLinkIdName, words, kLinkIdBytes);
  }
  // The second word is carried over as found, since SceneIndex::find compares both words before it
  // falls back to the first.
  const int32_t words[2] = {id->id, id->second};
  stampInsert(copy, kLinkIdClass, kLinkIdName, words, kLinkIdBytes);
}

// ---- In ---------------------------------------------------------------------------

// Frees the objects it holds unless released.
class BuiltObjects {
 public:
  ~BuiltObjects() {
    for (GEN3D* obj : objects_) Free_GEN3D(obj);
  }
  void add(GEN3D* obj) { objects_.push_back(obj); }
  // The exchange leaves the list empty, so the destructor has nothing to free once the caller owns
  // the objects.
  std::vector<GEN3D*> release() { return std::exchange(objects_, {}); }

 private:
  std::vector<GEN3D*> objects_;
};

// The link id and the material name are decided before the general test, which would otherwise
// settle them as known stamps. The emptiness test comes first because back() may not be called on
// an empty vector.
bool keepStamp(const LinkStamp& s) {
  if (s.stampClass == kLinkIdClass && s.name == kLinkIdName) return true;
  if (s.stampClass == kMaterialClass && s.name == kMaterialName) return !s.data.empty() && s.data.back() == '\0';
  return !isKnownStamp(s.stampClass, int(s.name));
}

// A received name may fill all 20 bytes without a NUL, so the terminator is written behind them;
// the object's name field must have room for 21.
void setHeader(GEN3D* obj, const LinkRecord& r) {
  std::memcpy(obj->name, r.name.data(), kLinkNameBytes);
  obj->name[kLinkNameBytes] = '\0';
  std::memcpy(obj->rgb, r.rgb.data(), sizeof obj->rgb);
  obj->ownColour = 1;
  for (const LinkStamp& s : r.stamps)
    if (keepStamp(s)) stampInsert(obj, s.stampClass, s.name, s.data.data(), int(s.data.size()));
}

// Out-of-range values are replaced, not clamped: 64 stays 64, but 0 and 65 both become 5.
int stepsOf(int32_t disc) { return disc >= 1 && disc <= kMaxPatchSteps ? disc : kPatchMeshSteps; }

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// The kernel patch of a received one, owned by the caller; null when it
// cannot be evaluated or samples too many points.
PATCH_NURBS* kernelPatch(const LinkPatch& p, int uSteps, int vSteps, std::string* error) {
  // Runs before any allocation, so these early returns have nothing to free. The comma expressions
  // write the reason first and then yield the null pointer.
  const auto degreeOk = [](int32_t d) { return d >= 1 && d <= kMaxNurbsDegree; };
  if (!degreeOk(p.degreeU) || !degreeOk(p.degreeV)) return fail(error, "a patch degree outside 1 to 9"), nullptr;
  // The sums are made in 64 bits so that a row or column count near the int limit cannot overflow.
  // Four rows of degree 3 need 4 + 3 + 1 = 8 knots.
  if (int64_t(p.knotsU.size()) != int64_t(p.rows) + p.degreeU + 1 ||
      int64_t(p.knotsV.size()) != int64_t(p.columns) + p.degreeV + 1)
    return fail(error, "patch knot counts that do not match its rows and degrees"), nullptr;
  // The knot count stands in for the span count and gives an upper estimate. With 8 knots and 5
  // steps each way it is 41 by 41, or 1681 samples.
  const int64_t su = int64_t(p.knotsU.size()) * std::max(uSteps, kPatchMeshSteps) + 1;
  const int64_t sv = int64_t(p.knotsV.size()) * std::max(vSteps, kPatchMeshSteps) + 1;
  // Dividing the limit avoids multiplying two large numbers: with su at 1025, sv may be at most
  // 1048576 / 1025 = 1023.
  if (su > kMaxPatchSamples || sv > kMaxPatchSamples / su)
    return fail(error, "a patch that samples too many points"), nullptr;
  PATCH_NURBS* patch = Allouer_Patch_NURBS(p.rows, p.columns, p.degreeU, p.degreeV);
  for (int i = 0; i < p.rows; ++i)
    for (int j = 0; j < p.columns; ++j) {
      const size_t k = size_t(i) * size_t(p.columns) + size_t(j);
      patch->weights[i][j] = p.weights[k];
      patch->ctrlPts[i][j] = p.points[k];
    }
  std::copy(p.knotsU.begin(), p.knotsU.end(), patch->knotsU);
  std::copy(p.knotsV.begin(), p.knotsV.end(), patch->knotsV);
  // The check needs the complete patch, so it follows the copies; from the allocation on, a
  // failure has to free the patch.
  if (!Check_PATCH_NURBS(patch)) {
    Free_Patch_NURBS(patch);
    return fail(error, "a patch the kernel cannot evaluate"), nullptr;
  }
  return patch;
}

// to takes from's points, facets and grid row length; from keeps none.
void takeMesh(REP3D* to, REP3D* from) {
  to->numPts = std::exchange(from->numPts, 0);
  to->points = std::exchange(from->points, nullptr);
  to->numFacets = std::exchange(from->numFacets, 0);
  to->facetLen = std::exchange(from->facetLen, 0);
  to->facets = std::exchange(from->facets, nullptr);
  to->gridRow = from->gridRow;
}

// The shape takes the mesh of its patch at kPatchMeshSteps.
bool meshFromPatch(REP3D* s, const PATCH_NURBS* patch, std::string* error) {
  // The mesher works on a copy because setShape still installs the original in the shape. The copy
  // is freed here only when no mesh comes back.
  PATCH_NURBS* copy = Affecter_Patch_NURBS(patch);
  GEN3D* meshed = PATCH_NURBS_2_REP3D(copy, kPatchMeshSteps, kPatchMeshSteps);
  if (!meshed) {
    Free_Patch_NURBS(copy);
    return fail(error, "a patch without a mesh");
  }
  // Must come before the free: takeMesh empties the temporary object, so freeing it leaves the
  // moved arrays alone.
  takeMesh(s, rep(meshed));
  Free_GEN3D(meshed);
  return true;
}

// Builds the geometry in two stages: the patch is validated first, then the mesh is either sampled
// from it or copied from the record. The patch belongs to this function until it is stored in the
// shape, so a failure before that point frees it here.
bool setShape(REP3D* s, const LinkShape& r, std::string* error) {
  PATCH_NURBS* patch = nullptr;
  const int uSteps = stepsOf(r.uDisc), vSteps = stepsOf(r.vDisc);
  if (r.patch && !(patch = kernelPatch(*r.patch, uSteps, vSteps, error))) return false;
  // Both lists must be empty. A record with points but no facets keeps its points and is not
  // meshed again.
  if (patch && r.points.empty() && r.facets.empty()) {
    if (!meshFromPatch(s, patch, error)) {
      Free_Patch_NURBS(patch);
      return false;
    }
  } else {
    s->numPts = int(r.points.size());
    s->points = static_cast<POINT3D*>(Alloc(s->numPts, int(sizeof(POINT3D))));
    std::copy(r.points.begin(), r.points.end(), s->points);
    // A facet count without a list would send later walks past the end of an empty array, so it
    // becomes 0.
    s->numFacets = r.facets.empty() ? 0 : r.facetCount;
    s->facetLen = int(r.facets.size());
    s->facets = static_cast<int*>(Alloc(s->facetLen, int(sizeof(int))));
    std::copy(r.facets.begin(), r.facets.end(), s->facets);
    s->gridRow = r.gridRow;
  }
  if (patch) {
    s->nurbs = patch;
    s->uDisc = uSteps;
    s->vDisc = vSteps;
    dataSetGEN3DStatus(s, kStatusNurbs, true);
  }
  // These steps depend on the final points and facets, so they follow both branches; the
  // projection array needs one entry per point.
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, int(sizeof(PROJ_POINT))));
  Cree_aretes_forme(s);
  Update_Box_GEN3D(s);
  return true;
}

// A new object of the record, or null (nothing left behind).
GEN3D* buildObject(const LinkRecord& r, std::string* error) {
  // The NURBS bit is held back because the object has no patch yet; setShape sets it once one is
  // installed.
  GEN3D* obj = Init_GEN3D(r.status & ~kStatusNurbs, nullptr);
  setHeader(obj, r);
  bool ok = true;
  if (obj->status & kKindGroup) {
    GEN3D* tail = nullptr;
    // Members are linked through the tail to keep the record's order. The loop stops at the first
    // failure, and members already linked are freed with the group below.
    for (size_t i = 0; ok && i < r.members.size(); ++i) {
      GEN3D* member = buildObject(r.members[i], error);
      if (!member) ok = false;
      else if (tail) tail = tail->next = member;
      else tail = group(obj)->child = member;
    }
  } else if (obj->status & kKindShape) {
    ok = setShape(rep(obj), r.shape, error);
  }
  if (!ok) {
    Free_GEN3D(obj);
    return nullptr;
  }
  return obj;
}

// ---- Merge ----------------------------------------------------------------------------

// Registers the blocks of a scene object (and of its control objects) once
// in the current garbage set, whichever run made them: a release frees only
// the blocks the current set holds.  What the object keeps leaves the set
// with the window's objects when the run ends.
void adoptBlocks(GEN3D* obj) {
  garbyValidGEN3D(obj, gGarbage, nullptr);
  garbyValidGEN3D(obj, nullptr, gGarbage);
  if ((obj->status & (kKindShape | kKindCurve)) && rep(obj)->ctrl) adoptBlocks(rep(obj)->ctrl);
}

// Drops the matched shape's geometry, NURBS record and construction links
// and gives it the received shape's blocks.
void replaceGeometry(REP3D* m, REP3D* r) {
  // Must precede the frees below, which release only blocks held by the current garbage set.
  adoptBlocks(m);
  Libere_nurbs(m);
  Free(m->points);
  Free(m->facets);
  m->points = nullptr;
  m->facets = nullptr;
  FreeCtrlGEN3D(m);
  // Only geometry moves across. The matched shape keeps its own name, colour, stamps and place in
  // the scene.
  takeMesh(m, r);
  if (r->nurbs) {
    // Taking the pointer out of the received shape keeps the patch alive when mergeShape frees
    // that shape.
    m->nurbs = std::exchange(r->nurbs, nullptr);
    r->status &= ~kStatusNurbs;
    m->uDisc = r->uDisc;
    m->vDisc = r->vDisc;
    dataSetGEN3DStatus(m, kStatusNurbs, true);
  }
  // Every tag set follows the old counts.
  FreeAllOccur(m);
  // The old edges and projected points were sized for the previous mesh, so both are rebuilt, and
  // the projection array must exist at its new size before Project_GEN3D runs.
  Free(m->edges);
  m->edges = nullptr;
  m->numEdges = 0;
  Cree_aretes_forme(m);
  Free(m->proj);
  m->proj = static_cast<PROJ_POINT*>(Alloc(m->numPts, int(sizeof(PROJ_POINT))));
  Project_GEN3D(m);
}

// Applies received objects one at a time against an index of the scene taken when it is
// constructed. Each checked-in object is added to that index, so a later object of the same
// archive with the same link id replaces its geometry instead of joining as a second shape.
class Merger {
 public:
  explicit Merger(int* counter) : counter_(counter) {}

  void run(const std::vector<GEN3D*>& objects) {
    for (GEN3D* obj : objects)
      if (GEN3D* kept = merge(obj)) checkIn(kept);
  }

 private:
  // Takes the received object; returns what joins the scene, or null.
  GEN3D* merge(GEN3D* received) {
    // A group member arrives still linked to its former siblings; the link is cut so that it is
    // handled alone.
    received->next = nullptr;
    if (received->status & kKindShape) return mergeShape(received);
    if (received->status & kKindGroup) return mergeGroup(received);
    Free_GEN3D(received);
    return nullptr;
  }

  GEN3D* mergeShape(GEN3D* received) {
    const std::optional<LinkId> id = objectLinkId(received);
    // Keeps the counter above every id seen here, so a new shape cannot be given one already in
    // use: with the counter at 3, a received id of 7 moves it to 8.
    if (id && id->id >= *counter_) *counter_ = id->id + 1;
    if (GEN3D* match = id ? index_.find(*id) : nullptr) {
      replaceGeometry(rep(match), rep(received));
      Free_GEN3D(received);
      return nullptr;
    }
    Project_GEN3D(received);
    return received;
  }

  bool unmatched(GEN3D* member) const {
    if (member->status & kKindGroup) return true;
    if (!(member->status & kKindShape)) return false;
    const std::optional<LinkId> id = objectLinkId(member);
    return !id || !index_.find(*id);
  }

  GEN3D* mergeGroup(GEN3D* received) {
    std::vector<GEN3D*> members;
    for (GEN3D* m = group(received)->child; m; m = m->next) members.push_back(m);
    // Detaching the members first lets the received group be freed without them; the vector keeps
    // them reachable while merge clears their next links.
    group(received)->child = nullptr;
    Free_GEN3D(received);
    // Counted before anything is merged, because merging frees matched members. Nested groups
    // count as loose without looking inside, so the new group can still end up empty, which is
    // handled after the loop.
    const auto loose = std::count_if(members.begin(), members.end(), [&](GEN3D* m) { return unmatched(m); });
    // A group is made only for two or more members; a lone one goes in on
    // its own rather than being lost.
    GEN3D* made = loose >= 2 ? Init_GEN3D(kKindGroup, nullptr) : nullptr;
    GEN3D* tail = nullptr;
    for (GEN3D* m : members) {
      GEN3D* kept = merge(m);
      if (!kept) continue;
      if (!made) checkIn(kept);
      else if (tail) tail = tail->next = kept;
      else tail = group(made)->child = kept;
    }
    if (made && !group(made)->child) {
      Free_GEN3D(made);
      return nullptr;
    }
    if (made) Project_GEN3D(made);
    return made;
  }

  void checkIn(GEN3D* obj) {
    // Without the host's check-in call the object has no owner to go to, so it is freed and not
    // indexed.
    if (!_TRUN_CheckInQuiet_GEN3D) {
      Free_GEN3D(obj);
      return;
    }
    _TRUN_CheckInQuiet_GEN3D(obj);
    index_.add(obj);
  }

  int* counter_;
  SceneIndex index_;
};

}  // namespace

std::optional<LinkId> objectLinkId(GEN3D* obj) {
  const STAMP* s = stampFind(obj, kLinkIdClass, kLinkIdName);
  // The size must match exactly, since eight bytes are then copied out; memcpy also avoids
  // assuming that the stamp data is aligned for ints.
  if (!s || s->size != kLinkIdBytes) return std::nullopt;
  int32_t words[2];
  std::memcpy(words, s->data, sizeof words);
  return LinkId{words[0], words[1]};
}

LinkRecord recordOfObject(GEN3D* obj) {
  LinkRecord r;
  r.status = obj->status;
  std::memcpy(r.name.data(), obj->name, kLinkNameBytes);
  std::memcpy(r.rgb.data(), obj->rgb, r.rgb.size());
  for (int i = 0, n = arraySize(obj->stamps); i < n; ++i) {
    const auto* s = static_cast<const STAMP*>(obj->stamps[i]);
    if (s->stampClass == kBehaviourClass && s->name == kBehaviourStamp) continue;
    r.stamps.push_back({s->stampClass, s->name, std::vector<uint8_t>(s->data, s->data + s->size)});
  }
  if (obj->status & kKindGroup) {
    for (GEN3D* m = group(obj)->child; m; m = m->next)
      if (m->status & (kKindShape | kKindGroup)) r.members.push_back(recordOfObject(m));
  } else if (obj->status & kKindShape) {
    r.shape = shapeRecord(rep(obj));
  }
  return r;
}

// Works on a copy so that dropping construction links leaves the scene object editable. The ids
// are stamped before the record is taken, or the record would lack them.
LinkRecord outgoingRecord(GEN3D* obj, int* counter) {
  GEN3D* copy = Copy_GEN3D(obj);
  copy->next = nullptr;
  FreeCtrlGEN3D(copy);
  stampLinkIds(obj, copy, counter);
  LinkRecord r = recordOfObject(copy);
  Free_GEN3D(copy);
  return r;
}

std::vector<GEN3D*> buildReceived(const std::vector<LinkRecord>& records, std::string* error) {
  // Holds what has been built so far: the early return in the loop frees it all through the
  // destructor.
  BuiltObjects built;
  for (const LinkRecord& r : records) {
    GEN3D* obj = buildObject(r, error);
    if (!obj) return {};
    built.add(obj);
  }
  return built.release();
}

SceneIndex::SceneIndex() {
  ARRAY scene = winGetScene(1);
  for (int i = 0, n = arraySize(scene); i < n; ++i) add(static_cast<GEN3D*>(scene[i]));
}

GEN3D* SceneIndex::find(const LinkId& id) const {
  const auto exact = exact_.find({id.id, id.second});
  if (exact != exact_.end()) return exact->second;
  const auto last = last_.find(id.id);
  return last == last_.end() ? nullptr : last->second;
}

// emplace keeps the first shape met for a pair of words, while the assignment to last_ overwrites.
// After adding A as (5, 0) and B as (5, 1), find gives A for (5, 0) and B for (5, 2).
void SceneIndex::add(GEN3D* tree) {
  if (tree->status & kKindGroup) {
    for (GEN3D* m = group(tree)->child; m; m = m->next) add(m);
    return;
  }
  if (!(tree->status & kKindShape)) return;
  if (const std::optional<LinkId> id = objectLinkId(tree)) {
    exact_.emplace(std::make_pair(id->id, id->second), tree);
    last_[id->id] = tree;
  }
}

void mergeReceived(std::vector<GEN3D*> objects, int* counter) { Merger(counter).run(objects); }

}  // namespace maxlink
