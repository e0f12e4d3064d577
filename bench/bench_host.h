// The stand-in host for benchmarks that run writers: bound, with no
// progress display (its lines would be timed with the writer).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "geokern/binding.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"

namespace benchhost {

inline void noInitWait(int, int, int, int) {}
inline int noDoWait(int) { return 0; }
inline void noCloseWait() {}

// The kernel's services of the stand-in host, without progress display.
inline void bindQuietKernel() {
  kyrelhost::bind();
  _KRUN_InitWait = noInitWait;
  _KRUN_DoWait = noDoWait;
  _KRUN_CloseWait = noCloseWait;
}

inline void bindQuietHost() {
  bindQuietKernel();
  kyrelhost::bindTools();
}

// One window for the whole run, opened on the quiet kernel host.
inline WINDOW3D* quietWindow() {
  static WINDOW3D* window = [] {
    bindQuietKernel();
    return kyrelhost::openWindow();
  }();
  return window;
}

// The quiet host with a window of its own, and a temporary folder (named
// by prefix and the process) for the files a writer makes, removed after.
class WriterHost {
 public:
  explicit WriterHost(const char* prefix) {
    bindQuietHost();
    window_ = kyrelhost::openWindow();
    dir_ = std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  ~WriterHost() {
    kyrelhost::closeWindow(window_);
    std::filesystem::remove_all(dir_);
  }
  WriterHost(const WriterHost&) = delete;
  WriterHost& operator=(const WriterHost&) = delete;
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // The bytes of every file in the folder.
  uint64_t bytesWritten() const {
    uint64_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) n += e.file_size();
    return n;
  }

 private:
  WINDOW3D* window_;
  std::filesystem::path dir_;
};

}  // namespace benchhost
