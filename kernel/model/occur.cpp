// Occurrence tag sets and the per-object operations on a curve's or shape's
// three sets.
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstring>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "model_internal.h"

using geokern::releaseOwned;

namespace {

// Run-time tag bits are handed out by doubling from here (0x80 first).
constexpr uint32_t kFirstFreeTag = 0x40;
uint32_t gTagCounter = kFirstFreeTag;

// Derives both counts from the bytes: tagged is the number of bytes that are not zero, selected
// the number with kTagSelected set. ReallocOccur and MemsetOccur call it after changing bytes in
// bulk; single changes keep the counts in step through setBits and clearBits instead.
void recount(Occur* s) {
  s->tagged = s->selected = 0;
  if (!s->tags) return;
  for (int i = 0; i < s->count; ++i) {
    if (s->tags[i]) ++s->tagged;
    if (s->tags[i] & kTagSelected) ++s->selected;
  }
}

// Grows the set by doubling until it covers index i; false when no int
// count can cover it.
bool growToCover(Occur* s, int i) {
  if (i < s->count) return true;
  if (i == INT_MAX) return false;
  // Starting from at least 1 keeps the doubling from sticking at zero, and long long lets it pass
  // INT_MAX before the cap below. From a count of 5, index 12 gives 10, then 20.
  long long n = s->count > 0 ? s->count : 1;
  while (n <= i) n *= 2;
  ReallocOccur(s, int(std::min<long long>(n, INT_MAX)));
  return true;
}

// Steps 3 and 4 of marking: the counts follow the byte.
void setBits(Occur* s, uint8_t& byte, uint8_t bits) {
  if (byte == bits) return;
  if (byte == 0) ++s->tagged;
  if (!(byte & kTagSelected) && (bits & kTagSelected)) ++s->selected;
  byte |= bits;
}

// The selected count falls only when kTagSelected really goes, and the tagged count only when the
// last bit does: 0x3 less 0x1 leaves 0x2, which is still tagged.
void clearBits(Occur* s, uint8_t& byte, uint8_t bits) {
  if (!(byte & bits)) return;
  const uint8_t old = byte;
  byte &= uint8_t(~bits);
  if ((old & kTagSelected) && !(byte & kTagSelected)) --s->selected;
  if (byte == 0) --s->tagged;
}

void markOne(Occur* s, int i, uint8_t bits) {
  // The order matters: a set without tags is not grown, and the byte is looked up after growth
  // because ReallocOccur may move the block.
  if (i < 0 || !s->tags || !growToCover(s, i)) return;
  setBits(s, s->tags[i], bits);
}

void unmarkOne(Occur* s, int i, uint8_t bits) {
  if (i < 0 || i >= s->count || !s->tags) return;
  clearBits(s, s->tags[i], bits);
}

// The set of the first element type present in kind, with its element count.
Occur* pickSet(REP3D* obj, int kind, int* elements) {
  if (kind & kOccurPoint) {
    *elements = obj->numPts;
    return &obj->ptOccur;
  }
  if (kind & kOccurEdge) {
    *elements = obj->numEdges;
    return &obj->edgeOccur;
  }
  if (kind & kOccurFacet) {
    *elements = obj->numFacets;
    return &obj->facetOccur;
  }
  return nullptr;
}

// A set not in use gets tags for the object's current element count.
void ensureInUse(Occur* s, int elements) {
  if (HasOccur(s)) return;
  FreeOccur(s);
  AllocOccur(s, elements);
}

// Null only when kind holds none of the three element bits. An unused set is allocated on the way,
// so even unmarking through it can allocate.
Occur* usableSet(REP3D* obj, int kind) {
  int elements = 0;
  Occur* s = pickSet(obj, kind, &elements);
  if (s) ensureInUse(s, elements);
  return s;
}

template <class Fn>
void forEachSetOf(REP3D* obj, int kinds, Fn fn) {
  for (int kind : {kOccurPoint, kOccurEdge, kOccurFacet})
    if (kinds & kind) fn(usableSet(obj, kind));
}

}  // namespace

void InitOccur(Occur* s) { *s = Occur{}; }

// Overwrites the pointer without releasing it and leaves tagged and selected as they are, so the
// set must be empty on entry.
void AllocOccur(Occur* s, int n) {
  s->count = n;
  s->tags = static_cast<uint8_t*>(geokern::allocUntracked(n, 1));
}

void ReallocOccur(Occur* s, int n) {
  if (n <= 0) {
    releaseOwned(s->tags);
    s->tags = nullptr;
    s->count = 0;
    s->tagged = s->selected = 0;
    return;
  }
  const int old = s->tags ? s->count : 0;
  s->tags = static_cast<uint8_t*>(Realloc(s->tags, n));
  // Only the added bytes are cleared; tags below the old count stay. A set without tags has no old
  // bytes, whatever its count says.
  if (n > old) std::memset(s->tags + old, 0, size_t(n - old));
  s->count = n;
  recount(s);
}

void FreeOccur(Occur* s) {
  releaseOwned(s->tags);
  *s = Occur{};
}

