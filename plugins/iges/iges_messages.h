// The IGES reader's messages and its error exit.
//
// A message is a number and its arguments; each is handed to the scene
// writer's message channel (which keeps no texts) and, in this reader's own
// words, either kept as the text that ends the import (then the error exit
// follows) or, for a warning, appended to the bridge's log.  The error exit
// calls the installed exit hook, which during an import throws its own
// exception; without a hook (or when the hook returns) it throws IgesExit,
// which the file's read and convert turn into their result.  Either way the
// reader never goes on past a fault.
//
// All state here is module-wide: one import runs at a time.
#pragma once

#include <string>
#include <vector>

namespace iges {

// Exit codes of igesErrorExit.
constexpr int kExitUsage = 1;      // converter settings front end
constexpr int kExitInternal = 2;   // internal check failed, out of memory
constexpr int kExitOpen = 3;       // the file cannot be opened
constexpr int kExitMalformed = 4;  // malformed file or reference
constexpr int kExitAbort = 5;      // an entity's conversion asked to stop

// Message numbers.
constexpr int kMsgOutOfMemory = 1;
constexpr int kMsgCannotOpen = 2;
constexpr int kMsgDirectoryField = 1001;
constexpr int kMsgEndOfFile = 1002;
constexpr int kMsgShortLine = 1003;
constexpr int kMsgLongLine = 1004;
constexpr int kMsgBinaryForm = 1005;
constexpr int kMsgCompressedForm = 1006;
constexpr int kMsgSequence = 1007;
constexpr int kMsgSectionLetter = 1008;
constexpr int kMsgSequenceNumber = 1009;
constexpr int kMsgDirectoryPair = 1010;
constexpr int kMsgNoTerminate = 1011;
constexpr int kMsgMalformedValue = 1012;
constexpr int kMsgValueNotEnded = 1013;
constexpr int kMsgArrayCut = 1014;
constexpr int kMsgWrongEntity = 1015;
constexpr int kMsgNoHierarchy = 1016;
constexpr int kMsgConversionAbort = 1017;
constexpr int kMsgCountOutOfRange = 1018;
constexpr int kMsgDegenerate = 1019;
constexpr int kMsgOffsetFlag = 1020;
constexpr int kMsgCurveNotMade = 1021;
constexpr int kMsgNoRuleColour = 1022;
constexpr int kMsgKnotsDecrease = 1023;
constexpr int kMsgStatusRange = 1505;
constexpr int kMsgJoinFailed = 1506;
constexpr int kMsgBoundaryNotAdded = 1507;
constexpr int kMsgLoopNotClosed = 1508;
constexpr int kMsgSurfaceNotMade = 1509;
// The converter settings' front end.
constexpr int kMsgUsage = 2000;
constexpr int kMsgOptions = 2001;
constexpr int kMsgParameterFileOpen = 2002;
constexpr int kMsgParameterFile = 2003;
constexpr int kMsgKeyword = 2004;
constexpr int kMsgColourValue = 2005;
constexpr int kMsgOrderValue = 2006;
constexpr int kMsgSelector = 2007;
constexpr int kMsgEntityType = 2008;
constexpr int kMsgRuleCut = 2009;
constexpr int kMsgOptionValue = 2010;
constexpr int kMsgArgument = 2011;
constexpr int kMsgVersion = 2012;

// The program name every message carries first on the writer's channel.
constexpr const char* kProgramName = "igesin";

// Parse statuses of the parameter classes and the entity reader.
constexpr int kParsed = 0;
constexpr int kMalformed = 1;
constexpr int kNotEnded = 2;
constexpr int kArrayCut = 3;
constexpr int kExtraParameters = 4;
constexpr int kSkipForm = 5;

// One reported message: its number, its arguments after the program name,
// and its text ("IGES message N: ...").
struct IgesMessage {
  int number;
  std::vector<std::string> arguments;
  std::string text;
};

// Called with every message, before the error exit that may follow; null
// (the default) for none.  For tests.
using IgesMessageHook = void (*)(const IgesMessage& message);
void igesSetMessageHook(IgesMessageHook hook);

// Reports a message.  Warnings go to the bridge's log; any other message
// becomes the ending text (igesEndingText).  The caller takes the exit.
void igesMessage(int number, std::vector<std::string> arguments);
// True for the numbers that do not end the import.
bool igesIsWarning(int number);

// The text of the last message that ends an import, or of the failed
// internal check; empty when none since igesClearEndingText.
const std::string& igesEndingText();
void igesClearEndingText();

// The exit hook, null at first.
using IgesExitHook = void (*)(int code);
void igesSetExitHook(IgesExitHook hook);
// What the error exit throws when no hook took it.
struct IgesExit {
  int code;
};
// Reports writer code -5 with "EXIT" for a non-zero code, calls the hook
// with code, then throws IgesExit.
[[noreturn]] void igesErrorExit(int code);
// value, or the error exit with kExitInternal when it is 0.  Every check
// that file data can reach goes through here.
int igesAssert(int value);

// Reports parse status 1, 2 or 3 of a section with messages 1012 to 1014
// (section name, the line range "first" or "first - last") and takes exit 4;
// 0 and 4 are not reported; any other status fails the internal check.
void igesReportRange(int status, const char* section, long first, long last);

// Progress of reading and converting; nothing is shown.
void igesProgress(const char* label, long position, long total);
// The allocation hook: empty.
void igesAllocHook();

// The quiet flag of the converter settings (iges_settings.h), also set
// while classes register: the allocation and progress hooks stay silent.
// Returns the previous value.
bool igesSetQuiet(bool quiet);
bool igesQuiet();

}  // namespace iges
