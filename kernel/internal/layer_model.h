// The object model's internals that the geometry families and the tools
// above them share: kind checks and casts, what an object in control-point
// mode shows, groups of per-child results, owned and untracked blocks, the
// rebuild of a tree leaf by leaf, facet-list walks that never leave the
// list, scratch blocks, screen-record sizing, tag-set compaction and tree
// walks that take a lambda.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/occur.h"

namespace geokern {

inline bool isRep(const GEN3D* obj) { return obj && (obj->status & (kKindCurve | kKindShape)); }
inline bool isGroup(const GEN3D* obj) { return obj && (obj->status & kKindGroup); }
inline bool isCurve(const GEN3D* obj) { return obj && (obj->status & kKindCurve); }
inline bool isShape(const GEN3D* obj) { return obj && (obj->status & kKindShape); }
inline bool isNurbsCurve(const GEN3D* obj) { return isCurve(obj) && (obj->status & kStatusNurbs); }
inline REP3D* asRep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline GROUP3D* asGroup(GEN3D* obj) { return static_cast<GROUP3D*>(obj); }
inline GEN3D* firstChild(GEN3D* obj) { return isGroup(obj) ? asGroup(obj)->child : nullptr; }
// A curve or shape whose geometry its NURBS record defines.
inline bool isNurbsBacked(GEN3D* obj) { return isRep(obj) && (obj->status & kStatusNurbs) && asRep(obj)->nurbs; }

// Controlled and edited through its control object (control-point mode).
inline bool inCtrlPointMode(const GEN3D* obj) {
  return (obj->status & kCtrlModes) && (obj->status & kStatusCtrlPoints);
}
inline GEN3D* ctrlOf(GEN3D* obj) { return isRep(obj) ? asRep(obj)->ctrl : nullptr; }

// A group of fn(child) over the group's children that give an object
// (Group_GEN3D without copies, so a single result stands alone); null when
// none does.
template <class Fn>
GEN3D* groupOfResults(GEN3D* group, Fn fn) {
  ARRAY parts = nullptr;
  for (GEN3D* c = asGroup(group)->child; c; c = c->next)
    if (GEN3D* r = fn(c)) parts = arrayAddEntry(parts, r);
  GEN3D* result = parts ? Group_GEN3D(parts, false) : nullptr;
  Free(parts);
  return result;
}

// The control tree whose elements a controlled object in control-point mode
// shows; null for every other object (one without a control object shows
// its own elements, as the traversals treat it).
inline GEN3D* shownCtrlTree(GEN3D* obj) { return isRep(obj) && inCtrlPointMode(obj) ? ctrlOf(obj) : nullptr; }

// A NURBS-backed curve or shape in control-point mode that shows its control
// net (unless it shows a control tree, which comes first).
inline bool showsCtrlNet(GEN3D* obj) {
  return isRep(obj) && (obj->status & kStatusNurbs) && (obj->status & kStatusCtrlPoints) && asRep(obj)->nurbs &&
         !shownCtrlTree(obj);
}

// Zero-filled block that lives with its object, outside every garbage set.
void* allocUntracked(int count, int size);
// Releases a block owned by an object whatever set it was registered in:
// the current set forgets it, then the block is released.  Used for the
// long-lived blocks (tag bytes, topology tables) that Free would keep while a
// tool's set is current.
void releaseOwned(void* block);
// Releases an object owned by another (a control object, a cached level)
// whatever garbage set holds its blocks.
void releaseOwnedObject(GEN3D* obj);

// A new smoothed object of the kind (curve or shape) that takes source over
// as its control object: header from the source (a control set-up it
// carries is not inherited), a zero-filled untracked SMOOTHING of the
// scheme as its control info, and the smoothing mode as its only control
// mode.  The caller fills the record's other fields and builds the object.
REP3D* newSmoothedOver(GEN3D* source, uint32_t kind, uint32_t scheme);

// The tree rebuilt leaf by leaf (the smoothing of a whole tree): a group
// gives a new group with the source's header whose children are the results
// of its children in order, a null result left out; a leaf gives leaf(obj).
// Each child's link is read before its leaf step, which may take the child
// over as a control object and so clear the link.
template <class LeafStep>
GEN3D* rebuildTree(GEN3D* tree, const LeafStep& leaf) {
  if (!tree) return nullptr;
  if (!isGroup(tree)) return leaf(tree);
  GEN3D* group = Init_GEN3D(kKindGroup, tree);
  GEN3D** link = &asGroup(group)->child;
  for (GEN3D* c = asGroup(tree)->child; c;) {
    GEN3D* following = c->next;
    *link = rebuildTree(c, leaf);
    if (*link) link = &(*link)->next;
    c = following;
  }
  return group;
}

// A copy of the object standing alone (its next link cleared); null when
// the copy fails.
inline GEN3D* detachedCopy(GEN3D* obj) {
  GEN3D* copy = Copy_GEN3D(obj);
  if (copy) copy->next = nullptr;
  return copy;
}

// Calls fn(facet, at, corners, k) for each facet of the list, at being the
// position of its count word; a count that is negative or runs past the
// list ends the walk, so a broken list is read only as far as it is whole.
template <class Fn>
void forEachFacetOf(const REP3D* rep, Fn fn) {
  const int* list = rep->facets;
  if (!list) return;
  for (int f = 0, at = 0; f < rep->numFacets && at < rep->facetLen; ++f) {
    const int k = list[at];
    if (k < 0 || k > rep->facetLen - at - 1) return;
    fn(f, at, list + at + 1, k);
    at += k + 1;
  }
}

inline bool isPointIndex(const REP3D* rep, int i) { return i >= 0 && i < rep->numPts; }

// Tracking suspended for the scope: blocks made inside live with their
// object.  A fatal error has already emptied the suspension stack when it
// unwinds through here, so the pair is closed only on a normal exit.
class UntrackedScope {
 public:
  UntrackedScope() : unwinding_(std::uncaught_exceptions()) { garbyEnterSafe(); }
  ~UntrackedScope() {
    if (std::uncaught_exceptions() == unwinding_) garbyGoOutSafe();
  }
  UntrackedScope(const UntrackedScope&) = delete;
  UntrackedScope& operator=(const UntrackedScope&) = delete;

