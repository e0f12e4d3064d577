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

// What an option's value may be: "on" or "off", a number, a channel of
// the image ("-imfchan"), or the kind of a reflection map ("-type").
enum class OptionValue { kSwitch, kNumber, kChannel, kMapKind };

// The options a texture statement may put before its file name, with how
// many values follow each at the most: "-mm" takes two numbers, "-o", "-s"
// and "-t" one to three.
struct TextureOption {
  std::string_view name;
  OptionValue value;
  int values;
};
constexpr TextureOption kTextureOptions[] = {
    {"-blendu", OptionValue::kSwitch, 1},  {"-blendv", OptionValue::kSwitch, 1}, {"-bm", OptionValue::kNumber, 1},
    {"-boost", OptionValue::kNumber, 1},   {"-cc", OptionValue::kSwitch, 1},     {"-clamp", OptionValue::kSwitch, 1},
    {"-imfchan", OptionValue::kChannel, 1}, {"-mm", OptionValue::kNumber, 2},     {"-o", OptionValue::kNumber, 3},
    {"-s", OptionValue::kNumber, 3},       {"-t", OptionValue::kNumber, 3},      {"-texres", OptionValue::kNumber, 1},
    {"-type", OptionValue::kMapKind, 1},
};
constexpr std::string_view kChannels[] = {"r", "g", "b", "m", "l", "z"};
constexpr std::string_view kMapKinds[] = {"sphere",   "cube_top",  "cube_bottom", "cube_front",
                                          "cube_back", "cube_left", "cube_right"};

// The next blank-separated word of text at *at, *at moved past it.
std::string_view nextWord(std::string_view text, size_t* at) {
  const size_t start = text.find_first_not_of(" \t", *at);
  if (start == std::string_view::npos) {
    *at = text.size();
    return {};
  }
  const size_t end = std::min(text.find_first_of(" \t", start), text.size());
  *at = end;
  return text.substr(start, end - start);
}

// The whole word reads as a number ("3.jpg" does not).
bool isNumber(std::string_view word) {
  const std::string text(word);
  char* end = nullptr;
  std::strtof(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

template <size_t N>
bool isOneOf(std::string_view word, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

bool isValue(OptionValue kind, std::string_view word) {
  switch (kind) {
    case OptionValue::kSwitch: return word == "on" || word == "off";
    case OptionValue::kNumber: return isNumber(word);
    case OptionValue::kChannel: return isOneOf(word, kChannels);
    case OptionValue::kMapKind: return isOneOf(word, kMapKinds);
  }
  return false;
}

// Reads the options of a texture statement into m and returns the rest:
// the file name (which may hold blanks).  An option takes each word that
// is a value of its kind, up to its count; a word that is not (the file's
// name after an option missing its value) is left for what follows.  A
// word that is no option ends the options; the rest is then the name.
std::string_view textureOptions(std::string_view text, MaterialRecord* m) {
  size_t at = 0;
  for (;;) {
    size_t next = at;
    const std::string_view word = nextWord(text, &next);
    const auto option = std::find_if(std::begin(kTextureOptions), std::end(kTextureOptions),
                                     [&](const TextureOption& o) { return o.name == word; });
    if (option == std::end(kTextureOptions)) break;
    for (int k = 0; k < option->values; ++k) {
      size_t after = next;
      const std::string_view value = nextWord(text, &after);
      if (!isValue(option->value, value)) break;
      if (option->name == "-clamp") m->textureClamp = value == "on";
      next = after;
    }
    at = next;
  }
  const size_t start = text.find_first_not_of(" \t", at);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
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
    case kMtlMapKd: {
      m->texture = lineText(rest);
      m->textureClamp = false;
      const std::string name(textureOptions(m->texture, m));
      m->texturePath = fileName(name.c_str());
      if (!m->texturePath.empty()) m->texturePath = joinDirectory(directory, m->texturePath.c_str());
      break;
    }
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
  if (const auto exact = byName_.find(name); exact != byName_.end()) return exact->second;
  // Files from other programs pad one side of a name ("usemtl red " for
  // "newmtl red", or the reverse): the blanks around a name never tell two
  // materials apart when no exact match exists.
  const std::string_view wanted = trimmedName(name);
  if (wanted.empty()) return nullptr;
  const auto trimmed = byTrimmedName_.find(std::string(wanted));
  return trimmed == byTrimmedName_.end() ? nullptr : trimmed->second;
}

void MaterialList::add(const char* name) {
  if (byName_.count(name)) {
    current_ = nullptr;
    return;
  }
  records_.push_back(std::make_unique<MaterialRecord>());
  records_.back()->name = name;
  current_ = records_.back().get();
  byName_.emplace(name, current_);
  // Only the first record of a trimmed name is ever found by it.
  byTrimmedName_.emplace(std::string(trimmedName(name)), current_);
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
