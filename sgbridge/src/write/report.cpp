// Writer options (wrHint, TRANSLATOR_MODE), the error report and the
// message calls importers use.
#include "write/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sgbridge/writer.h"
#include "write/writer_state.h"

// Holds the writer's options and turns error codes into lines on the standard error stream.
// Options change through wrHint, called directly or by ApplyTranslatorMode for each keyword in the
// environment variable, and land in gOptions or gDefDepth. Failures go through ReportError, which
// looks up the code in kErrorTable and is muted while gWriter.outOfMemory is set.
WriterOptions gOptions;
int gDefDepth = 5;

namespace {

struct ErrorEntry {
  int code;
  const char* format;  // two %s: the reporting operation, then a word or name
};

// Each format needs exactly two %s, because ReportError passes two strings whatever the code.
constexpr ErrorEntry kErrorTable[] = {
    {kErrUnknown, "in %s: Unknown error %s\n"},
    {kErrNoMemory, "in %s: Out of Memory %s\n"},
    {kErrOpen, "in %s: Can't open file %s\n"},
    {kErrWrongValue, "in %s: Wrong value %s\n"},
    {kErrUnexpected, "in %s: Unexpected -> %s\n"},
    {kErrNotFinished, "in %s: Not finished/ended definition %s\n"},
    {kErrNoDefinition, "in %s: No definition of %s\n"},
};

const ErrorEntry* findError(int code) {
  for (const ErrorEntry& e : kErrorTable)
    if (e.code == code) return &e;
  return nullptr;
}

// The shape hints 3 to 7 and the depths 16 to 21 must stay contiguous, as wrHint tests them as
// ranges.
enum Hint : int {
  kHintInventor20 = 0,
  kHintInventor21 = 1,
  kHintFirstShapeHints = 3,
  kHintLastShapeHints = 7,
  kHintTriangulation = 8,
  kHintNoTriangulation = 9,
  kHintBaseColor = 10,
  kHintDiffuseColor = 11,
  kHintOptimizeOff = 12,
  kHintOptimizeOn = 13,
  kHintWrapperKit = 14,
  kHintSeparator = 15,
  kHintDefDepth0 = 16,
  kHintDefDepth5 = 21,
};

struct Keyword {
  const char* text;
  int hint;
};

// The order matters: a later keyword overrides an earlier one, and the
// substring search makes CCW_... also hold CW_..., NO_TRIANGULATION also
// TRIANGULATION.
constexpr Keyword kKeywords[] = {
    {"INVENTOR_2_0", 0},          {"INVENTOR_2_1", 1},         {"CW_BACKFACECULLING", 4},
    {"CCW_BACKFACECULLING", 3},   {"CW_TWOSIDEDLIGHTING", 6},  {"CCW_TWOSIDEDLIGHTING", 5},
    {"NORMAL_RENDERING", 7},      {"TRIANGULATION", 8},        {"NO_TRIANGULATION", 9},
    {"BASE_COLOR", 10},           {"DIFFUSE_COLOR", 11},       {"OPTIMIZE_OFF", 12},
    {"OPTIMIZE_ON", 13},          {"WRAPPERKIT", 14},          {"SEPARATOR", 15},
    {"DEFDEPTH0", 16},            {"DEFDEPTH1", 17},           {"DEFDEPTH2", 18},
    {"DEFDEPTH3", 19},            {"DEFDEPTH4", 20},           {"DEFDEPTH5", 21},
};

}  // namespace

int ReportError(int code, const char* where, const char* what, int result) {
  // The flag is set before it is tested, so the out-of-memory report itself prints nothing either.
  if (code == kErrNoMemory) gWriter.outOfMemory = true;
  if (gWriter.outOfMemory) return result;
  const ErrorEntry* e = findError(code);
  if (!e) return result;
  // Names come from files: the line takes them whole, with no buffer to fit.
  flockfile(stderr);
  // The stream lock keeps this prefix and the message together when several threads report.
  std::fputs("Error ", stderr);
  std::fprintf(stderr, e->format, where ? where : "", what ? what : "");
  funlockfile(stderr);
  // Handing result back lets a caller report and return its failure value in one statement.
  return result;
}

void ApplyTranslatorMode() {
  const char* mode = std::getenv("TRANSLATOR_MODE");
  if (!mode) return;
  // CCW_TWOSIDEDLIGHTING matches two entries: wrHint(6) runs first, then wrHint(5), which leaves
  // shapeHints at 5.
  for (const Keyword& k : kKeywords)
    if (std::strstr(mode, k.text)) wrHint(k.hint);
}

SGBRIDGE_BEGIN_C

SGBRIDGE_API void wrHint(int hint) {
  if (hint >= kHintFirstShapeHints && hint <= kHintLastShapeHints) {
    gOptions.shapeHints = hint;
  } else if (hint >= kHintDefDepth0 && hint <= kHintDefDepth5) {
    // Hint 19 gives a depth of 3. This overwrites the running counter itself, so levels already
    // taken from it by open parts are not accounted for.
    gDefDepth = hint - kHintDefDepth0;
  } else {
    // A number without a case, such as 2, changes nothing.
    switch (hint) {
      case kHintInventor20: gOptions.header = HeaderForm::kInventor20; break;
      case kHintInventor21: gOptions.header = HeaderForm::kInventor21; break;
      case kHintTriangulation: gOptions.triangulation = true; break;
      case kHintNoTriangulation: gOptions.triangulation = false; break;
      case kHintBaseColor: gOptions.baseColor = true; break;
      case kHintDiffuseColor: gOptions.baseColor = false; break;
      case kHintOptimizeOff: gOptions.optimize = false; break;
      case kHintOptimizeOn: gOptions.optimize = true; break;
      case kHintWrapperKit: gOptions.wrapperKit = true; break;
      case kHintSeparator: gOptions.wrapperKit = false; break;
      default: break;
    }
  }
}

SGBRIDGE_API int wrPrintErrorMsg(int code, ...) {
  // A code in the table returns 1 without printing; any other is reported as a wrong value and
  // returns 0. The further arguments are not read.
  if (findError(code)) return 1;
  return ReportError(kErrWrongValue, "wrPrintErrorMsg", "for error number", 0);
}

SGBRIDGE_API const char* wrGetMsg(int) { return nullptr; }

SGBRIDGE_API int wrRegisterErrorMsg(const char*) { return 1; }

SGBRIDGE_END_C
