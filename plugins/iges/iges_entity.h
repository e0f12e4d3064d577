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
struct Record;

constexpr int kEntityTypes = 1000;
constexpr int kLabelLength = 8;

// Display attributes handed down the conversion.
struct DisplayAttributes {
  int32_t lineFont, view, level, blankStatus, lineWeight, colour;
};

// Descriptor entries of entity classes after the common four.  The entries
// from getMatrix on serve the conversion: Entity's getMatrix, composeMatrix
// and getAttributes are null until the conversion is built; its makeCurve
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
// Marks the type as met without a class, once; nothing is printed.
void noteUnsupportedType(int type);
// The type's name ("Circular Arc"), null for a type without one.
const char* entityTypeName(int type);
// True once noteUnsupportedType marked the type.
bool entityTypeReported(int type);

// Calls through the entity's descriptor.
inline void readDirectoryEntry(Entity* e, const char* text) { entityClass(e).readDirectoryEntry(e, text); }
inline int readParameters(Entity* e, char** cursor) { return entityClass(e).readParameters(e, cursor); }

// True when the entity's parameters, back pointers or property pointers
// hold a list that a second parameter text would replace.
bool entityHoldsList(const Entity* e);

}  // namespace iges
