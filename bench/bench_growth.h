// A benchmark main that, after Google Benchmark's own table, sums up how
// each family scales and how it compares with its peer in the same run:
//   - time per vertex at each size (nanoseconds), the median over the
//     repetitions (--benchmark_repetitions) where there are several;
//   - the growth exponent over the top decade, log(t(n) / t(m)) / log(n / m)
//     for the largest size n and the size m nearest n / 10 (1.0 is linear);
//   - for each declared pair, our time over the peer's at each size (below
//     1 we are faster).
// Families are the benchmark names without their last argument, which must
// be the vertex count: "Seidel/star/1000" is family "Seidel/star", n 1000.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_timing.h"

namespace benchgrowth {

struct Pair {
  std::string ours, peer;
};

inline std::vector<Pair>& pairs() {
  static std::vector<Pair> list;
  return list;
}

// Sizes from `from` to `to` (powers of ten), at every half decade:
// 10,000, 31,623, 100,000, ...
inline benchmark::internal::Benchmark* halfDecades(benchmark::internal::Benchmark* b, long from, long to) {
  for (long n = from; n <= to; n *= 10) {
    b->Arg(n);
    if (n < to) b->Arg(std::lround(double(n) * std::sqrt(10.0)));
  }
  return b;
}

// Declares that family `ours` is to be compared with family `peer`.
inline void compare(std::string ours, std::string peer) { pairs().push_back({std::move(ours), std::move(peer)}); }

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      const size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      const long n = std::strtol(name.c_str() + slash + 1, nullptr, 10);
      if (n <= 0) continue;
      runs_[name.substr(0, slash)][n].push_back(run.real_accumulated_time / double(run.iterations));
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [family, bySize] : runs_)
      for (auto& [n, times] : bySize) seconds_[family][n] = benchtiming::median(times);
    std::printf("\n%-44s %12s %14s\n", "family", "vertices", "ns per vertex");
    for (const auto& [family, bySize] : seconds_) {
      for (const auto& [n, t] : bySize) std::printf("%-44s %12ld %14.1f\n", family.c_str(), n, 1e9 * t / double(n));
      long from = 0;
      const double e = exponent(bySize, &from);
      if (!std::isnan(e))
        std::printf("%-44s %12ld -> %ld  top-decade exponent %.2f\n", family.c_str(), from, bySize.rbegin()->first, e);
    }
    if (pairs().empty()) return;
    std::printf("\n%-44s %12s %10s\n", "ours / peer", "vertices", "ratio");
    for (const Pair& p : pairs()) {
      const auto ours = seconds_.find(p.ours), peer = seconds_.find(p.peer);
      if (ours == seconds_.end() || peer == seconds_.end()) continue;
      for (const auto& [n, t] : ours->second) {
        const auto other = peer->second.find(n);
        if (other == peer->second.end() || other->second <= 0) continue;
        const std::string label = p.ours + " / " + p.peer;
        std::printf("%-44s %12ld %10.2f\n", label.c_str(), n, t / other->second);
      }
    }
  }

 private:
  static double exponent(const std::map<long, double>& bySize, long* from) {
    if (bySize.size() < 2) return std::nan("");
    const auto [n, t] = *bySize.rbegin();
    long m = 0;
    double tm = 0, best = 1e300;
    for (const auto& [size, time] : bySize) {
      const double off = std::fabs(std::log(double(size) * 10 / double(n)));
      if (size < n && off < best) {
        best = off;
        m = size;
        tm = time;
      }
    }
    if (!m || tm <= 0) return std::nan("");
    *from = m;
    return std::log(t / tm) / std::log(double(n) / double(m));
  }

  // Seconds per iteration of every repetition, then their medians.
  std::map<std::string, std::map<long, std::vector<double>>> runs_;
  std::map<std::string, std::map<long, double>> seconds_;
};

inline int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchgrowth
