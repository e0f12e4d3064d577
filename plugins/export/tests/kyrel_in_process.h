// `kyrel` run in the test's own process.  A sanitized kyrel spends most of a
// short run starting and ending: the loader relocating its libraries and
// the plug-ins, the sanitizers registering their globals, the leak scan at
// exit.  A test that runs kyrel many times calls the command line's own
// entry (the one kyrel's main calls) here instead, with the build's
// plug-ins loaded once: the run's standard streams and working directory
// are its own until it returns, and what it leaks is reported at the test's
// exit.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace exporttest {

// The arguments of a kyrel command line (what follows the program, shell
// words) as sh would hand them over, when they are plain or quoted words
// only; false for anything only a shell can read (a variable, a
// redirection, a glob, a comment).
bool shellWords(const std::string& text, std::vector<std::string>* words);

// Environment variables to set, NAME and value.
using Assignments = std::vector<std::pair<std::string, std::string>>;

// The assignments of text when it is nothing but NAME=value shell words (as
// sh takes them before a command); false otherwise.
bool environmentWords(const std::string& text, Assignments* assignments);

// Runs kyrel with the words as arguments in dir, the environment variables
// set, standard input from /dev/null, standard output and error into the
// files out and err; its exit status.  What the run changes in the process
// (see ProcessState in the source) is put back after it, and a test
// failure names what could not be.  False, nothing run, when the command
// line names another plug-in folder than the build's (this process keeps
// the build's loaded).
bool runKyrelHere(const std::string& dir, const std::vector<std::string>& words, const Assignments& environment,
                  const std::string& out, const std::string& err, int* status);

}  // namespace exporttest
