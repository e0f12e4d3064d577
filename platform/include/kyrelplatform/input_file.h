// Files read by a name the scene, the user or the system gave (a
// preference file, a side file beside the input, a texture named by a
// material): opened only when they are regular files, so a FIFO is not
// waited on and a device is not read.
#pragma once

#include <cstdio>

#define KYREL_PLATFORM_API __attribute__((visibility("default")))

namespace kyrelplatform {

// The file opened for reading (binary) when it is a regular file; null,
// errno set (EINVAL for anything that is not a regular file), otherwise.
// The caller closes it.  Every file opened here is noted as read
// (kyrelplatform/files_read.h): this is the one place where the files an
// import reads by a name its input gives are noted, so no side file of a
// later export replaces one and no reader has to note its own.
KYREL_PLATFORM_API FILE* openRegularFile(const char* path);

}  // namespace kyrelplatform
