// Output files of the writers: a file is written beside its final path
// where no one sees it (an unnamed file where the file system makes them,
// else a short hidden name) and takes that path only when every write, the
// flush, the sync and the close succeeded, so a failing or killed writer
// never leaves a truncated file over a good one.
//
// The path may name a new file, a regular file the user may write (it is
// replaced, keeping its permission bits and, where the process may set it,
// its owner), or a symbolic link (followed once at open: the file it points
// to is written, the link stays; a dangling link writes its target's
// path).  Anything else that exists there (directory, device, FIFO,
// socket) is refused before anything is written.  A new file has mode
// 0666 & ~umask.
//
// Numbers printed through print use the C locale whatever the process's
// locale.  Failures set the last error (errSetStrError) with the whole path
// and the system's reason.
#pragma once

#include <locale.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kyrelplugin {

// The C locale is in force for the calling thread while this lives, for
// text formatted outside print.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t saved_;
};

class OutputFile {
 public:
  OutputFile() = default;
  // Removes the temporary file unless committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the path (see above) and creates the temporary file in the
  // directory of the file to be replaced; false, last error set and
  // nothing created, when the path is refused or the file cannot be made
  // (missing directory, no permission, path ending in "/").
  bool open(const char* path);
  // The open stream, for writers that need a FILE (null when not open).
  // Errors on it are found by finish through ferror.
  FILE* stream() const { return file_; }
  // Write to the temporary file; false once any write failed.
  bool write(const void* data, size_t size);
  bool put(const char* text);
  bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool good() const { return file_ && !failed_; }

  // Flushes, sets the final mode, syncs the data to the disk and closes;
  // the file is then complete under a short hidden name beside its path.
  // False when anything failed since open: the temporary is removed.
  bool finish();
  // finish() then renames the file to its path and syncs the directory.
  // False on failure: the temporary is removed and the path is left as it
  // was.
  bool commit();
  // Closes and removes the temporary file.
  void abandon();

  // The path as given to open.
  const std::string& path() const { return path_; }
  // The file that commit replaces: the path with its links followed.
  const std::string& target() const { return target_; }

 private:
  void fail(const char* what, int error);
  bool nameTemporary();

  FILE* file_ = nullptr;
  std::string path_, target_, temporary_;
  bool unnamed_ = false;    // written through O_TMPFILE, no name yet
  bool replacing_ = false;  // the target exists: keep its mode and owner
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

// The files of one writer run that writes several: each is written and
// finished in turn; commitAll renames them all, in the order they were
// created, and a run that fails or is dropped without commitAll removes
// every temporary file it made.
class OutputRun {
 public:
  OutputRun() = default;
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // The next file, open; null when it cannot be made.
  OutputFile* create(const char* path);
  // Finishes the files still open; false, every temporary removed, when
  // one failed.
  bool finishAll();
  // finishAll, then renames each file in turn, calling renamed (when set)
  // after each.  False when a file failed (every temporary removed) or a
  // rename failed (the files renamed before it stay, the other
  // temporaries are removed).
  bool commitAll(const std::function<void(const OutputFile&)>& renamed = {});
  void abandonAll();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
};

}  // namespace kyrelplugin