// A source with nothing tagged releases the destination, which then holds no tags at all rather
// than a block of zeros.
void AffectOccur(Occur* d, const Occur* s) {
  if (s->tagged == 0 || !s->tags || s->count <= 0) {
    FreeOccur(d);
    return;
  }
  d->tags = static_cast<uint8_t*>(Realloc(d->tags, s->count));
  std::memcpy(d->tags, s->tags, size_t(s->count));
  d->count = s->count;
  d->selected = s->selected;
  d->tagged = s->tagged;
}

// Overwrites d without releasing what it owned; a caller holding tags there must free them first,
// as MemsetOccur does.
void CopyOccur(Occur* d, const Occur* s) {
  *d = Occur{s->count, s->tagged, s->selected, nullptr};
  if (s->count > 0 && s->tags) {
    d->tags = static_cast<uint8_t*>(Alloc(s->count, 1));
    std::memcpy(d->tags, s->tags, size_t(s->count));
  }
}

void MemsetOccur(Occur* d, const Occur* s) {
  // A larger destination keeps its size and its bytes beyond the source's count, so the source's
  // counts need not fit it; hence the recount.
  if (s->count > 0 && s->tags && d->tags && d->count >= s->count) {
    std::memcpy(d->tags, s->tags, size_t(s->count));
    recount(d);
    return;
  }
  // The smaller destination's own tags would otherwise be lost.
  FreeOccur(d);
  CopyOccur(d, s);
}

uint8_t GetTagOccur(Occur* s, int i) {
  // Reading past the end enlarges the set with zero bytes, so even a query can move s->tags.
  if (i < 0 || !s->tags || !growToCover(s, i)) return 0;
  return s->tags[i];
}

bool HasTagOccur(Occur* s, int i, uint8_t bits) { return (GetTagOccur(s, i) & bits) != 0; }

bool IsTagOccur(Occur* s, int i, uint8_t bits) { return (GetTagOccur(s, i) & bits) == bits; }

void ResetOccur(Occur* s) {
  if (!s->tags) return;
  std::memset(s->tags, 0, size_t(s->count));
  s->tagged = s->selected = 0;
}

void MarkAllOccur(Occur* s, uint8_t bits) {
  if (!s->tags) return;
  for (int i = 0; i < s->count; ++i) setBits(s, s->tags[i], bits);
}

void UnmarkAllOccur(Occur* s, uint8_t bits) {
  if (!s->tags) return;
  for (int i = 0; i < s->count; ++i) clearBits(s, s->tags[i], bits);
}

bool HasOccur(const Occur* s) { return s->count > 0 && s->tags; }

bool HasSelectedOccur(const Occur* s) { return s->selected > 0; }

bool IsValidOccur(const Occur* s) {
  if (!s->tags) return true;
  if (s->tagged < 0 || s->selected < 0 || s->tagged > s->count || s->selected > s->count) return false;
  // The copy shares the tag bytes but has its own counts, so recount leaves s unchanged.
  Occur recounted = *s;
  recount(&recounted);
  return recounted.tagged == s->tagged && recounted.selected == s->selected;
}

uint32_t NewOccurTag(void) {
  gTagCounter *= 2;
  return gTagCounter;
}

// Takes back the newest bit, so tags have to be given up in the reverse order of NewOccurTag. The
// result is the counter after halving: after one NewOccurTag (0x80) it is 0x40 again.
uint32_t DeleteLastOccurTag(void) {
  gTagCounter /= 2;
  return gTagCounter;
}

void MarkOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits) {
  if (Occur* s = usableSet(obj, kind)) markOne(s, i, bits);
}

void UnmarkOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits) {
  if (Occur* s = usableSet(obj, kind)) unmarkOne(s, i, bits);
}

void ToggleOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits) {
  Occur* s = usableSet(obj, kind);
  if (!s) return;
  // One of the bits being set is enough to make the toggle clear them all.
  if (HasTagOccur(s, i, bits)) unmarkOne(s, i, bits);
  else markOne(s, i, bits);
}

void MarkAllOccurREP3D(REP3D* obj, int kinds, uint8_t bits) {
  forEachSetOf(obj, kinds, [&](Occur* s) { MarkAllOccur(s, bits); });
}

void UnmarkAllOccurREP3D(REP3D* obj, int kinds, uint8_t bits) {
  forEachSetOf(obj, kinds, [&](Occur* s) { UnmarkAllOccur(s, bits); });
}

bool HasTagOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits) {
  if (kind != kOccurPoint && kind != kOccurEdge && kind != kOccurFacet) return false;
  int elements = 0;
  // Uses pickSet rather than usableSet, so asking about an unused set does not allocate it. The
  // kind was checked above, so s is not null.
  Occur* s = pickSet(obj, kind, &elements);
  return HasOccur(s) && HasTagOccur(s, i, bits);
}

bool IsValidOccurREP3D(GEN3D* obj) {
  if (!geokern::isRep(obj)) return true;
  REP3D* rep = geokern::asRep(obj);
  if ((obj->status & kCtrlSmoothing) && (obj->status & kStatusCtrlPoints)) {
    if (!geokern::isRep(rep->ctrl)) return true;
    rep = geokern::asRep(rep->ctrl);
  }
  return IsValidOccur(&rep->ptOccur) && IsValidOccur(&rep->edgeOccur) && IsValidOccur(&rep->facetOccur);
}
