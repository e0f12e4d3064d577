// Attribute chunks: an object's material and rendering attributes packed in
// one block, kept as the object's stamp ('attr', 'tutu').
//
// Layout (every field a 32-bit little-endian word, nothing in between):
//   chunk  = total size in bytes (header included), entry count, entries
//   entry  = entry size (12 + value size), type key, class key, value
// The value size follows from the type key (attrGetSizeofType).  Classes
// form exclusive groups: an attribute of one class of a group removes the
// attributes of the group's other classes ({'WOOD', 'MARB'}: a wood
// material excludes marble).  Chunks are allocated with Alloc; a function
// that changes a chunk returns a new block and releases the one it was
// given.  A broken chunk is read up to its first entry whose size
// disagrees with its type or runs past the chunk's size.
#pragma once

#include <cstdint>

#include "geokern/types.h"

struct ATTR_CHUNK {
  uint32_t size;   // bytes, header included
  uint32_t count;  // entries that follow
};

struct ATTR_ENTRY {
  uint32_t size;  // 12 + value size
  uint32_t type;
  uint32_t attrClass;
};

// Bytes of an empty chunk, and of an entry before its value.
constexpr int kAttrChunkHeader = 8;
constexpr int kAttrEntryHeader = 12;
// The stamp key under which an object keeps its chunk.
constexpr uint32_t kAttrStampClass = fourcc("attr");
constexpr uint32_t kAttrStampName = fourcc("tutu");

// Visitor of attrTraversalChunk; true stops the walk.
typedef bool (*ATTR_VISITOR)(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass, void* value, int user);

GEOKERN_BEGIN_C

// Value size of the type: 12 colours, vectors and rotations, 20 strings,
// 4 for the others and for a type not in the table.
GEOKERN_API int attrGetSizeofType(uint32_t type);
// Kind code of the type: 0 vector, 1 rotation, 2 scalar, 3 enumeration (and
// unknown types), 4 string, 5 colour, 6 date.
GEOKERN_API int attrGetOpcodeType(uint32_t type);
// A new chunk: the given one (empty when null) without the entries of the
// other classes of attrClass's group, with the entry (type, attrClass) set
// to the value (overwritten in place, or appended).  Releases chunk.
GEOKERN_API ATTR_CHUNK* attrAddAttribute(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass,
                                         const void* value);
// The value of the first entry (type, attrClass) inside the chunk; null
// when none or when chunk is null.
GEOKERN_API void* attrGetAttributeValue(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass);
// Copies that value (the type's size) to out; out is untouched when absent.
GEOKERN_API void attrUpdtAttributeValue(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass, void* out);
GEOKERN_API bool attrHasClass(ATTR_CHUNK* chunk, uint32_t attrClass);
// A new copy; null for null.
GEOKERN_API ATTR_CHUNK* attrCopyChunk(ATTR_CHUNK* chunk);
// a null: a copy of b.  b null: a.  Otherwise a (released) with every entry
// of b added in order; b is left as it is.
GEOKERN_API ATTR_CHUNK* attrAddChunk(ATTR_CHUNK* a, ATTR_CHUNK* b);
// Calls fn for each entry in order; true at the first call answering true,
// false otherwise and for null.
GEOKERN_API bool attrTraversalChunk(ATTR_CHUNK* chunk, ATTR_VISITOR fn, int user);

// A new copy of the chunk the object keeps under the stamp key; null when
// it has none.
GEOKERN_API ATTR_CHUNK* attrGetAttribute_GEN3D(GEN3D* obj, uint32_t stampClass, uint32_t stampName);
GEOKERN_API void attrSetAttribute_GEN3D(GEN3D* obj, ATTR_CHUNK* chunk, uint32_t stampClass,
                                        uint32_t stampName);
// Gives every object the chunk's attributes.  Objects without a chunk, or
// whose chunk types all occur in the new chunk, share one new stamp holding
// a copy of it; each other object gets its own merge: the new chunk plus
// those old entries that neither the new chunk holds (same type and class)
// nor excludes (another class of the entry's group).  The given chunk stays
// the caller's; null: nothing.
GEOKERN_API void attrSetAttribute_GEN3DArray(ARRAY objects, ATTR_CHUNK* chunk, uint32_t stampClass,
                                             uint32_t stampName);
// For the objects that have a chunk: those whose chunk types all occur in
// the given chunk share one new stamp holding a copy of it; each other
// object keeps the entries of its chunk that the given chunk does not hold
// (same type and class), or its chunk as it was when none would remain.
// The given chunk stays the caller's; null: nothing.
GEOKERN_API void attrSubAttribute_GEN3DArray(ARRAY objects, ATTR_CHUNK* chunk, uint32_t stampClass,
                                             uint32_t stampName);
// With at least two members, each with a chunk: the entries of the first
// member's chunk that every member holds with equal value bytes are taken
// from the group's children (attrSubAttribute_GEN3DArray) and given to the
// group.  Always answers 0.
GEOKERN_API int attrInherit(GEN3D* group, ARRAY members);

GEOKERN_END_C