 private:
  int unwinding_;
};

// A zero-filled block of n elements from the current garbage set, released
// when the scope ends (a fatal error unwinding through it included).  A
// block made while tracking was suspended belongs to no set and is released
// as such: the set current when the scope ends may be another one.
template <class T>
class Scratch {
 public:
  explicit Scratch(int n)
      : data_(n > 0 ? static_cast<T*>(Alloc(n, int(sizeof(T)))) : nullptr), tracked_(gGarbage != nullptr) {}
  ~Scratch() {
    if (tracked_) Free(data_);
    else FreeSafe(data_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* get() const { return data_; }
  T& operator[](int i) const { return data_[i]; }
  // Hands the block over to the caller.
  T* release() {
    T* d = data_;
    data_ = nullptr;
    return d;
  }

 private:
  T* data_;
  bool tracked_;
};

// Screen records resized to n; records past the old count are zero.
inline void sizeScreenRecords(REP3D* rep, int oldCount, int n) {
  if (n <= 0) {
    Free(rep->proj);
    rep->proj = nullptr;
    return;
  }
  rep->proj = static_cast<PROJ_POINT*>(Realloc(rep->proj, n * int(sizeof(PROJ_POINT))));
  if (n > oldCount) std::memset(rep->proj + (oldCount > 0 ? oldCount : 0), 0,
                                size_t(n - (oldCount > 0 ? oldCount : 0)) * sizeof(PROJ_POINT));
}

// Keeps the tag bytes of the elements with keep[i] set, in order, so that the
// tags follow their elements through a removal; the set ends with newCount
// entries.  A set not in use stays so.
inline void compactOccur(Occur* s, const bool* keep, int oldCount, int newCount) {
  if (!s->tags) return;
  int n = 0;
  for (int i = 0; i < oldCount && i < s->count; ++i)
    if (keep[i]) s->tags[n++] = s->tags[i];
  if (n < s->count) std::memset(s->tags + n, 0, size_t(s->count - n));
  ReallocOccur(s, newCount);
}

// A set in use follows its element count.
inline void fitOccur(Occur* s, int n) {
  if (s->tags && s->count != n) ReallocOccur(s, n);
}

// Releases every array of a curve's or shape's mesh, its tag sets and its
// topology; the counts become 0.
void emptyMesh(REP3D* rep);

// Search_Group_GEN3D / Search_Group_REP3D with a callable answering true to
// stop; the answer is true when it stopped.
template <class Fn>
bool walkNodes(GEN3D* tree, int mode, Fn&& fn) {
  auto thunk = [](GEN3D* node, void* user) -> uint8_t {
    return (*static_cast<std::remove_reference_t<Fn>*>(user))(node);
  };
  return tree && Search_Group_GEN3D(tree, thunk, &fn, mode);
}

template <class Fn>
bool walkLeaves(GEN3D* tree, int mode, Fn&& fn) {
  auto thunk = [](GEN3D* node, void* user) -> uint8_t {
    return (*static_cast<std::remove_reference_t<Fn>*>(user))(node);
  };
  return tree && Search_Group_REP3D(tree, thunk, &fn, mode);
}

}  // namespace geokern
