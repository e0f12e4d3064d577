/*
 * Moves values between a variadic argument list and the fields of a record. The loop in run finds
 * a table row with findField and gives it to applyField, which locates the field by byte offset
 * and lets the row's kind choose the argument type. The list is shared by the whole call, so each
 * branch must take exactly the arguments its token carries, or the tokens after it are misread.
 * The material and frame functions return Handled, the answer run expects from a handler.
 */
#include "records/token.h"

#include <cstring>

#include "kyrelrender/material.h"

namespace rt {

const Field* findField(const Interface& api, int id) {
  for (size_t i = 0; i < api.fieldCount; ++i)
    if (api.fields[i].id == id) return &api.fields[i];
  return nullptr;
}

int unknownToken(rt_context* context, const Interface& api, int token) {
  rt_set_message(context, "%s: unknown token %d\n", api.name, token);
  return -1;
}

void outOfMemory(rt_context* context, const char* what) {
  rt_set_message(context, "%s: out of memory\n", what);
}

void copyName(char* field, size_t size, const char* text) {
  if (!text) text = "";
  const size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

namespace {

void scaleFloats(float* to, const float* from, int n, float factor) {
  for (int i = 0; i < n; ++i) to[i] = from[i] * factor;
}

void unscaleFloats(float* to, const float* from, int n, float divisor) {
  for (int i = 0; i < n; ++i) to[i] = from[i] / divisor;
}

}  // namespace

// The record holds unscaled values: a set divides by scale and a get multiplies. With scale 255 a
// set of 127.5 stores 0.5 and a get returns 127.5; scale 1 leaves values as they are.
void applyField(const Field& field, void* record, bool get, float scale, Args& args) {
  char* at = static_cast<char*>(record) + field.offset;
  switch (field.kind) {
    case Kind::Int:
      if (get)
        *static_cast<int32_t*>(args.pointer()) = *reinterpret_cast<int32_t*>(at);
      else
        *reinterpret_cast<int32_t*>(at) = args.integer();
      break;
    case Kind::Pointer:
      if (get)
        *static_cast<void**>(args.pointer()) = *reinterpret_cast<void**>(at);
      else
        *reinterpret_cast<void**>(at) = args.pointer();
      break;
    case Kind::Float:
      if (get)
        *static_cast<float*>(args.pointer()) = *reinterpret_cast<float*>(at) * scale;
      else
        *reinterpret_cast<float*>(at) = float(args.real() / scale);
      break;
    case Kind::Vector:
    case Kind::Pair: {
      const int n = field.kind == Kind::Vector ? 3 : 2;
      auto* value = static_cast<float*>(args.pointer());
      if (get)
        scaleFloats(value, reinterpret_cast<float*>(at), n, scale);
      else
        unscaleFloats(reinterpret_cast<float*>(at), value, n, scale);
      break;
    }
    case Kind::String:
      if (get)
        std::strcpy(static_cast<char*>(args.pointer()), at);
      else
        copyName(at, field.size, static_cast<const char*>(args.pointer()));
      break;
    case Kind::Block:
      if (get)
        std::memcpy(args.pointer(), at, field.size);
      else
        std::memcpy(at, args.pointer(), field.size);
      break;
  }
}

// Compares bytes, not numbers, so going from 0.0 to -0.0 counts as a change. The copy must be
// taken before applyField overwrites the field.
bool applyChanged(const Field& field, void* record, float scale, Args& args) {
  const size_t bytes = field.kind == Kind::Vector ? 3 * sizeof(float) : sizeof(int32_t);
  const char* at = static_cast<const char*>(record) + field.offset;
  char before[3 * sizeof(float)];
  std::memcpy(before, at, bytes);
  applyField(field, record, false, scale, args);
  return std::memcmp(before, at, bytes) != 0;
}

// The pointer is taken before the branch, so a get with a null buffer still uses up its argument.
// A set replaces the old material even when the lookup finds none.
Handled materialToken(rt_context* context, rt_material*& material, bool get, Args& args) {
  auto* name = static_cast<char*>(args.pointer());
  if (get) {
    if (name) copyName(name, RT_NAME_SIZE, material ? material->name : "");
  }
  else
    material = rt_find_material(context, name);
  return Handled::Done;
}

Handled frameToken(rt_context* context, rt_frame* frame, bool matrix, bool get, Args& args) {
  float* field = matrix ? frame->matrix : frame->origin;
  const size_t bytes = matrix ? sizeof frame->matrix : sizeof frame->origin;
  auto* value = static_cast<float*>(args.pointer());
  if (get) {
    if (value) std::memcpy(value, field, bytes);
  } else {
    if (value) std::memcpy(field, value, bytes);
    // Comes after the copy, and also runs when value is null and the frame stays as it was.
    rt_lights_invalidate(context);
  }
  return Handled::Done;
}

}  // namespace rt
