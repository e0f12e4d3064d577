// Attribute chunks and their exclusive class groups.
#include "geokern/attributes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/stamps.h"
#include "layer_foundation.h"

// Packs typed values into one block: a header with total size and count, then entries that each
// carry size, type and class. Lookups, merges and filters all run through walk, which takes every
// value's length from the type table. Functions that add entries return a chunk to use in place of
// the one passed in. On objects the chunk lives inside a stamp: it is read in place through
// heldChunk, a new chunk is built from it, and that one is inserted. attrInherit uses the same
// steps to lift entries common to several members onto their group.
static_assert(std::endian::native == std::endian::little, "chunks are stored little-endian");

namespace {

struct TypeRow {
  uint32_t type;
  int kind;
  int valueSize;
};

// The last column is binding for stored data: walk compares each entry's size with it, so changing
// a size here makes existing chunks with that type end their walk at that entry.
constexpr TypeRow kTypes[] = {
    {fourcc("ambi"), 5, 12}, {fourcc("colo"), 5, 12}, {fourcc("col1"), 5, 12}, {fourcc("col2"), 5, 12},
    {fourcc("trsp"), 5, 12}, {fourcc("enum"), 3, 4},  {fourcc("enu1"), 3, 4},  {fourcc("enu2"), 3, 4},
    {fourcc("enu3"), 3, 4},  {fourcc("enu4"), 3, 4},  {fourcc("enu5"), 3, 4},  {fourcc("enu6"), 3, 4},
    {fourcc("enu7"), 3, 4},  {fourcc("enu8"), 3, 4},  {fourcc("enu9"), 3, 4},  {fourcc("spec"), 2, 4},
    {fourcc("diff"), 2, 4},  {fourcc("hilt"), 2, 4},  {fourcc("refl"), 2, 4},  {fourcc("refr"), 2, 4},
    {fourcc("cash"), 2, 4},  {fourcc("resh"), 2, 4},  {fourcc("scl1"), 2, 4},  {fourcc("prtb"), 2, 4},
    {fourcc("bias"), 2, 4},  {fourcc("freq"), 2, 4},  {fourcc("shaw"), 2, 4},  {fourcc("fov "), 2, 4},
    {fourcc("asmo"), 2, 4},  {fourcc("scl3"), 0, 12}, {fourcc("trsl"), 0, 12}, {fourcc("rota"), 1, 12},
    {fourcc("date"), 6, 4},  {fourcc("strg"), 4, 20},
};
// A type missing from the table is still stored and walked, as a 4-byte value of kind 3.
constexpr TypeRow kUnknownType = {0, 3, 4};

// Exclusive groups; unused slots are 0.
constexpr uint32_t kGroups[][3] = {
    {fourcc("GENE"), 0, 0},
    {fourcc("WOOD"), fourcc("MARB"), 0},
    {fourcc("ALGO"), 0, 0},
    {fourcc("LIGT"), fourcc("CAME"), fourcc("RNDR")},
    {fourcc("Q3DL"), fourcc("Q3DC"), fourcc("Q3DS")},
};

const TypeRow& typeRow(uint32_t type) {
  for (const TypeRow& row : kTypes) {
    if (row.type == type) return row;
  }
  return kUnknownType;
}

// The result points at a row of exactly three slots, which is why excludes searches up to group +
// 3.
const uint32_t* groupOf(uint32_t attrClass) {
  for (const auto& group : kGroups) {
    if (std::find(std::begin(group), std::end(group), attrClass) != std::end(group)) return group;
  }
  return nullptr;
}

// True when other is another class of attrClass's group: one excludes the other.
bool excludes(uint32_t attrClass, uint32_t other) {
  // For LIGT, CAME gives true, while LIGT itself and WOOD give false. The test for 0 keeps a
  // classless entry from matching a row's unused slots.
  const uint32_t* group = groupOf(attrClass);
  return group && other != attrClass && other != 0 && std::find(group, group + 3, other) != group + 3;
}

unsigned char* bytesOf(ATTR_CHUNK* chunk) { return reinterpret_cast<unsigned char*>(chunk); }

unsigned char* valueOf(ATTR_ENTRY* e) { return reinterpret_cast<unsigned char*>(e) + kAttrEntryHeader; }

// Calls fn(entry) for each whole entry inside the chunk's size, up to the
// first true; answers that entry.  An entry whose size disagrees with its
// type, or runs past the chunk, ends the walk: every entry walked holds
// exactly its type's value size.
template <class Fn>
ATTR_ENTRY* walk(ATTR_CHUNK* chunk, Fn fn) {
  if (!chunk) return nullptr;
  uint32_t at = kAttrChunkHeader;
  for (uint32_t i = 0; i < chunk->count; ++i) {
    // The entry header has to lie inside the chunk before its size can be read.
    if (chunk->size < at + kAttrEntryHeader) return nullptr;
    ATTR_ENTRY* e = reinterpret_cast<ATTR_ENTRY*>(bytesOf(chunk) + at);
    // The test above guarantees at is no larger than chunk->size, so this subtraction cannot wrap,
    // whereas adding a corrupt e->size to at could.
    if (e->size != uint32_t(kAttrEntryHeader + typeRow(e->type).valueSize) || e->size > chunk->size - at) {
      return nullptr;
    }
    // The entry's size is read again after fn returns, so a callback may change the value but must
    // not remove entries from the walked chunk or move it.
    if (fn(e)) return e;
    at += e->size;
  }
  return nullptr;
}

ATTR_ENTRY* findEntry(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass) {
  return walk(chunk, [&](ATTR_ENTRY* e) { return e->type == type && e->attrClass == attrClass; });
}

bool hasType(ATTR_CHUNK* chunk, uint32_t type) {
  return walk(chunk, [&](ATTR_ENTRY* e) { return e->type == type; }) != nullptr;
}

// True when some entry of chunk belongs to another class of attrClass's group.
bool hasExcluding(ATTR_CHUNK* chunk, uint32_t attrClass) {
  return walk(chunk, [&](ATTR_ENTRY* e) { return excludes(attrClass, e->attrClass); }) != nullptr;
}

// A non-empty chunk whose every type occurs in `in` (types only).
bool typesCoveredBy(ATTR_CHUNK* chunk, ATTR_CHUNK* in) {
  // An empty chunk would pass the walk below without one test, so it is ruled out first and its
  // object goes to own in shareOrOwn.
  if (chunk->count == 0) return false;
  return walk(chunk, [&](ATTR_ENTRY* e) { return !hasType(in, e->type); }) == nullptr;
}

// An empty chunk's size already counts the header, so the first entry lands right behind it. The
// count is not set here and depends on Alloc handing back zeroed memory.
ATTR_CHUNK* emptyChunk() {
  ATTR_CHUNK* chunk = static_cast<ATTR_CHUNK*>(Alloc(1, kAttrChunkHeader));
  chunk->size = kAttrChunkHeader;
  return chunk;
}

ATTR_CHUNK* copyChunk(const ATTR_CHUNK* chunk) {
  ATTR_CHUNK* copy = static_cast<ATTR_CHUNK*>(Alloc(1, int(chunk->size)));
  std::memcpy(copy, chunk, chunk->size);
  return copy;
}

// Appends an entry whose value has the type's size; returns the moved chunk.
ATTR_CHUNK* appendEntry(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass, const void* value) {
  // The value must not point into chunk itself, because the resize may move the block before the
  // value is copied.
  const int valueSize = typeRow(type).valueSize;
  const uint32_t at = chunk->size;
  const uint32_t entrySize = uint32_t(kAttrEntryHeader + valueSize);
  chunk = static_cast<ATTR_CHUNK*>(Realloc(chunk, int(at + entrySize)));
  // The entry's address is formed from the saved offset only after the resize, since an earlier
  // pointer could refer to the old block.
  ATTR_ENTRY* e = reinterpret_cast<ATTR_ENTRY*>(bytesOf(chunk) + at);
  *e = ATTR_ENTRY{entrySize, type, attrClass};
  std::memcpy(valueOf(e), value, size_t(valueSize));
  chunk->size = at + entrySize;
  ++chunk->count;
  return chunk;
}

// Closes the gap in place without resizing the block. Afterwards e addresses whatever entry
// followed, and pointers to later entries are stale.
void removeEntry(ATTR_CHUNK* chunk, ATTR_ENTRY* e) {
  unsigned char* from = reinterpret_cast<unsigned char*>(e);
  // Saved first because the move overwrites the entry's own header.
  const uint32_t size = e->size;
  const size_t tail = size_t(bytesOf(chunk) + chunk->size - (from + size));
  std::memmove(from, from + size, tail);
  chunk->size -= size;
  --chunk->count;
}

// The chunk inside the object's stamp; null when there is none or when the
// stamp is too small for the chunk's own size.
ATTR_CHUNK* heldChunk(GEN3D* obj, uint32_t stampClass, uint32_t stampName) {
  // The result is a borrowed pointer into the stamp's data, not a copy, so callers must not free
  // it or resize it.
  STAMP* s = stampFind(obj, stampClass, stampName);
  if (!s || s->size < kAttrChunkHeader) return nullptr;
  ATTR_CHUNK* chunk = reinterpret_cast<ATTR_CHUNK*>(s->data);
  if (chunk->size < uint32_t(kAttrChunkHeader) || chunk->size > uint32_t(s->size)) return nullptr;
  return chunk;
}

// Callers free the chunk as soon as this returns.
void giveOwnChunk(GEN3D* obj, const ATTR_CHUNK* chunk, uint32_t stampClass, uint32_t stampName) {
  stampInsert(obj, stampClass, stampName, chunk, int(chunk->size));
}

// The object's chunk merged under the new one (see attrSetAttribute_GEN3DArray).
ATTR_CHUNK* mergedChunk(ATTR_CHUNK* chunk, ATTR_CHUNK* old) {
  ATTR_CHUNK* merged = copyChunk(chunk);
  walk(old, [&](ATTR_ENTRY* e) {
    // Exclusion is tested against the new chunk before adding, because attrAddAttribute lets the
    // latest class win: an old WOOD entry added to a merge holding MARB would throw the new MARB
    // entries out.
    if (!findEntry(chunk, e->type, e->attrClass) && !hasExcluding(chunk, e->attrClass)) {
      merged = attrAddAttribute(merged, e->type, e->attrClass, valueOf(e));
    }
    return false;
  });
  return merged;
}

// The entries of old that `taken` does not hold.
ATTR_CHUNK* remainingChunk(ATTR_CHUNK* old, ATTR_CHUNK* taken) {
  ATTR_CHUNK* rest = emptyChunk();
  walk(old, [&](ATTR_ENTRY* e) {
    // Type and class decide the match and the value is ignored, so an entry is taken away even
    // when the two chunks hold different values for it.
    if (!findEntry(taken, e->type, e->attrClass)) rest = appendEntry(rest, e->type, e->attrClass, valueOf(e));
    return false;
  });
  return rest;
}

// Objects whose chunk the given one covers (and, unless skipBare, those
// without a chunk) share one new stamp holding a copy of it; each other
// object is handed to own with its chunk.
template <class Own>
void shareOrOwn(ARRAY objects, ATTR_CHUNK* chunk, uint32_t stampClass, uint32_t stampName, bool skipBare,
                Own own) {
  ARRAY shared = nullptr;
  for (int i = 0; objects && objects[i]; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(objects[i]);
    ATTR_CHUNK* old = heldChunk(obj, stampClass, stampName);
    if (!old && skipBare) continue;
    // Such an object's old values are not merged: the shared stamp is inserted with the given
    // chunk as it stands.
    if (!old || typesCoveredBy(old, chunk)) {
      shared = arrayAddEntry(shared, obj);
      continue;
    }
    own(obj, old);
  }
  if (shared) stampInsertToArray(shared, stampClass, stampName, chunk, int(chunk->size));
  Free(shared);
}

// Both entries must have the same type, since the length comes from a alone. The comparison is
// bytewise, so equal numbers with different bit patterns count as different.
bool sameValue(ATTR_ENTRY* a, ATTR_ENTRY* b) {
  return std::memcmp(valueOf(a), valueOf(b), size_t(typeRow(a->type).valueSize)) == 0;
}

}  // namespace

