// Flash movies of a printed view: a small writer of our own with the calls
// the Flash driver makes.  It takes each shape as the driver drew it in
// the frame (a ShapeDrawing: fills and lines in twips) and writes one frame
// of an uncompressed SWF movie.
//
// Use: newFlashWriter, openFile, the option setters, writeShape per shape,
// closeFile, deleteFlashWriter.  The setters keep the options a drawing is
// made with (drawOptions); the frame size is taken when the file is closed.
//
// Geometry (units: twips, 20 to a pixel; y down, origin at the frame's
// top-left corner): the frame is the screen size wide and three quarters
// of it high (frameSize).  A drawing's fills are filled in their order
// with their colours, its lines drawn over them in the drawing's three
// line styles; coordinates are clamped to kCoordinateLimit and an edge
// longer than a straight-edge record holds is written in pieces.  Shapes
// are placed at depths in painter's order, by the drawings' depths
// (farthest deepest), one character each.
//
// Files: openFile opens the movie as the plug-ins' output file
// (kyrelplatform::OutputFile: written beside the path, refused for a path
// that is not a new or writable regular file); closeFile writes it and
// renames it to the path.  A failed close, or a writer deleted while
// open, removes what it wrote and leaves the path as it was.  The writer's
// own refusals reach the output files' error sink.
//
// For tests: a call log (off until swfRecordCalls(true)), one line per
// call, "call arg ...", a shape by its drawing's name.  Single-threaded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define KYREL_SWFKIT_API __attribute__((visibility("default")))

namespace swfkit {

struct FlashFile {
  // How facets are filled.
  enum Mode { kDepthShaded = 1, kFlat = 2 };
};

// Twips of one pixel.
constexpr int kTwipsPerPixel = 20;
// Coordinates beyond this many twips from the frame's origin are clamped:
// far enough that a clamped point never shows, near enough that an edge
// needs few pieces.
constexpr int32_t kCoordinateLimit = 1 << 24;
// Character ids and depths are 16-bit and start at 1.
constexpr int kMaxShapes = 65535;
// Screen sizes accepted by setScreenSize (pixels of the frame's width).
constexpr int kMinScreenSize = 16;
constexpr int kMaxScreenSize = 8192;

struct TwipPoint {
  int32_t x, y;
};

// The three line styles of every shape, 1-based as the records use them.
enum LineKind : int { kSilhouette = 1, kCrease = 2, kInternal = 3 };
constexpr int kLineKinds = 3;

struct LineStyle {
  unsigned width;  // twips
  std::array<uint8_t, 3> rgb;
};

// A shape as the movie draws it, in twips of the frame.
struct ShapeDrawing {
  struct Fill {
    std::vector<TwipPoint> outline;  // closed implicitly
    std::array<uint8_t, 3> rgb;
  };
  struct Line {
    TwipPoint a, b;
    LineKind kind;
  };
  std::string name;         // the shape's, for the call log
  std::vector<Fill> fills;  // painter's order, farthest first
  std::vector<Line> lines;
  std::array<LineStyle, kLineKinds> lineStyles;
  double depth = 0;  // mean depth of the points drawn: farther shapes lie deeper
};

// The options a drawing is made with, as the setters left them.
struct DrawOptions {
  bool internalEdges;
  double creaseAngle;     // radians
  double silhouetteSize;  // twips
  FlashFile::Mode mode;
  int screenSize;         // pixels of the frame's width
};

// The frame's size in twips for a screen size: the width, and three
// quarters of it as the height.
KYREL_SWFKIT_API TwipPoint frameSize(int screenSize);

struct MovieBuilder;

class KYREL_SWFKIT_API FlashWriter {
 public:
  // A new writer (defaults: frames looping and drawOptions' defaults).
  // Null for a compressed movie, which this writer does not make.
  static FlashWriter* newFlashWriter(bool compressed);
  // Deletes the writer; a movie still open is abandoned.  Null is ignored.
  static void deleteFlashWriter(FlashWriter* writer);

  FlashWriter(const FlashWriter&) = delete;
  FlashWriter& operator=(const FlashWriter&) = delete;

  // Opens the movie at path; false (last error set, nothing created) when
  // it cannot be made or a movie is already open.
  bool openFile(const char* path);
  // Non-zero: internal edges that are no crease are drawn too.
  void showInternalEdges(int show);
  // False: the movie stops at its frame instead of looping.
  void loopFrames(bool loop);
  // Radians between the normals of two facets above which their edge is a
  // crease; a NaN is ignored.
  void setCreaseAngle(double radians);
  // Width of silhouette lines in twips, clamped to 0 .. 65535; a NaN is
  // ignored.
  void setSilhouetteSize(double twips);
  // The frame's width in pixels; a size outside kMinScreenSize ..
  // kMaxScreenSize is ignored.
  void setScreenSize(int pixels);
  // An unknown mode is ignored.
  void setRenderMode(FlashFile::Mode mode);
  // The options set so far (defaults: internal edges hidden, crease angle
  // 0.5 radian, silhouette 20 twips, depth shaded, screen 640).
  const DrawOptions& drawOptions() const;
  // Adds the drawn shape.  False when no movie is open, for a drawing with
  // neither fills nor lines, and past kMaxShapes shapes (closeFile then
  // fails).
  bool writeShape(const ShapeDrawing& drawing);
  // Writes the movie (header, background, shapes, places, the stop action
  // when frames do not loop, the frame, the end) and renames it to the
  // path; discard abandons it instead.  False when no movie was open,
  // when discarded, when more than kMaxShapes shapes were given or any
  // write, the flush, the close or the rename failed (the last error
  // set): nothing is then left at the path but what was there.
  bool closeFile(bool discard);

 private:
  FlashWriter();
  ~FlashWriter();

  std::unique_ptr<MovieBuilder> movie_;
};

// Starts (true) or stops recording calls; starting clears the log.
KYREL_SWFKIT_API void swfRecordCalls(bool on);
KYREL_SWFKIT_API const std::vector<std::string>& swfCallLog();

}  // namespace swfkit
