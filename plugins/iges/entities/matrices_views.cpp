// Transformation matrices, colour definitions, properties, views and
// drawings.
#include "iges/entities/matrices_views.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "iges/entities/entity_layout.h"
#include "iges/iges_color.h"
#include "iges/iges_file.h"
#include "iges/iges_geometry.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

// Sets up five entity classes that convert to nothing themselves and are read by other entities
// for matrices and attributes. The register functions fill the classes and prototypes below with
// parameter layouts and callbacks, so registerMatrixViewClasses has to run before any of them is
// used. At conversion time a view's matrix request first looks up the view's origin in the file's
// drawings, then hands it to matrixWithShift. That function adds the origin to the view's own
// matrix and climbs the chain of parent matrices through getMatrix.
EntityClass gMatrixClass, gColourClass, gPropertyClass, gViewClass, gDrawingClass;
Matrix gMatrixPrototype;
ColorDefinition gColourPrototype;
Property gPropertyPrototype;
View gViewPrototype;
Drawing gDrawingPrototype;

constexpr int kMatrixParameters = 12;
// Indices into a row-major 4x4 matrix with the translation in the fourth column: row 0 gives 0 x 4
// + 3 = 3, row 1 gives 1 x 4 + 3 = 7.
constexpr int kTranslationX = 3, kTranslationY = 7;
constexpr int kTripleFloats = 3;
// The view pointer of a drawing triple is a real: this much is added
// before truncation so that 10.9999 still names 11.
constexpr float kPointerRounding = 0.1f;

// Property forms read.
constexpr int kLevelsForm = 1, kNameForm = 15, kDrawingSizeForm = 16, kUnitsForm = 17;

// A parent matrix reached from matrixWithShift comes back through here with no shift, so a view's
// origin enters the product once, at the matrix the view names.
int matrixGetMatrix(Entity* self, float out[16]) { return matrixWithShift(self, 0, 0, out); }

// The first drawing triple of the file that names the view gives its
// origin; settled once per view.
void settleViewShift(View* v) {
  if (v->shiftState != kViewShiftUnknown) return;
  // Recorded before the search, so that every way out without a match, a missing current file
  // included, also counts as settled and the drawings are not scanned again.
  v->shiftState = kViewShiftNone;
  const IgesFile* f = igesCurrentFile();
  for (long i = 0; f && i < f->entityCount; ++i) {
    const Entity* e = f->entities[i];
    if (entityClass(e).typeNumber != kDrawingType) continue;
    const auto* d = static_cast<const Drawing*>(e);
    for (int k = 0; d->views && k < d->viewCount; ++k) {
      // Triples lie flat as view pointer, x, y: triple 2 starts at float 6. The product is taken
      // in size_t so that a large count does not overflow int.
      const float* t = d->views + size_t(k) * kTripleFloats;
      const int32_t pointer = drawingViewPointer(t[0]);
      // 0 means no view, either written so or returned for a value that fits no int32_t, and must
      // not be looked up.
      if (pointer == 0 || referencedEntity(pointer) != v) continue;
      v->shift[0] = t[1], v->shift[1] = t[2];
      v->shiftState = kViewShiftFound;
      return;
    }
  }
}

// Returns 0 with the unit matrix in out when the view names no matrix; in that case the drawings
// are not searched either. Otherwise the result is that of matrixWithShift on the named matrix.
int viewGetMatrix(Entity* self, float out[16]) {
  wrUnit(out);
  if (self->transformationMatrix == 0) return 0;
  Entity* m = requiredReference(self, self->transformationMatrix, kMatrixType, "Matrix");
  auto* v = static_cast<View*>(self);
  settleViewShift(v);
  // Must stay alive across the call below, which may follow further matrix references;
  // matrixWithShift opens its own step for each of them.
  const ReferenceStep step(self, "Matrix");
  return matrixWithShift(m, v->shift[0], v->shift[1], out);
}

// Always the unit matrix and 0, whatever the entity's transformationMatrix holds; a drawing acts
// on placement only through the origins that settleViewShift reads from it.
int drawingGetMatrix(Entity*, float out[16]) {
  wrUnit(out);
  return 0;
}

