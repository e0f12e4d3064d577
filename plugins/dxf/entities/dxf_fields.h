// The group codes of a record declared once, as a table: which group fills
// which member and by which rule.  A record's setters look the code up in
// its tables; a code that no row names is refused (false), as the parser
// expects of every setter.  What a row cannot say (a count that sizes a
// list, a group that opens or fills a list entry, corners kept in another
// order) stays in the record's setter beside its table.
//
// Points are looked up by their X code (dxfPointCode): a row for 10 takes
// 10, 20 and 30 alike.  A row and a code meet only when the member's type
// is the setter's: a record may take one code as an integer and as a real
// into two members.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dxf/entities/dxf_records.h"

namespace dxfio {

// How a row stores what arrives.
enum class DxfRule : unsigned char {
  kSet,        // the value replaces the member
  kFinite,     // as kSet, the number (every coordinate) through the record's finite guard
  kFirstWins,  // a text: later groups are ignored once one is present
};
constexpr auto kFinite = DxfRule::kFinite;

// Group codes of the points most entities carry.
constexpr int kFirstPoint = 10;
constexpr int kSecondPoint = 11;
constexpr int kExtrusionPoint = 210;

template <class R>
using DxfMember = std::variant<int R::*, float R::*, std::string R::*, std::optional<std::string> R::*,
                               std::vector<std::string> R::*, POINT3D R::*, DXFExtrusion R::*>;

template <class R>
struct DxfField {
  int code;
  DxfMember<R> member;
  DxfRule rule = DxfRule::kSet;
  int pointBit = 0;  // or'ed into the record's pointBits when this point arrives
};

namespace dxf_fields {

// The row of that code whose member is an M, or null.
template <class M, class R, size_t N>
const DxfField<R>* find(const DxfField<R> (&fields)[N], int code) {
  for (const DxfField<R>& f : fields)
    if (f.code == code && std::holds_alternative<M>(f.member)) return &f;
  return nullptr;
}

// value, through guard when the row asks for it.
template <class T, class R>
T pass(const T& value, const DxfField<R>& row, DxfFiniteGuard* guard) {
  return row.rule == DxfRule::kFinite && guard ? guard->check(value) : value;
}

}  // namespace dxf_fields

// The setters over one table: true when a row took the group.  guard
// receives the numbers of kFinite rows (null: the record keeps none).
template <class Rec, class R, size_t N>
bool dxfSetInt(Rec& record, const DxfField<R> (&fields)[N], int code, int value) {
  R& r = record;
  const DxfField<R>* row = dxf_fields::find<int R::*>(fields, code);
  if (!row) return false;
  r.*std::get<int R::*>(row->member) = value;
  return true;
}

template <class Rec, class R, size_t N>
bool dxfSetFloat(Rec& record, const DxfField<R> (&fields)[N], int code, float value,
                 DxfFiniteGuard* guard = nullptr) {
  R& r = record;
  const DxfField<R>* row = dxf_fields::find<float R::*>(fields, code);
  if (!row) return false;
  r.*std::get<float R::*>(row->member) = dxf_fields::pass(value, *row, guard);
  return true;
}

template <class Rec, class R, size_t N>
bool dxfSetString(Rec& record, const DxfField<R> (&fields)[N], int code, const char* text) {
  R& r = record;
  if (!text) return false;
  using Optional = std::optional<std::string> R::*;
  using Plain = std::string R::*;
  using List = std::vector<std::string> R::*;
  if (const DxfField<R>* row = dxf_fields::find<Optional>(fields, code)) {
    std::optional<std::string>& slot = r.*std::get<Optional>(row->member);
    if (row->rule != DxfRule::kFirstWins || !slot) slot = text;
  } else if (const DxfField<R>* plain = dxf_fields::find<Plain>(fields, code)) {
    r.*std::get<Plain>(plain->member) = text;
  } else if (const DxfField<R>* list = dxf_fields::find<List>(fields, code)) {
    (r.*std::get<List>(list->member)).emplace_back(text);
  } else {
    return false;
  }
  return true;
}

template <class Rec, class R, size_t N>
bool dxfSetPoint(Rec& record, const DxfField<R> (&fields)[N], int code, const POINT3D& p,
                 DxfFiniteGuard* guard = nullptr) {
  R& r = record;
  const int x = dxfPointCode(code);
  if (const DxfField<R>* row = dxf_fields::find<POINT3D R::*>(fields, x)) {
    r.*std::get<POINT3D R::*>(row->member) = dxf_fields::pass(p, *row, guard);
    if constexpr (requires { r.pointBits; }) r.pointBits |= row->pointBit;
  } else if (const DxfField<R>* extrusion = dxf_fields::find<DXFExtrusion R::*>(fields, x)) {
    (r.*std::get<DXFExtrusion R::*>(extrusion->member)).set(dxf_fields::pass(p, *extrusion, guard));
  } else {
    return false;
  }
  return true;
}

}  // namespace dxfio
