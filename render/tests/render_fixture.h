// A render context for tests, with every record of its lists freed at the
// end, and memory functions that count and can refuse.
#pragma once

#include <fenv.h>

#include <cstddef>
#include <cstdlib>

#include "kyrelrender/colormap.h"
#include "kyrelrender/context.h"
#include "kyrelrender/image.h"
#include "kyrelrender/material.h"

namespace rendertest {

struct Context {
  rt_context c{};
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() {
    for (rt_material* m = c.materials; m;) {
      rt_material* next = m->next;
      rt_free_material(&m);
      m = next;
    }
    for (rt_colormap* m = c.colormaps; m;) {
      rt_colormap* next = m->next;
      rt_free_colormap(&m);
      m = next;
    }
    for (rt_image* im = c.images; im;) {
      rt_image* next = im->next;
      rt_free_image(&im);
      im = next;
    }
  }
  rt_context* get() { return &c; }
  const char* message() const { return c.message; }
};

// Installs memory functions that count live blocks, remember the largest
// request and refuse every request from the n-th on (0: never) or above a
// byte limit; the standard functions come back at the end of the scope.
class CountingMemory {
 public:
  explicit CountingMemory(long failFrom = 0, size_t limit = size_t(-1)) {
    state() = State{0, 0, failFrom, limit, 0};
    rt_set_memory_functions(&countCalloc, &countRealloc, &countFree);
  }
  ~CountingMemory() { rt_set_memory_functions(nullptr, nullptr, nullptr); }
  long live() const { return state().live; }
  size_t largest() const { return state().largest; }

 private:
  struct State {
    long live, calls, failFrom;
    size_t limit, largest;
  };
  static State& state() {
    static State s;
    return s;
  }
  static bool refuse(size_t bytes) {
    State& s = state();
    if (bytes > s.largest) s.largest = bytes;
    ++s.calls;
    return (s.failFrom && s.calls >= s.failFrom) || bytes > s.limit;
  }
  static void* countCalloc(size_t n, size_t size) {
    if (refuse(n * size)) return nullptr;
    void* p = std::calloc(n, size);
    if (p) ++state().live;
    return p;
  }
  static void* countRealloc(void* p, size_t size) {
    if (refuse(size)) return nullptr;
    void* q = std::realloc(p, size);
    if (q && !p) ++state().live;
    return q;
  }
  static void countFree(void* p) {
    if (p) --state().live;
    std::free(p);
  }
};

// Lifts the debug test build's traps on invalid operations and division by
// zero for a scope, for the cases whose specified result is not a number.
class FloatTrapsOff {
 public:
  FloatTrapsOff() : traps_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
  ~FloatTrapsOff() {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(traps_);
  }
  FloatTrapsOff(const FloatTrapsOff&) = delete;
  FloatTrapsOff& operator=(const FloatTrapsOff&) = delete;

 private:
  int traps_;
};

}  // namespace rendertest
