// The TIFF writer: little-endian, one directory of 17 entries, 8-bit RGB
// chunky pixels in uncompressed strips whose offsets and byte counts are
// filled in as each strip completes.
#include "geokern/picture.h"
#include "picture_internal.h"

namespace geokern::picture {

namespace {

// Writes an uncompressed RGB TIFF front to back, then goes back to patch in where each strip lies.
// tiffSizeError and tiffBegin share stripLayout and dataStart, so the size check and the written
// file agree on the layout. tiffBegin lays down the header, directory and zeroed strip tables, and
// leaves the running offsets in the PICSPOOL. tiffRow works from those offsets, so tiffBegin has
// to come first and rows must arrive in order.
constexpr int kDirectoryAt = 8;
constexpr int kEntryCount = 17;
constexpr int kEntryBytes = 12;
constexpr int kXResolutionAt = kDirectoryAt + 2 + kEntryCount * kEntryBytes + 4;  // 218
constexpr int kYResolutionAt = kXResolutionAt + 8;                                // 226
constexpr int kBitsPerSampleAt = kYResolutionAt + 8;                              // 234
constexpr int kStripTablesAt = kBitsPerSampleAt + 6;                              // 240
constexpr int kStripTarget = 16384;  // bytes a strip aims at
constexpr int kStripOffsetsEntry = 7;
constexpr int kStripCountsEntry = 11;

enum TiffType { kShort = 3, kLong = 4, kRational = 5 };

struct Entry {
  unsigned tag;
  TiffType type;
  uint32_t count;
  uint32_t value;
};

int64_t rowBytes(int width) { return 3 * int64_t(width); }

// Rows a strip and strips, with at least one row a strip.
void stripLayout(int width, int height, int* rowsPerStrip, int* strips) {
  // The width must be above zero, since the row size is a divisor here.
  const int64_t bytes = rowBytes(width);
  // A width of 1 gives 16384 / 3 = 5461 rows, the largest value possible, so rows per strip fits
  // its 16-bit entry.
  int64_t rows = kStripTarget / bytes;
  if (rows < 1) rows = 1;
  int64_t count = (height + rows - 1) / rows;
  // A picture that would fit one strip is cut finer: 100 x 40 first gives 54 rows and one strip,
  // then 2000 / 300 = 6 rows and 7 strips. Only a picture one row high keeps a single strip.
  if (count == 1) {
    rows = ((int64_t(width) * height + 1) / 2) / bytes;
    if (rows < 1) rows = 1;
    count = (height + rows - 1) / rows;
  }
  *rowsPerStrip = int(rows);
  *strips = int(count);
}

// One strip keeps its offset and byte count in the directory entries (TIFF
// puts values of 4 bytes or less in place); more strips have tables.
int64_t dataStart(int strips) { return kStripTablesAt + (strips > 1 ? 8 * int64_t(strips) : 0); }

// The value field is the last 4 of an entry's 12 bytes: entry 7 has it at 8 + 2 + 84 + 8 = 102.
int64_t entryValueAt(int entry) { return kDirectoryAt + 2 + int64_t(entry) * kEntryBytes + 8; }

}  // namespace

const char* tiffSizeError(int width, int height) {
  int rows = 0, strips = 0;
  stripLayout(width, height, &rows, &strips);
  return dataStart(strips) + rowBytes(width) * height > kMaxFile32 ? "TIFF data of 4 GiB or more" : nullptr;
}

void tiffBegin(PICSPOOL* s) {
  stripLayout(s->width, s->height, &s->rowsPerStrip, &s->stripCount);
  const uint32_t strips = uint32_t(s->stripCount);
  const bool tables = strips > 1;
  // Tags must ascend, as TIFF demands, and 273 and 279 must stay at indexes 7 and 11, which
  // kStripOffsetsEntry and kStripCountsEntry name.
  const Entry entries[kEntryCount] = {
      {254, kLong, 1, 0},
      {256, kLong, 1, uint32_t(s->width)},
      {257, kLong, 1, uint32_t(s->height)},
      {258, kShort, 3, kBitsPerSampleAt},
      {259, kShort, 1, 1},
      {262, kShort, 1, 2},
      {266, kShort, 1, 1},
      {273, kLong, strips, tables ? uint32_t(kStripTablesAt) : 0},
      {274, kShort, 1, 1},
      {277, kShort, 1, 3},
      {278, kShort, 1, uint32_t(s->rowsPerStrip)},
      {279, kLong, strips, tables ? uint32_t(kStripTablesAt + 4 * strips) : 0},
      {282, kRational, 1, kXResolutionAt},
      {283, kRational, 1, kYResolutionAt},
      {284, kShort, 1, 1},
      {296, kShort, 1, 1},
      {317, kShort, 1, 1},
  };
  putBytes(s, "II", 2);
  putLE16(s, 42);
  putLE32(s, kDirectoryAt);
  putLE16(s, kEntryCount);
  for (const Entry& e : entries) {
    putLE16(s, e.tag);
    putLE16(s, e.type);
    putLE32(s, e.count);
    // A lone short sits in the first two bytes of the value field; the three bit depths need 6
    // bytes, so their entry holds an offset instead.
    if (e.type == kShort && e.count == 1) {
      putLE16(s, e.value);
      putLE16(s, 0);
    } else {
      putLE32(s, e.value);
    }
  }
  putLE32(s, 0);
  for (int i = 0; i < 4; ++i) putLE32(s, 1);  // x and y resolution 1/1
  for (int i = 0; i < 3; ++i) putLE16(s, 8);
  if (tables) putZeros(s, 8 * int64_t(strips));
  s->pixelOffset = dataStart(s->stripCount);
  s->stripStart = s->pixelOffset;
  // With one strip, tiffRow patches the zero values inside the directory entries themselves.
  s->nextOffsetEntry = tables ? kStripTablesAt : entryValueAt(kStripOffsetsEntry);
  s->nextCountEntry = tables ? kStripTablesAt + 4 * int64_t(strips) : entryValueAt(kStripCountsEntry);
}

void tiffRow(PICSPOOL* s, const unsigned char* row) {
  const int64_t bytes = rowBytes(s->width);
  // Completing a strip leaves the position in the tables, so each row seeks back to its own place.
  // rowsWritten must still be the count before this row.
  seekTo(s, s->pixelOffset + s->rowsWritten * bytes);
  putBytes(s, row, bytes);
  const int written = s->rowsWritten + 1;
  // The last strip may be short, so the final row closes it too.
  if (written % s->rowsPerStrip != 0 && written != s->height) return;
  const int64_t end = s->pixelOffset + written * bytes;
  seekTo(s, s->nextOffsetEntry);
  putLE32(s, uint32_t(s->stripStart));
  seekTo(s, s->nextCountEntry);
  putLE32(s, uint32_t(end - s->stripStart));
  s->nextOffsetEntry += 4;
  s->nextCountEntry += 4;
  s->stripStart = end;
}

}  // namespace geokern::picture
