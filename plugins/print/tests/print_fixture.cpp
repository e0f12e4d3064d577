/*
 * Runs print driver cores and plug-ins for the tests and reads back what they wrote. drawDirect
 * stands in for the host around one core, while printThroughHost and kyrelPrint take the host's
 * own road. walkPict moves a single Cursor over a PICT file and lends it to helpers by reference,
 * so each must consume its opcode's data exactly or the next opcode is misread. A failed read
 * sticks in Cursor::ok, which lets helpers read several fields before a check. gAlerts and the
 * host's global cells are shared, so direct runs must not overlap.
 */
#include "print_fixture.h"

#include <algorithm>
#include <cstring>

#include "geokern/binding.h"
#include "geokern/dib.h"
#include "geokern/memory.h"
#include "print/common/print_driver.h"
#include "file_limit.h"
#include "toolhost/toolhost.h"

namespace printtest {

namespace {

// The list of the direct run in progress, null outside one; recordAlert gets only a message
// number, so it has to find the list here.
std::vector<int>* gAlerts = nullptr;

int recordAlert(int message) {
  if (gAlerts) gAlerts->push_back(message);
  return 0;
}

}  // namespace

EXT_TOOL pageTool(bool colour) {
  EXT_TOOL tool{};
  tool.dpi = kyrelhost::kHostPrintDpi;
  tool.zoom = 100;
  std::memcpy(tool.pageMetrics, kyrelhost::kHostPageMetrics, sizeof tool.pageMetrics);
  tool.colour = colour ? 1 : 0;
  return tool;
}

DirectRun drawDirect(const DriverCore& core, const EXT_TOOL& tool, const std::function<void(PRINTINFO*)>& body) {
  exporttest::TempDir dir;
  const std::string path = dir.path("out");
  EXT_TOOL record = tool;
  // The extra byte is room for the terminator, which the memcpy below does not write: the path's
  // end rests on Alloc giving that byte as zero.
  printdrv::PRINT_STATE state{static_cast<char*>(Alloc(int(path.size() + 1), 1)), &record};
  std::memcpy(state.path, path.c_str(), path.size());
  PRINTINFO info{nullptr, &record, 0, record.pageMetrics[3]};
  DirectRun run;
  const KRUN_AlrtAlert savedAlert = _KRUN_alrtAlert;
  _KRUN_alrtAlert = recordAlert;
  // Points into the local result, so it must be null again before run is returned; PRST, body and
  // PREN all run inside this span.
  gAlerts = &run.alerts;
  printInfos = &info;
  core.prst(&state);
  body(&info);
  core.pren(&state);
  printInfos = nullptr;
  gAlerts = nullptr;
  _KRUN_alrtAlert = savedAlert;
  Free(state.path);
  // The folder is new, so an entry can only come from this run; bytes alone could not tell a
  // missing file from an empty one.
  run.written = !dir.names().empty();
  if (run.written) run.bytes = exporttest::readFile(path);
  return run;
}

kyrelhost::RunReport printThroughHost(const char* library, const std::string& path, kyrelhost::RunOptions options) {
  options.printFile = path;
  const int tool = exporttest::pluginTool(library);
  EXPECT_NE(tool, 0) << library;
  return kyrelhost::runPlugin(tool, "", options);
}

TestBitmap::TestBitmap(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
  constexpr int kBits = 24;
  bitmap_.width = width;
  bitmap_.height = height;
  bitmap_.dib = CreateDIB(width, height, kBits, nullptr);
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(bitmap_.dib));
  // Rows are padded to whole 32-bit words: 5 pixels take 120 bits, (120 + 31) / 32 gives 4 words,
  // so 16 bytes where the colours fill 15.
  const size_t stride = (size_t(width) * kBits + 31) / 32 * 4;
  auto* bits = reinterpret_cast<unsigned char*>(header) + header->biSize;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      const unsigned char rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
      rgb_.append(reinterpret_cast<const char*>(rgb), 3);
      // Rows bottom first, blue, green, red.
      unsigned char* at = bits + stride * size_t(height - 1 - y) + size_t(x) * 3;
      at[0] = rgb[2];
      at[1] = rgb[1];
      at[2] = rgb[0];
    }
  GlobalUnlock(bitmap_.dib);
}

TestBitmap::~TestBitmap() { GlobalFree(bitmap_.dib); }

// ---- The PICT walker ------------------------------------------------------------

namespace {

constexpr size_t kPreamble = 512;

// A cursor over the file's bytes; a read past the end fails the walk.
struct Cursor {
  const std::string& b;
  size_t at = kPreamble;
  bool ok = true;

