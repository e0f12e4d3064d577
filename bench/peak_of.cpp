// bench_peak_of FILE PROGRAM [ARGUMENT...]: runs the program (its standard
// output to /dev/null) and writes to FILE its processor time and peak
// resident set: "user-seconds system-seconds peak-kilobytes exit-status".
//
// A parent that waits for a program reads a peak no smaller than its own
// resident set when it started the program: the kernel keeps the larger
// across the exec.  A benchmark holding a large scene would report its own
// size for every small conversion; started from this small program, the
// figure is the converter's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_peak_of FILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0) _exit(126);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage use{};
  while (wait4(child, &status, 0, &use) < 0)
    if (errno != EINTR) return 1;
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "%.6f %.6f %ld %d\n", seconds(use.ru_utime), seconds(use.ru_stime), use.ru_maxrss,
               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
  return std::fclose(out) == 0 ? 0 : 1;
}
