// The reader's message texts, the range reporter and the error exit.
#include "iges/iges_messages.h"

#include <cstddef>
#include <string>
#include <utility>

#include "iges/iges_settings.h"
#include "sgbridge/support.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

// The writer's own code of the exit report.
constexpr int kWriterExitCode = -5;

// Each "%" stands for the next argument, in order.
struct MessageText {
  // The key format searches for. The position in the table has no meaning, and the numbers may
  // have gaps, as between 1023 and 1505.
  int number;
  // The order of the "%" signs is a contract with the callers, who pass their arguments in the
  // same order.
  const char* text;
};

// A number without an entry here still gives a message, but only its "IGES message N: " prefix.
constexpr MessageText kTexts[] = {
    {kMsgOutOfMemory, "out of memory"},
    {kMsgCannotOpen, "cannot open %"},
    {kMsgDirectoryField, "a directory field of the entry on lines % and % is not a number"},
    {kMsgEndOfFile, "the file ends at line % before its T line: it is cut short"},
    {kMsgShortLine, "line % is shorter than 80 columns"},
    {kMsgLongLine, "line % is longer than 80 columns"},
    {kMsgBinaryForm, "the binary form of IGES is not read"},
    {kMsgCompressedForm, "the compressed form of IGES is not read"},
    {kMsgSequence, "line %: directory pointer or sequence number out of step"},
    {kMsgSectionLetter, "unknown section letter (character code %) on line %"},
    {kMsgSequenceNumber, "columns 74-80 of line % are not a number"},
    {kMsgDirectoryPair, "line %: a directory entry without its second line"},
    {kMsgNoTerminate, "line %: no T line after the parameter section"},
    {kMsgMalformedValue, "%, lines %: a malformed value"},
    {kMsgValueNotEnded, "%, lines %: a value not followed by a delimiter, or the text ended"},
    {kMsgArrayCut, "%, lines %: a list ended before its last element"},
    {kMsgWrongEntity, "% expected: the pointer in % leads to the entity at line % (0: none)"},
    {kMsgNoHierarchy, "the entity of %, line %, takes its attributes from a hierarchy property and has none"},
    {kMsgConversionAbort, "%: conversion of the entity of %, line %, stopped the import"},
    {kMsgCountOutOfRange, "%: a count of the entity of %, line %, is out of range"},
    {kMsgDegenerate, "the entity of %, line %, has a zero axis or normal or an angle that is no number; it is left out"},
    {kMsgOffsetFlag, "offset kind % of the entity of %, line %, is not read; its base curve is used"},
    {kMsgCurveNotMade, "the curve % of %, line %, cannot be made; it is left out"},
    {kMsgNoRuleColour, "colour code % names no colour rule; red is used"},
    {kMsgKnotsDecrease, "the knots of the joined boundary % of %, line %, decrease"},
    {kMsgStatusRange, "status % = % of the entity at line % is out of range, read as %"},
    {kMsgJoinFailed, "%: the curves of the entity of %, line %, do not join; their gaps stay"},
    {kMsgBoundaryNotAdded, "the boundary % of % (%, line %) cannot be mapped onto its surface; it is left out"},
    {kMsgLoopNotClosed, "the boundary % of % (%, line %) is not closed; its end is moved onto its start"},
    {kMsgSurfaceNotMade, "the surface % (%, line %) cannot be made or written"},
    {kMsgUsage, "usage: % [-infile] input [-outfile] output [options]"},
    {kMsgOptions,
     "options: -parafile file, -color red green blue (0 to 1), -maxorder n (2 or more), -s (quiet), "
     "-sp118, -bw, -bounds"},
    {kMsgParameterFileOpen, "cannot open the parameter file %"},
    {kMsgParameterFile, "error in the parameter file %"},
    {kMsgKeyword, "COLOR, MAXORDER, TURNNORMAL or SP118 expected, found %"},
    {kMsgColourValue, "a colour component is not a number from 0 to 1: %"},
    {kMsgOrderValue, "a maximum order is not a whole number from 2 to 2147483647: %"},
    {kMsgSelector, "ALL, ENTITYTYPE or ENTITY expected, found %"},
    {kMsgEntityType, "no entity type % is read"},
    {kMsgRuleCut, "the parameter file % ends inside a rule"},
    {kMsgOptionValue, "option % lacks its value, or repeats"},
    {kMsgArgument, "unexpected argument %"},
    {kMsgVersion, "% version % of %"},
};