void registerMatrix() {
  deriveEntityClass(&gMatrixClass, &gMatrixPrototype, sizeof(Matrix), "Matrix", kMatrixType);
  // The layout fills only the first twelve floats, the upper three rows. The last row, 0 0 0 1,
  // has to come from this unit matrix.
  wrUnit(gMatrixPrototype.m);
  // The size is one more than the number of members added, here and in the other entity layouts of
  // this file; keep it in step when adding a parameter.
  Record* r = newEntityLayout(1 + kMatrixParameters);
  static const char* const kNames[kMatrixParameters] = {"Mat[0][0]", "Mat[0][1]", "Mat[0][2]", "Mat[0][3]",
                                                        "Mat[1][0]", "Mat[1][1]", "Mat[1][2]", "Mat[1][3]",
                                                        "Mat[2][0]", "Mat[2][1]", "Mat[2][2]", "Mat[2][3]"};
  const int base = memberOffset(&Matrix::m);
  for (int i = 0; i < kMatrixParameters; ++i) addReal(r, base + int(sizeof(float)) * i, kNames[i]);
  gMatrixClass.parameterLayout = r;
  gMatrixClass.convert = convertsToNothing;
  gMatrixClass.getMatrix = matrixGetMatrix;
}

void registerColour() {
  deriveEntityClass(&gColourClass, &gColourPrototype, sizeof(ColorDefinition), "ColorDefinition",
                    kColorDefinitionType);
  Record* r = newEntityLayout(5);
  addReal(r, memberOffset(&ColorDefinition::red), "ColorVal.R");
  addReal(r, memberOffset(&ColorDefinition::green), "ColorVal.G");
  addReal(r, memberOffset(&ColorDefinition::blue), "ColorVal.B");
  addString(r, memberOffset(&ColorDefinition::name), "ColorName");
  gColourClass.parameterLayout = r;
  gColourClass.convert = convertsToNothing;
}

void registerProperty() {
  deriveEntityClass(&gPropertyClass, &gPropertyPrototype, sizeof(Property), "Property", kPropertyType);
  Record* r = newEntityLayout(3);
  addInteger(r, memberOffset(&Property::nrVals), "NrVals");
  // The case is chosen by the entity's form number, which is not among the parameters added here.
  // NrVals comes before the switch for every form, but only the levels form uses it as a list
  // length.
  Parameter* byForm = newParameter(gSwitchingPrototype, memberOffset(&Entity::formNumber), "Prop");
  gSwitchingClass.addCase(byForm, kLevelsForm,
                          newList(memberOffset(&Property::levels), "Prop.Level", gIntegerPrototype,
                                  memberOffset(&Property::nrVals), 1));
  // The record sits at offset 0, so its members keep offsets measured from the start of the
  // entity, as in the outer layout.
  Record* hierarchy = newRecord(0, "Prop.Property", 6);
  addInteger(hierarchy, memberOffset(&Property::lineFont), "Prop.Property.LineFont");
  addInteger(hierarchy, memberOffset(&Property::view), "Prop.Property.View");
  addInteger(hierarchy, memberOffset(&Property::entityLevel), "Prop.Property.EntityLevel");
  addInteger(hierarchy, memberOffset(&Property::blankStatus), "Prop.Property.BlankStatus");
  addInteger(hierarchy, memberOffset(&Property::lineWeight), "Prop.Property.LineWeight");
  addInteger(hierarchy, memberOffset(&Property::colour), "Prop.Property.Color");
  gSwitchingClass.addCase(byForm, kHierarchyForm, hierarchy);
  gSwitchingClass.addCase(byForm, kNameForm,
                          newParameter(gStringPointerPrototype, memberOffset(&Property::entityName), "Prop.EntityName"));
  Record* size = newRecord(0, "Prop.DrawingSize", 2);
  addReal(size, memberOffset(&Property::drawingSize), "Prop.DrawingSize.x");
  addReal(size, memberOffset(&Property::drawingSize) + int(sizeof(float)), "Prop.DrawingSize.y");
  gSwitchingClass.addCase(byForm, kDrawingSizeForm, size);
  Record* units = newRecord(0, "Prop.Units", 2);
  addInteger(units, memberOffset(&Property::unitsFlag), "Prop.Units.Flag");
  addString(units, memberOffset(&Property::unitsName), "Prop.Units.Name");
  gSwitchingClass.addCase(byForm, kUnitsForm, units);
  // Other forms are read no further and accepted.
  gSwitchingClass.setNoCaseSkip(byForm, true);
  addMember(r, byForm);
  gPropertyClass.parameterLayout = r;
  gPropertyClass.convert = convertsToNothing;
}

