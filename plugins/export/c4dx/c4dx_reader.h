// The chunk walk of a Cinema 4D version 5 file ("open"): the 16-byte
// header, then chunk headers up to the end chunk.  The walk reads the three
// vectors and the further word of each 2000 chunk and skips every other
// chunk by its size; it keeps nothing and creates nothing.
#pragma once

namespace c4dx {

// The chunk id that carries three vectors and one further 32-bit word.
constexpr unsigned kChunkVectors = 2000;
constexpr unsigned kVectorChunkBytes = 3 * 12 + 4;

// Walks the file at path to its end chunk (id 0).  True when the end chunk
// was reached.  False, with the last error set and the file closed, when
// the file cannot be opened or read, ends before the end chunk, or a chunk
// claims more bytes than the file has left.
bool readC4dChunks(const char* path);

}  // namespace c4dx