// Decides where a text goes, not whether the reader stops: igesMessage returns in both cases, and
// a caller reporting a fatal fault must take the error exit itself.
constexpr int kWarnings[] = {kMsgOffsetFlag,    kMsgCurveNotMade,     kMsgNoRuleColour,  kMsgStatusRange,
                              kMsgJoinFailed,    kMsgBoundaryNotAdded, kMsgLoopNotClosed, kMsgSurfaceNotMade};

// The two hooks are independent: the first sees each message, the second only the error exit. The
// ending holds one text, so a later fatal message replaces an earlier one.
struct Messages {
  IgesMessageHook hook = nullptr;
  IgesExitHook exit = nullptr;
  std::string ending;
};
Messages gMessages;

std::string format(int number, const std::vector<std::string>& arguments) {
  const char* pattern = nullptr;
  for (const MessageText& t : kTexts)
    if (t.number == number) pattern = t.text;
  std::string text = "IGES message " + std::to_string(number) + ": ";
  size_t next = 0;
  for (const char* c = pattern ? pattern : ""; *c; ++c) {
    // A "%" with no argument left is omitted. Inserted text is not scanned again, so a "%" inside
    // a file name stays as it is.
    if (*c != '%') text += *c;
    else if (next < arguments.size()) text += arguments[next++];
  }
  return text;
}

}  // namespace

void igesSetMessageHook(IgesMessageHook hook) { gMessages.hook = hook; }

bool igesIsWarning(int number) {
  for (int w : kWarnings)
    if (w == number) return true;
  return false;
}

void igesMessage(int number, std::vector<std::string> arguments) {
  // The reader's numbers are its own: the writer's channel registers none
  // and would only complain of a wrong error number, so the text made here
  // is the message's record.
  IgesMessage message{number, std::move(arguments), ""};
  // Reads the arguments from the message, since the parameter has been moved from by now.
  message.text = format(number, message.arguments);
  // The text is passed as data to "%s", because it may itself contain percent signs from the file.
  if (igesIsWarning(number)) xavLog("%s\n", message.text.c_str());
  else gMessages.ending = message.text;
  // Called last, so a hook that asks for igesEndingText already finds this message there.
  if (gMessages.hook) gMessages.hook(message);
}

// A reference to the live string: the next fatal message, failed check or clear changes it, so
// copy it to keep it.
const std::string& igesEndingText() { return gMessages.ending; }
void igesClearEndingText() { gMessages.ending.clear(); }

void igesSetExitHook(IgesExitHook hook) { gMessages.exit = hook; }

// Code 0 skips the writer's report but still leaves by the hook or the throw. A hook that throws
// its own exception ends the function there.
void igesErrorExit(int code) {
  if (code != 0) wrPrintErrorMsg(kWriterExitCode, kProgramName, "EXIT");
  if (gMessages.exit) gMessages.exit(code);
  // Reached without a hook or when the hook returns; it keeps the promise of [[noreturn]], on
  // which callers rely by having no code for a return.
  throw IgesExit{code};
}

// Hands the value back so that a check can stand inside an expression; any non-zero value passes,
// negative ones too. The ending text is set directly, so the message hook does not hear of a
// failed check.
int igesAssert(int value) {
  if (value) return value;
  gMessages.ending = "IGES reader: internal check failed on the file's data";
  igesErrorExit(kExitInternal);
  return value;
}

void igesReportRange(int status, const char* section, long first, long last) {
  if (status == kParsed || status == kExtraParameters) return;
  // Stops kSkipForm and unknown statuses, which would otherwise select an unrelated message below.
  igesAssert(status >= kMalformed && status <= kArrayCut);
  const std::string range =
      first == last ? std::to_string(first) : std::to_string(first) + " - " + std::to_string(last);
  // Needs messages 1012 to 1014 to stay in the order of statuses 1 to 3; renumbering either set
  // alone breaks the match.
  igesMessage(kMsgMalformedValue + status - kMalformed, {section, range});
  igesErrorExit(kExitMalformed);
}

void igesProgress(const char*, long, long) {}
void igesAllocHook() {}

// Returning the old value lets a caller silence a stretch of work and then restore what was set
// before. The flag lives in the converter settings, not in gMessages.
bool igesSetQuiet(bool quiet) { return std::exchange(igesSettings().quiet, quiet); }
bool igesQuiet() { return igesSettings().quiet; }

}  // namespace iges
