// kyrel: the command line of the stand-in host.  This file reads the
// command and hands it to its own file (see cli.h); main.cpp runs it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "cli.h"
#include "geokern/binding.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"
#include "sgbridge/geometry_budget.h"

namespace kyrelcli {

namespace {

constexpr const char* kVersion = "0.1.0";

// The folder of the plug-ins' preference files, made absolute (the
// plug-ins enter it and come back, so a relative name would move): $KYREL_HOME,
// else ~/.config/kyrel inside a home folder that exists, made when missing.
// Empty when there is none, with the reason in *why.
std::string preferenceFolder(std::string* why) {
  std::error_code ec;
  std::filesystem::path dir;
  if (const char* home = std::getenv("KYREL_HOME"); home && *home) {
    dir = home;
  } else if (const char* user = std::getenv("HOME"); !user || !*user) {
    *why = "neither KYREL_HOME nor HOME is set";
    return {};
  } else if (!std::filesystem::is_directory(user, ec)) {
    *why = std::string("HOME (") + user + ") names no folder";
    return {};
  } else {
    dir = std::filesystem::path(user) / ".config" / "kyrel";
  }
  dir = std::filesystem::absolute(dir, ec);
  if (!ec) std::filesystem::create_directories(dir, ec);
  if (ec) {
    *why = dir.string() + " cannot be made: " + ec.message();
    return {};
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    *why = dir.string() + " is not a folder";
    return {};
  }
  if (access(dir.c_str(), X_OK) != 0) {
    *why = dir.string() + " cannot be entered: " + std::strerror(errno);
    return {};
  }
  if (dir.string().size() >= sizeof VOSTPATH) {
    *why = dir.string() + " is a name too long";
    return {};
  }
  return dir.string();
}

// The application directory of the plug-ins' preference files.  Without
// one the plug-ins take their defaults and keep no preference file
// anywhere (the kernel reads and writes none without VOSTPATH), which is
// said once.
void setApplicationDirectory() {
  std::string why;
  const std::string dir = preferenceFolder(&why);
  std::memset(VOSTPATH, 0, sizeof VOSTPATH);
  if (!dir.empty()) {
    std::memcpy(VOSTPATH, dir.c_str(), dir.size() + 1);
    return;
  }
  std::fprintf(stderr, "kyrel: preferences are not kept: %s; the plug-ins take their defaults\n", why.c_str());
}

// "--help" or "-h" among a command's options (before "--").
bool asksForHelp(int argc, char** argv) {
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// The command's help alone; false, after saying why, when other arguments
// come with it.
bool helpAlone(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) continue;
    std::fprintf(stderr, "kyrel: %s --help takes no arguments ('%s')\n", argv[1], argv[i]);
    return false;
  }
  return true;
}

// The commands that read scenes through the bridge take its budget from
// the environment; false, after saying why, for a value that is not a
// whole number from 1 to the built-in budget, an empty one too.  Unset
// leaves the built-in one.
bool geometryBudgetUsable() {
  const char* text = std::getenv(sgbridge::kGeometryBudgetVariable);
  long long budget = 0;
  if (!text || sgbridge::parseGeometryBudget(text, &budget)) return true;
  std::fprintf(stderr, "kyrel: %s wants a whole number from 1 to %lld ('%s')\n", sgbridge::kGeometryBudgetVariable,
               sgbridge::kMaxInstancedGeometry, text);
  return false;
}

// The option the general help lists that every command loading plug-ins
// takes as its own.
constexpr char kPluginsOption[] = "--plugins";

// The command's exit status.
int run(int argc, char** argv) {
  // `kyrel --plugins DIR COMMAND ...` is read as `kyrel COMMAND --plugins
  // DIR ...`: the command takes the option as its own, so that giving it
  // there too is the repeated option's usage error, and a command that
  // loads no plug-ins refuses it.
  std::vector<char*> moved;
  if (argc > 1 && std::strcmp(argv[1], kPluginsOption) == 0) {
    if (argc < 4) {
      std::fprintf(stderr, argc < 3 ? "kyrel: %s needs a value\n" : "kyrel: no command given after %s DIR\n",
                   kPluginsOption);
      return usageError(nullptr);
    }
    // Given twice before the command, it is the repeated option's usage
    // error too, not an unknown command.
    if (std::strcmp(argv[3], kPluginsOption) == 0) {
      std::fprintf(stderr, "kyrel: %s given twice\n", kPluginsOption);
      const CommandSynopsis* command = argc > 5 ? findCommand(argv[5]) : nullptr;
      return usageError(command ? command->name : nullptr);
    }
    moved = {argv[0], argv[3], argv[1], argv[2]};
    moved.insert(moved.end(), argv + 4, argv + argc);
    moved.push_back(nullptr);  // argv's closing null
    argv = moved.data();
  }
  if (argc < 2) {
    std::fprintf(stderr, "kyrel: no command given\n");
    return usageError(nullptr);
  }
  const std::string cmd = argv[1];
  const bool help = cmd == "--help" || cmd == "-h" || cmd == "help";
  if ((help || cmd == "--version") && argc > 2) {
    std::fprintf(stderr, "kyrel: %s takes no arguments ('%s')\n", cmd.c_str(), argv[2]);
    return usageError(nullptr);
  }
  if (help) {
    generalHelp(stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("kyrel %s\n", kVersion);
    return 0;
  }
  const CommandSynopsis* command = findCommand(cmd);
  if (!command) {
    std::fprintf(stderr, "kyrel: unknown command '%s'\n", cmd.c_str());
    return usageError(nullptr);
  }
  if (asksForHelp(argc, argv)) {
    if (!helpAlone(argc, argv)) return usageError(command->name);
    commandHelp(*command, stdout);
    return 0;
  }
  if (cmd == "selftest") return selftestCommand(argc, argv);
  setApplicationDirectory();
  if (cmd == "tools") return toolsCommand(argc, argv);
  if (!geometryBudgetUsable()) return usageError(command->name);
  if (cmd == "render") return renderCommand(argc, argv);
  return writeCommand(argc, argv);
}

}  // namespace
}  // namespace kyrelcli

// Memory running out anywhere fails the command: outside a tool the kernel's
// emergency exit throws too, so does a render the render library could not
// allocate for, and what was being written unwinds with the exception,
// leaving nothing at OUTPUT.  What was printed must have reached
// standard output: a full device fails the command.
int kyrelcli::commandLine(int argc, char** argv) {
  kyrelhost::gEmergencyExitThrows = true;
  kyrelhost::countRenderAllocationFailures();
  int status = kExitFailed;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kyrel: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  return status;
}
