// A file written beside its path and renamed over it only when complete:
// every write, the flush, the sync and the close succeeded.  A file that
// fails or is dropped leaves no file and whatever the path held.  The
// path may name a new file or a regular file (its permission bits are
// kept); anything else there is refused before anything is written.
// For the platform's own writers and the kernel's bitmap files (C++ only,
// not exported).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace kyrelplatform {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  // Removes the temporary file unless committed.
  ~ReplacingFile() { abandon(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file under a hidden name in the path's folder;
  // false, nothing made, when the path is refused or the file cannot be
  // made.
  bool open(const std::string& path);
  // The open stream (null when not open); write errors show at commit.
  FILE* stream() const { return file_; }
  // Flushes, syncs, closes and renames over the path; false, nothing
  // left, when any of it or any write before failed.
  bool commit();
  // Closes and removes the temporary file.
  void abandon();

 private:
  FILE* file_ = nullptr;
  std::string temporary_, target_;
  mode_t mode_ = 0;
};

}  // namespace kyrelplatform
