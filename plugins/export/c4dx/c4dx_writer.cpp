// The Cinema 4D version 5 writer.
#include "c4dx/c4dx_writer.h"

#include <cstdio>
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/object_colour.h"
#include "toolhost/toolhost.h"

namespace c4dx {
namespace {

// The tags are arrays of four letters with no closing NUL, so sizeof gives exactly the bytes that
// go into the file.
constexpr char kMagic[4] = {'M', 'C', '5', '0'};
constexpr char kDocument[4] = {'D', 'O', 'K', '5'};
constexpr char kColourTag[4] = {'C', 'O', 'L', 'R'};
constexpr uint32_t kMaxSizeWord = 0xFFFFFFFFu;

// Item sizes of the geometry chunks: the count and a zero word, then the
// items.
constexpr uint64_t kCountedHead = 8;
constexpr uint64_t kPointBytes = 12;
constexpr uint64_t kQuadrangleBytes = 16;
constexpr uint64_t kTriangleBytes = 12;
constexpr uint64_t kEdgeBytes = 8;
constexpr uint64_t kPhongBytes = 12;
// The base chunk without its name: two zero words, seven vectors of three
// floats and the 16-bit name length.
constexpr uint64_t kBaseBytes = 8 + 7 * 12 + 2;
static_assert(kBaseBytes == 94);

// Colour components: the render parameters and the object colour run from
// 0 to 255; an object with no colour is shown in the no-colour grey.
constexpr double kChannelMax = 255;
constexpr uint8_t kOpaque = 255;

// The size is narrowed to 32 bits unchecked. That holds because writeObject compares the whole
// object with kMaxSizeWord first, and the chunks inside an object are smaller than it. Ids stay
// below 2^24, which leaves the level byte 0.
void chunkHeader(BigEndianWriter& w, uint32_t id, uint64_t size) {
  w.u32(id);
  w.u32(uint32_t(size));
}

void endMarker(BigEndianWriter& w) { chunkHeader(w, 0, 0); }

// Runs twice per file: with length 0 to reserve the place, then from patchHeader with the real
// length. Both runs give kHeaderSize bytes, so the second overwrites the first without touching
// the chunks.
void writeHeader(BigEndianWriter& w, uint32_t length) {
  w.bytes(kMagic, sizeof kMagic);
  w.u32(length);
  w.bytes(kDocument, sizeof kDocument);
  w.u32(kFileVersion);
}

// Bytes of the whole chunk with its own header: 8 points of 12 bytes give 8 + 8 + 96 = 112. A size
// word leaves the header out, so callers that write one subtract kChunkHeaderSize.
uint64_t countedChunk(uint64_t count, uint64_t itemBytes) {
  return kChunkHeaderSize + kCountedHead + count * itemBytes;
}

// The facets of one corner count as a counted chunk of point indices.
void writeFacets(BigEndianWriter& w, const EXPORT_MESH& mesh, uint32_t id, int corners, uint64_t count) {
  // With no such facets the chunk is left out, header included. objectChunkSize skips it on the
  // same condition; the two must agree or the object's size word is wrong.
  if (count == 0) return;
  chunkHeader(w, id, kCountedHead + count * uint64_t(corners) * 4);
  w.u32(uint32_t(count));
  w.u32(0);
  // The facet list is flat, a corner count followed by that many indices. In {4,0,1,2,3, 3,1,4,2}
  // the walk stands at 0, then 5, and stops at 9.
  for (int at = 0; at < mesh.facetLen; at += mesh.facets[at] + 1)
    if (mesh.facets[at] == corners)
      for (int k = 1; k <= corners; ++k) w.u32(uint32_t(mesh.facets[at + k]));
}

// The counts must be those of this same mesh: the size and count words come from counts, while the
// loops run over the mesh.
void writeGeometry(BigEndianWriter& w, const EXPORT_MESH& mesh, const C4D_COUNTS& counts) {
  chunkHeader(w, kChunkPoints, countedChunk(counts.points, kPointBytes) - kChunkHeaderSize);
  w.u32(uint32_t(counts.points));
  w.u32(0);
  for (int i = 0; i < mesh.pointCount; ++i) {
    w.f32(mesh.points[i].x);
    w.f32(mesh.points[i].y);
    w.f32(mesh.points[i].z);
  }
  writeFacets(w, mesh, kChunkQuadrangles, 4, counts.quadrangles);
  writeFacets(w, mesh, kChunkTriangles, 3, counts.triangles);
  // Unlike the facet chunks, this one is written even for 0 edges, and objectChunkSize adds it
  // unconditionally.
  chunkHeader(w, kChunkEdges, countedChunk(counts.edges, kEdgeBytes) - kChunkHeaderSize);
  w.u32(uint32_t(counts.edges));
  w.u32(0);
  for (int i = 0; i < mesh.edgeCount; ++i) {
    w.u32(uint32_t(mesh.edges[i].first));
    w.u32(uint32_t(mesh.edges[i].second));
  }
}

// The crease angle of the render parameters in radians; 0 without them.
float phongAngle(GEN3D* shape) {
  RENDU_PARAMS params;
  if (!_TRUN_rendu_get_basic_params(shape, &params)) return 0;
  return float(params.creaseAngle * kRadiansPerDegree);
}

// The object's size word comes before its content, so the size is computed from the counts before
// anything is written. A chunk added or dropped below needs the same change in objectChunkSize.
// The mesh is closed on both paths once it exists.
bool writeObject(BigEndianWriter& w, GEN3D* shape) {
  EXPORT_MESH* mesh = Generate_New(shape, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!mesh) return false;
  const C4D_COUNTS counts = countsOf(*mesh, nameLength(shape->name, kGen3dNameSize));
  const uint64_t size = objectChunkSize(counts);
  if (size > kMaxSizeWord) {
    errSetStrError("an object is too large for a Cinema 4D chunk (4 GiB)");
    Generate_Close(mesh);
    return false;
  }
  chunkHeader(w, kChunkObject, size);
  chunkHeader(w, kChunkObjectTag, 0);
  writeGeometry(w, *mesh, counts);
  chunkHeader(w, kChunkPhong, kPhongBytes);
  w.u32(0);
  w.u32(0);
  w.f32(phongAngle(shape));
  writeBaseChunk(w, shape->name, counts.nameLength, shape->centre);
  endMarker(w);
  Generate_Close(mesh);
  return true;
}

// Groups give their members.
bool writeEntry(BigEndianWriter& w, GEN3D* obj) {
  if (obj->status & kKindGroup) {
    // Depth first, in the order of the child list; the first member that fails stops the whole
    // export.
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next)
      if (!writeEntry(w, child)) return false;
    return true;
  }
  // An entry that is neither group nor shape counts as success, so a light among the shapes does
  // not fail the run.
  return (obj->status & kKindShape) ? writeObject(w, obj) : true;
}

// Rewrites the header at the start of the file with its length word.
bool patchHeader(kyrelplugin::OutputFile& out, uint32_t length) {
  // The writer of the chunks must have flushed before this seek, or its last bytes would land over
  // the header.
  if (!out.seek(0)) return false;
  BigEndianWriter w(out);
  writeHeader(w, length);
  // Flushed by hand because good() is asked while w still lives; the destructor would come too
  // late for it.
  w.flush();
  return out.good();
}

// A NaN fails the first comparison and becomes 0, so the cast to a byte in writeColr stays in
// range.
double unitComponent(double v) { return v >= 0 ? (v <= 1 ? v : 1) : 0; }

}  // namespace

