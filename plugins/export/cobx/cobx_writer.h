// The trueSpace writer: a binary object file of a 32-byte text header and a
// flat list of chunks, each naming its parent chunk by id: the root group,
// one "Grou" per group, one "PolH" and one "Mat1" per curve or shape, and
// the end chunk.  Numbers are little-endian, floats 32-bit.
#pragma once

#include <cstdint>
#include <string>

#include "geokern/exportmesh.h"
#include "geokern/types.h"
#include "kyrelplugin/output_file.h"

namespace cobx {

// Request bits of the export meshes.
constexpr int kMeshFlags = kExportSmoothed | kExportWriterMark;
// Chunk length fields awaiting their length; chunks are flat, so at most
// one is open at a time.
constexpr int kLengthStackSize = 13;

// The exporter's tool state: the shapes and the path of the run (owned,
// freed by EXIT).  The writer's open file and chunk bookkeeping live on its
// own stack, never here, so a fatal error that unwinds it leaves nothing
// dangling in the slot.
struct COB_STATE {
  ARRAY shapes;
  char* path;
};

// The name field's parts: trailing decimal digits become the duplicate
// count ("Cube12" is Cube, 12; "007" is obj, 7).  Digits whose value
// exceeds the 16-bit field stay in the text with count 0.
struct COB_NAME {
  uint16_t count;
  std::string text;
};
COB_NAME splitName(const char* name);

// Writes the shapes to path.  Without a curve or a shape among them: no
// file, false, the last error kyrelplugin::kNoShape.  False when the file cannot
// be written (path left as it was, last error set), an export mesh cannot
// be made, or a count exceeds its 16-bit field.
bool writeCob(COB_STATE* state, ARRAY shapes, const char* path);

}  // namespace cobx
