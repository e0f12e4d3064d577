// The entities other entities refer to and that write nothing: the
// Transformation Matrix (124), the Color Definition (314, its record in
// iges_color.h), the Property (406, of which the hierarchy form 10 is
// used), the View (410) and the Drawing (404).
//
// A Drawing does not move anything itself: the first drawing that names a
// view gives that view its origin, which the view adds to the translation
// of its matrix wherever it places an entity, before or after the drawing
// in the file.  The Matrix entities stay as read, so no placement depends
// on the order of conversion and a second drawing shifts nothing twice.
#pragma once

#include <cstdint>

#include "iges/iges_entity.h"

namespace iges {

constexpr int kMatrixType = 124;
constexpr int kPropertyType = 406;
constexpr int kViewType = 410;
constexpr int kDrawingType = 404;
constexpr int kHierarchyForm = 10;

struct Matrix : Entity {
  float m[16];  // row-major; the prototype is the identity, the fourth row stays
};

struct Property : Entity {
  int32_t nrVals;
  int32_t* levels;  // form 1: nrVals levels
  // Form 10: non-zero takes the entity's own attribute, 0 the parent's.
  int32_t lineFont, view, entityLevel, blankStatus, lineWeight, colour;
  char* entityName;  // form 15
  float drawingSize[2];  // form 16
  int32_t unitsFlag;  // form 17
  char* unitsName;
};

// The origin a drawing gives the view (first come) is kept beside it.
constexpr int32_t kViewShiftUnknown = 0;
constexpr int32_t kViewShiftNone = 1;
constexpr int32_t kViewShiftFound = 2;

struct View : Entity {
  int32_t number;
  float scale;
  int32_t clip[6];  // xvminp, yvmaxp, xvmaxp, yvminp, zvminp, zvmaxp
  int32_t shiftState;  // kViewShift*, settled at the view's first use
  float shift[2];
};

struct Drawing : Entity {
  int32_t viewCount;
  float* views;  // viewCount triples: view pointer (as a real), origin x, origin y
  int32_t annotationCount;
  int32_t* annotations;
  int32_t backCount;
  int32_t* back;
  int32_t propertyCount;
  int32_t* properties;
};

// The matrix of a Matrix entity after its own chain: parent x own, the
// origin (dx, dy) added to own's translation first.  1.
int matrixWithShift(Entity* matrix, float dx, float dy, float out[16]);

// The view a drawing triple's pointer names: the real plus 0.1, truncated;
// 0 (no view) when it is not finite or beyond int range.
int32_t drawingViewPointer(float value);

// Registers Matrix, ColorDefinition, Property, View and Drawing.
void registerMatrixViewClasses();

}  // namespace iges