GEOKERN_BEGIN_C

int attrGetSizeofType(uint32_t type) { return typeRow(type).valueSize; }

int attrGetOpcodeType(uint32_t type) { return typeRow(type).kind; }

// Consumes chunk and returns its replacement, so the caller must drop the old pointer. Adding a
// MARB colour to a chunk with WOOD entries first removes all the WOOD entries, whatever their
// type. The value must not point into chunk, which is freed before the value is read.
ATTR_CHUNK* attrAddAttribute(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass, const void* value) {
  // Working on a copy lets the walk run over an unchanged original while entries disappear from
  // out.
  ATTR_CHUNK* out = chunk ? copyChunk(chunk) : emptyChunk();
  walk(chunk, [&](ATTR_ENTRY* e) {
    if (excludes(attrClass, e->attrClass)) {
      // Looked up afresh each time, because every removal shifts the entries behind it.
      if (ATTR_ENTRY* gone = findEntry(out, e->type, e->attrClass)) removeEntry(out, gone);
    }
    return false;
  });
  Free(chunk);
  // An existing pair is overwritten in place, which keeps a type and class from being added twice.
  if (ATTR_ENTRY* e = findEntry(out, type, attrClass)) {
    std::memcpy(valueOf(e), value, size_t(typeRow(type).valueSize));
    return out;
  }
  return appendEntry(out, type, attrClass, value);
}

