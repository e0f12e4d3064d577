#include "sgbridge/class_fields.h"

#include <Inventor/fields/SoFieldData.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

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

}  // namespace sgbridge
