// A plug-in's preference record in the application directory: the kernel's
// preference calls make that directory the working one, these put the
// caller's back, so that relative paths of the run keep their meaning.
#pragma once

namespace kyrelplugin {

// ioGetPrefsFile: the record from the file when its size is exactly size,
// else defaults(record) written to the file.
void loadPrefs(const char* name, int size, void* record, void (*defaults)(void* record));
// ioSavePrefsFile: the record replaces the file.
void savePrefs(const char* name, int size, const void* record);

}  // namespace kyrelplugin
