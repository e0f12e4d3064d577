// The room Coin's work is held to, under an address-space limit set a
// given number of bytes above what the process maps: Coin starts work on
// a thread only where 8 MiB can be had (roomForCoin), and the read keeper
// refuses the object Coin creates once 32 MiB of address space are no
// longer free, before Coin's own code runs out where it cannot say so.
// Each answer is asked in a child of its own, which the limit then binds.
// Only a plain build can ask: the sanitizers' shadow memory leaves no
// address-space limit room (scripts/check-memory runs this test).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoType.h>
#include <Inventor/misc/SoBase.h>

#include <cstdio>
#include <functional>
#include <new>

#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/scene_stack.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// The address space the process maps now (VmSize), in bytes.
size_t mappedBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  unsigned long kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmSize: %lu kB", &kib) == 1) break;
  std::fclose(status);
  return size_t(kib) << 10;
}

enum Answer { kYes = 0, kNo = 1, kUnasked = 2 };

// ask()'s answer in a child whose address space may grow by freeBytes
// past what it maps when it asks.
Answer askWithin(size_t freeBytes, const std::function<bool()>& ask) {
  const pid_t child = fork();
  if (child == 0) {
    const size_t mapped = mappedBytes();
    rlimit limit{};
    if (mapped == 0 || getrlimit(RLIMIT_AS, &limit) != 0) _exit(kUnasked);
    limit.rlim_cur = mapped + freeBytes;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kUnasked);
    _exit(ask() ? kYes : kNo);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kUnasked;
  return Answer(WEXITSTATUS(status));
}

class Room : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SoDB::init(); }
  void SetUp() override {
#ifdef KYREL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve their shadow memory at start: no address-space limit leaves them room";
#endif
  }
};

TEST_F(Room, CoinStartsWorkOnlyWhereItsStartUpFits) {
  const auto room = [] { return sgbridge::roomForCoin(); };
  EXPECT_EQ(askWithin(2 * kMiB, room), kNo);
  EXPECT_EQ(askWithin(48 * kMiB, room), kYes);
}

TEST_F(Room, TheReadStopsWhileItsRoomIsFree) {
  // The keeper looks at the address space at the first object Coin makes.
  sgbridge::CoinReadKeeper keeper;
  const SoType cube = SoType::fromName("Cube");
  ASSERT_FALSE(cube.isBad());
  const auto made = [&] {
    try {
      return cube.createInstance() != nullptr;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  EXPECT_EQ(askWithin(16 * kMiB, made), kNo) << "made with 16 MiB free";
  EXPECT_EQ(askWithin(96 * kMiB, made), kYes) << "refused with 96 MiB free";
}

}  // namespace
