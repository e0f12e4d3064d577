// Occurrence tag sets: one tag byte per element of one element type of a
// curve or shape, with running counts of tagged and selected elements.
//
// Invariants: tagged is the number of non-zero bytes and selected the number
// of bytes with kTagSelected; both stay within count.  A set is in use when
// count > 0 and tags is not null.  Tags made by AllocOccur are untracked so
// that they live as long as their object; growth goes through Realloc.
#pragma once

#include <cstdint>

#include "geokern/object.h"

// Tag bits.  Only kTagSelected feeds the selected count.
constexpr uint8_t kTagSelected = 0x01;
constexpr uint8_t kTagSubdivEdge = 0x02;
constexpr uint8_t kTagHidden = 0x04;
constexpr uint8_t kTagTension = 0x08;  // the control elements a change of blending weights applies to
constexpr uint8_t kTagSmoothEdge = 0x10;
constexpr uint8_t kTagCrease = 0x20;
constexpr uint8_t kTagWork = 0x40;
constexpr uint8_t kTagChanged = 0x80;
// Bits the fillet reads with a meaning of its own: the fillet mark on
// edges and corner points shares the tension bit, and a point picked for a
// radius change shares the work bit.
constexpr uint8_t kTagFilletMark = kTagTension;
constexpr uint8_t kTagFilletRadiusPick = kTagWork;

// Element type codes; bits, combined where a function says so.
constexpr int kOccurPoint = 1;
constexpr int kOccurEdge = 2;
constexpr int kOccurFacet = 4;

GEOKERN_BEGIN_C

// ---- One set -----------------------------------------------------------------

// All four fields zero.
GEOKERN_API void InitOccur(Occur* s);
// count := n and n zero tag bytes, untracked; the counts are left as they are.
GEOKERN_API void AllocOccur(Occur* s, int n);
// count := n; the tags resized (new bytes zero) and both counts recounted.
GEOKERN_API void ReallocOccur(Occur* s, int n);
// Releases the tags; all fields zero.
GEOKERN_API void FreeOccur(Occur* s);
// d takes s's count and selected; when s has no tagged element d is released
// (all zero), otherwise d's tags are resized to s's count and s's copied.
GEOKERN_API void AffectOccur(Occur* d, const Occur* s);
// d takes s's fields with a fresh copy of its tags; d is taken as empty (its
// former tags are neither used nor released).
GEOKERN_API void CopyOccur(Occur* d, const Occur* s);
// When d covers at least s's count, s's bytes are copied over d's first ones
// and d's counts recounted; otherwise CopyOccur(d, s).
GEOKERN_API void MemsetOccur(Occur* d, const Occur* s);
// Tag byte of element i: 0 for i < 0 or without tags; an index at or beyond
// count first grows the set (doubling) until it covers i.
GEOKERN_API uint8_t GetTagOccur(Occur* s, int i);
// Whether element i's byte shares a bit with bits / has all of bits.
GEOKERN_API bool HasTagOccur(Occur* s, int i, uint8_t bits);
GEOKERN_API bool IsTagOccur(Occur* s, int i, uint8_t bits);
// Every byte zero and both counts 0 (count kept); nothing without tags.
GEOKERN_API void ResetOccur(Occur* s);
// Sets / clears bits on every element, keeping the counts right.
GEOKERN_API void MarkAllOccur(Occur* s, uint8_t bits);
GEOKERN_API void UnmarkAllOccur(Occur* s, uint8_t bits);
GEOKERN_API bool HasOccur(const Occur* s);
GEOKERN_API bool HasSelectedOccur(const Occur* s);
// A set without tags is valid; otherwise the counts are within count and
// equal to a recount of the bytes.
GEOKERN_API bool IsValidOccur(const Occur* s);
// Hands out the next run-time tag bit (kTagChanged first) and gives the last one
// back (returning the new value; 0 stays 0).  One such tag at a time.
GEOKERN_API uint32_t NewOccurTag(void);
GEOKERN_API uint32_t DeleteLastOccurTag(void);

// ---- The three sets of a curve or shape --------------------------------------------
// Single-element functions use the first of kOccurPoint, kOccurEdge,
// kOccurFacet present in kind and do nothing when none is.  A set not in use
// is first given tags for the object's current number of elements.

// Sets bits on element i (the set grows to cover i; negative i ignored).
GEOKERN_API void MarkOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits);
// Clears bits on element i; indices outside the set are ignored.
GEOKERN_API void UnmarkOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits);
// Clears bits when element i has any of them, else sets them.
GEOKERN_API void ToggleOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits);
// MarkAllOccur / UnmarkAllOccur on every set of the kinds mask.
GEOKERN_API void MarkAllOccurREP3D(REP3D* obj, int kinds, uint8_t bits);
GEOKERN_API void UnmarkAllOccurREP3D(REP3D* obj, int kinds, uint8_t bits);
// kind exactly 1, 2 or 4: whether element i has any of bits; creates nothing.
GEOKERN_API bool HasTagOccurREP3D(REP3D* obj, int kind, int i, uint8_t bits);
// IsValidOccur of the three sets of a curve or shape (of its control object
// for a smoothed object in control-point mode); any other object is valid.
GEOKERN_API bool IsValidOccurREP3D(GEN3D* obj);

GEOKERN_END_C
