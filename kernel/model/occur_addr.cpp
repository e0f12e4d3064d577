// Occurrence addressing: counts, indices, addresses and tags over the
// element view of every object kind, tagging by index or address, and the
// life cycle of an object's tag sets.
#include <cstdint>
#include <initializer_list>

#include "geokern/binding.h"
#include "geokern/control.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/query.h"
#include "model_internal.h"

namespace {

// Point slots and tag bytes exist for all four whatever the light's type; lightPointCount tells
// how many count as elements.
constexpr int kLightSlots = 4;
constexpr int kCameraPoints = 3;
constexpr int kEyeIndex = 0;
constexpr int kTargetIndex = 1;
constexpr int kThirdIndex = 2;

bool isLight(const GEN3D* obj) { return obj && (obj->status & kKindSpot); }
bool isCamera(const GEN3D* obj) { return obj && (obj->status & kKindCamera); }
// Exactly one kind: a mask of several bits is refused, because the code below looks up a single
// set or array.
bool validKind(int kind) { return kind == kOccurPoint || kind == kOccurEdge || kind == kOccurFacet; }

// The host's light type decides how many of the four slots are in use.
int lightPointCount(GEN3D* light) {
  POINT3D points[kLightSlots];
  switch (_KRUN_getLightControlPoints(light, points)) {
    case 1:
      return 1;
    case 2:
      return 2;
    default:
      return kLightSlots;
  }
}

// ---- Control nets ---------------------------------------------------------------

int netCount(REP3D* obj, int kind) {
  if (obj->status & kKindCurve) {
    const int n = static_cast<NURBS*>(obj->nurbs)->numPts;
    if (kind == kOccurPoint) return n;
    if (kind == kOccurEdge) return (obj->status & kStatusOpen) ? n : n + 1;
    return 0;
  }
  const auto* patch = static_cast<PATCH_NURBS*>(obj->nurbs);
  const int u = patch->numPtsU, v = patch->numPtsV;
  if (kind == kOccurPoint) return u * v;
  // u * (v - 1) edges run one way and (u - 1) * v the other: a 4 by 3 net has 8 + 9 = 17.
  if (kind == kOccurEdge) return 2 * u * v - u - v;
  if (kind == kOccurFacet) return (u - 1) * (v - 1);
  return 0;
}

// Position of address in an array of elements of size bytes starting at
// base: -1 before the array or off an element boundary.  Computed on the
// integer values so that unrelated pointers are never subtracted.
long long slotOf(const void* address, const void* base, long long size) {
  if (!address || !base) return -1;
  const auto a = reinterpret_cast<uintptr_t>(address), b = reinterpret_cast<uintptr_t>(base);
  if (a < b || (a - b) % uint64_t(size)) return -1;
  return (long long)((a - b) / uint64_t(size));
}

int inRange(long long i, int count) { return i >= 0 && i < count ? int(i) : -1; }

int netPointIndex(REP3D* obj, const void* address) {
  if (obj->status & kKindCurve) {
    const auto* curve = static_cast<NURBS*>(obj->nurbs);
    return inRange(slotOf(address, curve->ctrlPts, sizeof(POINT3D)), curve->numPts);
  }
  // The rows lie back to back in one block: slot = u * numPtsV + v.
  const auto* patch = static_cast<PATCH_NURBS*>(obj->nurbs);
  const int u = patch->numPtsU, v = patch->numPtsV;
  const int slot = inRange(slotOf(address, patch->ctrlPts ? patch->ctrlPts[0] : nullptr, sizeof(POINT3D)), u * v);
  // The view counts along u first, memory along v first. With u = 4 and v = 3, slot 5 is row 1,
  // column 2, so the index is 1 + 2 * 4 = 9. An empty net does not get to the division, since
  // inRange has already answered -1.
  return slot < 0 ? -1 : slot / v + (slot % v) * u;
}

// ---- Own views -------------------------------------------------------------------
// An object's own elements: curves and shapes, lights and cameras.  Groups
// and controlled objects in control-point mode are resolved before.

int facetSearch(REP3D* obj, const void* address) {
  // Facets are packed as a vertex count followed by that many ints, so they are found by stepping
  // from the start: after a first facet of 3 vertices the second begins at position 4. The address
  // must be that of the count itself; a pointer to a vertex inside a facet gives -1.
  int pos = 0;
  for (int f = 0; f < obj->numFacets && pos < obj->facetLen; ++f) {
    if (&obj->facets[pos] == address) return f;
    pos += obj->facets[pos] + 1;
  }
  return -1;
}

// The kind matters for curves and shapes only; a light or camera answers with its point count
// whatever is asked.
int ownCount(GEN3D* obj, int kind) {
  if (geokern::isRep(obj)) {
    REP3D* rep = geokern::asRep(obj);
    if (geokern::showsCtrlNet(obj)) return netCount(rep, kind);
    if (kind == kOccurPoint) return rep->numPts;
    if (kind == kOccurEdge) return rep->numEdges;
    if (kind == kOccurFacet) return rep->numFacets;
    return 0;
  }
  if (isLight(obj)) return lightPointCount(obj);
  if (isCamera(obj)) return kCameraPoints;
  return 0;
}

// Index of the element at the address in the object's own view, or -1 when
// it is none of them.
int ownIndex(GEN3D* obj, const void* address, int kind) {
  if (geokern::isRep(obj)) {
    REP3D* rep = geokern::asRep(obj);
    if (geokern::showsCtrlNet(obj)) return kind == kOccurPoint ? netPointIndex(rep, address) : -1;
    if (kind == kOccurPoint) return inRange(slotOf(address, rep->points, sizeof(POINT3D)), rep->numPts);
    if (kind == kOccurEdge) return inRange(slotOf(address, rep->edges, sizeof(EDGE)), rep->numEdges);
    if (kind == kOccurFacet) return facetSearch(rep, address);
    return -1;
  }
  if (isLight(obj)) {
    auto* light = static_cast<SPOT3D*>(obj);
    const int n = lightPointCount(obj);
    for (int i = 0; i < n; ++i)
      if (&light->ctrlPts[i] == address) return i;
    return -1;
  }
  if (isCamera(obj)) {
    auto* camera = static_cast<CAMERA3D*>(obj);
    if (address == &camera->eye) return kEyeIndex;
    if (address == &camera->target) return kTargetIndex;
    if (address == &camera->third) return kThirdIndex;
  }
  return -1;
}

// Inverse of ownIndex: the address of element i, or null outside the range. Points and edges are
// indexed directly, while a facet is reached by skipping the i packed records before it, each
// facets[pos] + 1 ints long. A camera differs: an index other than eye or target gives the third
// point.
void* ownElement(GEN3D* obj, int i, int kind) {
  if (geokern::isRep(obj)) {
    REP3D* rep = geokern::asRep(obj);
    if (geokern::showsCtrlNet(obj))
      return kind == kOccurPoint && i >= 0 && i < netCount(rep, kind) ? GetCtrlPtREP3D(obj, i) : nullptr;
    if (i < 0) return nullptr;
    if (kind == kOccurPoint) return i < rep->numPts ? &rep->points[i] : nullptr;
    if (kind == kOccurEdge) return i < rep->numEdges ? &rep->edges[i] : nullptr;
    if (kind != kOccurFacet || i >= rep->numFacets) return nullptr;
    int pos = 0;
    for (int f = 0; f < i && pos < rep->facetLen; ++f) pos += rep->facets[pos] + 1;
    return pos < rep->facetLen ? &rep->facets[pos] : nullptr;
  }
  if (isLight(obj)) return i >= 0 && i < lightPointCount(obj) ? &static_cast<SPOT3D*>(obj)->ctrlPts[i] : nullptr;
  if (isCamera(obj)) {
    auto* camera = static_cast<CAMERA3D*>(obj);
    return i == kEyeIndex ? &camera->eye : i == kTargetIndex ? &camera->target : &camera->third;
  }
  return nullptr;
}

// A light's or camera's tag bytes and their count.
struct OwnTags {
  // Points into the light or camera itself, so writes through bytes and count change the object.
  // Null bytes means that the object has no such tags.
  uint8_t* bytes = nullptr;
  int size = 0;
  int* count = nullptr;
};

OwnTags ownTags(GEN3D* obj) {
  if (isLight(obj)) {
    auto* light = static_cast<SPOT3D*>(obj);
    return {light->tags, kLightSlots, &light->tagged};
  }
  if (isCamera(obj)) {
    auto* camera = static_cast<CAMERA3D*>(obj);
    return {camera->tags, kCameraPoints, &camera->tagged};
  }
  return {};
}

// Anything that is not the point or edge kind gets the facet set, so callers check kind first or
// pass one of the three constants.
Occur* setOf(REP3D* obj, int kind) {
  return kind == kOccurPoint ? &obj->ptOccur : kind == kOccurEdge ? &obj->edgeOccur : &obj->facetOccur;
}

// ---- Resolution through groups and control trees ---------------------------------

struct Element {
  GEN3D* owner = nullptr;  // an object showing its own view
  int local = -1;
};

int viewCount(GEN3D* obj, int kind);

// Members' counts one after another, depth first.
int flatCount(GEN3D* group, int kind) {
  int total = 0;
  geokern::walkMembers(group, [&](GEN3D* m) {
    total += viewCount(m, kind);
    return false;
  });
  return total;
}

// A control group shows its members one after another; a group alone has no
// count of its own.
int viewCount(GEN3D* obj, int kind) {
  if (GEN3D* ctrl = geokern::shownCtrlTree(obj)) return geokern::isGroup(ctrl) ? flatCount(ctrl, kind) : viewCount(ctrl, kind);
  return geokern::isGroup(obj) ? 0 : ownCount(obj, kind);
}

// Element i of a group's flattened member list.
Element flatElement(GEN3D* group, int i, int kind) {
  Element found;
  int total = 0;
  // Returning true ends the walk. With members of 8 and 4 points, i = 9 passes the first, total
  // becomes 8, and the second is found with local index 1. An index past the last member leaves
  // the owner null.
  geokern::walkMembers(group, [&](GEN3D* m) {
    const int c = viewCount(m, kind);
    if (i < total + c) {
      found = {m, i - total};
      return true;
    }
    total += c;
    return false;
  });
  return found;
}

// The object whose own view holds element i of obj's view.
Element resolve(GEN3D* obj, int i, int kind) {
  // Each round goes one level down: to the shown control tree, or from a group to the member
  // holding the element, with local rebased to that member. The loop ends at an object that is
  // neither, or with a null owner when the index lies beyond a group's elements. The range within
  // the final object is left to ownElement.
  Element e{obj, i};
  while (e.owner) {
    if (GEN3D* ctrl = geokern::shownCtrlTree(e.owner)) e.owner = ctrl;
    else if (geokern::isGroup(e.owner)) e = flatElement(e.owner, e.local, kind);
    else break;
  }
  return e;
}

// A controlled object in control-point mode hands element i on to its
// control tree; anything else keeps it.
Element redirectCtrl(GEN3D* obj, int i, int kind) {
  // Unlike resolve, this does not search a plain group: it comes back as its own owner.
  GEN3D* ctrl = geokern::shownCtrlTree(obj);
  return ctrl ? resolve(ctrl, i, kind) : Element{obj, i};
}

int viewIndex(GEN3D* obj, const void* address, int kind);

int flatIndex(GEN3D* group, const void* address, int kind) {
  int total = 0, found = -1;
  geokern::walkMembers(group, [&](GEN3D* m) {
    const int j = viewIndex(m, address, kind);
    // total moves only past members without the address, so on a hit it is the number of elements
    // before that member.
    if (j >= 0) found = total + j;
    else total += viewCount(m, kind);
    return found >= 0;
  });
  return found;
}

// Index of the address in obj's view, -1 when it is none of its elements.
int viewIndex(GEN3D* obj, const void* address, int kind) {
  if (GEN3D* ctrl = geokern::shownCtrlTree(obj)) obj = ctrl;
  return geokern::isGroup(obj) ? flatIndex(obj, address, kind) : ownIndex(obj, address, kind);
}

// ---- Tagging one element of an object's own view ---------------------------------------

// A set not in use is sized to the view, which may be a control net.
Occur* setInUse(REP3D* obj, int kind) {
  Occur* s = setOf(obj, kind);
  if (!HasOccur(s)) {
    FreeOccur(s);
    // Has to happen before MarkOccurREP3D runs, because that would size an unused set by the
    // object's own element count instead.
    AllocOccur(s, ownCount(obj, kind));
  }
  return s;
}

// Keeps the NURBS selection in step with a tag change on a control net; 1 reports an added tag, 0
// a removed one.
void followNet(GEN3D* obj, bool added) {
  if (geokern::showsCtrlNet(obj)) Update_NURBS_Selection(obj, added ? 1 : 0);
}

// The count of a light or camera is the number of its bytes not zero.
void setOwnTag(const OwnTags& t, int i, uint8_t bits) {
  if (t.bytes[i] == 0) ++*t.count;
  t.bytes[i] |= bits;
}

void clearOwnTag(const OwnTags& t, int i, uint8_t bits) {
  const uint8_t before = t.bytes[i];
  t.bytes[i] &= uint8_t(~bits);
  if (before && !t.bytes[i]) --*t.count;
}

enum class TagOp { Set, Clear, Toggle };

// Tagging by index ends here, with obj already the owner of the element. For curves and shapes,
// setting bits that are all present or clearing bits that are all absent returns early, so
// followNet is not called for it.
void tagOwn(GEN3D* obj, int kind, int i, uint8_t bits, TagOp op) {
  if (!obj || i < 0 || !validKind(kind)) return;
  if (geokern::isRep(obj)) {
    REP3D* rep = geokern::asRep(obj);
    if (op == TagOp::Clear) {
      Occur* s = setOf(rep, kind);
      // An unused set is not allocated just to be cleared, and the range test keeps HasTagOccur
      // from growing the set.
      if (!HasOccur(s) || i >= s->count || !HasTagOccur(s, i, bits)) return;
      UnmarkOccurREP3D(rep, kind, i, bits);
      followNet(obj, false);
      return;
    }
    Occur* s = setInUse(rep, kind);
    // Toggle clears when one of the bits is present, even if others are not: with bits 0x3, a byte
    // of 0x1 goes to 0.
    const bool clear = op == TagOp::Toggle ? HasTagOccur(s, i, bits) : false;
    if (op == TagOp::Set && IsTagOccur(s, i, bits)) return;
    if (clear) UnmarkOccurREP3D(rep, kind, i, bits);
    else MarkOccurREP3D(rep, kind, i, bits);
    followNet(obj, !clear);
    return;
  }
  const OwnTags t = ownTags(obj);
  if (!t.bytes || i >= t.size) return;
  const bool has = (t.bytes[i] & bits) != 0;
  if (op == TagOp::Set && !has) setOwnTag(t, i, bits);
  else if (op == TagOp::Clear && has) clearOwnTag(t, i, bits);
  else if (op == TagOp::Toggle) has ? clearOwnTag(t, i, bits) : setOwnTag(t, i, bits);
}

void tagByIndex(GEN3D* obj, int kind, int i, uint8_t bits, TagOp op) {
  if (!obj || i < 0) return;
  const Element e = redirectCtrl(obj, i, kind);
  tagOwn(e.owner, kind, e.local, bits, op);
}

// Owner and local index of the element at the address in a control tree.
Element ownerInTree(GEN3D* tree, const void* address, int kind) {
  Element e;
  if (kind == kOccurPoint)
    e.local = dataGetVertexLocalIndex(tree, static_cast<const POINT3D*>(address), &e.owner);
  else if (kind == kOccurEdge)
    e.local = dataGetEdgeLocalIndex(tree, static_cast<const int*>(address), &e.owner);
  else if (kind == kOccurFacet)
    e.local = dataGetFacetLocalIndex(tree, static_cast<const int*>(address), &e.owner);
  return e;
}

// Frees the requested sets of the curves and shapes visited. Lights and cameras keep a single tag
// array, so their bytes are zeroed whatever kinds asks for.
void releaseSets(GEN3D* tree, int kinds) {
  // The status is switched on for the walk and off again after it; a return between the two calls
  // would leave it set.
  SetCtrlModeGEN3D(tree, true, kStatusCountedCtrlPoints);
  geokern::walkNodes(tree, kSearchCtrlInstead, [kinds](GEN3D* node) {
    if (geokern::isRep(node)) {
      for (int kind : {kOccurPoint, kOccurEdge, kOccurFacet})
        if (kinds & kind) FreeOccur(setOf(geokern::asRep(node), kind));
    } else if (const OwnTags t = ownTags(node); t.bytes) {
      for (int i = 0; i < t.size; ++i) t.bytes[i] = 0;
      *t.count = 0;
    }
    return false;
  });
  SetCtrlModeGEN3D(tree, false, kStatusCountedCtrlPoints);
}

}  // namespace