void BigEndianWriter::u32(uint32_t v) {
  // Flushing before the number rather than after keeps its four bytes together in the buffer. The
  // shifts set the byte order, whatever the host's.
  if (used_ + 4 > kBufferSize) flush();
  uint8_t* b = buffer_ + used_;
  b[0] = uint8_t(v >> 24);
  b[1] = uint8_t(v >> 16);
  b[2] = uint8_t(v >> 8);
  b[3] = uint8_t(v);
  used_ += 4;
  written_ += 4;
}

void BigEndianWriter::u16(uint16_t v) {
  if (used_ + 2 > kBufferSize) flush();
  buffer_[used_] = uint8_t(v >> 8);
  buffer_[used_ + 1] = uint8_t(v);
  used_ += 2;
  written_ += 2;
}

void BigEndianWriter::f32(float v) {
  static_assert(sizeof(float) == sizeof(uint32_t));
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u32(bits);
}

void BigEndianWriter::bytes(const void* data, size_t size) {
  // The data bypasses the buffer, so numbers gathered earlier must reach the file first to keep
  // the order.
  flush();
  out_.write(data, size);
  written_ += size;
}

void BigEndianWriter::flush() {
  if (used_) out_.write(buffer_, used_);
  used_ = 0;
}

C4D_COUNTS countsOf(const EXPORT_MESH& mesh, size_t nameLength) {
  C4D_COUNTS c{uint64_t(mesh.pointCount), 0, 0, uint64_t(mesh.edgeCount), nameLength};
  for (int at = 0; at < mesh.facetLen; at += mesh.facets[at] + 1) {
    if (mesh.facets[at] == 4) ++c.quadrangles;
    if (mesh.facets[at] == 3) ++c.triangles;
  }
  return c;
}

