// The IGES reader's class system: every class is one descriptor (instance
// size, name and operations) and one prototype; an instance is a byte copy
// of its class's prototype and starts with the descriptor's address.  A
// subclass is made at registration by copying its parent's prototype and
// descriptor entries and then overriding entries, so every instance record
// and descriptor here is a plain, trivially copyable struct.
//
// The guarded allocation serves the whole reader: a failure reports
// message 1 and takes exit 2, which during an import does not return.
#pragma once

#include <cstddef>
#include <memory>

namespace iges {

struct IgesObject;

// Entries common to every class, in this order.
struct ClassDescriptor {
  size_t instanceSize;
  const char* name;
  IgesObject* (*clone)(const IgesObject* prototype);
  void (*destroy)(IgesObject* self);
};

// The head of every instance.
struct IgesObject {
  const ClassDescriptor* descriptor;
};

// The root class "Base Class": clone copies instanceSize bytes of the
// prototype into a new block, destroy frees the block.
extern ClassDescriptor gBaseClassDescriptor;
extern IgesObject gBaseClassPrototype;
IgesObject* baseClone(const IgesObject* prototype);
void baseDestroy(IgesObject* self);

// Clones and destroys through the instance's descriptor.
inline IgesObject* igesClone(const IgesObject* prototype) { return prototype->descriptor->clone(prototype); }
inline void igesDestroy(IgesObject* object) {
  if (object) object->descriptor->destroy(object);
}
template <class T>
T* igesCloneAs(const T& prototype) {
  return static_cast<T*>(igesClone(&prototype));
}
// An object destroyed when its holder goes, also when the error exit
// unwinds past it.
struct ObjectDestroyer {
  void operator()(IgesObject* object) const { igesDestroy(object); }
};
template <class T>
using OwnedObject = std::unique_ptr<T, ObjectDestroyer>;

// Bytes from the start of a T to its member: offsetof for the records
// that extend a parent record.
template <class T, class M>
int memberOffset(M T::*member) {
  static const T probe{};
  return int(reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe));
}

// Guarded allocation: never null, std::bad_alloc when memory runs out.
// igesFree takes what these return (or null).
void* igesMalloc(size_t size);
void* igesCalloc(size_t count, size_t size);
void* igesRealloc(void* block, size_t size);
char* igesStrdup(const char* text);
void igesFree(void* block);
// Blocks from the guarded allocation not freed yet, leaving out those the
// class tables keep for the life of the process: the count is the same
// before and after igesRegisterClasses.  For leak tests.
long igesLiveBlocks();

// Registers the reader's classes in their fixed order, once per process:
// descriptors, prototypes and the field lists they build live as long as
// the process.
void igesRegisterClasses();

}  // namespace iges