// The pointer leads into the chunk itself and lasts only as long as that block does.
void* attrGetAttributeValue(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass) {
  ATTR_ENTRY* e = findEntry(chunk, type, attrClass);
  return e ? valueOf(e) : nullptr;
}

// When the pair is absent, out is left untouched, so a caller can put a default there beforehand.
void attrUpdtAttributeValue(ATTR_CHUNK* chunk, uint32_t type, uint32_t attrClass, void* out) {
  if (ATTR_ENTRY* e = findEntry(chunk, type, attrClass)) {
    std::memcpy(out, valueOf(e), size_t(typeRow(type).valueSize));
  }
}

bool attrHasClass(ATTR_CHUNK* chunk, uint32_t attrClass) {
  return walk(chunk, [&](ATTR_ENTRY* e) { return e->attrClass == attrClass; }) != nullptr;
}

ATTR_CHUNK* attrCopyChunk(ATTR_CHUNK* chunk) { return chunk ? copyChunk(chunk) : nullptr; }

// Consumes a but only reads b, and on a clash b's entry wins. The two must be different chunks,
// because a is freed at the first addition while b is still being walked.
ATTR_CHUNK* attrAddChunk(ATTR_CHUNK* a, ATTR_CHUNK* b) {
  if (!a) return attrCopyChunk(b);
  walk(b, [&](ATTR_ENTRY* e) {
    a = attrAddAttribute(a, e->type, e->attrClass, valueOf(e));
    return false;
  });
  return a;
}