// Leaves out the object's own header. A cube with 8 points, 6 quadrangles, 12 edges and a name of
// 4 letters gives 8 + 112 + 112 + 112 + 20 + 106 + 8 = 478.
uint64_t objectChunkSize(const C4D_COUNTS& c) {
  uint64_t size = kChunkHeaderSize;  // 5100
  size += countedChunk(c.points, kPointBytes);
  if (c.quadrangles) size += countedChunk(c.quadrangles, kQuadrangleBytes);
  if (c.triangles) size += countedChunk(c.triangles, kTriangleBytes);
  size += countedChunk(c.edges, kEdgeBytes);
  size += kChunkHeaderSize + kPhongBytes;
  size += kChunkHeaderSize + kBaseBytes + c.nameLength;
  return size + kChunkHeaderSize;  // end marker
}

size_t nameLength(const char* name, size_t fieldSize) {
  // The search is bounded by the field, so a name that fills it without a NUL is kept whole; a
  // null name counts as empty.
  const size_t n = name ? strnlen(name, fieldSize) : 0;
  return n < kNameMax ? n : kNameMax;
}

void writeBaseChunk(BigEndianWriter& w, const char* name, size_t length, const POINT3D& centre) {
  if (length > kNameMax) length = kNameMax;
  // With the centre and the six values below, these twelve make the 21 floats that kBaseBytes
  // counts as seven vectors.
  static const float kAxes[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float kScaleAndRotation[6] = {1, 1, 1, 0, 0, 0};
  chunkHeader(w, kChunkBase, kBaseBytes + length);
  w.u32(0);
  w.u32(0);
  for (float v : kAxes) w.f32(v);
  w.f32(centre.x);
  w.f32(centre.y);
  w.f32(centre.z);
  for (float v : kScaleAndRotation) w.f32(v);
  w.u16(uint16_t(length));
  w.bytes(name, length);
}

void writeColr(BigEndianWriter& w, GEN3D* shape) {
  double c[3];
  RENDU_PARAMS params;
  if (_TRUN_rendu_get_basic_params(shape, &params)) {
    for (int k = 0; k < 3; ++k) c[k] = params.diffuse[k] / kChannelMax;
  } else if (!kyrelplugin::hasNoColour(shape)) {
    for (int k = 0; k < 3; ++k) c[k] = shape->rgb[k] / kChannelMax;
  } else {
    for (double& v : c) v = kyrelplugin::kNoColourGrey;
  }
  uint8_t record[4];
  // The cast truncates: a grey of 0.8 gives 204, and a diffuse value of 254.9 gives 254.
  for (int k = 0; k < 3; ++k) record[k] = uint8_t(unitComponent(c[k]) * kChannelMax);
  record[3] = kOpaque;
  w.bytes(kColourTag, sizeof kColourTag);
  w.bytes(record, sizeof record);
}

bool writeC4d(C4D_STATE*, ARRAY shapes, const char* path) {
  kyrelplugin::OutputFile out;
  if (!out.open(path)) return false;
  const int n = arraySize(shapes);
  const int toolId = gTargetContext ? gTargetContext->toolId : 0;
  _KRUN_InitWait(msgAddTempMessage(_TRUN_extFindRealNameById(toolId)), 1, n, 0);
  bool ok = true;
  uint32_t lengthWord = 0;
  {
    // The block ends the writer's life before patchHeader runs, so its destructor has flushed the
    // last chunks by then.
    BigEndianWriter w(out);
    writeHeader(w, 0);
    for (int i = 0; i < n && ok; ++i) {
      _KRUN_DoWait(i);
      ok = writeEntry(w, static_cast<GEN3D*>(shapes[i]));
    }
    endMarker(w);
    const uint64_t length = w.written() - kHeaderSize;
    // Tested only while ok holds, so the message of an object that failed earlier is not replaced
    // by this one.
    if (ok && length > kMaxSizeWord) {
      errSetStrError("the scene is too large for a Cinema 4D file (4 GiB)");
      ok = false;
    }
    lengthWord = uint32_t(length);
  }
  _KRUN_CloseWait();
  // The order matters: the header gets its length before commit, and a failure in any earlier step
  // skips commit, so the target path is left alone.
  return ok && patchHeader(out, lengthWord) && out.commit();
}

}  // namespace c4dx
