// The names string fields hold, followed to the fields naming files that
// Coin opens while it reads (a ROUTE, a connection, a prototype's IS or
// default carries them there), and judged there by the file rules of
// sgbridge/scene_rules.h.  The field tracker (field_tracker.h) carries
// them; its members that do so are defined in file_fields.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sgbridge/scene_bytes.h"

namespace sgtext {

// Why the names a string field holds would be refused in a field naming
// files (sgbridge::fileRefusal) and in one whose names Coin formats as
// well (formattedNamesRefusal); empty where they would not.
struct NameVerdict {
  std::string file, formatted;
  bool empty() const { return file.empty() && formatted.empty(); }
  const std::string& in(bool formats) const { return formats && file.empty() ? formatted : file; }
};

// The names a string field holds, judged only once something hands them
// to a field naming files: the file part of the verdict asks the file
// system about every name, and most names never reach such a field.  What
// a ROUTE hands on is kept unjudged too: the first of the names it may
// carry whose verdict is not empty (FieldTracker::routedNames).
class FieldNames {
 public:
  // A string field's value, read from text at begin (a bracketed list
  // where multiple) as the check read it: its names are read again only
  // once they are judged, so that a record's strings are neither copied
  // nor kept.  The text outlives the names.
  struct Value {
    std::string_view text;
    size_t begin = 0;
    sgbridge::bytes::Dialect dialect = sgbridge::bytes::Dialect::kInventor;
    bool multiple = false;
  };
  explicit FieldNames(Value value) : value_(value) {}
  explicit FieldNames(std::vector<const FieldNames*> handedOn) : handedOn_(std::move(handedOn)) {}
  // Judged once; a chain of ROUTEs is followed without recursion, however
  // long.
  const NameVerdict& verdict() const;

 private:
  std::vector<std::string> names() const;

  Value value_;
  std::vector<const FieldNames*> handedOn_;
  mutable std::optional<NameVerdict> verdict_;
};

// What a field does with the names it holds while Coin reads: nothing the
// check follows, names files (sgbridge::namesFiles), or names files
// Coin also formats (formatsName).
enum class FileField : unsigned char { kNone, kNames, kFormatted };

}  // namespace sgtext
