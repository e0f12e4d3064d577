// The trueSpace writer.
#include "cobx/cobx_writer.h"

#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/fileio.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/nothing_to_export.h"
#include "kyrelplugin/object_colour.h"
#include "toolhost/toolhost.h"

namespace cobx {
namespace {

// "Caligari ", version, binary, little-endian, blanks to 31 bytes, LF.
constexpr char kHeader[] = "Caligari V00.01BLH             \n";
static_assert(sizeof kHeader - 1 == 32);
constexpr const char* kRootName = "Kyrel scene";
constexpr const char* kDefaultName = "obj";
constexpr float kByteToUnit = 1.0f / 255;
constexpr uint32_t kMaxField16 = 0xFFFF;

struct ChunkKind {
  char tag[4];
  uint16_t major, minor;
};
constexpr ChunkKind kGroup = {{'G', 'r', 'o', 'u'}, 0, 1};
constexpr ChunkKind kPolygon = {{'P', 'o', 'l', 'H'}, 0, 2};
constexpr ChunkKind kMaterial = {{'M', 'a', 't', '1'}, 0, 5};
constexpr ChunkKind kEnd = {{'E', 'N', 'D', ' '}, 1, 0};

// One run of the writer, on its stack: the open file and the chunk
// bookkeeping.
struct CobRun {
  CobRun(kyrelplugin::OutputFile& out, ARRAY runShapes) : file(out), shapes(runShapes) {}
  kyrelplugin::OutputFile& file;
  ARRAY shapes;
  uint8_t rgb[3] = {};                  // colour of the top-level entry being written
  bool noColour = false;                // that entry's black bytes are no colour, not a stated black
  int lengthCount = 0;
  long lengths[kLengthStackSize] = {};  // file positions of open length fields
  uint32_t chunkId = 0;                 // id of the last chunk written
  uint32_t parent = 0;                  // parent id of the next chunk
  bool failed = false;                  // a count did not fit its field, or a mesh failed
};

void put8(CobRun* s, uint8_t v) { s->file.write(&v, 1); }
void put16(CobRun* s, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  s->file.write(b, 2);
}
void put32(CobRun* s, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  s->file.write(b, 4);
}
void putFloat(CobRun* s, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  put32(s, bits);
}

// A count for a 16-bit field; a larger one marks the run failed.
uint16_t count16(CobRun* s, uint32_t n) {
  if (n > kMaxField16) {
    s->failed = true;
    errSetStrError("a facet has more than 65535 corners");
    return 0;
  }
  return uint16_t(n);
}

// Starts a chunk and leaves its length field open; returns its id.
uint32_t beginChunk(CobRun* s, const ChunkKind& kind) {
  s->file.write(kind.tag, 4);
  put16(s, kind.major);
  put16(s, kind.minor);
  const uint32_t id = ++s->chunkId;
  put32(s, id);
  put32(s, s->parent);
  if (s->lengthCount >= kLengthStackSize) {
    s->failed = true;
    errSetStrError("chunk nesting too deep");
  } else {
    s->lengths[s->lengthCount++] = std::ftell(s->file.stream());
  }
  put32(s, 0);
  return id;
}

// Patches the open length field with the bytes written after it.
void endChunk(CobRun* s) {
  if (s->lengthCount <= 0) return;
  const long field = s->lengths[--s->lengthCount];
  const long end = std::ftell(s->file.stream());
  if (field < 0 || end < field + 4 || !s->file.seek(field)) {
    s->failed = true;
    return;
  }
  put32(s, uint32_t(end - field - 4));
  if (!s->file.seek(end)) s->failed = true;
}

void writeName(CobRun* s, uint16_t count, const std::string& text) {
  put16(s, count);
  put16(s, count16(s, uint32_t(text.size())));
  s->file.write(text.data(), text.size());
}

// Local axes (centre and unit axes) and the identity position rows.
void writeAxes(CobRun* s) {
  static const float kAxes[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float kPosition[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (float v : kAxes) putFloat(s, v);
  for (float v : kPosition) putFloat(s, v);
}

void writeGroupChunk(CobRun* s, uint16_t count, const std::string& name) {
  beginChunk(s, kGroup);
  writeName(s, count, name);
  writeAxes(s);
  endChunk(s);
}

COB_NAME objectName(CobRun* s, GEN3D* object) {
  return splitName(ioGetUniqueName(s->shapes, object));
}

void writeFaces(CobRun* s, GEN3D* object, const EXPORT_MESH& mesh) {
  if (object->status & kKindCurve) {
    // A curve too small to export has no points for its face to name.
    if (mesh.pointCount == 0) {
      put32(s, 0);
      return;
    }
    const bool closed = !(object->status & kStatusOpen);
    put32(s, 1);
    put8(s, 0);
    put16(s, count16(s, uint32_t(mesh.pointCount) + (closed ? 1 : 0)));
    put16(s, 0);
    for (int i = 0; i < mesh.pointCount; ++i) {
      put32(s, uint32_t(i));
      put32(s, 0);
    }
    if (closed) {
      put32(s, 0);
      put32(s, 0);
    }
    return;
  }
  put32(s, uint32_t(mesh.facetCount));
  const int32_t* f = mesh.facets;
  for (int i = 0; i < mesh.facetCount; ++i) {
    const int corners = *f++;
    put8(s, 0);
    put16(s, count16(s, uint32_t(corners)));
    put16(s, 0);
    for (int c = 0; c < corners; ++c) {
      put32(s, uint32_t(f[c]));
      put32(s, 0);
    }
    f += corners;
  }
}

void writePolygonChunk(CobRun* s, GEN3D* object, const EXPORT_MESH& mesh) {
  beginChunk(s, kPolygon);
  const COB_NAME name = objectName(s, object);
  writeName(s, name.count, name.text);
  writeAxes(s);
  put32(s, uint32_t(mesh.pointCount));
  // In metres already: the declared scale (the single float nearest
  // 1/393.7, the file's metres per scene tenth of an inch) applies in the
  // export transform.
  for (int i = 0; i < mesh.pointCount; ++i) {
    putFloat(s, mesh.points[i].x);
    putFloat(s, mesh.points[i].y);
    putFloat(s, mesh.points[i].z);
  }
  // One texture coordinate (0, 0): every corner names texture index 0,
  // which must exist for readers to accept the faces.
  put32(s, 1);
  putFloat(s, 0);
  putFloat(s, 0);
  writeFaces(s, object, mesh);
  endChunk(s);
}

// The facet angle of the tool's export settings in whole degrees; 0 when
// the setting is off.
uint8_t facetAngle() {
  if (!gTopContext || !_KRUN_extFindToolById) return 0;
  const EXT_TOOL* tool = _KRUN_extFindToolById(gTopContext->toolId);
  if (!tool || !tool->facetAngleOn) return 0;
  const double degrees = tool->facetAngle * kDegreesPerRadian;
  return degrees > 0 && degrees < 256 ? uint8_t(degrees) : 0;
}

void writeMaterialChunk(CobRun* s) {
  beginChunk(s, kMaterial);
  put16(s, 0);
  put8(s, 'p');
  put8(s, 'a');
  put8(s, facetAngle());
  float rgb[3] = {s->rgb[0] * kByteToUnit, s->rgb[1] * kByteToUnit, s->rgb[2] * kByteToUnit};
  if (s->noColour) rgb[1] = 1;
  const float rest[5] = {1.0f, 0.1f, 0, 0, 1.0f};
  for (float v : rgb) putFloat(s, v);
  for (float v : rest) putFloat(s, v);
  endChunk(s);
}

void writeEntry(CobRun* s, GEN3D* object) {
  if (s->failed) return;
  if (object->status & kKindGroup) {
    const COB_NAME name = objectName(s, object);
    writeGroupChunk(s, name.count, name.text);
    const uint32_t group = s->chunkId;
    for (GEN3D* child = static_cast<GROUP3D*>(object)->child; child; child = child->next) {
      s->parent = group;
      writeEntry(s, child);
    }
    s->parent = group;
    return;
  }
  if (!(object->status & (kKindShape | kKindCurve))) return;
  EXPORT_MESH* mesh = Generate_New(object, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!mesh) {
    s->failed = true;
    return;
  }
  writePolygonChunk(s, object, *mesh);
  s->parent = s->chunkId;
  writeMaterialChunk(s);
  Generate_Close(mesh);
}

bool hasCurveOrShape(ARRAY shapes) {
  for (int i = 0, n = arraySize(shapes); i < n; ++i) {
    GEN3D* entry = static_cast<GEN3D*>(shapes[i]);
    if (dataGroupHasCurve(entry) || dataGroupHasMesh(entry)) return true;
  }
  return false;
}

}  // namespace

COB_NAME splitName(const char* name) {
  std::string text = name && *name ? name : kDefaultName;
  size_t digits = text.size();
  while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
  uint32_t value = 0;
  for (size_t i = digits; i < text.size(); ++i) {
    value = value * 10 + uint32_t(text[i] - '0');
    if (value > kMaxField16) return {0, text};
  }
  if (digits == text.size()) return {0, text};
  text.resize(digits);
  if (text.empty()) text = kDefaultName;
  return {uint16_t(value), text};
}

bool writeCob(COB_STATE*, ARRAY shapes, const char* path) {
  // Refused as the entry refuses an empty selection.
  if (!hasCurveOrShape(shapes)) {
    errSetStrError(kyrelplugin::kNoShape);
    return false;
  }
  kyrelplugin::OutputFile out;
  if (!out.open(path)) return false;
  CobRun run(out, shapes);
  out.write(kHeader, sizeof kHeader - 1);
  writeGroupChunk(&run, 0, kRootName);
  for (int i = 0, n = arraySize(shapes); i < n && !run.failed; ++i) {
    GEN3D* entry = static_cast<GEN3D*>(shapes[i]);
    run.parent = 1;
    std::memcpy(run.rgb, entry->rgb, 3);
    run.noColour = kyrelplugin::hasNoColour(entry);
    writeEntry(&run, entry);
  }
  if (run.failed) return false;
  // The end chunk carries id, parent and length 0.
  out.write(kEnd.tag, 4);
  const uint8_t endRest[16] = {uint8_t(kEnd.major), 0, uint8_t(kEnd.minor), 0};
  out.write(endRest, sizeof endRest);
  return out.commit();
}

}  // namespace cobx
