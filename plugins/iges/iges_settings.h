// The converter settings: a colour that may replace an entity's own, the
// highest NURBS order written, the sign of surface normals, three switches
// of particular conversions and the quiet flag; the first three also by
// rules per entity type or per entity name.  The lookups serve every
// conversion; the front end (options, parameter file, usage) sets them for
// a stand-alone converter and the tests: the plug-in never calls it, so
// inside the plug-in the lookups answer no colour override, order 8 and
// sign 1.
//
// The settings are module-wide; reading options or a parameter file adds
// to them.  Every fault of the front end reports its message and takes the
// error exit (iges_messages.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace iges {

// Colour codes of igesColorRule, taken by igesColorOfRule and igesSetColor.
constexpr int kColourOwn = 0;                 // the entity keeps its colour
constexpr int kColourRuleBase = 0x100000;     // + i: colour rule i
constexpr int kColourDefault = 0x1000000;     // the default colour
constexpr int kStartMaxOrder = 8;

// An entity type a rule names: its class name and IGES type number.
struct TypeRef {
  std::string className;
  int type;
};

// A rule of any list; "ALL" sets all = true and leaves both lists empty.
struct SettingsRule {
  float rgb[3] = {0, 0, 0};  // colour rules
  int order = 0;             // maximum-order rules
  bool all = false;
  std::vector<TypeRef> types;
  std::vector<std::string> labels;
};

struct IgesSettings {
  float defaultColour[3] = {1, 1, 1};
  bool colourForAll = false;
  int maxOrder = kStartMaxOrder;
  int turnNormal = 1;
  bool sp118 = true;   // the ruled-surface conversion's switch
  bool bw = true;      // the B-spline curve and surface conversions' switch
  bool bounds = false; // the NURBS surface output's switch
  bool quiet = false;  // the progress and allocation hooks stay silent
  std::vector<SettingsRule> colourRules, orderRules, normalRules;
};

// The module's settings.
IgesSettings& igesSettings();
// Back to the start values, rule lists empty.  For tests.
void igesResetSettings();

// Lookups by the entity's class name (or its type number in decimal) and
// its name ("<class>_<n>").  A type text starting with a digit matches a
// rule's type numbers, any other its class names; the label matches a
// rule's labels exactly.  The last matching rule wins.
int igesColorRule(const char* type, const char* label);
// The colour of a code: the default colour for kColourDefault, rule i's for
// kColourRuleBase + i; null for any other code.
const float* igesColorOfRule(int code);
int igesMaxOrder(const char* type, const char* label);
// The turn-normal sign flipped once per matching type, once per matching
// label and once per "ALL" rule.
int igesTurnNormal(const char* type, const char* label);

// (class name, type number) of every type 0..999 whose class has a type
// number, in type order.
std::vector<TypeRef> igesListEntityTypes();

// The converter's command line: argv[0] is the program path.  Sets the
// paths (pointers into argv; null when absent) and the settings.
// A colour component or order that is not a finite number in range, a
// missing or repeated value, an unknown word or missing paths end with
// their message and igesUsage or exit 4.
void igesParseOptions(int argc, char** argv, char** inputPath, char** outputPath);
// Reads the rules of a parameter file (whitespace-separated words of any
// length) into the settings.
void igesReadParameterFile(const char* path);
// Reports the version and usage messages and takes exit 1.
[[noreturn]] void igesUsage(const char* programPath);

}  // namespace iges
