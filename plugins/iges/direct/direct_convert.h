// The direct reader's conversion: one slot per entity built, the builds of
// referenced entities, and the entity builders by type.
//
// Slots are addressed by index (builders add slots while they run).  A
// member consumed by another entity is no top-level object: its entry is
// marked consumed, so neither its slot made by reference nor the one made
// when the file's own walk reaches it ends in the result.  Objects of slots
// that are not in the result are freed at the finish, once each.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geokern/object.h"
#include "iges/direct/direct_records.h"

namespace igesdirect {

// Nesting of references through which an entity is still built (deeper
// chains fail the entity that reaches the limit: a reference cycle ends
// there as well).
constexpr int kMaxBuildDepth = 64;
// Transformation matrices followed from one entity.
constexpr int kMaxMatrixChain = 16;
// Slots allowed per directory entry (and a floor for small files): each
// reference builds a fresh copy, so nested composites can ask for
// exponentially many.
constexpr std::size_t kSlotsPerEntry = 16;
constexpr std::size_t kMinSlotCap = 4096;

// One entity being built: its directory entry and its field cursor, after
// the entity type.
struct EntityRead {
  DirectoryEntry entry;
  FieldCursor fields;
};

class Converter {
 public:
  explicit Converter(const RecordFile& file);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The conversion pass and the finish: the top-level objects in a new
  // array the caller owns (null when there is none).
  ARRAY run();

  // Builds the entity of that directory pointer in a slot of its own and
  // consumes it; its object, or null.  The
  // object stays its slot's unless taken.
  GEN3D* igesDirectBuild(long pointer, std::size_t* slot = nullptr);
  // The object of the first slot made for that directory entry (null when
  // none yet or when its build failed); the entry is consumed when an
  // object is found.
  GEN3D* collect(long pointer, std::size_t* slot = nullptr);
  // Moves the slot's object out (the caller owns it from then on).
  GEN3D* take(std::size_t slot);

  const RecordFile& file() const { return file_; }

 private:
  struct Slot {
    int type;
    long key;  // sequence number of the entity's directory entry
    bool topLevel;
    GEN3D* object;
  };
  // Builds the entity in a new slot; the slot's index, or -1 without one.
  long buildSlot(const DirectoryEntry& entry, bool topLevel);
  GEN3D* runBuilder(EntityRead& read);
  bool applyMatrices(GEN3D* obj, long matrix) const;
  ARRAY finish();

  const RecordFile& file_;
  std::vector<Slot> slots_;
  std::unordered_map<long, std::size_t> firstSlotByKey_;
  std::unordered_set<long> consumed_;
  std::vector<long> building_;  // entries under construction, outermost first
  std::size_t slotCap_ = 0;
};

// The builder of an entity type: the new object, or null when the entity
// gives none.  Defined in direct_builders.cpp.
using Builder = GEN3D* (*)(Converter& conv, EntityRead& read);
// The builder of the type (100 to 199 and 402); a type without one fails.
Builder builderOf(int type);

}  // namespace igesdirect
