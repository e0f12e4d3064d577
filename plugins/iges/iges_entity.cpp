// The root entity class: instance names, the directory entry, the
// parameter text with its back and property pointers, and the type table.
#include "iges/iges_entity.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "iges/entities/matrices_views.h"
#include "iges/iges_file.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/iges_params.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_surf.h"
#include "sgbridge/writer.h"

namespace iges {

// Provides the root class that entity classes are copied from, and the table leading from a type
// number to the prototype to clone. Registration fills every slot with the root prototype, and
// derived classes then replace their own slots. An instance gets its fields from the directory
// entry, then from the parameter text through its class's layout, and is converted through the
// descriptor's operations. While converting, references to other entities pass through
// ReferenceStep, whose shared counters bound both nesting and total work. A broken reference ends
// in missingReference.
EntityClass gEntityClass;
Entity gEntityPrototype;

namespace {

struct TypeSlot {
  Entity* prototype;
  const char* name;
};
// Indexed by type number. The prototype is the root one until a class registers for the type; the
// name stays null for a number that kTypeNames does not list.
TypeSlot gTypes[kEntityTypes];

struct TypeName {
  int type;
  const char* name;
};
// A name here does not give the type a class. Registration uses each number as an index into
// gTypes without a check, so it must lie below kEntityTypes.
constexpr TypeName kTypeNames[] = {
    {0, "Null"}, {100, "Circular Arc"}, {102, "Composite Curve"}, {104, "Conic Arc"}, {106, "Copious Data"},
    {108, "Plane"}, {110, "Line"}, {112, "Parametric Spline Curve"}, {114, "Parametric Spline Surface"},
    {116, "Point"}, {118, "Ruled Surface"}, {120, "Surface of Revolution"}, {122, "Tabulated Cylinder"},
    {123, "Direction"}, {124, "Transformation Matrix"}, {125, "Flash"}, {126, "Rational B-Spline Curve"},
    {128, "Rational B-Spline Surface"}, {130, "Offset Curve"}, {132, "Connect Point"}, {134, "Node"},
    {136, "Finite Element"}, {138, "Nodal Displacement & Rotation"}, {140, "Offset Surface"}, {141, "Boundary"},
    {142, "Curve on a Parametric Surface"}, {143, "Bounded Surface"}, {144, "Trimmed (Parametric) Surface"},
    {146, "Nodal Results"}, {148, "Element Results"}, {150, "Block"}, {152, "Right Angular Wedge"},
    {154, "Right Circular Cylinder"}, {156, "Cone Frustrum"}, {158, "Sphere"}, {160, "Torus"},
    {162, "Solid of Revolution"}, {164, "Solid of Linear Extrusion"}, {168, "Ellipsoid"}, {180, "Boolean Tree"},
    {182, "Selected Component"}, {184, "Solid Assembly"}, {186, "Manifold Solid B-Rep Object"},
    {190, "Plane Surface"}, {192, "Right Circular Cylindrical Surface"}, {194, "Right Circular Conical Surface"},
    {196, "Spherical Surface"}, {198, "Toroidal Surface"}, {202, "Angular Dimension"}, {204, "Curve Dimension"},
    {206, "Diameter Dimension"}, {208, "Flag Note"}, {210, "General Label"}, {212, "General Note"},
    {213, "New General Note"}, {214, "Leader (Arrow)"}, {216, "Linear Dimension"}, {218, "Ordinate Dimension"},
    {220, "Point Dimension"}, {222, "Radius Dimension"}, {228, "General Symbol"}, {230, "Sectioned Area"},
    {302, "Association Definition"}, {304, "Line Font Definition"}, {308, "Subfigure Definition"},
    {310, "Text Font Definition"}, {312, "Text Display Template"}, {314, "Color Definition"},
    {316, "Units Data"}, {320, "Network Subfigure Definition"}, {322, "Attribute Table Definition"},
    {402, "Associativity Instance"}, {404, "Drawing"}, {406, "Property"}, {408, "Singular Subfigure Instance"},
    {410, "View"}, {412, "Rectangular Subfigure Instance"}, {414, "Circular Subfigure Instance"},
    {416, "External Reference"}, {418, "Nodal Load/Constraint"}, {420, "Network Subfigure Instance"},
    {422, "Attribute Table Instance"}, {430, "Solid Instance"}, {502, "Vertex"}, {504, "Edge"}, {508, "Loop"},
    {510, "Face"}, {514, "Shell"}};

constexpr int kBlankMax = 1, kSubordinateMax = 3, kUseMax = 5, kHierarchyMax = 2;

bool validType(int type) { return type >= 0 && type < kEntityTypes; }

// Clone operation of the entity classes. The name is built from the class name and the instance
// count before this one is added, so the first instance of the root class is "Entity_0".
IgesObject* entityInstanceName(const IgesObject* prototype) {
  auto* e = static_cast<Entity*>(baseClone(prototype));
  // The byte copy brought the prototype's name pointer along; this instance must hold a string of
  // its own, since destroyEntity frees it.
  e->name = nullptr;
  auto& cls = const_cast<EntityClass&>(entityClass(e));
  const std::string name = std::string(cls.name) + "_" + std::to_string(cls.instanceCount);
  e->name = igesStrdup(name.c_str());
  ++cls.instanceCount;
  return e;
}

// Counterpart of entityInstanceName: takes the instance off the class count and frees what the
// fields own. The record itself goes last, because the layouts reach the owned fields through it.
void destroyEntity(IgesObject* self) {
  auto* e = static_cast<Entity*>(self);
  auto& cls = const_cast<EntityClass&>(entityClass(e));
  --cls.instanceCount;
  igesFree(e->name);
  if (cls.parameterLayout) freeParameterField(cls.parameterLayout, e, e);
  if (e->backPointer) freeParameterField(cls.backPointerLayout, e, e);
  if (e->propPointer) freeParameterField(cls.propertyPointerLayout, e, e);
  baseDestroy(e);
}

// One directory field as a decimal integer, followed by the field's end or
// white space; else message 1001 and exit 4.
int32_t parseDirectoryField(const char* text, int at) {
  // The fields stand side by side with no terminator, so strtol on the text itself would run on
  // into the next field's digits.
  char copy[kDirectoryFieldWidth + 1];
  std::memcpy(copy, text + at, kDirectoryFieldWidth);
  copy[kDirectoryFieldWidth] = '\0';
  char* end = nullptr;
  const long value = std::strtol(copy, &end, 10);
  // A blank field converts nothing, leaves end on a space and so reads as 0. A field such as "12A"
  // stops at the letter and takes the error exit.
  if (*end == '\0' || std::isspace(static_cast<unsigned char>(*end))) return int32_t(value);
  const long line = igesCurrentFile()->line;
  igesMessage(kMsgDirectoryField, {std::to_string(line - 2), std::to_string(line - 1)});
  igesErrorExit(kExitMalformed);
}

// A status value out of range: message 1505, read as 0.
void checkStatus(Entity* e, int32_t* value, int max, const char* keyword, const char* replacement) {
  if (*value >= 0 && *value <= max) return;
  igesMessage(kMsgStatusRange, {keyword, std::to_string(*value), std::to_string(e->directoryPointer), replacement});
  *value = 0;
}

void entityReadDirectoryEntry(Entity* e, const char* text) {
  e->directoryPointer = int32_t(igesCurrentFile()->line - 1);
  const struct {
    DirectoryField field;
    int32_t* value;
  } fields[] = {{directory::kType, &e->entityType},
                {directory::kParameters, &e->parameterDataPointer},
                {directory::kStructure, &e->structure},
                {directory::kLineFont, &e->lineFontPattern},
                {directory::kLevel, &e->level},
                {directory::kView, &e->view},
                {directory::kMatrix, &e->transformationMatrix},
                {directory::kLineWeight, &e->lineWeight},
                {directory::kColour, &e->colour},
                {directory::kParameterLines, &e->parameterLineCount},
                {directory::kForm, &e->formNumber},
                {directory::kSubscript, &e->subscript}};
  // The entries are pointers into the record, so each parsed value lands directly in its field.
  for (const auto& f : fields) *f.value = parseDirectoryField(text, f.field.entryColumn());
  const int32_t s = parseDirectoryField(text, directory::kStatus.entryColumn());
  // The status field is one number with four values packed side by side. Division drops the digits
  // to the right of the wanted value and the remainder drops those to its left; hierarchy is
  // rightmost and needs no division.
  e->blankStatus = s / directory::kBlankDivisor % directory::kStatusDigits;
  e->subordinateSwitch = s / directory::kSubordinateDivisor % directory::kStatusDigits;
  e->entityUseFlag = s / directory::kUseDivisor % directory::kStatusDigits;
  e->hierarchy = s % directory::kStatusDigits;
  const int labelEnd = directory::kLabel.entryColumn() + kDirectoryFieldWidth;
  int from = directory::kLabel.entryColumn();
  while (from < labelEnd && text[from] == ' ') ++from;
  // Leading blanks are skipped and trailing ones kept. An all-blank label copies nothing and
  // becomes the empty string.
  std::memcpy(e->label, text + from, size_t(labelEnd - from));
  e->label[labelEnd - from] = '\0';
  checkStatus(e, &e->blankStatus, kBlankMax, "BLANK", "VISIBLE");
  checkStatus(e, &e->subordinateSwitch, kSubordinateMax, "SUB", "INDEPENDENT");
  checkStatus(e, &e->entityUseFlag, kUseMax, "USE", "GEOMETRY");
  checkStatus(e, &e->hierarchy, kHierarchyMax, "HIERARCHY", "TOP_DOWN");
}

// Reads the class's own parameters, then up to two optional groups: back pointers and property
// pointers. With comma and semicolon as delimiters, a tail of ",1,7,0;" gives one back pointer, 7,
// and no property pointers. The cursor is left on the record delimiter when the entity ends
// properly.
int entityReadParameters(Entity* e, char** cursor) {
  const EntityClass& cls = entityClass(e);
  if (!cls.parameterLayout) return kParsed;
  const int status = parseParameter(cls.parameterLayout, cursor, e, e);
  // A skipped form counts as read, but returns before the pointer groups, so both lists keep the
  // state the clone gave them.
  if (status == kSkipForm) return kParsed;
  if (status != kParsed) return status;
  // The delimiters are those the file's global section declares, so they must not be written as
  // fixed characters here.
  const GlobalSection& g = igesCurrentFile()->global;
  if (**cursor == g.parameterDelimiter[0]) {
    ++*cursor;
    if (const int s = parseParameter(cls.backPointerLayout, cursor, e, e)) return s;
    if (**cursor == g.recordDelimiter[0]) return kParsed;
    if (**cursor == g.parameterDelimiter[0]) {
      ++*cursor;
      if (const int s = parseParameter(cls.propertyPointerLayout, cursor, e, e)) return s;
    }
  }
  if (**cursor == g.recordDelimiter[0]) return kParsed;
  // A further parameter delimiter means that values remain after both groups; anything else means
  // the record was not closed.
  if (**cursor == g.parameterDelimiter[0]) return kExtraParameters;
  return kNotEnded;
}

void entityFinishParameters(Entity*) {}

// Conversion for types whose class does not override it. It records entityType rather than the
// class's typeNumber, which is -1 for the root class, and returns 1 as nothing is written.
int entityConvert(Entity* e, const float*, int, const DisplayAttributes*, int) {
  noteUnsupportedType(e->entityType);
  return 1;
}

IgesObject* noCurve(Entity*, const float*) { return nullptr; }
IgesObject* noSurface(Entity*, const float*, int) { return nullptr; }
int noPlaneFrame(Entity*, float*, float*) { return 0; }

// A record of a count and the list of that many integers after it.
Record* newPointerList(int countOffset, int listOffset, const char* countName, const char* listName) {
  Record* r = newRecord(0, countName, 2);
  // The count is added before the list because the list's length comes from the count field, which
  // must already be read. The text "2,15,17" fills the count with 2 and the list with 15 and 17.
  addMember(r, newParameter(gIntegerPrototype, countOffset, countName));
  auto* list = static_cast<ArrayParameter*>(newParameter(gArrayPrototype, listOffset, listName));
  gArrayClass.setCount(list, countOffset, 1, countOffset, 0, 0);
  gArrayClass.setElement(list, newParameter(gIntegerPrototype, 0, listName), true);
  addMember(r, list);
  return r;
}

}  // namespace

// Must run after the parameter classes are registered, whose prototypes the layouts use, and
// before any deriveEntityClass, which copies the finished root class.
void registerEntityBaseClass() {
  static_cast<ClassDescriptor&>(gEntityClass) = gBaseClassDescriptor;
  static_cast<IgesObject&>(gEntityPrototype) = gBaseClassPrototype;
  gEntityPrototype.descriptor = &gEntityClass;
  gEntityClass.instanceSize = sizeof(Entity);
  gEntityClass.name = "Entity";
  gEntityClass.clone = entityInstanceName;
  gEntityClass.destroy = destroyEntity;
  gEntityClass.instanceCount = 0;
  gEntityClass.typeNumber = -1;
  gEntityClass.parameterLayout = nullptr;
  // Derived classes copy this pointer and the next with the rest of the descriptor, so they share
  // the two layouts instead of building their own.
  gEntityClass.backPointerLayout =
      newPointerList(memberOffset(&Entity::nrBackPointer), memberOffset(&Entity::backPointer), "NrBackPointer", "BackPointer");
  gEntityClass.propertyPointerLayout =
      newPointerList(memberOffset(&Entity::nrPropPointer), memberOffset(&Entity::propPointer), "NrPropPointer", "PropPointer");
  gEntityClass.readDirectoryEntry = entityReadDirectoryEntry;
  gEntityClass.readParameters = entityReadParameters;
  gEntityClass.finishParameters = entityFinishParameters;
  gEntityClass.convert = entityConvert;
  gEntityClass.getMatrix = entityGetMatrix;
  gEntityClass.composeMatrix = entityComposeMatrix;
  gEntityClass.getAttributes = entityGetAttributes;
  gEntityClass.makeCurve = noCurve;
  gEntityClass.makeSurface = noSurface;
  gEntityClass.planeFrame = noPlaneFrame;
  // Clears every field, the descriptor included, which is why the descriptor is set once more
  // afterwards.
  gEntityPrototype = Entity{};
  gEntityPrototype.descriptor = &gEntityClass;
  for (TypeSlot& slot : gTypes) slot = TypeSlot{&gEntityPrototype, nullptr};
  for (const TypeName& t : kTypeNames) gTypes[t.type].name = t.name;
}

// Makes a subclass of the root entity and registers it for the type. The caller can then override
// operations and set a parameter layout through cls, because the table and the prototype refer to
// these same objects.
void deriveEntityClass(EntityClass* cls, Entity* prototype, size_t instanceSize, const char* name, int type) {
  *cls = gEntityClass;
  // Clears the whole derived record. The assignment that follows covers only its Entity part, so
  // the fields a subclass adds start at zero.
  std::memset(static_cast<void*>(prototype), 0, instanceSize);
  *prototype = gEntityPrototype;
  // The copied prototype still points at the root class; without this, clones would have the
  // root's size and operations.
  prototype->descriptor = cls;
  cls->instanceSize = instanceSize;
  cls->name = name;
  cls->instanceCount = 0;
  cls->typeNumber = type;
  registerEntityClass(prototype, type);
}

// Starts a layout with the type number that opens the parameter text. Reading it overwrites the
// entityType taken from the directory entry. The Type member counts towards the capacity.
Record* newEntityLayout(int capacity) {
  Record* r = newRecord(0, "Parameters", capacity);
  addMember(r, newParameter(gIntegerPrototype, memberOffset(&Entity::entityType), "Type"));
  return r;
}

void registerEntityClass(Entity* prototype, int type) {
  igesAssert(validType(type));
  // A slot can be taken once: a second class for the same type finds another prototype here and
  // takes the error exit.
  igesAssert(gTypes[type].prototype == &gEntityPrototype);
  gTypes[type].prototype = prototype;
}

Entity* newEntityOfType(int type) {
  igesAssert(validType(type));
  // A type without a class of its own gives a plain root Entity, whose convert notes it as
  // unsupported.
  return static_cast<Entity*>(igesClone(gTypes[type].prototype));
}

const EntityClass& entityClassOfType(int type) {
  igesAssert(validType(type));
  return entityClass(gTypes[type].prototype);
}

void noteUnsupportedType(int type) {
  IgesFile* f = igesCurrentFile();
  if (f && validType(type)) f->unsupportedTypes[type] = true;
}

// Null means either a number outside the table or one without a name.
const char* entityTypeName(int type) { return validType(type) ? gTypes[type].name : nullptr; }
bool entityTypeReported(const IgesFile* file, int type) { return validType(type) && file->unsupportedTypes[type]; }

// Tests ranges, not the list of named types, so 170 counts as a solid although kTypeNames has no
// such entry.
bool solidModelType(int type) {
  constexpr int kFirstConstructive = 150, kLastConstructive = 184, kSolidInstance = 430;
  constexpr int kBrepObject = 186, kFirstBrep = 502, kLastBrep = 514;
  return (type >= kFirstConstructive && type <= kLastConstructive) || type == kSolidInstance || type == kBrepObject ||
         (type >= kFirstBrep && type <= kLastBrep);
}

bool annotationType(int type) {
  constexpr int kFirstAnnotation = 202, kLastAnnotation = 222, kGeneralSymbol = 228, kSectionedArea = 230;
  return (type >= kFirstAnnotation && type <= kLastAnnotation) || type == kGeneralSymbol || type == kSectionedArea;
}

// The layout is asked with the record itself, since the answer can depend on this instance; the
// two pointer lists lie outside that layout and are tested separately.
bool entityHoldsList(const Entity* e) {
  const EntityClass& cls = entityClass(e);
  return layoutHoldsArray(cls.parameterLayout, e, e) || e->backPointer || e->propPointer;
}

// ---- The conversion protocol --------------------------------------------

namespace {

// Depth of the references followed now, and references followed since the
// last top-level entity (depth 0) began.
struct ReferenceState {
  // Depth stops reference cycles and long chains. The running total is needed as well: if every
  // entity refers to the next one twice, 20 levels stay shallow but take about a million steps.
  int depth = 0;
  long used = 0;
};
ReferenceState gReferences;

long referenceBudget() {
  const IgesFile* f = igesCurrentFile();
  const long entities = f ? f->entityCount : 0;
  // The allowance grows with the file's entity count; the minimum serves small files and calls
  // made with no current file.
  return std::max(kMinReferenceBudget, kReferencesPerEntity * entities);
}

// The first form-10 Property among the entity's property pointers; every
// pointer must name an entity.
const Entity* hierarchyProperty(const Entity* e) {
  // A count whose list the text left out is no list.
  for (int i = 0; e->propPointer && i < e->nrPropPointer; ++i) {
    const Entity* p = e->propPointer[i] ? referencedEntity(e->propPointer[i]) : nullptr;
    // A zero entry in the list is treated like a pointer that leads nowhere: both take the error
    // exit.
    if (!p) missingReference(e, "Property");
    // The number in the record comes from the file, so the class is tested too;
    // entityGetAttributes casts the result to Property on the strength of it.
    if (p->entityType == kPropertyType && entityClass(p).typeNumber == kPropertyType &&
        p->formNumber == kHierarchyForm)
      return p;
  }
  return nullptr;
}

void ownAttributes(const Entity* e, DisplayAttributes* out) {
  *out = DisplayAttributes{e->lineFontPattern, e->view, e->level, e->blankStatus, e->lineWeight, ownColour(e)};
}

}  // namespace

// Counts one followed reference for as long as the object lives. Both limits are tested before the
// counters change, because an exit that unwinds from a constructor runs no destructor and would
// leave depth raised.
ReferenceStep::ReferenceStep(const Entity* referrer, const char* what) {
  if (gReferences.depth == 0) gReferences.used = 0;
  if (gReferences.depth >= kMaxReferenceDepth || gReferences.used >= referenceBudget()) missingReference(referrer, what);
  ++gReferences.depth;
  ++gReferences.used;
}

// Gives back the depth but not the use, which adds up until the next step taken at depth 0.
ReferenceStep::~ReferenceStep() { --gReferences.depth; }

long referencesUsed() { return gReferences.used; }
void setReferencesUsed(long used) { gReferences.used = used; }

Entity* referencedEntity(long long pointer) {
  IgesFile* f = igesCurrentFile();
  if (!f || pointer == 0) return nullptr;
  return igesEntityByPointer(f, pointer);
}

const char* pathOfFile() {
  const IgesFile* f = igesCurrentFile();
  return f ? f->path : "";
}

void reportEntity(int number, const Entity* e, const char* what) {
  std::vector<std::string> arguments;
  // Without a name the path becomes the first argument, so the message's text must match the form
  // the caller chose.
  if (what) arguments.push_back(what);
  arguments.push_back(pathOfFile());
  arguments.push_back(std::to_string(e->directoryPointer));
  igesMessage(number, std::move(arguments));
}

void missingReference(const Entity* referrer, const char* what) {
  reportEntity(kMsgWrongEntity, referrer, what);
  igesErrorExit(kExitMalformed);
}

// Callers use the result without a null test: a pointer that leads nowhere, or to another class,
// takes the error exit.
Entity* requiredReference(const Entity* referrer, long long pointer, int type, const char* what) {
  Entity* e = referencedEntity(pointer);
  // The class decides, not the number in the parameter text.
  if (!e || entityClass(e).typeNumber != type) missingReference(referrer, what);
  return e;
}

// Fills the matrix in either case. The result 0 says there is none and the unit matrix was
// written, which lets callers skip a multiplication.
int entityGetMatrix(Entity* self, float matrix[16]) {
  if (self->transformationMatrix == 0) {
    wrUnit(matrix);
    return 0;
  }
  Entity* m = requiredReference(self, self->transformationMatrix, kMatrixType, "Matrix");
  // Held while the matrix entity is evaluated, so that matrices referring to one another in a ring
  // run into the depth limit.
  const ReferenceStep step(self, "Matrix");
  return getMatrix(m, matrix);
}

void entityComposeMatrix(Entity* self, float matrix[16], const float parentMatrix[16]) {
  float own[kMatrixSize];
  const bool hasOwn = getMatrix(self, own) != 0;
  // The low bit marks physical dependence: values 1 and 3 take the parent's matrix, 0 and 2 ignore
  // it.
  const bool dependent = (self->subordinateSwitch & 1) != 0;
  // A dependent entity is placed by its own matrix first and the parent's after it: own a shift of
  // 2 along x and parent a shift of 10 give 12. An independent one would stay at 2.
  if (hasOwn && dependent) mat4Multiply(matrix, parentMatrix, own);
  else if (hasOwn) std::memcpy(matrix, own, sizeof own);
  else if (dependent) std::memcpy(matrix, parentMatrix, sizeof own);
  else wrUnit(matrix);
  // A view field that names no entity places nothing.
  Entity* view = self->view != 0 ? referencedEntity(self->view) : nullptr;
  if (!view) return;
  float v[kMatrixSize];
  const ReferenceStep step(self, "View");
  if (getMatrix(view, v) == 0) return;
  // The product needs a separate array because matrix is also one of its operands.
  float placed[kMatrixSize];
  mat4Multiply(placed, v, matrix);
  std::memcpy(matrix, placed, sizeof placed);
}

// Mode 0 takes the parent's attributes whole, mode 2 chooses each by the hierarchy property, and
// other modes use the entity's own. Mode 0 without a parent also falls back to its own. Returns 1
// for a blanked entity, which the writers below then leave out.
int entityGetAttributes(Entity* self, DisplayAttributes* out, int hierarchyMode, const DisplayAttributes* parent) {
  if (hierarchyMode == 0 && parent) {
    *out = *parent;
  } else if (hierarchyMode == 2) {
    const Entity* found = hierarchyProperty(self);
    if (!found) {
      const IgesFile* f = igesCurrentFile();
      igesMessage(kMsgNoHierarchy, {f ? f->path : "", std::to_string(self->directoryPointer)});
      igesErrorExit(kExitMalformed);
    }
    const auto* h = static_cast<const Property*>(found);
    DisplayAttributes own;
    ownAttributes(self, &own);
    // With no parent both sources are the entity's own values, so the property's flags make no
    // difference. With one, a property that sets only entityLevel keeps the own level and takes
    // the other five from the parent.
    const DisplayAttributes from = parent ? *parent : own;
    *out = DisplayAttributes{h->lineFont ? own.lineFont : from.lineFont, h->view ? own.view : from.view,
                             h->entityLevel ? own.level : from.level,
                             h->blankStatus ? own.blankStatus : from.blankStatus,
                             h->lineWeight ? own.lineWeight : from.lineWeight, h->colour ? own.colour : from.colour};
  } else {
    ownAttributes(self, out);
  }
  return out->blankStatus == 1;
}

// A setting of -1 for this class or instance name reverses the flip: 0 becomes 1, and any other
// value becomes 0.
int turnedFlip(const Entity* e, int flip) {
  return igesTurnNormal(entityClass(e).name, e->name) == -1 ? !flip : flip;
}

// A settings rule for the class or instance name wins over the file's colour number. The result
// may therefore be a settings code, which igesSetColor resolves.
int ownColour(const Entity* e) {
  const int rule = igesColorRule(entityClass(e).name, e->name);
  return rule != kColourOwn ? rule : e->colour;
}

// Returns 0 when a curve was written and 1 when nothing was, because the entity is blanked or its
// class makes no curve.
int writeCurveEntity(Entity* e, const float parentMatrix[16], int hierarchyMode,
                     const DisplayAttributes* parentAttributes) {
  DisplayAttributes a;
  if (getAttributes(e, &a, hierarchyMode, parentAttributes)) return 1;
  // Owned here so that the temporary curve is destroyed on return and also when the write leaves
  // by the error exit. makeCurve must yield a NURBSCurve or null, as the cast does not check.
  const OwnedObject<NURBSCurve> c(static_cast<NURBSCurve*>(makeCurve(e, parentMatrix)));
  if (!c) return 1;
  curveClass(c.get()).write(c.get(), entityClass(e).name, e->name, a.colour);
  return 0;
}

// Same protocol and results as writeCurveEntity; flip goes to makeSurface, so the orientation is
// settled before writing.
int writeSurfaceEntity(Entity* e, const float parentMatrix[16], int hierarchyMode,
                       const DisplayAttributes* parentAttributes, int flip) {
  DisplayAttributes a;
  if (getAttributes(e, &a, hierarchyMode, parentAttributes)) return 1;
  const OwnedObject<NURBSSurf> s(static_cast<NURBSSurf*>(makeSurface(e, parentMatrix, flip)));
  if (!s) return 1;
  static_cast<const NURBSSurfClass*>(s->descriptor)->write(s.get(), entityClass(e).name, e->name, a.colour);
  return 0;
}

// Returns 0 at the first infinity or NaN; a count of 0 reads nothing and gives 1.
int allFiniteFloats(const float* values, long count) {
  for (long i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return 0;
  return 1;
}

}  // namespace iges
