// A file that holds nothing, or nothing but the blanks its reader passes
// over, is refused as empty rather than read as a scene without shapes or
// as a broken one: every importer says so in the same words, naming the
// file by its path (the host shows it as the user gave it).
#pragma once

#include <cstdio>

namespace kyrelplugin {

// The blanks the text formats' readers pass over between their lines and
// words.
constexpr char kTextBlanks[] = " \t\r\n";

// Whether the file holds no byte other than those of blanks (none at all
// when blanks is empty); the file is left at its start.  False when the
// file cannot be read: its reader then says why.
bool holdsOnlyBlanks(std::FILE* file, const char* blanks);

// The same for the file at path, opened for the test alone.
bool holdsOnlyBlanks(const char* path, const char* blanks);

// What is said of such a file, after its path.
constexpr char kEmptyFile[] = "the file is empty";

// Sets the last error to "PATH: the file is empty"; false, the import's
// failure.
bool refuseEmptyFile(const char* path);

}  // namespace kyrelplugin
