// Builders of the entity classes' parameter layouts: one field per call, in
// parameter order, on the record that newEntityLayout starts.
#pragma once

#include "iges/iges_entity.h"
#include "iges/iges_params.h"

namespace iges {

inline void addInteger(Record* r, int offset, const char* name) {
  addMember(r, newParameter(gIntegerPrototype, offset, name));
}
inline void addReal(Record* r, int offset, const char* name) { addMember(r, newParameter(gRealPrototype, offset, name)); }
inline void addString(Record* r, int offset, const char* name) {
  addMember(r, newParameter(gStringPointerPrototype, offset, name));
}
// A list at offset of factor x (the int at countOffset) + constant elements
// of the prototype's kind, the count read from the entity.
inline Parameter* newList(int offset, const char* name, const Parameter& element, int countOffset, int factor,
                          int constant = 0) {
  Parameter* list = newParameter(gArrayPrototype, offset, name);
  gArrayClass.setCount(list, countOffset, factor, countOffset, 0, constant);
  gArrayClass.setElement(list, newParameter(element, 0, name), true);
  return list;
}
// The same with the count the sum of two ints plus a constant.
inline Parameter* newList2(int offset, const char* name, const Parameter& element, int countOffset1,
                           int countOffset2, int constant) {
  Parameter* list = newParameter(gArrayPrototype, offset, name);
  gArrayClass.setCount(list, countOffset1, 1, countOffset2, 1, constant);
  gArrayClass.setElement(list, newParameter(element, 0, name), true);
  return list;
}

// The convert of a class that writes nothing, and of one that writes its
// makeCurve (writeCurveEntity).
inline int convertsToNothing(Entity*, const float*, int, const DisplayAttributes*, int) { return 1; }
inline int convertsAsCurve(Entity* self, const float parentMatrix[16], int hierarchyMode,
                           const DisplayAttributes* parent, int) {
  return writeCurveEntity(self, parentMatrix, hierarchyMode, parent);
}

}  // namespace iges
