// The window's list of all objects: n shapes created and then released in
// creation order, in reverse order, and as the members of one group
// released with it, for 10,000 to 1,000,000 objects.  The summary gives the
// time per object and the growth exponent over the top decade (1.0 is
// linear); each size's first run, cold, is the counter cold_ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_cold.h"
#include "bench_growth.h"
#include "bench_host.h"
#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"

namespace {

enum class Release { kCreationOrder, kReverseOrder, kWithTheirGroup };

void createAndRelease(int n, Release release, std::vector<GEN3D*>& made) {
  made.clear();
  for (int i = 0; i < n; ++i) made.push_back(Init_GEN3D(kKindShape, nullptr));
  switch (release) {
    case Release::kCreationOrder:
      for (GEN3D* obj : made) Free_GEN3D(obj);
      break;
    case Release::kReverseOrder:
      for (auto it = made.rbegin(); it != made.rend(); ++it) Free_GEN3D(*it);
      break;
    case Release::kWithTheirGroup: {
      ARRAY members = ListToArray(n, reinterpret_cast<void**>(made.data()));
      GEN3D* group = Group_GEN3D(members, false);
      Free(members);
      Free_GEN3D(group);
      break;
    }
  }
}

void registration(benchmark::State& state, Release release, const char* family) {
  benchhost::quietWindow();
  const int n = int(state.range(0));
  std::vector<GEN3D*> made;
  made.reserve(size_t(n));
  benchcold::firstRun(state, std::string(family) + "/" + std::to_string(n), [&] { createAndRelease(n, release, made); });
  for (auto _ : state) createAndRelease(n, release, made);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, Release> families[] = {{"Registration/creation_order", Release::kCreationOrder},
                                                      {"Registration/reverse_order", Release::kReverseOrder},
                                                      {"Registration/with_their_group", Release::kWithTheirGroup}};
  for (const auto& [family, release] : families)
    benchgrowth::halfDecades(benchmark::RegisterBenchmark(family, registration, release, family), 10000, 1000000)
        ->Unit(benchmark::kMillisecond);
  return benchgrowth::run(argc, argv);
}
