#include "kyrelplatform/files_read.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <tuple>

namespace kyrelplatform {

namespace {

// A file by its device and inode; its modification time tells it from a
// later file given the inode of one that was removed.
using FileId = std::tuple<dev_t, ino_t, time_t, long>;

struct FilesRead {
  std::mutex lock;
  std::set<FileId> ids;
};

FilesRead& filesRead() {
  static FilesRead files;
  return files;
}

bool fileId(const char* path, FileId* id) {
  struct stat st {};
  if (!path || stat(path, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return true;
}

}  // namespace

void noteFileRead(const char* path) {
  FileId id;
  if (!fileId(path, &id)) return;
  FilesRead& files = filesRead();
  std::lock_guard<std::mutex> hold(files.lock);
  files.ids.insert(id);
}

bool wasFileRead(const char* path) {
  FileId id;
  if (!fileId(path, &id)) return false;
  FilesRead& files = filesRead();
  std::lock_guard<std::mutex> hold(files.lock);
  return files.ids.count(id) != 0;
}

void forgetFilesRead() {
  FilesRead& files = filesRead();
  std::lock_guard<std::mutex> hold(files.lock);
  files.ids.clear();
}

}  // namespace kyrelplatform