void registerView() {
  deriveEntityClass(&gViewClass, &gViewPrototype, sizeof(View), "View", kViewType);
  gViewPrototype.scale = 1.0f;
  Record* r = newEntityLayout(9);
  addInteger(r, memberOffset(&View::number), "vno");
  addReal(r, memberOffset(&View::scale), "Scale");
  static const char* const kClipNames[] = {"xvminp", "yvmaxp", "xvmaxp", "yvminp", "zvminp", "zvmaxp"};
  // The six values go to consecutive int32_t slots of clip, so the order of the names is the order
  // in the array: zvminp, index 4, lands 16 bytes in.
  for (int i = 0; i < 6; ++i) addInteger(r, memberOffset(&View::clip) + int(sizeof(int32_t)) * i, kClipNames[i]);
  gViewClass.parameterLayout = r;
  gViewClass.convert = convertsToNothing;
  gViewClass.getMatrix = viewGetMatrix;
}

void registerDrawing() {
  deriveEntityClass(&gDrawingClass, &gDrawingPrototype, sizeof(Drawing), "Drawing", kDrawingType);
  // Each count is added ahead of the list that takes its length from it. The views list has three
  // reals per count, so a viewCount of 2 means 6 floats, the stride settleViewShift walks with.
  Record* r = newEntityLayout(9);
  addInteger(r, memberOffset(&Drawing::viewCount), "numviews");
  addMember(r, newList(memberOffset(&Drawing::views), "views", gRealPrototype, memberOffset(&Drawing::viewCount),
                       kTripleFloats));
  addInteger(r, memberOffset(&Drawing::annotationCount), "numanno");
  addMember(r, newList(memberOffset(&Drawing::annotations), "anno", gIntegerPrototype,
                       memberOffset(&Drawing::annotationCount), 1));
  addInteger(r, memberOffset(&Drawing::backCount), "numprop1");
  addMember(r, newList(memberOffset(&Drawing::back), "prop1", gIntegerPrototype, memberOffset(&Drawing::backCount), 1));
  addInteger(r, memberOffset(&Drawing::propertyCount), "numprop2");
  addMember(r, newList(memberOffset(&Drawing::properties), "prop2", gIntegerPrototype,
                       memberOffset(&Drawing::propertyCount), 1));
  gDrawingClass.parameterLayout = r;
  // The views' origins are read where the views place entities.
  gDrawingClass.convert = convertsToNothing;
  gDrawingClass.getMatrix = drawingGetMatrix;
}

}  // namespace

// Computes the matrix with dx and dy added to its translation, combined with its parent's if it
// names one, and returns 1. The shift is applied before the parent: a translation x of 2 with dx 5
// becomes 7, and the parent matrix then acts on that 7.
int matrixWithShift(Entity* matrix, float dx, float dy, float out[16]) {
  auto* self = static_cast<Matrix*>(matrix);
  float own[kMatrixSize];
  // Works on a copy, since the same matrix entity may be asked for again with another shift or
  // none.
  std::memcpy(own, self->m, sizeof own);
  own[kTranslationX] += dx;
  own[kTranslationY] += dy;
  if (self->transformationMatrix == 0) {
    std::memcpy(out, own, sizeof own);
    return 1;
  }
  Entity* parent = requiredReference(self, self->transformationMatrix, kMatrixType, "Matrix");
  const ReferenceStep step(self, "Matrix");
  float p[kMatrixSize];
  getMatrix(parent, p);
  mat4Multiply(out, p, own);
  return 1;
}

int32_t drawingViewPointer(float value) {
  const double v = double(value) + double(kPointerRounding);
  // Converting a double outside the int range, or a NaN, is undefined in C++, so such values
  // become 0, which the caller skips. The bounds lie one beyond the limits because truncation
  // still brings 2147483647.5 back into range.
  if (!std::isfinite(v) || v >= double(INT_MAX) + 1.0 || v <= double(INT_MIN) - 1.0) return 0;
  return int32_t(v);
}

// A class added to this file needs its call here, or its layout and callbacks are never set.
void registerMatrixViewClasses() {
  registerMatrix();
  registerColour();
  registerProperty();
  registerView();
  registerDrawing();
}

}  // namespace iges
