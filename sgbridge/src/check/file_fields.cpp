// The part of the field tracker (field_tracker.h) that carries the names
// string fields hold into the fields naming files (its members from
// reachedFileField to fileFieldsOf; the rest of it is field_tracker.cpp),
// and the names' verdicts there (FieldNames, file_fields.h).
#include "check/file_fields.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/field_tracker.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/shown_name.h"

namespace sgtext {

namespace {

// The field Coin takes a ROUTE's or an IS's "set_name" or "name_changed"
// for.
std::string_view plainField(std::string_view field) {
  constexpr std::string_view kSet = "set_", kChanged = "_changed";
  if (field.starts_with(kSet) && field.size() > kSet.size()) return field.substr(kSet.size());
  if (field.ends_with(kChanged) && field.size() > kChanged.size()) return field.substr(0, field.size() - kChanged.size());
  return field;
}

}  // namespace

FileField FieldTracker::reachedFileField(const RecordFields* type, std::string_view field) {
  const std::string_view plain = plainField(field);
  if (type)
    for (const auto& [name, reach] : type->fileReaches)
      if (name == field || name == plain) return reach;
  if (!sgbridge::namesFiles(field) && !sgbridge::namesFiles(plain)) return FileField::kNone;
  return sgbridge::formatsName(type ? type->coinType : SoType::badType(), plain) ? FileField::kFormatted
                                                                                     : FileField::kNames;
}

std::vector<std::string> FieldNames::names() const {
  namespace bytes = sgbridge::bytes;
  const std::string_view text = value_.text;
  const bytes::Dialect dialect = value_.dialect;
  size_t at = value_.begin;
  const auto skipSpace = [&] {
    while (at < text.size() && (bytes::isBlankIn(text[at], dialect) || text[at] == bytes::kComment))
      if (text[at] == bytes::kComment)
        while (at < text.size() && !bytes::endsComment(text[at])) ++at;
      else
        ++at;
  };
  std::vector<std::string> names;
  const auto one = [&] {
    std::string& name = names.emplace_back();
    if (text[at] == bytes::kQuote) {
      const size_t close = bytes::readQuoted(text, at, dialect, &name);
      at = close < text.size() ? close + 1 : text.size();
    } else {
      const size_t end = bytes::unquotedEnd(text, at, dialect);
      name.assign(bytes::valueOf(text.substr(at, end - at)));
      at = end;
    }
  };
  if (at >= text.size()) return names;
  if (!value_.multiple || text[at] != '[') {
    one();
    return names;
  }
  for (++at;;) {
    skipSpace();
    if (at >= text.size() || text[at] == ']') break;
    one();
    skipSpace();
    if (at < text.size() && text[at] == ',') ++at;
  }
  return names;
}

const NameVerdict& FieldNames::verdict() const {
  std::vector<const FieldNames*> due{this};
  while (!due.empty()) {
    const FieldNames* at = due.back();
    if (at->verdict_) {
      due.pop_back();
      continue;
    }
    if (at->handedOn_.empty()) {
      const std::vector<std::string> names = at->names();
      NameVerdict verdict;
      for (const std::string& name : names)
        if (verdict.file.empty()) verdict.file = sgbridge::fileRefusal(name);
      verdict.formatted = sgbridge::formattedNamesRefusal(names);
      at->verdict_ = std::move(verdict);
      due.pop_back();
      continue;
    }
    const FieldNames* unjudged = nullptr;
    const NameVerdict* first = nullptr;
    for (const FieldNames* names : at->handedOn_) {
      if (!names->verdict_) {
        unjudged = names;
        break;
      }
      if (!names->verdict_->empty()) {
        first = &*names->verdict_;
        break;
      }
    }
    if (unjudged) {
      due.push_back(unjudged);
      continue;
    }
    at->verdict_ = first ? *first : NameVerdict{};
    due.pop_back();
  }
  return *verdict_;
}

// Names with an empty verdict count as none: a ROUTE from them hands on
// what the record's prototype holds by default, or nothing.
void FieldTracker::namesRead(const FieldNames::Value& value, bool none) {
  if (namesFor_.empty()) return;
  if (namesDeclared_) {
    if (!none && !stack_.empty())
      ownFields(stack_.back()).nameDefaults.emplace_back(namesFor_, &keptNames_.emplace_back(value));
  } else if (!namesAsked_) {
    pendingNames_.push_back({namesRecord_, namesField_, value, none});
  } else if (none) {
    names_.erase(namesFor_);
  } else {
    names_.insert_or_assign(namesFor_, &keptNames_.emplace_back(value));
  }
  namesFor_.clear();
}

// Coin builds an instance with its fields' defaults handed on first: a
// default a field naming files may not hold refuses every instance, as a
// wrong node default does.
void FieldTracker::reachedFile(std::string_view field, const SceneTokens& tokens) {
  const FileField reach = std::exchange(isFile_, FileField::kNone);
  if (tokens.bodies().empty()) return;
  const auto at = protos_.find(tokens.bodies().back());
  if (at == protos_.end() || !at->second) return;
  RecordFields& proto = *at->second;
  proto.fileReaches.emplace_back(std::string(field), reach);
  for (const auto& [name, names] : proto.nameDefaults)
    if (name == field && proto.wrongDefault.empty() && !names->verdict().in(reach == FileField::kFormatted).empty())
      proto.wrongDefault = names->verdict().in(reach == FileField::kFormatted) +
                           " (the default of the prototype's field " + sgbridge::shown(field) + ")";
}

std::unordered_map<std::string, const FieldNames*, NameHash, std::equal_to<>>& FieldTracker::settledNames() {
  if (!namesAsked_) {
    namesAsked_ = true;
    for (const PendingNames& pending : pendingNames_) {
      std::string key = std::string(pending.record) + "." + std::string(pending.field);
      if (pending.none) names_.erase(key);
      else names_.insert_or_assign(std::move(key), &keptNames_.emplace_back(pending.value));
    }
    pendingNames_ = {};
  }
  return names_;
}

std::vector<const FieldNames*> FieldTracker::namesAt(std::string_view source) {
  std::vector<const FieldNames*> names;
  const size_t dot = source.find('.');
  if (dot == std::string_view::npos) return names;
  const std::string_view field = plainField(source.substr(dot + 1));
  if (const auto at = settledNames().find(std::string(source.substr(0, dot)) + "." + std::string(field));
      at != names_.end())
    names.push_back(at->second);
  const RecordFields* holder = nullptr;
  if (!defRecord(source.substr(0, dot), &holder) || !holder) return names;
  for (const auto& [name, defaults] : holder->nameDefaults)
    if (name == field) names.push_back(defaults);
  return names;
}

const NameVerdict* FieldTracker::namesOf(std::string_view source) {
  for (const FieldNames* names : namesAt(source))
    if (!names->verdict().empty()) return &names->verdict();
  return nullptr;
}

// Coin hands the source's value on as it makes the ROUTE or the
// connection, and the field naming files opens what it is given.
void FieldTracker::carried(const char* how, FileField target, std::string_view source) {
  if (target == FileField::kNone || !refusal_.empty()) return;
  const NameVerdict* names = namesOf(source);
  if (names && !names->in(target == FileField::kFormatted).empty())
    refusal_ = std::string(how) + " from " + sgbridge::shown(source) + " hands a field naming files what it may not name: " +
               names->in(target == FileField::kFormatted);
}

void FieldTracker::routedNames(std::string_view target, std::string_view source) {
  const size_t dot = target.find('.');
  if (dot == std::string_view::npos) return;
  const RecordFields* holder = nullptr;
  if (!defRecord(target.substr(0, dot), &holder)) return;
  carried("a ROUTE", fileFieldOf(holder, target.substr(dot + 1)), source);
  // The target holds the names from now on, for what is routed from it:
  // the first the source holds that would be refused, else what it held.
  std::vector<const FieldNames*> handedOn = namesAt(source);
  if (handedOn.empty()) return;
  const std::string key = std::string(target.substr(0, dot)) + "." + std::string(plainField(target.substr(dot + 1)));
  auto& names = settledNames();
  if (const auto at = names.find(key); at != names.end()) handedOn.push_back(at->second);
  names.insert_or_assign(key, &keptNames_.emplace_back(std::move(handedOn)));
}

std::vector<std::pair<std::string, bool>> FieldTracker::fileFieldsOf(std::string_view name) const {
  std::vector<std::pair<std::string, bool>> fields;
  if (const auto at = protos_.find(name); at != protos_.end() && at->second)
    for (const auto& [field, reach] : at->second->fileReaches) fields.emplace_back(field, reach == FileField::kFormatted);
  return fields;
}
}  // namespace sgtext
