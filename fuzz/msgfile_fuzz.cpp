// The message-file scanner and its escape decoder, through msgrefLoad: the
// input becomes an anonymous file; its first byte picks the language.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "geokern/binding.h"
#include "geokern/messages.h"
#include "geokern/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PREFS prefs{};
  gPrefsPtr = &prefs;
  prefs.language = size ? data[0] % kMsgLanguages : 0;
  const int fd = memfd_create("msgfile", 0);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (MSGREF* ref = msgrefLoad(path)) {
    size_t total = 0;
    for (int i = 0; i < ref->count; ++i) total += std::strlen(msgrefGet(ref, i));
    if (total > size) __builtin_trap();  // decoding never lengthens a text
    msgrefRelease(ref);
  }
  close(fd);
  return 0;
}
