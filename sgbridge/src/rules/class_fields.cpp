#include "sgbridge/class_fields.h"

#include <Inventor/fields/SoFieldData.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace sgbridge {

int classFieldCount(const SoFieldContainer* container) {
  static std::mutex lock;
  static std::unordered_map<int16_t, int> counts;
  const SoFieldData* data = container->getFieldData();
  const int listed = data ? data->getNumFields() : 0;
  const std::lock_guard<std::mutex> held(lock);
  return std::min(listed, counts.try_emplace(container->getTypeId().getKey(), listed).first->second);
}

SoField* classField(SoFieldContainer* container, const SbName& name) {
  const SoFieldData* data = container->getFieldData();
  const int count = classFieldCount(container);
  for (int i = 0; i < count; ++i)
    if (data->getFieldName(i) == name) return data->getField(container, i);
  return nullptr;
}

namespace {

// What a type's instances list: whether they share one list, and the
// fields the class defines.
struct ClassList {
  bool shared = false;
  std::unordered_set<std::string> fields;
};

ClassList classList(SoType type) {
  ClassList list;
  auto* first = static_cast<SoFieldContainer*>(type.createInstance());
  if (!first) return list;
  first->ref();
  const SoFieldData* data = first->getFieldData();
  const int count = classFieldCount(first);
  for (int i = 0; i < count; ++i) list.fields.insert(data->getFieldName(i).getString());
  if (data) {
    auto* second = static_cast<SoFieldContainer*>(type.createInstance());
    second->ref();
    list.shared = second->getFieldData() == data;
    second->unref();
  }
  first->unref();
  return list;
}

}  // namespace

bool addsFieldToClass(SoType type, std::string_view name) {
  if (type == SoType::badType() || !type.canCreateInstance() ||
      !type.isDerivedFrom(SoFieldContainer::getClassTypeId()))
    return false;
  static std::mutex lock;
  static std::unordered_map<int16_t, ClassList> lists;
  const std::lock_guard<std::mutex> held(lock);
  auto at = lists.find(type.getKey());
  if (at == lists.end()) at = lists.emplace(type.getKey(), classList(type)).first;
  return at->second.shared && !at->second.fields.contains(std::string(name));
}

}  // namespace sgbridge