// ---- Counts, indices and addresses -------------------------------------------------

int occurGetMax(GEN3D* obj, int kind) { return obj && validKind(kind) ? viewCount(obj, kind) : 0; }

int occurGetMaxPoint(GEN3D* obj) { return occurGetMax(obj, kOccurPoint); }

int occurGetIndex(GEN3D* obj, const void* address, int kind) {
  if (!obj || !validKind(kind)) return -1;
  const int i = viewIndex(obj, address, kind);
  if (i >= 0) return i;
  // Addresses are trusted here: a light or camera names its fallback slot.
  GEN3D* own = geokern::shownCtrlTree(obj) ? geokern::shownCtrlTree(obj) : obj;
  if (isLight(own)) return 0;
  if (isCamera(own)) return kThirdIndex;
  return -1;
}

int occurGetPointIndex(GEN3D* obj, const POINT3D* address) { return occurGetIndex(obj, address, kOccurPoint); }

// The strict counterpart of occurGetIndex: -1 whenever the address is not one of the elements, for
// lights and cameras too.
int occurObjBelongs(GEN3D* obj, const void* address, int kind) {
  return obj && validKind(kind) ? viewIndex(obj, address, kind) : -1;
}

int occurPointBelongs(GEN3D* obj, const POINT3D* address) { return occurObjBelongs(obj, address, kOccurPoint); }

