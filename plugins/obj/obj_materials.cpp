// The MTL reader: of a library only the nine keywords of the table are
// read; every other line (transmission filters, emission, bump maps, the
// higher illumination models) is skipped so that the materials after it
// keep their colours.
#include "obj/obj_materials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "obj/obj_lines.h"
#include "obj/obj_numbers.h"

namespace objx {

namespace {

// Illumination models 0 to 10 of the format.
constexpr int kMaxIllum = 10;
// A colour given with three numbers.
constexpr float kNoFourth = -1.0f;

void setColour(float* target, const char* rest) {
  float c[4];
  const int n = scanFloats(rest, c, 4);
  if (n < 3) return;
  if (n == 3) c[3] = kNoFourth;
  std::memcpy(target, c, sizeof c);
}

// The rest of the line without its '\n'.
std::string lineText(const char* rest) { return std::string(rest, std::strcspn(rest, "\n")); }

// A file name: the rest of the line without the blanks and the carriage
// return that end it.
std::string fileName(const char* rest) {
  std::string name = lineText(rest);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.pop_back();
  return name;
}

void readStatement(MaterialList* materials, int id, const char* rest, const std::string& directory) {
  if (id == kMtlNewmtl) {
    materials->add(lineText(rest).c_str());
    return;
  }
  MaterialRecord* m = materials->current();
  if (!m) return;
  float value;
  switch (id) {
    case kMtlKa: setColour(m->Ka, rest); break;
    case kMtlKd: setColour(m->Kd, rest); break;
    case kMtlKs: setColour(m->Ks, rest); break;
    case kMtlNs:
      if (scanFloats(rest, &value, 1) == 1) m->Ns = value;
      break;
    case kMtlD:
      if (scanFloats(rest, &value, 1) == 1) m->d = value;
      break;
    case kMtlIllum: {
      int illum;
      if (scanInts(rest, &illum, 1) == 1 && illum >= 0 && illum <= kMaxIllum) m->illum = illum;
      break;
    }
    case kMtlMapKd:
      m->texture = lineText(rest);
      m->texturePath = fileName(rest);
      if (!m->texturePath.empty()) m->texturePath = joinDirectory(directory, m->texturePath.c_str());
      break;
    default: break;
  }
}

}  // namespace

namespace {

// The name without the blanks and carriage return around it.
std::string_view trimmedName(std::string_view name) {
  constexpr std::string_view kBlanks = " \t\r";
  const size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return name.substr(first, name.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

MaterialRecord* MaterialList::find(const char* name) const {
  for (const auto& r : records_)
    if (r->name == name) return r.get();
  // Files from other programs pad one side of a name ("usemtl red " for
  // "newmtl red", or the reverse): the blanks around a name never tell two
  // materials apart when no exact match exists.
  const std::string_view wanted = trimmedName(name);
  if (wanted.empty()) return nullptr;
  for (const auto& r : records_)
    if (trimmedName(r->name) == wanted) return r.get();
  return nullptr;
}

void MaterialList::add(const char* name) {
  const auto same = [&](const auto& r) { return r->name == name; };
  if (std::any_of(records_.begin(), records_.end(), same)) {
    current_ = nullptr;
    return;
  }
  records_.push_back(std::make_unique<MaterialRecord>());
  records_.back()->name = name;
  current_ = records_.back().get();
}

bool readMaterialLibrary(const char* path, MaterialList* materials) {
  std::string directory;
  FILE* file = openWithDirectory(path, &directory);
  if (!file) return false;
  const KeywordTable table = mtlKeywords();
  std::string line;
  while (readLine(file, &line)) {
    const char* rest = nullptr;
    const int id = table.matchKeyword(line.c_str(), &rest);
    if (id > kMtlComment) readStatement(materials, id, rest, directory);
  }
  std::fclose(file);
  return true;
}

}  // namespace objx
