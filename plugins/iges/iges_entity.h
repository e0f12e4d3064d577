// The root entity class "Entity": the decoded directory entry, the back
// and property pointers after the parameters, and the entity type table
// that maps each IGES type number to the class that reads it.  A type
// without a class reads as a plain Entity: it keeps its directory entry,
// parses none of its parameters and converts to nothing.
#pragma once

#include <cstdint>

#include "iges/iges_class.h"

namespace iges {

struct Entity;
struct IgesFile;
struct Record;

constexpr int kEntityTypes = 1000;
constexpr int kLabelLength = 8;

// Display attributes handed down the conversion.
struct DisplayAttributes {
  int32_t lineFont, view, level, blankStatus, lineWeight, colour;
};

// Descriptor entries of entity classes after the common four.  The entries
// from convert on are the conversion protocol (below): Entity's makeCurve
// and makeSurface give none and planeFrame 0.
struct EntityClass : ClassDescriptor {
  int instanceCount;
  int typeNumber;
  Record* parameterLayout;        // none for Entity
  Record* backPointerLayout;      // shared by every class
  Record* propertyPointerLayout;  // shared by every class
  void (*readDirectoryEntry)(Entity* self, const char* text);
  int (*readParameters)(Entity* self, char** cursor);
  void (*finishParameters)(Entity* self);
  int (*convert)(Entity* self, const float parentMatrix[16], int hierarchyMode,
                 const DisplayAttributes* parentAttributes, int flip);
  int (*getMatrix)(Entity* self, float matrix[16]);
  void (*composeMatrix)(Entity* self, float matrix[16], const float parentMatrix[16]);
  int (*getAttributes)(Entity* self, DisplayAttributes* out, int hierarchyMode, const DisplayAttributes* parent);
  IgesObject* (*makeCurve)(Entity* self, const float parentMatrix[16]);
  IgesObject* (*makeSurface)(Entity* self, const float parentMatrix[16], int flip);
  int (*planeFrame)(Entity* self, float toLocal[16], float toWorld[16]);
};

struct Entity : IgesObject {
  char* name;                // "<class>_<n>", owned
  int32_t directoryPointer;  // file line of the entry's first line
  int32_t entityType;
  int32_t parameterDataPointer;
  int32_t structure;
  int32_t lineFontPattern;
  int32_t level;
  int32_t view;
  int32_t transformationMatrix;
  int32_t blankStatus;
  int32_t subordinateSwitch;
  int32_t entityUseFlag;
  int32_t hierarchy;
  int32_t lineWeight;
  int32_t colour;
  int32_t parameterLineCount;
  int32_t formNumber;
  char label[kLabelLength + 1];
  int32_t subscript;
  int32_t nrBackPointer;
  int32_t* backPointer;
  int32_t nrPropPointer;
  int32_t* propPointer;
  // Another entity's parameters, or its directory's matrix, view or colour
  // field, may name this one (every integer of the text is taken for a
  // pointer, so it may be named where it is not).
  bool named = false;
};

extern EntityClass gEntityClass;
extern Entity gEntityPrototype;
// Registers "Entity" and fills the type table with it and the type names.
void registerEntityBaseClass();

inline const EntityClass& entityClass(const Entity* e) { return *static_cast<const EntityClass*>(e->descriptor); }

// A class derived from Entity: the parent's prototype and entries copied,
// the name, size and type set, and the class put in the slot of its type
// (which must still hold Entity).  The caller then overrides entries and
// builds parameterLayout, whose first member is the "Type" integer.
void deriveEntityClass(EntityClass* cls, Entity* prototype, size_t instanceSize, const char* name, int type);
// A new "Type" integer on the entity type field, for class layouts.
Record* newEntityLayout(int capacity);

// Stores the prototype in the slot of type.
void registerEntityClass(Entity* prototype, int type);
// A clone of the slot's prototype; type outside 0..999 fails the internal
// check.
Entity* newEntityOfType(int type);
// The class that reads the type (Entity when none does); type outside
// 0..999 fails the internal check.
const EntityClass& entityClassOfType(int type);
// Marks the type as met without a class in the file being converted (none
// outside a conversion); nothing is printed.
void noteUnsupportedType(int type);
// The type's name ("Circular Arc"), null for a type without one.
const char* entityTypeName(int type);
// True once noteUnsupportedType marked the type while the file was the
// current one.
bool entityTypeReported(const IgesFile* file, int type);
// A solid-model entity, which no class reads: the constructive solids
// (150 to 184, and their instance 430) and the boundary representation
// (186 and 502 to 514).
bool solidModelType(int type);
// An annotation entity: the dimensions, notes, labels and leaders (202 to
// 222), general symbols (228) and sectioned areas (230), drawing marks the
// scene has no place for.
bool annotationType(int type);

// Calls through the entity's descriptor.
inline void readDirectoryEntry(Entity* e, const char* text) { entityClass(e).readDirectoryEntry(e, text); }
inline int readParameters(Entity* e, char** cursor) { return entityClass(e).readParameters(e, cursor); }

// True when the entity's parameters, back pointers or property pointers
// hold a list that a second parameter text would replace.
bool entityHoldsList(const Entity* e);

// ---- The conversion protocol --------------------------------------------
//
// Every convert composes the entity's matrix (composeMatrix), resolves its
// display attributes (getAttributes; a blanked entity writes nothing and
// gives 1), writes itself and converts its subordinates with its own
// hierarchy status as their mode, its attributes and its matrix.  Results:
// 0 something was written, 1 nothing, 2 the import must stop (the error
// exit has then been taken already, so 2 is seldom seen).  Matrices are
// row-major 4 x 4 floats on column points (iges_geometry.h); A x B applies
// B first.
//
// References between entities (matrix chains, views, members, base
// curves) are followed at most kMaxReferenceDepth deep and at most
// max(kMinReferenceBudget, kReferencesPerEntity x entity count) times per
// top-level entity: a cycle, a chain too deep or a fan of shared members
// too wide ends the import with message 1015 and exit 4 before the stack
// or the time runs out.

constexpr int kMaxReferenceDepth = 64;
constexpr long kReferencesPerEntity = 16;
constexpr long kMinReferenceBudget = 4096;

// One step down a reference, alive while the referenced entity is used.
// Past the depth or the budget: message 1015 (what, path, the referring
// entity's line) and exit 4.
class ReferenceStep {
 public:
  ReferenceStep(const Entity* referrer, const char* what);
  ~ReferenceStep();
  ReferenceStep(const ReferenceStep&) = delete;
  ReferenceStep& operator=(const ReferenceStep&) = delete;
};

// References followed since the current top-level entity began.  A
// conversion that repeats the same references many times over (the
// placements of a subfigure array) hands back what each repetition used
// and bounds the repetitions itself.
long referencesUsed();
void setReferencesUsed(long used);

// The entity a directory pointer of the current file names; null for 0 or
// a pointer beyond the entities.
Entity* referencedEntity(long long pointer);
// The path of the file being converted ("" outside a conversion).
const char* pathOfFile();
// Message number (what, path, the entity's line), without an exit.
void reportEntity(int number, const Entity* e, const char* what);
// Message 1015 (what, path, the referring entity's line) and exit 4.
[[noreturn]] void missingReference(const Entity* referrer, const char* what);
// The entity of pointer, which must be of type (else missingReference).
Entity* requiredReference(const Entity* referrer, long long pointer, int type, const char* what);

// The Entity entries, for classes that extend them.
int entityGetMatrix(Entity* self, float matrix[16]);
void entityComposeMatrix(Entity* self, float matrix[16], const float parentMatrix[16]);
int entityGetAttributes(Entity* self, DisplayAttributes* out, int hierarchyMode, const DisplayAttributes* parent);

// Calls through the entity's descriptor.
inline int convertEntity(Entity* e, const float parentMatrix[16], int hierarchyMode,
                         const DisplayAttributes* parentAttributes, int flip) {
  return entityClass(e).convert(e, parentMatrix, hierarchyMode, parentAttributes, flip);
}
inline int getMatrix(Entity* e, float matrix[16]) { return entityClass(e).getMatrix(e, matrix); }
inline void composeMatrix(Entity* e, float matrix[16], const float parentMatrix[16]) {
  entityClass(e).composeMatrix(e, matrix, parentMatrix);
}
inline int getAttributes(Entity* e, DisplayAttributes* out, int hierarchyMode, const DisplayAttributes* parent) {
  return entityClass(e).getAttributes(e, out, hierarchyMode, parent);
}
inline IgesObject* makeCurve(Entity* e, const float parentMatrix[16]) {
  return entityClass(e).makeCurve(e, parentMatrix);
}
inline IgesObject* makeSurface(Entity* e, const float parentMatrix[16], int flip) {
  return entityClass(e).makeSurface(e, parentMatrix, flip);
}

// The flip flag handed to subordinates and surfaces: inverted when the
// converter settings turn the normals of the entity's class or name.
int turnedFlip(const Entity* e, int flip);
// The entity's colour code in its own right: the settings' rule code for
// its class and name when there is one, else its colour number.
int ownColour(const Entity* e);

// The two fixed sequences of curve and surface classes: attributes (a
// blanked entity gives 1), the entity's makeCurve / makeSurface with the
// parent matrix (none gives 1), the object written under the entity's
// name with the class name and the attribute colour, destroyed; 0.
int writeCurveEntity(Entity* e, const float parentMatrix[16], int hierarchyMode,
                     const DisplayAttributes* parentAttributes);
int writeSurfaceEntity(Entity* e, const float parentMatrix[16], int hierarchyMode,
                       const DisplayAttributes* parentAttributes, int flip);

// 1 when every one of count floats is finite.  Points bound for the scene
// writer are checked with it (igesAssert) before anything is written.
int allFiniteFloats(const float* values, long count);

}  // namespace iges
