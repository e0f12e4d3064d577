// The text of a scene file as Coin would read it: the file's bytes, or the
// text its gzip or bzip2 streams inflate to, held to the caps below.
#pragma once

#include <cstddef>
#include <string>

namespace scenefile {

// Caps on the text a compressed scene inflates to: a few kilobytes of gzip
// or bzip2 can stand for gigabytes of line ends.  Scene text compresses
// some tens of times at most, so past kRatioFreeText it may grow to
// kMaxInflateRatio times its compressed bytes, and never past
// kMaxInflatedText (a scene within the traversal's budget of instanced
// geometry takes far less text).
constexpr size_t kMaxInflatedText = size_t(1) << 30;
constexpr size_t kRatioFreeText = size_t(16) << 20;
constexpr size_t kMaxInflateRatio = 100;

// The bytes of the file at path, decompressed when they are gzip or bzip2
// data (as Coin would read them): every member or stream in turn, as
// `gzip -dc` and `bzip2 -dc` give them, zero bytes after the last one
// ignored.  False, last error set with the reason, when the file cannot be
// read, its compressed data is damaged (other bytes after the last stream
// too), ends inside a stream (cut short) or holds no text, or its text
// passes a cap above (refused as it inflates, the cap named); memory
// running out says the kernel's "Out of memory.".
bool readSceneText(const char* path, std::string* text);

// readSceneText of bytes already read.
bool sceneTextOf(std::string bytes, std::string* text);

}  // namespace scenefile
