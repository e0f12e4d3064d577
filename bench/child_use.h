// A program run by bench_peak_of (built beside the benchmarks): its
// processor time and its own peak resident set, whatever the size of the
// benchmark that runs it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace benchchild {

struct ChildUse {
  double seconds = -1;  // user and system processor time; negative on failure
  double peakBytes = 0;  // peak resident set
};

// Runs argv (argv[0] a path) through bench_peak_of in the folder of this
// program; a failure to start, a signal or an exit status other than 0
// gives seconds < 0.
inline ChildUse runMeasured(const std::vector<std::string>& argv) {
  namespace fs = std::filesystem;
  const fs::path helper = fs::read_symlink("/proc/self/exe").parent_path() / "bench_peak_of";
  const std::string report =
      (fs::temp_directory_path() / ("kyrel-bench-peak-" + std::to_string(getpid()) + ".txt")).string();
  std::vector<std::string> words = {helper.string(), report};
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return {};
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return {};
  ChildUse use;
  FILE* f = std::fopen(report.c_str(), "r");
  double user = 0, system = 0;
  long peakKb = 0;
  int exitStatus = -1;
  const bool read = f && std::fscanf(f, "%lf %lf %ld %d", &user, &system, &peakKb, &exitStatus) == 4;
  if (f) std::fclose(f);
  std::remove(report.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read || exitStatus != 0) return use;
  use.seconds = user + system;
  use.peakBytes = double(peakKb) * 1024.0;
  return use;
}

}  // namespace benchchild