void* occurGetObj(GEN3D* obj, int i, int kind) {
  if (!obj || !validKind(kind)) return nullptr;
  const Element e = resolve(obj, i, kind);
  return e.owner ? ownElement(e.owner, e.local, kind) : nullptr;
}

POINT3D* occurGetPoint(GEN3D* obj, int i) { return static_cast<POINT3D*>(occurGetObj(obj, i, kOccurPoint)); }

// ---- Tags ----------------------------------------------------------------------------

int occurGetTag(GEN3D* obj, int i, int kind) {
  // The result is -1 for a null object, a bad kind or an object that carries no tags, 0 for an
  // index that leads to no element, and otherwise the tag byte.
  if (!obj || !validKind(kind)) return -1;
  if (geokern::isGroup(obj)) return dataGetVertexTag(obj, i);
  const Element e = redirectCtrl(obj, i, kind);
  if (!e.owner) return 0;
  // GetTagOccur may enlarge the set when the local index lies past its end, so this query can
  // change the object.
  if (geokern::isRep(e.owner)) return GetTagOccur(setOf(geokern::asRep(e.owner), kind), e.local);
  const OwnTags t = ownTags(e.owner);
  if (!t.bytes) return -1;
  return e.local >= 0 && e.local < t.size ? t.bytes[e.local] : 0;
}

