// Output files of the writers: a file is written beside its final path
// under a temporary name and takes that path only when every write, the
// flush and the close succeeded, so a failing writer never leaves a
// truncated file over a good one.  The final file has mode 0666 & ~umask.
// Numbers printed through print use the C locale whatever the process's
// locale.  Failures set the last error (errSetStrError) with the path and
// the system's reason.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kyrelplugin {

class OutputFile {
 public:
  OutputFile() = default;
  // Removes the temporary file unless committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file in path's directory; false when it cannot be
  // made (missing directory, no permission, path naming a directory).
  bool open(const char* path);
  // The open stream, for writers that need a FILE (null when not open).
  // Errors on it are found by finish through ferror.
  FILE* stream() const { return file_; }
  // Write to the temporary file; false once any write failed.
  bool write(const void* data, size_t size);
  bool put(const char* text);
  bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool good() const { return file_ && !failed_; }

  // Flushes, sets the final mode and closes; the file keeps its temporary
  // name.  False when anything failed since open: the temporary is removed.
  bool finish();
  // finish() then renames the file to its path.  False on failure: the
  // temporary is removed and the path is left as it was.
  bool commit();
  // Closes and removes the temporary file.
  void abandon();

  const std::string& path() const { return path_; }

 private:
  void fail(const char* what);

  FILE* file_ = nullptr;
  std::string path_, temporary_;
  bool failed_ = false;
  bool finished_ = false;
};

// The files of one writer run that writes several: each is written and
// finished in turn; commitAll renames them all, and a run that fails or is
// dropped without commitAll removes every temporary file it made.
class OutputRun {
 public:
  OutputRun() = default;
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // The next file, open; null when it cannot be made.
  OutputFile* create(const char* path);
  // Finishes the files still open, then renames each one.  False when a
  // file failed (every temporary removed) or a rename failed (the files
  // renamed before it stay, the other temporaries are removed).
  bool commitAll();
  void abandonAll();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

}  // namespace kyrelplugin
