// The writer's options and its error report.
#pragma once

// Error codes of the report.
enum : int {
  kErrUnknown = -1,
  kErrNoMemory = -2,
  kErrOpen = -3,
  kErrWrongValue = -4,
  kErrUnexpected = -5,
  kErrNotFinished = -6,
  kErrNoDefinition = -7,
};

enum class HeaderForm { kInventor20, kInventor21 };

// Module-wide options; they last for the life of the library.
struct WriterOptions {
  HeaderForm header = HeaderForm::kInventor21;
  int shapeHints = 7;  // 3 to 7
  bool triangulation = false;
  bool baseColor = false;
  bool optimize = false;
  bool wrapperKit = false;
};
extern WriterOptions gOptions;
// The DEF-depth option is the writer's running counter itself: each open part
// has taken one from it.
extern int gDefDepth;

// Prints "Error " and the message of code filled with where and what on the
// standard error stream when code is one of the seven; returns result.
// kErrNoMemory prints nothing and marks the scene lost (gWriter.outOfMemory),
// after which nothing is printed until the scene is released: the import
// says once that memory ran out, instead of a line per refused call.
int ReportError(int code, const char* where, const char* what, int result);

// Applies every keyword found in TRANSLATOR_MODE, in the fixed order.
void ApplyTranslatorMode();