int occurGetPointTag(GEN3D* obj, int i) { return occurGetTag(obj, i, kOccurPoint); }

// Reads the object's own set: a control tree on show is not followed, and groups, lights and
// cameras give 0.
int occurGetNumTags(GEN3D* obj, int kind) {
  return geokern::isRep(obj) && validKind(kind) ? setOf(geokern::asRep(obj), kind)->tagged : 0;
}

bool occurIsTag(GEN3D* obj, int kind, int i, uint8_t bits) {
  const int tag = occurGetTag(obj, i, kind);
  // The sign test is needed because -1 has every bit set and would otherwise pass as tagged.
  return tag >= 0 && (tag & bits) == bits;
}

bool occurHasTag(GEN3D* obj, int kind, int i, uint8_t bits) {
  const int tag = occurGetTag(obj, i, kind);
  return tag >= 0 && (tag & bits) != 0;
}

bool occurIsPtOccurFlag(GEN3D* obj, int i, uint8_t bits) { return occurHasTag(obj, kOccurPoint, i, bits); }

bool occurIsPtOccur(GEN3D* obj, int i) { return occurIsPtOccurFlag(obj, i, kTagSelected); }

// An edge is judged by its two end points in the point view, not by the edge set. Both ends must
// carry at least one of the bits; Is_in_Occur_Flag settles for one end.
bool IsOccurEdgeFlag(const EDGE* edge, GEN3D* obj, uint8_t bits) {
  return occurIsPtOccurFlag(obj, edge->first, bits) && occurIsPtOccurFlag(obj, edge->second, bits);
}

bool IsOccurEdge(const EDGE* edge, GEN3D* obj) { return IsOccurEdgeFlag(edge, obj, kTagSelected); }

bool Is_in_Occur_Flag(const EDGE* edge, GEN3D* obj, uint8_t bits) {
  return occurIsPtOccurFlag(obj, edge->first, bits) || occurIsPtOccurFlag(obj, edge->second, bits);
}

bool Is_in_Occur(const EDGE* edge, GEN3D* obj) { return Is_in_Occur_Flag(edge, obj, kTagSelected); }

// ---- Tagging by index or address -------------------------------------------------------

void FlagObjByIndex(GEN3D* obj, int kind, int i, uint8_t bits) { tagByIndex(obj, kind, i, bits, TagOp::Set); }

void Flag_point_by_index(GEN3D* obj, int i, uint8_t bits) { FlagObjByIndex(obj, kOccurPoint, i, bits); }

void UnflagObjByIndex(GEN3D* obj, int kind, int i, uint8_t bits) { tagByIndex(obj, kind, i, bits, TagOp::Clear); }

void Unflag_point_by_index(GEN3D* obj, int i, uint8_t bits) { UnflagObjByIndex(obj, kOccurPoint, i, bits); }

void ToggleObjByIndex(GEN3D* obj, int kind, int i, uint8_t bits) { tagByIndex(obj, kind, i, bits, TagOp::Toggle); }

