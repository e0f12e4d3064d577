// Output files of every writer of the system (exporters, print drivers,
// pictures, bitmaps, the printer, the live link): a file is written beside its final path
// where no one sees it (an unnamed file where the file system makes them,
// else a short hidden name) and takes that path only when every write, the
// flush, the sync and the close succeeded, so a failing or killed writer
// never leaves a truncated file over a good one.
//
// The path may name a new file, a regular file the user may write (it is
// replaced, keeping its permission bits but set-user and set-group and,
// where the process may set it, its owner), or a symbolic link (followed
// once at open: the file it points to is written, the link stays; a
// dangling link writes its target's path).  As the kernel's protected
// links, a link in a sticky world-writable folder is followed only when
// the folder's owner or the caller owns it.  Anything else that exists
// there (directory, device, FIFO, socket), a file with other hard links
// (replacing one name would split them) and a name longer than the folder
// takes are refused before anything is written.  A new file has the mode
// open is given (0666 unless said) & ~umask.
//
// A file claimed fresh (Claim::kFresh: a side file moved to another name
// than its own) takes its path only where nothing at all stands, neither
// at open nor when it lands: no file, no link (dangling or not, never
// followed), no directory.  It never replaces anything; a name taken
// meanwhile refuses the file and leaves what took it as it is.
//
// Numbers printed through print use the C locale whatever the process's
// locale.  A failure's text names the whole path and the system's reason;
// it is kept by the file (error) and handed to the error sink, which the
// kernel sets to its last error (errSetStrError) when it loads.
#pragma once

#include <locale.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define KYREL_PLATFORM_API __attribute__((visibility("default")))

namespace kyrelplatform {

// Receives the text of every failure of an output file (null: none does).
using OutputErrorSink = void (*)(const char* text);
KYREL_PLATFORM_API void setOutputErrorSink(OutputErrorSink sink);
// Hands a writer's own refusal (one no output file saw: a call out of
// order, a limit of its format) to the same sink.
KYREL_PLATFORM_API void reportOutputError(const char* text);

// How many failures of output files (a path refused, a file that could not
// be made, written, synced or named) this process has reported; a writer's
// own refusal (reportOutputError, or any other) is none.  A failed run that
// leaves it unchanged was refused for a reason of its own before any file
// it wrote could land.
KYREL_PLATFORM_API unsigned long outputFileFailures();

// Makes the new directory a writer puts its files in, with mode & ~umask.
// False when it cannot: the failure ("PATH: cannot create the directory:
// REASON") is an output file's, counted and handed to the sink as one.
KYREL_PLATFORM_API bool makeOutputDirectory(const char* path, mode_t mode);

// The C locale is in force for the calling thread while this lives, for
// text formatted outside print.
class KYREL_PLATFORM_API CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t saved_;
};

// How an output file takes its path.
enum class Claim {
  kReplace,  // what stands there is replaced as described above
  kFresh,    // only where nothing stands (see above)
};

class KYREL_PLATFORM_API OutputFile {
 public:
  OutputFile() = default;
  // Removes the temporary file unless committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the path (see above) and creates the temporary file in the
  // directory of the file to be replaced; false, the failure reported and
  // nothing created, when the path is refused or the file cannot be made
  // (missing directory, no permission, path ending in "/", something
  // standing at a path claimed fresh).  newMode is the permission of a file
  // that did not exist (less the umask).
  bool open(const char* path, mode_t newMode = kNewFileMode, Claim claim = Claim::kReplace);
  // The open stream, for writers that need a FILE (null when not open).
  // Errors on it are found by finish through ferror.
  FILE* stream() const { return file_; }
  // Write to the temporary file; false once any write failed.
  bool write(const void* data, size_t size);
  bool put(const char* text);
  bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool good() const { return file_ && !failed_; }
  // Moves to offset from the start for a later write (a length patched in
  // place); the buffered bytes are written first, so a full disk shows here
  // and is the reason.  False once anything failed.
  bool seek(long offset);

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

  // The mode of a new file unless open is given another.
  static constexpr mode_t kNewFileMode = 0666;

