// Figures of work run in a fresh process.  Some costs grow with what a
// process has done before (Coin's name table keeps every name it was ever
// given), so repeating such work in one benchmark process would measure a
// different quantity each repetition.  The work runs in a child forked from
// the benchmark process as it stands before its first import, and sends
// its figures back: every repetition starts from the same state.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace benchfresh {

// The figures work() returns, computed in a forked child; empty when the
// child could not run or did not finish.
template <class Work>
std::vector<double> inChild(Work&& work) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return {};
  }
  if (child == 0) {
    close(pipeEnds[0]);
    const std::vector<double> figures = work();
    const char* at = reinterpret_cast<const char*>(figures.data());
    size_t left = figures.size() * sizeof(double);
    while (left > 0) {
      const ssize_t n = write(pipeEnds[1], at, left);
      if (n <= 0) break;
      at += n;
      left -= size_t(n);
    }
    // No exit handlers: they belong to the parent (its temporary files).
    _exit(left == 0 ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::vector<char> bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    else if (n == 0 || errno != EINTR) break;
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() % sizeof(double) != 0) return {};
  std::vector<double> figures(bytes.size() / sizeof(double));
  std::memcpy(figures.data(), bytes.data(), bytes.size());
  return figures;
}

}  // namespace benchfresh