// Three cases in order: a shown control tree is searched for the owner, a group passes the address
// on to the children that hold it, and anything else is tagged directly. The control tree comes
// first because it replaces the object's own elements in the view.
void AddObjOccurFlag(GEN3D* obj, int kind, const void* address, uint8_t bits) {
  if (!obj || !validKind(kind)) return;
  if (GEN3D* ctrl = geokern::shownCtrlTree(obj)) {
    const Element e = ownerInTree(ctrl, address, kind);
    if (e.owner) FlagObjByIndex(e.owner, kind, e.local, bits);
    return;
  }
  if (geokern::isGroup(obj)) {
    // The membership test keeps the fallback of occurGetIndex from tagging a point of a light or
    // camera that does not hold the address.
    for (GEN3D* c = geokern::firstChild(obj); c; c = c->next)
      if (occurObjBelongs(c, address, kind) >= 0) AddObjOccurFlag(c, kind, address, bits);
    return;
  }
  FlagObjByIndex(obj, kind, occurGetIndex(obj, address, kind), bits);
}

void Ajoute_point_occur_flag(GEN3D* obj, const POINT3D* address, uint8_t bits) {
  AddObjOccurFlag(obj, kOccurPoint, address, bits);
}

void Ajoute_point_occur(GEN3D* obj, const POINT3D* address) { Ajoute_point_occur_flag(obj, address, kTagSelected); }

