// Flash movies of a printed view: a small writer of our own with the calls
// the Flash driver makes.  It draws each shape it is given as the current
// view shows it and writes one frame of an uncompressed SWF movie.
//
// Use: newFlashWriter, openFile, the option setters, writeShape per shape,
// closeFile, deleteFlashWriter.  Setters apply to the shapes written after
// them; the frame size is taken when the file is closed.
//
// Geometry (units: twips, 20 to a pixel; y down, origin at the frame's
// top-left corner):
// - the frame is the screen size wide and three quarters of it high; the
//   current view's viewport is scaled into it (the smaller of the two
//   ratios) and centred;
// - a shape is projected with the current view (a window with a view is
//   needed); facets with a point nearer than the view's near plane are
//   left out, as are lines with such an end;
// - facets are filled in painter's order (farthest first by their mean
//   depth) with the shape's colour: flat in FlashFile::kFlat, otherwise
//   darkened with depth, the nearest facet at full colour and the farthest
//   at half;
// - lines are drawn over the fills, each edge of the shape once:
//   silhouette (an edge of one facet, or between a facet turned to the eye
//   and one turned away, and every edge of a curve) at the silhouette
//   size; creases (facets meeting at more than the crease angle, or three
//   facets and more) and, when shown, the other internal edges at one
//   pixel; an edge between two facets both turned away is hidden;
// - coordinates are clamped to kCoordinateLimit; an edge longer than a
//   straight-edge record holds is written in pieces.
// Shapes are placed at depths in painter's order too (by the mean depth of
// their facets' points), one character each.
//
// Files: openFile opens the movie as the plug-ins' output file
// (kyrelplatform::OutputFile: written beside the path, refused for a path
// that is not a new or writable regular file); closeFile writes it and
// renames it to the path.  A failed close, or a writer deleted while
// open, removes what it wrote and leaves the path as it was.
//
// For tests: a call log (off until swfRecordCalls(true)), one line per
// call, "call arg ...", a shape by its name.  Single-threaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geokern/object.h"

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

struct MovieBuilder;

class KYREL_SWFKIT_API FlashWriter {
 public:
  // A new writer (defaults: internal edges hidden, frames looping, crease
  // angle 0.5 radian, silhouette 20 twips, screen 640, depth shaded).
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
  // Adds the shape (a curve or a mesh) as the current view shows it.  False
  // when no movie is open, for a null object or one of another kind, one
  // wholly outside the view or nothing of which is drawn, without a view,
  // and past kMaxShapes shapes (closeFile then fails).
  bool writeShape(REP3D* shape);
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
