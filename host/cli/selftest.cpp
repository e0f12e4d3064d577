// kyrel selftest: the kernel bound, a fatal error raised inside a tool and
// caught.
#include <cstdio>

#include "cli.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/testing.h"
#include "kyrelhost/host.h"

namespace kyrelcli {

namespace {

// Runs allocation scenarios through the host's tool runner and jump target, with check printing a
// line for each expectation. Results are joined with &=, which does not short-circuit, so a failed
// check lets the later ones run and still turns the exit status to 1.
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
    // Allocated between the two garby calls, this block is not swept with the tool's others, so
    // selftest holds it until FreeSafe; index 15, checked below, is its last int.
    kept = static_cast<int*>(Alloc(16, sizeof(int)));
    garbyGoOutSafe();
    for (int i = 0; i < 100; ++i) Alloc(1, 64);  // left for the host to sweep
  });
  ok &= check(outcome == kyrelhost::ToolOutcome::Completed, "tool allocating 100 tracked blocks completes");
  ok &= check(kept && kept[15] == 0, "untracked block survives the tool, zero-filled");

  // Counted while kept is still held, as it is at the comparison, so kept cannot cause a
  // difference.
  const long live = geokernLiveBlocks();
  outcome = kyrelhost::runTool(tool, [&] {
    for (int i = 0; i < 10; ++i) Alloc(1, 64);
    geokernTestFailAllocFrom(1);
    Alloc(1, 64);
    std::printf("  unreachable: allocation after exhaustion returned\n");
  });
  // Ends the forced failure before the checks, which run outside the tool.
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

int selftestCommand(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "kyrel: selftest takes no arguments ('%s')\n", argv[2]);
    return usageError(argv[1]);
  }
  return selftest();
}

}  // namespace kyrelcli
