// The files an import read: its input and every file it opened by a name
// the input gave (a material library, a colour file, a texture image).  A
// writer names its side files (a material library, a texture, a camera or
// scene file beside OUTPUT) so that none replaces or removes one of them:
// an input stays as the user left it whatever the export's names are.
// The platform's input opener (openRegularFile, kyrelplatform/input_file.h)
// notes every file it opens; readers that open their input otherwise (the
// host notes the INPUT it hands them) note what they open themselves.
//
// Files are kept by device and inode, so any name or link that leads to a
// file read finds it, and by modification time, so a file that was read,
// removed and replaced by another one under its inode is not taken for it.
// The set lives as long as the process: a file read once stays protected
// for the later exports of the same run.
#pragma once

#include <string>

#define KYREL_PLATFORM_API __attribute__((visibility("default")))

namespace kyrelplatform {

// Notes the file path names now (links followed); nothing when it names
// no file.
KYREL_PLATFORM_API void noteFileRead(const char* path);
// Whether path (links followed) names a file noted as read.
KYREL_PLATFORM_API bool wasFileRead(const char* path);
inline bool wasFileRead(const std::string& path) { return wasFileRead(path.c_str()); }
// Forgets every file noted (tests start from an empty set).
KYREL_PLATFORM_API void forgetFilesRead();

}  // namespace kyrelplatform
