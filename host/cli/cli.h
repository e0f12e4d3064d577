// The `kyrel` command line: what its files share.  kyrel.cpp reads the
// command and hands it on; help.cpp holds every help text; shared.cpp what
// several commands use (arguments, the plug-in folder, the scene a command
// reads, a failed run's report); one file per command: tools.cpp,
// selftest.cpp, write.cpp (export, convert and print), render.cpp.  They
// make the library kyrelcli, which main.cpp runs as the program and the
// tests run in a process of their own (export_fixture.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kyrelhost/plugins.h"
#include "kyrelhost/samples.h"

namespace kyrelcli {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The whole `kyrel` command (argv[0] the program, argv[1] the command): its
// exit status, after what it printed is flushed.  (kyrel.cpp)
int commandLine(int argc, char** argv);

// A tool's modal dialog is answered with its OK item.
constexpr int kDialogOkItem = 1;

// ---- Help texts (help.cpp) --------------------------------------------------------

// The synopsis of each command, as the general help and its own help show it.
struct CommandSynopsis {
  const char* name;
  const char* synopsis;
  const char* summary;
};

// The command of that name; null when none.
const CommandSynopsis* findCommand(const std::string& name);
// The commands, their synopses and the options every command knows.
void generalHelp(FILE* out);
// The help of a command: its synopsis, what it does, its options and exit
// status.
void commandHelp(const CommandSynopsis& c, FILE* out);
// The names of the built-in sample scenes, blank-separated.
std::string sampleNames();

// ---- Shared (shared.cpp) ----------------------------------------------------------

// After a usage error's one-line reason: where the whole usage is (a
// command's help, else the general one); the usage error's status.
int usageError(const char* command);
// A command's status, after where its help is when the status is a usage
// error's (whose reason the command said).
int helpAfterUsageError(int status, const char* command);
// The out-of-memory text, on its own or before what could not be done.
void outOfMemory(const std::string& what = "");
// Loads the plug-ins of the folder named by the option (else the default
// one) and reports the files it skipped, unless quiet.  0 when loaded;
// else, after saying why whatever quiet says, the usage error's status when
// the folder cannot be read, the failure's when a plug-in could not be
// loaded for want of memory (the command would miss its tools).
int loadPluginFolder(const char* option, bool quiet);

enum class ArgKind { kOption, kOperand, kFailed };
// Reads argument *i: value, when given, is the slot of the option it names
// (its value the next argument, *i moved past it), flag the flag it names;
// else "--" ends the options and anything else is an operand.  kFailed,
// after saying why, for a repeated option, a missing value or an unknown
// option.
ArgKind readArg(int argc, char** argv, int* i, bool* options, const char** value, bool* flag);
// The operands of a command that reads a sample scene or INPUT (render,
// print): OUTPUT after --sample, else [INPUT] OUTPUT.  False, after saying
// why, for any other count.
bool sceneOperands(const char* command, const std::vector<const char*>& operands, const char* sample,
                   const char** input, const char** output);

// The path made absolute; empty, after saying why, when it cannot be.
std::string absolutePath(const char* path);
// text with the paths in OUTPUT's directory that a writer named from
// output (OUTPUT made absolute by absolutePath) named as the user named
// OUTPUT (given): relative to the working directory when given was.  The
// working directory "/" leaves text as it is.
std::string namedAsGiven(const std::string& text, const std::string& output, const char* given);
// False, after saying so, when OUTPUT names the file INPUT names (through
// links or another spelling): writing it would replace what is being read.
// Checked before anything else is done.
bool outputIsNotInput(const char* input, const char* output);
// False, after saying so, when OUTPUT (made absolute; given: as the user
// named it) is a file the import read beside INPUT (a material library, a
// texture): checked once the import is done.
bool outputWasNotRead(const std::string& output, const char* given);
// Progress is drawn only on a terminal and without --quiet; alerts are
// reported from the run's record.
void quietHost(bool quiet);
// An alert's text as shown: its "|" separators are line breaks.
std::string shownText(std::string text);
// Says why the run failed ("kyrel: <what> failed: ..."), with paths made
// from output named as given (namedAsGiven) when output is given; false
// when it did not fail.  A run whose files did not fail (fileFailed
// false) and that says why was refused by its tool before anything it
// wrote could land: "kyrel: <what> refused: <why>", without the
// export-failed alert, which speaks of a file that could not be written.
bool reportFailure(const kyrelhost::RunReport& report, const char* what = "export", const std::string& output = {},
                   const char* given = nullptr, bool fileFailed = true);
// What a run that succeeded said (its last error): one "kyrel: note:" line
// on standard error per line of it.
void printNotes(const std::string& said);

// The scene a command draws or writes: a built-in sample scene, or INPUT
// read by the import tool of its extension.
struct SceneSource {
  const kyrelhost::SampleScene* sample = nullptr;
  int importer = 0;
  const char* given = nullptr;  // INPUT as given
  std::string input;            // INPUT made absolute
};
// The sample scene named (the first when none), or INPUT's import tool; 0,
// else the usage error's status after saying why.
int chooseSource(const char* sampleName, const char* input, SceneSource* source);
// 0 when INPUT, if any, can be read; else the failure's status after
// saying why.
int checkInput(SceneSource* source);
// Fills the current window with the source's scene, the ids of what an
// import made in *ids; false, after saying why, when the import failed.
bool showSource(const SceneSource& source, bool yes, std::vector<int>* ids);

// ---- The commands: each reads its arguments (argv[1] its name) and runs -----

int selftestCommand(int argc, char** argv);
int toolsCommand(int argc, char** argv);
// export, convert and print.
int writeCommand(int argc, char** argv);
int renderCommand(int argc, char** argv);

}  // namespace kyrelcli
