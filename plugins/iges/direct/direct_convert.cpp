// The direct reader's conversion pass, the builds of referenced entities,
// the transformation matrices and the finish.
#include "iges/direct/direct_convert.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/objgeom.h"
#include "iges/direct/iges_direct.h"
#include "kyrelplugin/entry.h"

namespace igesdirect {
namespace {

constexpr int kTypeMatrix = 124;
constexpr int kTypeGroup = 402;
constexpr int kFirstBuiltType = 100;
constexpr int kLastBuiltType = 164;
// Entries of a matrix: three rows of a rotation and a translation.
constexpr int kMatrixRows = 3;
constexpr int kMatrixColumns = 4;

bool buildable(int type) { return type == kTypeGroup || (type >= kFirstBuiltType && type <= kLastBuiltType); }

// A directory entry starts on an odd sequence number.
bool entryPointer(long pointer) { return pointer > 0 && pointer % 2 == 1; }

}  // namespace

Converter::Converter(const RecordFile& file) : file_(file) {
  const std::size_t entries = std::size_t(file.directoryRecords() / 2);
  // Sixteen slots per entry with a floor of 4096: 100 D records are 50 entries, whose 800 slots
  // are raised to 4096, while 10000 records allow 80000.
  slotCap_ = std::max(kMinSlotCap, kSlotsPerEntry * entries);
}

Converter::~Converter() {
  // After finish() the list is empty, so this frees objects only when the pass did not get that
  // far.
  for (Slot& s : slots_) Free_GEN3D(s.object);
}

ARRAY Converter::run() {
  const int total = int(std::min<int64_t>(file_.size(), INT_MAX));
  if (_KRUN_InitWait) _KRUN_InitWait(pluginMessageId(1), 1, total, 0);
  DirectoryEntry entry;
  int64_t next = 0;
  // Entries are visited in file order, and the walk stops at the first record that is not a D
  // record.
  for (int64_t offset = file_.firstDirectory(); file_.entryAt(offset, entry, next); offset = next) {
    if (_KRUN_DoWait) _KRUN_DoWait(int(std::min<int64_t>(next, INT_MAX)));
    // An entry some entity already took as its part gives no object of
    // its own.
    if (entry.type == kTypeMatrix || consumed_.count(entry.sequence)) continue;
    buildSlot(entry, true);
  }
  if (_KRUN_CloseWait) _KRUN_CloseWait();
  return finish();
}

long Converter::buildSlot(const DirectoryEntry& entry, bool topLevel) {
  if (!buildable(entry.type) || slots_.size() >= slotCap_) return -1;
  // An entry already under construction is refused before it gets a slot: with 5 referring to 9
  // and 9 back to 5, the second build of 5 returns -1.
  if (building_.size() >= std::size_t(kMaxBuildDepth) ||
      std::find(building_.begin(), building_.end(), entry.sequence) != building_.end())
    return -1;
  const std::size_t index = slots_.size();
  slots_.push_back(Slot{entry.type, entry.sequence, topLevel, nullptr});
  // emplace keeps an existing key, so collect() goes on seeing the first slot when later
  // references build the entry again.
  firstSlotByKey_.emplace(entry.sequence, index);
  EntityRead read{entry, FieldCursor()};
  // Without parameter data the slot stays, with a null object, and its index is still returned.
  if (!read.fields.start(file_, entry.parameters)) return long(index);
  read.fields.igesDirectNextField();  // the entity type
  building_.push_back(entry.sequence);
  GEN3D* obj = runBuilder(read);
  building_.pop_back();
  // Indexed afresh because the builder may have added slots and moved the vector's storage.
  slots_[index].object = obj;
  return long(index);
}

GEN3D* Converter::runBuilder(EntityRead& read) {
  GEN3D* obj = builderOf(read.entry.type)(*this, read);
  if (!obj) return nullptr;
  // A blank matrix field is -1 and passes like 0: the object stays in its definition space.
  if (read.fields.bad() || read.fields.truncated() || (read.entry.matrix > 0 && !applyMatrices(obj, read.entry.matrix))) {
    Free_GEN3D(obj);
    return nullptr;
  }
  return obj;
}

// The entity's matrix, then the matrix of that matrix, and so on: each
// one maps its entity's definition space into the space of the next.
bool Converter::applyMatrices(GEN3D* obj, long matrix) const {
  for (int depth = 0; matrix > 0; ++depth) {
    DirectoryEntry entry;
    // Sixteen matrices are applied at most; a pointer to a seventeenth fails the entity, which
    // also ends a matrix cycle.
    if (depth == kMaxMatrixChain || !entryPointer(matrix) || !file_.entry(matrix, entry) ||
        entry.type != kTypeMatrix)
      return false;
    FieldCursor fields;
    if (!fields.start(file_, entry.parameters)) return false;
    fields.igesDirectNextField();  // the entity type
    MAT4x4 m{};
    // Row by row, three rotation terms and then the translation; an empty field keeps the zero set
    // above.
    for (int r = 0; r < kMatrixRows; ++r)
      for (int c = 0; c < kMatrixColumns; ++c) fields.igesDirectReal(m.m[r][c]);
    m.m[3][3] = 1.0;
    if (fields.bad()) return false;
    // Applied at once, so a later failure in the chain leaves the object partly transformed;
    // runBuilder() then frees it.
    ApplyMatrix2GEN3D(obj, &m);
    matrix = entry.matrix;
  }
  Update_Forme(obj);
  Update_Box_GEN3D(obj);
  return true;
}

GEN3D* Converter::igesDirectBuild(long pointer, std::size_t* slot) {
  DirectoryEntry entry;
  if (!entryPointer(pointer) || !file_.entry(pointer, entry)) return nullptr;
  // Consumed before the build, so the entry gives no top-level object even when the build fails.
  consumed_.insert(pointer);
  const long index = buildSlot(entry, false);
  if (index < 0) return nullptr;
  if (slot) *slot = std::size_t(index);
  return slots_[std::size_t(index)].object;
}

GEN3D* Converter::collect(long pointer, std::size_t* slot) {
  // Builds nothing: an entry that has no slot yet gives null.
  const auto found = firstSlotByKey_.find(pointer);
  if (found == firstSlotByKey_.end() || !slots_[found->second].object) return nullptr;
  consumed_.insert(pointer);
  if (slot) *slot = found->second;
  return slots_[found->second].object;
}

GEN3D* Converter::take(std::size_t slot) {
  GEN3D* obj = slots_[slot].object;
  slots_[slot].object = nullptr;
  return obj;
}

ARRAY Converter::finish() {
  std::vector<GEN3D*> result;
  for (Slot& s : slots_) {
    // Consumption is tested again here because a reference can come after the walk: if entry 1 was
    // built at top level and entry 5 then refers to it, the object of 1 is freed.
    if (s.object && s.topLevel && !consumed_.count(s.key)) {
      result.push_back(s.object);
    } else {
      Free_GEN3D(s.object);
    }
    s.object = nullptr;
  }
  slots_.clear();
  if (result.empty()) return nullptr;
  auto array = static_cast<ARRAY>(Alloc(int(result.size() + 1), int(sizeof(void*))));
  std::copy(result.begin(), result.end(), array);
  return array;
}

}  // namespace igesdirect

ARRAY igesDirectRead(const char* path) {
  igesdirect::RecordFile file;
  if (!file.load(path) || file.index() != igesdirect::IndexResult::kOk) return nullptr;
  // The converter keeps a reference to the file, which must outlive it.
  igesdirect::Converter converter(file);
  return converter.run();
}
