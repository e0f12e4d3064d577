// kyrel: the command line of the stand-in host.
#include <cstdio>
#include <cstring>
#include <string>

#include "geokern/memory.h"
#include "geokern/testing.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"

namespace {

constexpr const char* kVersion = "0.1.0";

void usage(FILE* out) {
  std::fprintf(out,
               "usage: kyrel <command>\n"
               "\n"
               "commands:\n"
               "  selftest     bind the kernel, allocate inside a tool, raise the\n"
               "               out-of-memory path and show it caught\n"
               "  tools [--plugins DIR]\n"
               "               list the plug-in tools: library name, declared\n"
               "               -name, extension\n"
               "\n"
               "options:\n"
               "  --help       show this text\n"
               "  --version    show the version\n"
               "  --plugins DIR\n"
               "               the plug-in directory; without it $KYREL_PLUGIN_PATH,\n"
               "               else %s\n",
               kyrelhost::pluginDirectory().c_str());
}

// The value of "--plugins DIR" among the arguments after the command; null
// when absent.  False for an option it does not know.
bool pluginOption(int argc, char** argv, const char** dir) {
  *dir = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugins") == 0 && i + 1 < argc) {
      *dir = argv[++i];
      continue;
    }
    std::fprintf(stderr, "kyrel: unknown option '%s'\n", argv[i]);
    return false;
  }
  return true;
}

int tools(const char* option) {
  kyrelhost::bind();
  const std::string dir = kyrelhost::pluginDirectory(option);
  for (const auto& load : kyrelhost::loadPlugins(dir))
    if (!load.toolId) std::fprintf(stderr, "kyrel: %s: %s\n", load.path.c_str(), load.error.c_str());
  std::printf("%-12s %-24s %s\n", "library", "name", "extension");
  for (int id : kyrelhost::declaredTools()) {
    const kyrelhost::ToolDeclaration* d = kyrelhost::findDeclaration(id);
    std::printf("%-12s %-24s %s\n", kyrelhost::libraryName(id).c_str(), d->name.c_str(), d->extension.c_str());
  }
  return 0;
}

bool check(bool ok, const char* what) {
  std::printf("  %-52s %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

int selftest() {
  std::printf("kyrel self-test\n");
  kyrelhost::bind();
  bool ok = true;
  const int tool = kyrelhost::registerTool("selftest", "", nullptr);

  int* kept = nullptr;
  auto outcome = kyrelhost::runTool(tool, [&] {
    garbyEnterSafe();
    kept = static_cast<int*>(Alloc(16, sizeof(int)));
    garbyGoOutSafe();
    for (int i = 0; i < 100; ++i) Alloc(1, 64);  // left for the host to sweep
  });
  ok &= check(outcome == kyrelhost::ToolOutcome::Completed, "tool allocating 100 tracked blocks completes");
  ok &= check(kept && kept[15] == 0, "untracked block survives the tool, zero-filled");

  const long live = geokernLiveBlocks();
  outcome = kyrelhost::runTool(tool, [&] {
    for (int i = 0; i < 10; ++i) Alloc(1, 64);
    geokernTestFailAllocFrom(1);
    Alloc(1, 64);
    std::printf("  unreachable: allocation after exhaustion returned\n");
  });
  geokernTestFailAllocFrom(0);
  ok &= check(outcome == kyrelhost::ToolOutcome::FatalError, "out-of-memory raised inside a tool is caught");
  ok &= check(!kyrelhost::lastError().empty(), "last error is set");
  std::printf("  last error: \"%s\"\n", kyrelhost::lastError().c_str());
  ok &= check(geokernLiveBlocks() == live, "blocks of the failed tool are released");

  const bool reached = kyrelhost::runWithJumpTarget([] {
    geokernTestFailAllocFrom(1);
    AllocSafe(1, 8);
  });
  geokernTestFailAllocFrom(0);
  ok &= check(reached, "host jump target catches the fatal error");

  FreeSafe(kept);
  std::printf("self-test %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  const std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    usage(stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::printf("kyrel %s\n", kVersion);
    return 0;
  }
  if (cmd == "selftest") return selftest();
  if (cmd == "tools") {
    const char* dir = nullptr;
    if (!pluginOption(argc, argv, &dir)) {
      usage(stderr);
      return 2;
    }
    return tools(dir);
  }
  std::fprintf(stderr, "kyrel: unknown command '%s'\n", cmd.c_str());
  usage(stderr);
  return 2;
}
