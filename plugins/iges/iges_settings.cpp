// The converter settings: the lookups, the command line and the parameter
// file.  Numbers from either source are read whole ("0.5x" is no number)
// and must be finite: a NaN passes no range test here, and an order is
// range-checked before it becomes an int.
#include "iges/iges_settings.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "iges/iges_class.h"
#include "iges/iges_entity.h"
#include "iges/iges_messages.h"

namespace iges {

namespace {

// Shared by the lookups and both front-end readers. Each parameter file read appends its rules to
// those already held, so files read later take precedence where the last match wins.
IgesSettings gSettings;

// What igesUsage reports as the converter's version.
constexpr const char* kVersion = "V1.01";
constexpr const char* kVersionDate = "Jun 18 2001";
constexpr int kMinOrder = 2;

// A type text starting with a digit names a type number, any other a
// class name.
bool refMatches(const TypeRef& ref, const char* type) {
  // The cast keeps a char with its high bit set from reaching isdigit as a negative value, which
  // is undefined. An empty text is no digit and falls through to the class name comparison.
  if (std::isdigit(static_cast<unsigned char>(type[0]))) return ref.type == std::strtol(type, nullptr, 10);
  return ref.className == type;
}

bool typeMatches(const SettingsRule& rule, const char* type) {
  // A null type matches nothing, so a lookup can go by label alone; an "ALL" rule still applies.
  if (!type) return false;
  for (const TypeRef& t : rule.types)
    if (refMatches(t, type)) return true;
  return false;
}

bool labelMatches(const SettingsRule& rule, const char* label) {
  if (!label) return false;
  for (const std::string& l : rule.labels)
    if (l == label) return true;
  return false;
}

bool ruleMatches(const SettingsRule& rule, const char* type, const char* label) {
  return rule.all || typeMatches(rule, type) || labelMatches(rule, label);
}

// The whole word as a finite real.
bool readReal(const char* word, double& value) {
  char* end = nullptr;
  value = std::strtod(word, &end);
  // Three refusals: no number at all (end did not move), trailing characters, and "inf", "nan" or
  // an overflow such as "1e999", which strtod returns as infinity.
  return end != word && *end == '\0' && std::isfinite(value);
}

bool readUnit(const char* word, float& value) {
  double v;
  if (!readReal(word, v) || v < 0 || v > 1) return false;
  value = float(v);
  return true;
}

// An order: at least 2 and within int; truncated when whole is false.
bool readOrder(const char* word, bool whole, int& order) {
  double v;
  // With whole set, "3.5" is refused; without it the fraction is dropped below and 3 results.
  if (!readReal(word, v) || (whole && v != std::trunc(v))) return false;
  v = std::trunc(v);
  // Tested after truncation, so 2.9 passes as 2 and 1.9 fails as 1. The upper bound must come
  // before the cast, since converting an out-of-range double to int is undefined.
  if (v < kMinOrder || v > INT_MAX) return false;
  order = int(v);
  return true;
}

[[noreturn]] void fail(int code, int number, std::vector<std::string> arguments) {
  igesMessage(number, std::move(arguments));
  igesErrorExit(code);
}

// --- The parameter file -------------------------------------------------------

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The next whitespace-separated word, any length; false at the end.  A
// read error is message 2003 and exit 4.
bool nextWord(FILE* f, const char* path, std::string& word) {
  word.clear();
  int c;
  // c stays an int so that EOF differs from every byte; getc's byte values are also what isspace
  // accepts.
  while ((c = std::getc(f)) != EOF && std::isspace(c)) {
  }
  while (c != EOF && !std::isspace(c)) {
    word += char(c);
    c = std::getc(f);
  }
  // getc returns EOF for an error as well as for the end, so without this test a word cut short by
  // a read error would pass as whole.
  if (std::ferror(f)) fail(kExitMalformed, kMsgParameterFile, {path});
  return !word.empty();
}

// The words that end an open list of types or labels. SP118 is not among them: within a label list
// it is taken as a label.
bool isRuleKeyword(const std::string& w) { return w == "COLOR" || w == "TURNNORMAL" || w == "MAXORDER"; }

// Red, Green and Blue must stay adjacent and in this order: the reader derives the component index
// and the next state from their values.
enum class Expect { Keyword, Red, Green, Blue, Order, Selector, Types, Labels };

}  // namespace

IgesSettings& igesSettings() { return gSettings; }

// Emptying the rule lists invalidates any rule pointer igesColorOfRule has returned.
void igesResetSettings() { gSettings = IgesSettings{}; }

int igesColorRule(const char* type, const char* label) {
  int code = gSettings.colourForAll ? kColourDefault : kColourOwn;
  // No early exit: a later match overwrites an earlier one. If rules 0 and 2 match, the code is
  // 0x100002.
  for (size_t i = 0; i < gSettings.colourRules.size(); ++i)
    if (ruleMatches(gSettings.colourRules[i], type, label)) code = kColourRuleBase + int(i);
  return code;
}

const float* igesColorOfRule(int code) {
  // Tested before the rule range because the default's code also lies above kColourRuleBase.
  if (code == kColourDefault) return gSettings.defaultColour;
  if (code >= kColourRuleBase && code - kColourRuleBase < int(gSettings.colourRules.size()))
    return gSettings.colourRules[size_t(code - kColourRuleBase)].rgb;
  return nullptr;
}

int igesMaxOrder(const char* type, const char* label) {
  int order = gSettings.maxOrder;
  // With a start value of 8, an "ALL" rule of 6 followed by a matching type rule of 5 gives 5; in
  // the reverse order they give 6.
  for (const SettingsRule& rule : gSettings.orderRules)
    if (ruleMatches(rule, type, label)) order = rule.order;
  return order;
}

int igesTurnNormal(const char* type, const char* label) {
  int sign = gSettings.turnNormal;
  // Unlike the other lookups, every matching rule counts, so two matches cancel: an "ALL" rule and
  // a matching type rule take 1 to -1 and back to 1. A rule that lists the same type twice still
  // flips only once.
  for (const SettingsRule& rule : gSettings.normalRules) {
    if (rule.all) sign = -sign;
    if (typeMatches(rule, type)) sign = -sign;
    if (labelMatches(rule, label)) sign = -sign;
  }
  return sign;
}

std::vector<TypeRef> igesListEntityTypes() {
  igesRegisterClasses();
  std::vector<TypeRef> out;
  for (int type = 0; type < kEntityTypes; ++type) {
    const EntityClass& cls = entityClassOfType(type);
    // The entry takes the loop's type, not the class's own number, so a class that answers for
    // several types is listed once for each.
    if (cls.typeNumber >= 0) out.push_back({cls.name, type});
  }
  return out;
}

void igesUsage(const char* programPath) {
  igesMessage(kMsgVersion, {programPath, kVersion, kVersionDate});
  igesMessage(kMsgUsage, {programPath});
  igesMessage(kMsgOptions, {});
  igesErrorExit(kExitUsage);
}

void igesParseOptions(int argc, char** argv, char** inputPath, char** outputPath) {
  const char* program = argc > 0 ? argv[0] : kProgramName;
  if (argc < 3) igesUsage(program);
  *inputPath = *outputPath = nullptr;
  // Settings change as each option is read, so a repeated -maxorder or -color replaces the earlier
  // value.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "-infile" || option == "-outfile") {
      char** path = option == "-infile" ? inputPath : outputPath;
      // Named and bare paths fill the same two pointers, so "-outfile b a" makes a the input,
      // while "a -infile b" ends here because the input is already set.
      if (!hasValue || *path) fail(kExitMalformed, kMsgOptionValue, {option});
      *path = argv[++i];
    } else if (option == "-parafile") {
      if (!hasValue) fail(kExitMalformed, kMsgOptionValue, {option});
      igesReadParameterFile(argv[++i]);
    } else if (option == "-color") {
      // The third component is argv[i + 3]: with -color at index 1, argc must be at least 5.
      if (i + 3 >= argc) {
        igesMessage(kMsgOptionValue, {option});
        igesUsage(program);
      }
      for (int c = 0; c < 3; ++c) {
        const char* word = argv[++i];
        if (!readUnit(word, gSettings.defaultColour[c])) {
          igesMessage(kMsgColourValue, {word});
          igesUsage(program);
        }
      }
      gSettings.colourForAll = true;
    } else if (option == "-maxorder") {
      if (!hasValue) fail(kExitMalformed, kMsgOptionValue, {option});
      const char* word = argv[++i];
      // The command line truncates a fractional order; the parameter file refuses one.
      if (!readOrder(word, false, gSettings.maxOrder)) fail(kExitMalformed, kMsgOrderValue, {word});
    } else if (option == "-s") {
      gSettings.quiet = true;
    } else if (option == "-sp118") {
      gSettings.sp118 = false;
    } else if (option == "-bw") {
      gSettings.bw = false;
    } else if (option == "-bounds") {
      gSettings.bounds = true;
    } else if (option[0] != '-' && !*inputPath) {
      *inputPath = argv[i];
    } else if (option[0] != '-' && !*outputPath) {
      *outputPath = argv[i];
    } else {
      // A third bare word ends here too, once both paths are set.
      igesMessage(kMsgArgument, {option});
      igesUsage(program);
    }
  }
  if (!*inputPath || !*outputPath) igesUsage(program);
}