  // Subtracting keeps a huge n from overflowing a sum; the first test keeps the difference from
  // wrapping when the file is shorter than the preamble.
  bool has(size_t n) const { return b.size() >= at && b.size() - at >= n; }
  // Reads a big-endian number: bytes 01 02 give 258. A read that does not fit moves to the end and
  // gives 0, so the reads after it fail too.
  uint32_t u(int width) {
    if (!has(size_t(width))) {
      ok = false;
      at = b.size();
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(b[at++]);
    return v;
  }
  int s16() { return int16_t(u(2)); }
  void skip(size_t n) {
    if (!has(n)) ok = false;
    at = has(n) ? at + n : b.size();
  }
  std::string take(size_t n) {
    const size_t from = at;
    skip(n);
    return ok ? b.substr(from, n) : std::string();
  }
};

// Unpacks one PackBits row; false when it runs past its bytes.
bool unpackBits(const std::string& packed, size_t expected) {
  size_t out = 0;
  for (size_t i = 0; i < packed.size();) {
    // A signed count n: 0 to 127 is followed by n + 1 literal bytes, -1 to -127 by one byte
    // repeated 1 - n times (0xFE is -2, so 3 bytes), and -128 adds nothing. Only lengths are
    // summed.
    const int n = int8_t(packed[i++]);
    if (n >= 0) {
      if (packed.size() - i < size_t(n) + 1) return false;
      i += size_t(n) + 1;
      out += size_t(n) + 1;
    } else if (n != -128) {
      if (i >= packed.size()) return false;
      ++i;
      out += size_t(1 - n);
    }
  }
  return out == expected;
}

// A region, a polygon or a comment: a size word that counts itself.
std::string sized(Cursor& c) {
  // A size of 10 leaves 8 bytes to take; one below 2 could not cover itself and fails the walk.
  const uint32_t size = c.u(2);
  if (size < 2) c.ok = false;
  return c.take(size >= 2 ? size - 2 : 0);
}

// The pixel data of a bits opcode after its rectangles.
void pixelRows(Cursor& c, const PictPixmap& map, int components, std::string* error) {
  const int rowBytes = map.rowBytes;
  for (int row = 0; row < map.height && c.ok; ++row) {
    // Rows this short are stored unpacked and without a count, whatever the pack type says.
    if (rowBytes < 8) {
      c.skip(size_t(rowBytes));
    } else if (map.packType == 2) {
      // Pack type 2 leaves out the unused byte of each 32-bit pixel: a 400-byte row takes 300.
      c.skip(size_t(rowBytes) * 3 / 4);
    } else if (map.packType == 1) {
      c.skip(size_t(rowBytes));
    } else {
      const uint32_t n = c.u(map.wordCounts ? 2 : 1);
      const std::string packed = c.take(n);
      // 32-bit maps pack each component apart; the others their bytes.
      const size_t expected = map.opcode >= 0x9A ? size_t(components) * size_t(map.width) : size_t(rowBytes);
      if (c.ok && !unpackBits(packed, expected) && error->empty())
        *error = "row " + std::to_string(row) + " does not unpack to its map's row";
    }
  }
}

void bitsOpcode(Cursor& c, unsigned op, PictWalk* walk) {
  const bool direct = op == 0x9A || op == 0x9B;
  if (direct) c.u(4);  // base address
  const uint32_t rowWord = c.u(2);
  // The top two bits of the word are flags, the highest marking a pixel map; the mask leaves the
  // row length.
  PictPixmap map{op, int(rowWord & 0x3FFF), 0, 0, 0, false, 0};
  const int top = c.s16(), left = c.s16(), bottom = c.s16(), right = c.s16();
  map.height = bottom - top;
  map.width = right - left;
  int components = 1;
  if (rowWord & 0x8000) {
    c.u(2);  // version
    map.packType = int(c.u(2));
    c.skip(4 + 4 + 4 + 2 + 2);  // pack size, resolutions, pixel type, pixel size
    components = int(c.u(2));
    c.skip(2 + 4 + 4 + 4);  // component size, plane bytes, table, reserved
    if (!direct) {
      c.skip(4 + 2);
      // The table stores its last index, so 255 means 256 entries of 8 bytes and -1 means none.
      const int entries = c.s16() + 1;
      c.skip(size_t(entries < 0 ? 0 : entries) * 8);
    }
  }
  map.wordCounts = map.rowBytes > 250;
  const int sTop = c.s16(), sLeft = c.s16(), sBottom = c.s16(), sRight = c.s16();
  (void)sTop, (void)sBottom;
  map.sourceWidth = sRight - sLeft;
  c.skip(8 + 2);  // destination, mode
  if (op == 0x99 || op == 0x9B || op == 0x91) sized(c);
  // Stops pixelRows before a negative width is turned into a huge size_t.
  if (map.height < 0 || map.width < 0) c.ok = false;
  walk->pixmaps.push_back(map);
  pixelRows(c, map, components, &walk->error);
}

// Bytes of the opcodes whose data has a fixed size; -1 for others.
int fixedSize(unsigned op) {
  switch (op) {
    case 0x00: case 0x1C: case 0x1E: return 0;
    case 0x04: return 1;
    case 0x03: case 0x05: case 0x08: case 0x0D: case 0x11: case 0x15: case 0x16: case 0x23: case 0xA0: return 2;
    case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21: return 4;
    case 0x1A: case 0x1B: case 0x1D: case 0x1F: case 0x22: return 6;
    case 0x09: case 0x0A: case 0x10: case 0x20: return 8;
    case 0x0C00: return 24;
    default: break;
  }
  // Rectangles, rounded rectangles, ovals: a rectangle, or the same one again.
  if (op >= 0x30 && op <= 0x5F) return (op & 0x8) ? 0 : 8;
  // An arc adds two angle words to the 8-byte rectangle; with bit 3 set the last rectangle is used
  // again and only the 4 bytes of angles follow.
  if (op >= 0x60 && op <= 0x6F) return (op & 0x8) ? 4 : 12;  // arcs
  if (op >= 0x78 && op <= 0x7F) return 0;
  if (op >= 0x88 && op <= 0x8F) return 0;
  return -1;
}

}  // namespace

PictWalk walkPict(const std::string& bytes) {
  PictWalk walk;
  Cursor c{bytes};
  c.skip(2 + 8);  // picture size, frame
  if (c.u(2) != 0x0011 || c.u(2) != 0x02FF) walk.error = "not a version 2 picture";
  while (walk.error.empty() && c.ok) {
    // Opcodes start on even offsets: text opcode 0x28 with 4 letters has 4 + 1 + 4 = 9 bytes of
    // data, so one pad byte is passed over here.
    if ((c.at - kPreamble) % 2) c.skip(1);
    const unsigned op = c.u(2);
    if (!c.ok) break;
    walk.opcodes.push_back(op);
    if (op == 0xFF) {
      if (c.at != bytes.size()) walk.error = "bytes after the end opcode";
      return walk;
    }
    // Tested ahead of fixedSize, which also knows 0x1A and would skip the channels unrecorded.
    if (op == 0x1A) {
      std::array<unsigned, 3> rgb;
      for (unsigned& channel : rgb) channel = c.u(2);
      walk.colours.push_back(rgb);
    } else if (const int n = fixedSize(op); n >= 0) {
      c.skip(size_t(n));
    } else if (op == 0x28) {
      c.skip(4);
      walk.texts.push_back(c.take(c.u(1)));
    } else if (op == 0x29 || op == 0x2A) {
      c.skip(1);
      walk.texts.push_back(c.take(c.u(1)));
    } else if (op == 0x2B) {
      c.skip(2);
      walk.texts.push_back(c.take(c.u(1)));
    } else if (op >= 0x70 && op <= 0x74) {
      // Bounds, then the points (v, h).
      const std::string data = sized(c);
      std::vector<std::pair<int, int>> points;
      const auto word = [&](size_t at) { return int(int16_t(uint8_t(data[at]) << 8 | uint8_t(data[at + 1]))); };
      // Starts past the 8 bytes of bounds and stores h before v, the reverse of the file. A failed
      // read leaves data empty and so a polygon without points.
      for (size_t at = 8; at + 4 <= data.size(); at += 4) points.push_back({word(at + 2), word(at)});
      walk.polygons.push_back(points);
    } else if ((op >= 0x80 && op <= 0x84) || op == 0x01 || op == 0x2C || op == 0x2E) {
      sized(c);
    } else if (op == 0x90 || op == 0x91 || (op >= 0x98 && op <= 0x9B)) {
      bitsOpcode(c, op, &walk);
    } else if (op == 0xA1) {
      c.skip(2);
      c.skip(c.u(2));
    } else if (op == 0x8200 || op == 0x8201) {
      c.skip(c.u(4));
    } else {
      walk.error = "unknown opcode " + std::to_string(op);
    }
  }
  // Reached without an error when a read ran off the end; one already set by an opcode or a packed
  // row is kept.
  if (walk.error.empty()) walk.error = "the file ends before the end opcode";
  return walk;
}

int countOf(const PictWalk& walk, unsigned opcode) {
  return int(std::count(walk.opcodes.begin(), walk.opcodes.end(), opcode));
}

std::string ai3Prolog() { return KYREL_PRINT_DATA "/ai3_prolog.ps"; }

std::string ghostscriptBox(const std::string& path, std::string* log, bool prolog) {
  const exporttest::CommandRun run = exporttest::runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " +
                                                            (prolog ? "'" + ai3Prolog() + "' '" : "'") + path + "'");
  *log = "status " + std::to_string(run.status) + ": " + run.out;
  const size_t at = run.out.find("%%BoundingBox: ");
  if (run.status != 0 || at == std::string::npos) return "";
  return run.out.substr(at + 15, run.out.find('\n', at) - at - 15);
}

exporttest::KyrelRun kyrelPrint(const exporttest::TempDir& dir, const std::string& args, unsigned long limitBytes) {
  const std::string command = "print --quiet --plugins '" KYREL_PLUGIN_DIR "' " + args;
  if (limitBytes == 0) return exporttest::kyrelCommand(dir, command);
  // Has to be a named local: it lives until the command below has returned, where a temporary
  // would be gone before the command started.
  testkit::ScopedFileSizeLimit limit(limitBytes);
  return exporttest::kyrelCommand(dir, command);
}

}  // namespace printtest
