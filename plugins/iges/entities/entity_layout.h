// Builders of the entity classes' parameter layouts: one field per call, in
// parameter order, on the record that newEntityLayout starts.
#pragma once

#include "iges/iges_entity.h"
#include "iges/iges_params.h"

namespace iges {

// Spline curves and surfaces are cubic (order 4); a maximum order below
// kSplineOrderLimit lowers them.
constexpr int kSplineOrder = 4;
constexpr int kSplineOrderLimit = 5;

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
// Rows of lists: int at rowsOffset + 1 rows, each its own list of
// factor x (int at lengthOffset) + constant elements.  A row counts from
// the entity (the context), the rows from the entity as their base.
inline Parameter* newRowList(int offset, const char* name, const Parameter& element, int rowsOffset,
                             int lengthOffset, int factor, int constant) {
  Parameter* row = newParameter(gArrayPrototype, 0, name);
  gArrayClass.setCount(row, lengthOffset, factor, lengthOffset, 0, constant);
  gArrayClass.setElement(row, newParameter(element, 0, name), false);
  Parameter* rows = newParameter(gArrayPrototype, offset, name);
  gArrayClass.setCount(rows, rowsOffset, 1, rowsOffset, 0, 1);
  gArrayClass.setElement(rows, row, true);
  return rows;
}

// The convert of a class that writes nothing, of one that writes its
// makeCurve (writeCurveEntity) and of one that writes its makeSurface.
inline int convertsToNothing(Entity*, const float*, int, const DisplayAttributes*, int) { return 1; }
inline int convertsAsCurve(Entity* self, const float parentMatrix[16], int hierarchyMode,
                           const DisplayAttributes* parent, int) {
  return writeCurveEntity(self, parentMatrix, hierarchyMode, parent);
}
inline int convertsAsSurface(Entity* self, const float parentMatrix[16], int hierarchyMode,
                             const DisplayAttributes* parent, int flip) {
  return writeSurfaceEntity(self, parentMatrix, hierarchyMode, parent, flip);
}

}  // namespace iges