// Groups are left untouched here, unlike in AddObjOccurFlag, so the caller has to pass the member
// itself.
void SubObjOccurFlag(GEN3D* obj, int kind, const void* address, uint8_t bits) {
  if (!obj || !validKind(kind) || geokern::isGroup(obj)) return;
  if (GEN3D* ctrl = geokern::shownCtrlTree(obj)) {
    const Element e = ownerInTree(ctrl, address, kind);
    if (e.owner) UnflagObjByIndex(e.owner, kind, e.local, bits);
    return;
  }
  UnflagObjByIndex(obj, kind, occurGetIndex(obj, address, kind), bits);
}

void Supprime_point_occur_flag(GEN3D* obj, const POINT3D* address, uint8_t bits) {
  SubObjOccurFlag(obj, kOccurPoint, address, bits);
}

void Supprime_point_occur(GEN3D* obj, const POINT3D* address) {
  Supprime_point_occur_flag(obj, address, kTagSelected);
}

// Numbers the points of the whole tree in walk order. With nodes of 4 and 6 points, i = 7 is point
// 3 of the second. A node without points adds 0 and cannot be chosen, and an index past the end
// tags nothing.
void occurAddByIndex(GEN3D* tree, int i) {
  if (i < 0) return;
  Element found;
  int total = 0;
  geokern::walkNodes(tree, kSearchCtrlInstead, [&](GEN3D* node) {
    const int c = occurGetMaxPoint(node);
    if (i < total + c) found = {node, i - total};
    else total += c;
    return found.owner != nullptr;
  });
  if (found.owner) Ajoute_point_occur(found.owner, occurGetPoint(found.owner, found.local));
}

// ---- Life cycle of an object's sets -------------------------------------------------------

void Init_occur(GEN3D* obj) {
  // InitOccur overwrites the fields without freeing, so the object's sets must not own memory at
  // this point.
  if (!geokern::isRep(obj)) return;
  for (int kind : {kOccurPoint, kOccurEdge, kOccurFacet}) InitOccur(setOf(geokern::asRep(obj), kind));
}

// CopyOccur overwrites each target set without releasing it, so dst must not own tags on entry.
void Dupliquer_occur(GEN3D* dst, GEN3D* src) {
  if (!geokern::isRep(dst) || !geokern::isRep(src)) return;
  for (int kind : {kOccurPoint, kOccurEdge, kOccurFacet}) CopyOccur(setOf(geokern::asRep(dst), kind), setOf(geokern::asRep(src), kind));
}

void Validate_Occur(GEN3D* obj, OCCUR_BLOCK_FN fn) {
  if (!geokern::isRep(obj) || !fn) return;
  for (int kind : {kOccurPoint, kOccurEdge, kOccurFacet})
    if (const Occur* s = setOf(geokern::asRep(obj), kind); HasOccur(s)) fn(s->tags);
}

// Leaves edge and facet sets alone, but the tags of lights and cameras are cleared as well.
void Libere_occur(GEN3D* tree) { releaseSets(tree, kOccurPoint); }

void FreeAllOccur(GEN3D* tree) { releaseSets(tree, kOccurPoint | kOccurEdge | kOccurFacet); }
