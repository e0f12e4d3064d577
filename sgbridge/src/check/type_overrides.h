// Coin types whose instances are made through a guarded subclass while a
// guard's scope lasts: the outermost of nested scopes installs the guarded
// instantiation methods and gives the types their own back when it ends.
#pragma once

#include <Inventor/SoType.h>

#include <span>

namespace sgbridge {

struct OverriddenType {
  SoType type;                          // set by the outermost scope, before installOverrides
  SoType::instantiationMethod guarded;  // makes the guarded subclass
  SoType::instantiationMethod own = nullptr;
};

inline void installOverrides(std::span<OverriddenType> types) {
  for (OverriddenType& o : types) {
    o.own = o.type.getInstantiationMethod();
    SoType::overrideType(o.type, o.guarded);
  }
}

inline void restoreOverrides(std::span<OverriddenType> types) {
  for (OverriddenType& o : types) SoType::overrideType(o.type, o.own);
}

}  // namespace sgbridge
