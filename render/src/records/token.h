// The token engine behind every rt_*_interface: a list of (token, value)
// pairs read from a va_list, each pair applied to a field of the record by
// a table of typed fields, or handed to the interface's own handler for
// names, actions and data tokens.  Stops at the first unknown token.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kyrelrender/context.h"

namespace rt {

// Every bit of a change mask or a flag word.
constexpr uint32_t kAllOnes = 0xffffffffu;

enum class Kind {
  Int,      // int32 field; set: int, get: int32_t*
  Pointer,  // pointer field; set: pointer, get: pointer to pointer
  Float,    // float field; set: double, get: float*
  Vector,   // 3 floats; set and get: float*
  Pair,     // 2 floats; set and get: float*
  String,   // char field of `size` bytes; set: const char*, get: char*
  Block,    // `size` bytes; set and get: pointer to them
};

struct Field {
  int id;
  Kind kind;
  size_t offset;
  size_t size;  // String and Block only
  bool scaled;  // the colour bit applies
};

// The values of one call, in argument order; the typed reads keep a float
// value a double, as every variadic argument list carries it.
class Args {
 public:
  explicit Args(va_list* ap) : ap_(ap) {}
  int token() { return va_arg(*ap_, int); }
  int integer() { return va_arg(*ap_, int); }
  double real() { return va_arg(*ap_, double); }
  void* pointer() { return va_arg(*ap_, void*); }

 private:
  va_list* ap_;
};

// What an interface's handler made of a token.
enum class Handled { No, Done, Failed };

struct Interface {
  const char* name;  // in the unknown-token message
  int first, last;   // id range
  const Field* fields;
  size_t fieldCount;
  bool colourScale;  // honours RT_COLOUR_SCALE
};

// Reads the pairs of one call and applies them: handler(token, id, get,
// args) first, then the field table.  0, or -1 at the first unknown token
// (message written) or failed action.
template <class Handler>
int run(const Interface& api, rt_context* context, void* record, va_list& ap, Handler&& handler);

// Applies one table field; out of line for every interface.
void applyField(const Field& field, void* record, bool get, float scale, Args& args);
const Field* findField(const Interface& api, int id);
int unknownToken(rt_context* context, const Interface& api, int token);

// The material token of lights and environments: set by name (none when
// no material of the context has it), get into a buffer of RT_NAME_SIZE
// (empty for none).
Handled materialToken(rt_context* context, rt_material*& material, bool get, Args& args);
// The frame tokens of lights and environments: the matrix (9 floats) or
// the origin (3); a set drops every light map of the context.
Handled frameToken(rt_context* context, rt_frame* frame, bool matrix, bool get, Args& args);

// Stores one set value through a table field and answers whether the
// field's bytes changed (a set to the same value marks nothing).  Int,
// Float and Vector fields.
bool applyChanged(const Field& field, void* record, float scale, Args& args);

// Writes "<what>: out of memory" into the context's message.
void outOfMemory(rt_context* context, const char* what);

// Takes the record out of a list linked through `next`, when it is there.
template <class T>
void unlink(T** head, T* record) {
  for (T** at = head; *at; at = &(*at)->next)
    if (*at == record) {
      *at = record->next;
      record->next = nullptr;
      return;
    }
}

// A zeroed record of the context, or null with "<what>: out of memory".
template <class T>
T* allocRecord(rt_context* context, const char* what) {
  auto* r = static_cast<T*>(rt_calloc(1, sizeof(T)));
  if (!r) {
    outOfMemory(context, what);
    return nullptr;
  }
  r->context = context;
  return r;
}

// allocRecord with an identity placement frame (the record's `frame`);
// null, with nothing left allocated, when memory runs out.
template <class T>
T* allocFramed(rt_context* context, const char* what) {
  T* r = allocRecord<T>(context, what);
  if (!r) return nullptr;
  r->frame = rt_new_frame();
  if (!r->frame) {
    outOfMemory(context, what);
    rt_free(r);
    return nullptr;
  }
  return r;
}

// Takes the record out of a context's list and its current slot when it is
// there (neither for a null context), then frees it through freeOne.
template <class T>
void deleteListed(rt_context* context, T* rt_context::*head, T* rt_context::*current, T** record,
                  void (*freeOne)(T**)) {
  if (!record || !*record) return;
  if (context) {
    unlink(&(context->*head), *record);
    if (context->*current == *record) context->*current = nullptr;
  }
  freeOne(record);
}

// The first record of a list whose name field equals name; null for null.
template <class T>
T* findNamed(T* head, const char* name) {
  if (!name) return nullptr;
  for (T* r = head; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

// The newest record of a list whose key field (id, or number) holds the
// value; null when none.
template <class T>
T* findByKey(T* head, int32_t T::*key, int value) {
  for (T* r = head; r; r = r->next)
    if (r->*key == value) return r;
  return nullptr;
}

template <class T>
T* findById(T* head, int id) {
  return findByKey(head, &T::id, id);
}

// The record of that key, else one made by make(context) with that key at
// the head of the list; null when memory runs out.
template <class T, class Make>
T* getByKey(rt_context* context, T*& head, int32_t T::*key, int value, Make make) {
  if (T* r = findByKey(head, key, value)) return r;
  T* r = make(context);
  if (!r) return nullptr;
  r->*key = value;
  r->next = head;
  head = r;
  return r;
}

template <class T, class Make>
T* getById(rt_context* context, T*& head, int id, Make make) {
  return getByKey(context, head, &T::id, id, make);
}

// Copies text into a field of size bytes, cut to size - 1 characters and
// NUL-terminated; null copies as empty.
void copyName(char* field, size_t size, const char* text);

template <class Handler>
int run(const Interface& api, rt_context* context, void* record, va_list& ap, Handler&& handler) {
  Args args(&ap);
  for (;;) {
    const int token = args.token();
    if (token == RT_END) return 0;
    const int id = token & RT_TOKEN_ID;
    const bool get = (token & RT_GET) != 0;
    if (id >= api.first && id <= api.last) {
      const Handled h = handler(token, id, get, args);
      if (h == Handled::Failed) return -1;
      if (h == Handled::Done) continue;
      if (const Field* f = findField(api, id)) {
        const float scale = api.colourScale && f->scaled && (token & RT_COLOUR_SCALE) ? 255.0f : 1.0f;
        applyField(*f, record, get, scale, args);
        continue;
      }
    }
    return unknownToken(context, api, token);
  }
}

}  // namespace rt

// A table row for field `member` of record type T.
#define RT_FIELD(T, id, kind, member, scaled) \
  rt::Field { id, rt::Kind::kind, offsetof(T, member), sizeof(T::member), scaled }
