// What the drivers' tests share: a driver core driven outside the host's
// run, a driver plug-in run through the host, a host bitmap over a DIB,
// a walker of PICT files written from the format, and the outside tools.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "kyrelhost/plugins.h"
#include "toolhost/records.h"

namespace printtest {

// PRST and PREN of a driver core.
struct DriverCore {
  int (*prst)(void*);
  int (*pren)(void*);
};

// A driver's record for a direct run: the host's page at 72 dpi, zoom 100,
// the colour flag as given, no depth cueing.
EXT_TOOL pageTool(bool colour);

// What a direct run left: the file's bytes (empty when no file is there)
// and the alerts raised, in order.
struct DirectRun {
  bool written = false;
  std::string bytes;
  std::vector<int> alerts;
};
// PRST of the core with a state holding path (a file in a new folder) and
// tool, body with the print record, then PREN; the host's print services
// answer as outside a run (no message is queued).
DirectRun drawDirect(const DriverCore& core, const EXT_TOOL& tool, const std::function<void(PRINTINFO*)>& body);

// The driver plug-in (library name) through the host's print road with the
// options; options.printFile is path.
kyrelhost::RunReport printThroughHost(const char* library, const std::string& path,
                                      kyrelhost::RunOptions options = {});

// A host bitmap over a 24-bit DIB whose pixel (x, y), top row 0, is
// pixel(x, y) packed as 0xRRGGBB.
class TestBitmap {
 public:
  TestBitmap(int width, int height, const std::function<uint32_t(int x, int y)>& pixel);
  ~TestBitmap();
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;
  HOST_BITMAP* get() { return &bitmap_; }
  // The pixels as red, green, blue bytes, top row first.
  std::string rgb() const { return rgb_; }

 private:
  HOST_BITMAP bitmap_{};
  std::string rgb_;
};

// One pixel map drawn by a bits opcode.
struct PictPixmap {
  unsigned opcode;
  int rowBytes;
  int width, height;    // of its bounds
  int packType;
  bool wordCounts;      // row lengths are words
  int sourceWidth;      // of the source rectangle
};

// What a walk over a PICT version 2 file found: every opcode to the end
// opcode, which must close the file.  error is empty when the walk reached
// it with every opcode's data inside the file and every packed row
// unpacking to its pixel map's row.
struct PictWalk {
  std::string error;
  std::vector<unsigned> opcodes;
  std::vector<PictPixmap> pixmaps;
  std::vector<std::string> texts;
  // The 16-bit channels of each foreground colour opcode.
  std::vector<std::array<unsigned, 3>> colours;
  // Per polygon its points (h, v), the closing one included.
  std::vector<std::vector<std::pair<int, int>>> polygons;
};
PictWalk walkPict(const std::string& bytes);

// The count of an opcode in a walk.
int countOf(const PictWalk& walk, unsigned opcode);

// The prolog that lets Ghostscript draw an Illustrator 3 document.
std::string ai3Prolog();
// Ghostscript's bounding box of the document, after the prolog unless it
// is PostScript of its own; empty when it failed (status and output in
// *log).
std::string ghostscriptBox(const std::string& path, std::string* log, bool prolog = true);

// `kyrel print` with the build's plug-ins and the arguments, writes past
// limitBytes failing when it is not 0.
exporttest::KyrelRun kyrelPrint(const exporttest::TempDir& dir, const std::string& args, unsigned long limitBytes = 0);

}  // namespace printtest
