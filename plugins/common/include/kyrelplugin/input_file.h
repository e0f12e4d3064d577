// Files a plug-in reads by a name the scene or the system gave it (a side
// file beside the input, a texture named by a material): opened only when
// they are regular files.
#pragma once

#include <cstdio>

namespace kyrelplugin {

// The file opened for reading ("r") when it is a regular file; a FIFO is
// not waited on and a device not read.  Null, errno set, otherwise.
FILE* openRegularFile(const char* path);

}  // namespace kyrelplugin
