// The Cinema 4D version 5 writer: a 16-byte header, one polygon-object
// chunk per shape (points, quadrangles, triangles, edges, phong angle and
// object base data) and the end marker.  Every number is big-endian
// whatever the host's byte order.  A chunk starts with an 8-byte header:
// the chunk id (level 0) and the count of bytes that follow the header and
// belong to the chunk; an end marker is a header of two zero words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geokern/exportmesh.h"
#include "geokern/types.h"
#include "kyrelplugin/output_file.h"

namespace c4dx {

// Request bits of the export meshes: smoothed objects themselves, NURBS
// records handed over, facets of more than four corners triangulated (the
// file holds triangles and quadrangles only).
constexpr int kMeshFlags = kExportSmoothed | kExportWriterMark | kExportNurbs | kExportTriLarge;

// Chunk ids.
constexpr uint32_t kChunkObject = 5020;
constexpr uint32_t kChunkObjectTag = 5100;
constexpr uint32_t kChunkPoints = 5600;
constexpr uint32_t kChunkQuadrangles = 5654;
constexpr uint32_t kChunkTriangles = 5653;
constexpr uint32_t kChunkEdges = 5655;
constexpr uint32_t kChunkPhong = 5612;
constexpr uint32_t kChunkBase = 5021;

// The header: "MC50", the byte count after the header, "DOK5", the version.
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kFileVersion = 5200;
constexpr size_t kChunkHeaderSize = 8;
// Characters of an object name the base chunk keeps.
constexpr size_t kNameMax = 32;

// The exporter's tool state: the shapes and the path of the run (owned,
// freed after the writer and by EXIT).  The writer's output lives on its
// own stack, never here, so a fatal error that unwinds it leaves nothing
// dangling in the slot.
struct C4D_STATE {
  ARRAY shapes;
  char* path;
};

// Big-endian numbers to an output file, gathered in a small buffer that
// goes to the file when full, on flush and on destruction.  Flush before
// using the file's stream otherwise.
class BigEndianWriter {
 public:
  explicit BigEndianWriter(kyrelplugin::OutputFile& out) : out_(out) {}
  ~BigEndianWriter() { flush(); }
  BigEndianWriter(const BigEndianWriter&) = delete;
  BigEndianWriter& operator=(const BigEndianWriter&) = delete;

  void u32(uint32_t v);
  void u16(uint16_t v);
  void f32(float v);
  void bytes(const void* data, size_t size);
  void flush();
  // Bytes handed to the writer since it was made.
  uint64_t written() const { return written_; }

 private:
  static constexpr size_t kBufferSize = 4096;
  kyrelplugin::OutputFile& out_;
  uint8_t buffer_[kBufferSize];
  size_t used_ = 0;
  uint64_t written_ = 0;
};

// The counts an object chunk is made of.
struct C4D_COUNTS {
  uint64_t points, quadrangles, triangles, edges;
  size_t nameLength;  // already cut to kNameMax
};
// The mesh's counts: facets of four and of three corners (others are not
// written), its points and edges.
C4D_COUNTS countsOf(const EXPORT_MESH& mesh, size_t nameLength);
// The size word of the 5020 chunk: every byte of its chunks up to and
// including its end marker.  Computed in 64 bits; the writer refuses an
// object whose size does not fit the 32-bit word.
uint64_t objectChunkSize(const C4D_COUNTS& counts);

// The characters of a name field of fieldSize bytes that the base chunk
// keeps: up to its first NUL, at most kNameMax.
size_t nameLength(const char* name, size_t fieldSize);

// The object base chunk (5021) of a name of length characters (cut to
// kNameMax) placed at centre: unit axes, scale 1 and no rotation.
void writeBaseChunk(BigEndianWriter& w, const char* name, size_t length, const POINT3D& centre);

// The "COLR" record of a shape: the four letters, then red, green and blue
// bytes (component from 0 to 1, times 255, truncated) and 255.  Components
// from the render parameters' diffuse colour (0 to 255), else the object's
// colour, else 0.8 for a black object; each clamped to 0..1.  No writer of
// the file format calls it.
void writeColr(BigEndianWriter& w, GEN3D* shape);

// Writes the shapes to path, whatever the view sees of them: groups by
// their members in order, shapes as object chunks, other kinds nothing; the header's length word equals the
// file length minus kHeaderSize.  False when the
// file cannot be written (path left as it was, last error set), an export
// mesh cannot be made, or the file or an object outgrows the 32-bit size
// words.
bool writeC4d(C4D_STATE* state, ARRAY shapes, const char* path);

}  // namespace c4dx
