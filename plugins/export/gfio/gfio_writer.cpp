// The 3DGF writer.
#include "gfio/gfio_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "geokern/array.h"
#include "geokern/box.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/query.h"
#include "kyrelplatform/files_read.h"
#include "toolhost/toolhost.h"

namespace gfio {
namespace {

constexpr char kMagic[4] = {'3', 'D', 'G', 'F'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kColourTag = 6;
// Counts the bytes writeColour puts after the length field: two words, one 32-bit zero, three
// channels and a closing word, so 2 + 2 + 4 + 6 + 2 = 16. Adding a field there means changing this
// too.
constexpr uint32_t kColourLength = 16;
constexpr uint32_t kPointTag = 1;
constexpr uint32_t kPolygonTag = 3;
// The polygon block holds two 16-bit counts and 4 reserved bytes before
// its facets.
constexpr uint32_t kPolygonHead = 8;
constexpr int kColourChannelScale = 256;
constexpr const char* kShapeSuffix = ".DGF";

// Big-endian items through the kernel's byte-order buffer.
void putBig(kyrelplugin::OutputFile& out, const void* data, int count, int width) {
  // A mesh without points or facets adds no bytes here, and its data pointer is not touched.
  if (count <= 0) return;
  // The reversed items land in the kernel's shared __dosBuf, so they are written out at once,
  // before the next call overwrites them.
  Reverse_write(data, count, width);
  out.write(__dosBuf, size_t(count) * size_t(width));
}

void put16(kyrelplugin::OutputFile& out, uint16_t v) { putBig(out, &v, 1, 2); }
void put32(kyrelplugin::OutputFile& out, uint32_t v) { putBig(out, &v, 1, 4); }

// facetLen covers one count item per facet plus its indices, so taking facetCount away leaves the
// corners: two triangles give 8 - 2 = 6.
int cornerCount(const EXPORT_MESH& mesh) { return mesh.facetLen - mesh.facetCount; }

void writeHeader(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh) {
  out.write(kMagic, sizeof kMagic);
  put16(out, kVersion);
  put16(out, 0);
  BOX box;
  Limites_3D_liste(&box, mesh.points, mesh.pointCount);
  const float bounds[6] = {box.xmin, box.ymin, box.zmin, box.xmax, box.ymax, box.zmax};
  putBig(out, bounds, 6, 4);
  // These counts are 32 bits wide; the point and polygon blocks repeat them in 16 bits, which is
  // why fitsShortFields has to pass first.
  const uint32_t counts[3] = {uint32_t(mesh.pointCount), uint32_t(mesh.facetCount), uint32_t(cornerCount(mesh))};
  putBig(out, counts, 3, 4);
}

void writeColour(kyrelplugin::OutputFile& out, const uint8_t rgb[3]) {
  put32(out, kColourTag);
  put32(out, kColourLength);
  put16(out, 1);
  put16(out, 0);
  put32(out, 0);
  // Scaling moves the byte into the high half of the word: 255 becomes 65280, which still fits 16
  // bits.
  for (int c = 0; c < 3; ++c) put16(out, uint16_t(rgb[c] * kColourChannelScale));
  put16(out, 0);
}

void writePoints(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh) {
  put32(out, kPointTag);
  // Twelve bytes for each point plus the count word and the zero word: 4 points give 52. The
  // result is a multiple of 4, so this block needs no padding.
  put32(out, uint32_t(mesh.pointCount) * sizeof(POINT3D) + 4);
  put16(out, uint16_t(mesh.pointCount));
  put16(out, 0);
  static_assert(sizeof(POINT3D) == 3 * sizeof(float), "points are written as three floats");
  putBig(out, mesh.points, mesh.pointCount * 3, 4);
}

// The facets as 16-bit items: each corner count followed by its indices;
// the facet list has exactly that layout.
void writePolygons(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh) {
  // The length is even by construction, so a remainder can only be 2 and one zero word fills it.
  // Nine items give 18 + 8 = 26, stored as 28: the padding is part of the stored length.
  uint32_t length = uint32_t(mesh.facetLen) * 2 + kPolygonHead;
  const bool padded = length % 4 != 0;
  if (padded) length += 2;
  put32(out, kPolygonTag);
  put32(out, length);
  put16(out, uint16_t(mesh.facetCount));
  put16(out, uint16_t(cornerCount(mesh)));
  put32(out, 0);
  if (mesh.facetLen > 0) {
    auto* items = static_cast<uint16_t*>(Alloc(mesh.facetLen, sizeof(uint16_t)));
    // Narrows each 32-bit item to 16 bits without a check; it relies on fitsShortFields having
    // bounded the point count that the indices refer to.
    for (int i = 0; i < mesh.facetLen; ++i) items[i] = uint16_t(mesh.facets[i]);
    putBig(out, items, mesh.facetLen, 2);
    Free(items);
  }
  if (padded) put16(out, 0);
}

}  // namespace

std::string shapeFileName(const char* path, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%.2d", number);
  return std::string(path) + digits + kShapeSuffix;
}

bool fitsShortFields(const EXPORT_MESH& mesh) {
  // Picks the first count over the limit, points before facets before corners, so a mesh with
  // several excesses reports one. Exactly 65535 passes.
  const char* what = mesh.pointCount > kMaxShortField    ? "points"
                     : mesh.facetCount > kMaxShortField  ? "facets"
                     : cornerCount(mesh) > kMaxShortField ? "facet corners"
                                                          : nullptr;
  if (!what) return true;
  char text[128];
  std::snprintf(text, sizeof text, "3DGF holds at most %d %s in a shape", kMaxShortField, what);
  errSetStrError(text);
  return false;
}

void writeShape(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, const uint8_t rgb[3]) {
  writeHeader(out, mesh);
  writeColour(out, rgb);
  writePoints(out, mesh);
  writePolygons(out, mesh);
}

namespace {

// The set is replaced whole: the members an older, larger set left after
// the new ones go (members are numbered without gaps).
void removeOlderMembers(const char* path, int number) {
  // Starts at the first number the new set did not use and stops at the first name that is absent,
  // not a regular file, read by the import or not removable. With one new file over 00, 01 and 02
  // it removes 01 and 02 and ends at 03. symlink_status does not follow links, so a link also ends
  // the walk.
  for (;; ++number) {
    const std::string member = shapeFileName(path, number);
    std::error_code ec;
    // A file the import read is an input, not an older member: it stays.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(member, ec)) ||
        kyrelplatform::wasFileRead(member) || !std::filesystem::remove(member, ec))
      return;
  }
}

}  // namespace

bool write3dgf(ARRAY shapes, const char* path) {
  ARRAY all = dataGetShapesArray(shapes);
  kyrelplugin::OutputRun run;
  bool ok = true;
  int number = 0;
  for (int i = 0, n = arraySize(all); i < n && ok; ++i) {
    auto* shape = static_cast<GEN3D*>(all[i]);
    // Skipped before number moves on, so a curve between two shapes leaves no gap in the
    // numbering.
    if (shape->status & kKindCurve) continue;
    EXPORT_MESH* mesh = Generate_New(shape, kMeshFlags, _TRUN_ctxtTransformIO);
    // A missing mesh fails here without being dereferenced; a mesh that is too large leaves its
    // reason in the last error.
    ok = mesh && fitsShortFields(*mesh);
    // Members are found by their numbers: one cannot take another name.
    if (ok && kyrelplatform::wasFileRead(shapeFileName(path, number))) {
      errSetStrError((shapeFileName(path, number) + ": the shape file would replace a file the import read").c_str());
      ok = false;
    }
    if (ok) {
      // number rises only here, so after the loop it is both the count of files requested and the
      // first unused number.
      kyrelplugin::OutputFile* file = run.create(shapeFileName(path, number++).c_str());
      ok = file != nullptr;
      if (ok) {
        writeShape(*file, *mesh, shape->rgb);
        ok = file->finish();
      }
    }
    // Reached after a refusal too, since ok is tested only at the top of the loop; returning early
    // above would leak the mesh.
    Generate_Close(mesh);
  }
  Free(all);
  // No file at all would pass for a written scene.
  if (ok && number == 0) {
    errSetStrError("Nothing to export: a 3DGF file holds one shape's facets, and the scene has no shape");
    return false;
  }
  // Older members are removed only after the whole run is committed, so a failed export does not
  // cost the user the previous set's extra files.
  if (!ok || !run.commitAll()) return false;
  removeOlderMembers(path, number);
  return true;
}

}  // namespace gfio