// One state machine over the words: a keyword opens a rule, its values
// follow, then its selector and its types or labels until the next rule.
void igesReadParameterFile(const char* path) {
  const std::vector<TypeRef> types = igesListEntityTypes();
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "r"));
  if (!file) fail(kExitMalformed, kMsgParameterFileOpen, {path});
  // Names the file first, then the fault in it.
  auto bad = [path](int number, std::vector<std::string> arguments) {
    igesMessage(kMsgParameterFile, {path});
    fail(kExitMalformed, number, std::move(arguments));
  };
  Expect state = Expect::Keyword;
  SettingsRule* rule = nullptr;
  std::string word;
  while (nextWord(file.get(), path, word)) {
    // The keyword that ends a list is not consumed: the switch below handles the same word as the
    // start of the next rule.
    if ((state == Expect::Types || state == Expect::Labels) && isRuleKeyword(word)) state = Expect::Keyword;
    switch (state) {
      case Expect::Keyword:
        if (word == "SP118") {
          gSettings.sp118 = false;
        } else if (word == "COLOR") {
          // The pointer into the vector holds until that vector grows, which happens only when
          // another rule opens and rule is set anew.
          rule = &gSettings.colourRules.emplace_back();
          state = Expect::Red;
        } else if (word == "TURNNORMAL") {
          rule = &gSettings.normalRules.emplace_back();
          state = Expect::Selector;
        } else if (word == "MAXORDER") {
          rule = &gSettings.orderRules.emplace_back();
          state = Expect::Order;
        } else {
          bad(kMsgKeyword, {word});
        }
        break;
      case Expect::Red:
      case Expect::Green:
      case Expect::Blue: {
        const int c = int(state) - int(Expect::Red);
        if (!readUnit(word.c_str(), rule->rgb[c])) bad(kMsgColourValue, {word});
        state = state == Expect::Blue ? Expect::Selector : Expect(int(state) + 1);
        break;
      }
      case Expect::Order:
        if (!readOrder(word.c_str(), true, rule->order)) bad(kMsgOrderValue, {word});
        state = Expect::Selector;
        break;
      case Expect::Selector:
        if (word == "ALL") {
          rule->all = true;
          // "ALL" takes no list, so the rule is complete and the next word must be a keyword.
          state = Expect::Keyword;
        } else if (word == "ENTITYTYPE") {
          state = Expect::Types;
        } else if (word == "ENTITY") {
          state = Expect::Labels;
        } else {
          bad(kMsgSelector, {word});
        }
        break;
      case Expect::Types: {
        // A class name adds every type listed under it, a number just its own; an unchanged size
        // means the word named nothing known.
        const size_t before = rule->types.size();
        for (const TypeRef& t : types)
          if (refMatches(t, word.c_str())) rule->types.push_back(t);
        if (rule->types.size() == before) bad(kMsgEntityType, {word});
        break;
      }
      case Expect::Labels:
        // Labels are not checked against anything, so a misspelt one simply never matches.
        rule->labels.push_back(word);
        break;
    }
  }
  // The file may end between rules or after at least one list entry. "COLOR 1 0 0 ENTITY" ends
  // with an empty label list and is refused; an empty file is accepted.
  const bool complete = state == Expect::Keyword || (state == Expect::Types && !rule->types.empty()) ||
                        (state == Expect::Labels && !rule->labels.empty());
  if (!complete) fail(kExitMalformed, kMsgRuleCut, {path});
}

}  // namespace iges