// A visitor that returns true stops the walk, and the result tells whether that happened.
bool attrTraversalChunk(ATTR_CHUNK* chunk, ATTR_VISITOR fn, int user) {
  return walk(chunk, [&](ATTR_ENTRY* e) { return fn(chunk, e->type, e->attrClass, valueOf(e), user); }) !=
         nullptr;
}

ATTR_CHUNK* attrGetAttribute_GEN3D(GEN3D* obj, uint32_t stampClass, uint32_t stampName) {
  return attrCopyChunk(heldChunk(obj, stampClass, stampName));
}

// The one-element list needs its own terminator. A null obj makes it an empty list, so nothing is
// changed.
void attrSetAttribute_GEN3D(GEN3D* obj, ATTR_CHUNK* chunk, uint32_t stampClass, uint32_t stampName) {
  void* one[] = {obj, nullptr};
  attrSetAttribute_GEN3DArray(one, chunk, stampClass, stampName);
}

void attrSetAttribute_GEN3DArray(ARRAY objects, ATTR_CHUNK* chunk, uint32_t stampClass, uint32_t stampName) {
  if (!chunk) return;
  shareOrOwn(objects, chunk, stampClass, stampName, false, [&](GEN3D* obj, ATTR_CHUNK* old) {
    ATTR_CHUNK* merged = mergedChunk(chunk, old);
    giveOwnChunk(obj, merged, stampClass, stampName);
    Free(merged);
  });
}

void attrSubAttribute_GEN3DArray(ARRAY objects, ATTR_CHUNK* chunk, uint32_t stampClass, uint32_t stampName) {
  if (!chunk) return;
  shareOrOwn(objects, chunk, stampClass, stampName, true, [&](GEN3D* obj, ATTR_CHUNK* old) {
    ATTR_CHUNK* rest = remainingChunk(old, chunk);
    // Rest is empty here only when old had no entries: had every pair been found in chunk, the
    // types would have been covered and the object shared instead.
    if (rest->count > 0) giveOwnChunk(obj, rest, stampClass, stampName);
    Free(rest);
  });
}

int attrInherit(GEN3D* group, ARRAY members) {
  const int n = arraySize(members);
  if (n < 2) return 0;
  ATTR_CHUNK* first = heldChunk(static_cast<GEN3D*>(members[0]), kAttrStampClass, kAttrStampName);
  // Starts at 0 so that the first member's chunk is known to exist too. One member without a chunk
  // leaves everything as it was.
  for (int i = 0; i < n; ++i) {
    if (!heldChunk(static_cast<GEN3D*>(members[i]), kAttrStampClass, kAttrStampName)) return 0;
  }
  ATTR_CHUNK* common = emptyChunk();
  walk(first, [&](ATTR_ENTRY* e) {
    bool everywhere = true;
    for (int i = 1; i < n && everywhere; ++i) {
      ATTR_CHUNK* other = heldChunk(static_cast<GEN3D*>(members[i]), kAttrStampClass, kAttrStampName);
      ATTR_ENTRY* match = findEntry(other, e->type, e->attrClass);
      everywhere = match && sameValue(e, match);
    }
    // The value is copied into common, so nothing depends on the members' stamps once they start
    // to change below.
    if (everywhere) common = appendEntry(common, e->type, e->attrClass, valueOf(e));
    return false;
  });
  if (common->count > 0) {
    ARRAY children = nullptr;
    // The entries are taken from the group's actual children, which need not be the same list as
    // members.
    for (GEN3D* child = geokern::firstChildOf(group); child; child = geokern::nextSiblingOf(child)) {
      children = arrayAddEntry(children, child);
    }
    attrSubAttribute_GEN3DArray(children, common, kAttrStampClass, kAttrStampName);
    Free(children);
    giveOwnChunk(group, common, kAttrStampClass, kAttrStampName);
  }
  Free(common);
  return 0;
}

GEOKERN_END_C