  // The path as given to open.
  const std::string& path() const { return path_; }
  // The text of the first failure since open (empty: none).
  const std::string& error() const { return error_; }
  // The file that commit replaces: the path with its links followed.
  const std::string& target() const { return target_; }

 private:
  friend class OutputRun;
  void fail(const char* what, int error);
  // Reports text as this file's failure.
  void report(const std::string& text);
  bool nameTemporary();
  // Finished, and the target still passes the checks of open (else the
  // reason is reported).
  bool stillReplaceable();
  // Renames the finished file to its target, keeping the old file under
  // the temporary name where the file system can exchange the two.
  bool swapIn();
  // Gives the finished file a fresh target's name, failing (errno EEXIST)
  // when anything stands there.
  bool landFresh();
  // Undoes swapIn as far as it can (an old file that could not be kept is
  // gone), then abandons.
  void swapBack();
  // After a whole run landed: removes the old file kept by swapIn.
  void dropDisplaced();

  enum class Placed { kNot, kExchanged, kCreated, kOverwritten };
  Placed placed_ = Placed::kNot;

  FILE* file_ = nullptr;
  std::string path_, target_, temporary_, error_;
  bool unnamed_ = false;    // written through O_TMPFILE, no name yet
  bool replacing_ = false;  // the target exists: keep its mode and owner
  Claim claim_ = Claim::kReplace;
  mode_t mode_ = 0;  // the final mode
  uid_t owner_ = 0;
  gid_t group_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

// The files of one writer run that writes several, replaced as a set: each
// is written and finished in turn; commitAll checks every target again
// before it renames any, then renames each file after the files it names
// (so that a reader never meets a file naming a missing or older one), and
// puts every old file back when a rename fails.  A run that fails or is
// dropped without commitAll removes every temporary file it made.  A
// process killed between two renames leaves the files renamed so far new
// and the old ones of the others under hidden names.
class KYREL_PLATFORM_API OutputRun {
 public:
  OutputRun() = default;
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // The next file, open; null when it cannot be made.  A file named by
  // namedBy (a file of this run: a material library named by its mesh, a
  // texture named by its library) is renamed before namedBy; files that
  // name none are renamed in the order they were created.  claim as for
  // OutputFile::open.
  OutputFile* create(const char* path, const OutputFile* namedBy = nullptr, Claim claim = Claim::kReplace);
  // Finishes the files still open; false, every temporary removed, when
  // one failed.
  bool finishAll();
  // finishAll, checks every target, then renames each file in turn,
  // calling renamed (when set) after each.  False, the failure reported, when a
  // file failed or a target is refused (nothing renamed, every temporary
  // removed), or a rename failed (the files renamed before it get their
  // old files back where the file system could exchange them, or are
  // removed when they were new).
  bool commitAll(const std::function<void(const OutputFile&)>& renamed = {});
  void abandonAll();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
  std::vector<int> depths_;  // per file: how many files name it in a chain
};

// The name of a side file (a file a writer makes beside OUTPUT and names
// from it: a material library, a texture, a scene or page, an object
// file) and how it takes it.
struct SideName {
  std::string name;                  // the file name, without the directory
  Claim claim = Claim::kReplace;     // kFresh: not the side file's own name
};

// Whether a side file may take path: its own name (kReplace) unless an
// import read the file there, which it replaces as OUTPUT is replaced;
// any other name (kFresh) only where nothing at all stands.  A path that
// cannot be looked at (a missing directory, say) counts as free: opening
// it then gives the reason.
KYREL_PLATFORM_API bool sideNameFree(const std::string& path, Claim claim);

// The side file stem + ending in directory (ending in its separator, or
// empty) when sideNameFree takes it as its own, else the first of
// stem_1 + ending, stem_2 + ending, ... that it takes fresh.
KYREL_PLATFORM_API SideName sideFileName(const std::string& directory, const std::string& stem,
                                         const std::string& ending);

// For tests: the rename of a run after the next renames ones fails as a
// failing disk would (EIO); negative: none fails.  Once it failed, none
// fails again until set anew.
KYREL_PLATFORM_API void failRenameAfter(int renames);

}  // namespace kyrelplatform
