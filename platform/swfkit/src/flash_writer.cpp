// The writer's calls: options, the shapes kept until the close, and the
// movie's layout (header, background, definitions, places, the stop
// action, the frame, the end).
#include "swfkit/flash_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "kyrelplatform/output_file.h"
#include "swf_bits.h"
#include "swf_shape.h"

namespace swfkit {

namespace {

constexpr char kSignature[] = "FWS";
// DefineShape3 and the stop action need version 3; 6 is the oldest that
// every current reader takes without a compatibility mode.
constexpr unsigned kVersion = 6;
// Frames per second in 8.8 fixed point; the movie has one frame.
constexpr unsigned kFrameRate = 12 << 8;
constexpr unsigned kFrameCount = 1;
constexpr uint8_t kBackground[3] = {0xFF, 0xFF, 0xFF};
// PlaceObject2 with a character and no matrix.
constexpr unsigned kPlaceHasCharacter = 0x02;
constexpr unsigned kActionStop = 0x07;
// Ends the list of actions in the DoAction tag.
constexpr unsigned kActionEnd = 0x00;
// Header bytes before the frame rectangle: signature, version, length.
constexpr size_t kHeaderFixed = 8;

constexpr double kDefaultCreaseAngle = 0.5;
constexpr double kDefaultSilhouette = 20.0;
constexpr int kDefaultScreenSize = 640;

bool gRecording = false;
std::vector<std::string> gLog;

void logCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logCall(const char* format, ...) {
  // Returns before formatting, so calls cost little while recording is off. A line longer than 511
  // characters is cut.
  if (!gRecording) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gLog.emplace_back(line);
}

const char* yesNo(bool b) { return b ? "true" : "false"; }

}  // namespace

// A defined shape waiting for the close.
struct DefinedShape {
  std::string tag;
  double depth;
  int id;
};

// The movie's state between calls. Options and the loop flag carry over from one movie to the
// next; the shapes and overflow belong to one movie and are reset by openFile. A non-null file
// means that a movie is open.
struct MovieBuilder {
  DrawOptions options{false, kDefaultCreaseAngle, kDefaultSilhouette, FlashFile::kDepthShaded, kDefaultScreenSize};
  bool loop = true;
  std::unique_ptr<kyrelplatform::OutputFile> file;
  std::vector<DefinedShape> shapes;
  // Set once a shape is refused for exceeding the limit; closeFile then fails instead of writing a
  // movie with shapes missing.
  bool overflow = false;

  // Everything after the header, in the order of the file.
  std::string body() {
    std::string out;
    std::string background(reinterpret_cast<const char*>(kBackground), sizeof kBackground);
    putTag(out, kTagSetBackgroundColor, background);
    // The definitions come before the places, because a place refers to its character by an id
    // that must already be defined.
    for (const DefinedShape& s : shapes) out += s.tag;
    std::vector<const DefinedShape*> order;
    for (const DefinedShape& s : shapes) order.push_back(&s);
    // Farther shapes lie deeper; NaN depths at the back.
    std::stable_sort(order.begin(), order.end(), [](const DefinedShape* a, const DefinedShape* b) {
      // A NaN compares false with everything, which would break the ordering the sort needs. Here
      // NaNs are equal to each other and come before all numbers.
      if (std::isnan(a->depth) || std::isnan(b->depth)) return std::isnan(a->depth) && !std::isnan(b->depth);
      return a->depth > b->depth;
    });
    for (size_t i = 0; i < order.size(); ++i) {
      std::string place;
      putU8(place, kPlaceHasCharacter);
      // Places are numbered from 1 and a higher one covers a lower. Shapes 1, 2 and 3 with depths
      // 5, 9 and 2 are placed in the order 2, 1, 3, so the nearest ends on top.
      putU16(place, unsigned(i + 1));
      putU16(place, unsigned(order[i]->id));
      putTag(out, kTagPlaceObject2, place);
    }
    if (!loop) {
      std::string actions;
      putU8(actions, kActionStop);
      putU8(actions, kActionEnd);
      putTag(out, kTagDoAction, actions);
    }
    putTag(out, kTagShowFrame, "");
    putTag(out, kTagEnd, "");
    return out;
  }

  std::string header(size_t bodySize) const {
    const TwipPoint frame = frameSize(options.screenSize);
    std::string rect;
    putRect(rect, 0, frame.x, 0, frame.y);
    std::string out(kSignature);
    putU8(out, kVersion);
    // The length field covers the whole file, itself included: 8 fixed bytes, the rectangle, 4
    // bytes for the frame rate and count, and the body. A field added to the header must be
    // counted here too.
    putU32(out, uint32_t(kHeaderFixed + rect.size() + 4 + bodySize));
    out += rect;
    putU16(out, kFrameRate);
    putU16(out, kFrameCount);
    return out;
  }
};

FlashWriter::FlashWriter() : movie_(std::make_unique<MovieBuilder>()) {}
FlashWriter::~FlashWriter() = default;

// The destructor is private, so what this returns must be released with deleteFlashWriter.
FlashWriter* FlashWriter::newFlashWriter(bool compressed) {
  logCall("newFlashWriter %s", yesNo(compressed));
  return compressed ? nullptr : new FlashWriter();
}

void FlashWriter::deleteFlashWriter(FlashWriter* writer) {
  logCall("deleteFlashWriter");
  delete writer;
}

bool FlashWriter::openFile(const char* path) {
  logCall("openFile %s", path ? path : "(null)");
  if (movie_->file || !path) {
    kyrelplatform::reportOutputError(path ? "a movie is already open" : "no path for the movie");
    return false;
  }
  auto file = std::make_unique<kyrelplatform::OutputFile>();
  // The file is opened through a local pointer and handed over only on success, so after a failed
  // open the writer still has no movie and can try another path.
  if (!file->open(path)) return false;
  movie_->file = std::move(file);
  movie_->shapes.clear();
  movie_->overflow = false;
  return true;
}

void FlashWriter::showInternalEdges(int show) {
  logCall("showInternalEdges %d", show);
  movie_->options.internalEdges = show != 0;
}

void FlashWriter::loopFrames(bool loop) {
  logCall("loopFrames %s", yesNo(loop));
  movie_->loop = loop;
}

void FlashWriter::setCreaseAngle(double radians) {
  logCall("setCreaseAngle %g", radians);
  if (!std::isnan(radians)) movie_->options.creaseAngle = radians;
}

void FlashWriter::setSilhouetteSize(double twips) {
  logCall("setSilhouetteSize %g", twips);
  if (!std::isnan(twips)) movie_->options.silhouetteSize = twips;
}

void FlashWriter::setScreenSize(int pixels) {
  logCall("setScreenSize %d", pixels);
  if (pixels >= kMinScreenSize && pixels <= kMaxScreenSize) movie_->options.screenSize = pixels;
}

void FlashWriter::setRenderMode(FlashFile::Mode mode) {
  logCall("setRenderMode %d", int(mode));
  if (mode == FlashFile::kDepthShaded || mode == FlashFile::kFlat) movie_->options.mode = mode;
}

const DrawOptions& FlashWriter::drawOptions() const { return movie_->options; }

bool FlashWriter::writeShape(const ShapeDrawing& drawing) {
  logCall("writeShape %s", drawing.name.c_str());
  if (!movie_->file || (drawing.fills.empty() && drawing.lines.empty())) return false;
  if (movie_->shapes.size() >= size_t(kMaxShapes)) {
    movie_->overflow = true;
    return false;
  }
  // The id is the shape's position from 1, so the last one allowed is 65535 and still fits the
  // 16-bit field.
  const int id = int(movie_->shapes.size()) + 1;
  movie_->shapes.push_back({defineShapeTag(id, drawing), drawing.depth, id});
  return true;
}

bool FlashWriter::closeFile(bool discard) {
  logCall("closeFile %s", yesNo(discard));
  // Taking the file out first means that no movie is open afterwards, whatever the outcome, and
  // openFile can be called again.
  std::unique_ptr<kyrelplatform::OutputFile> file = std::move(movie_->file);
  if (!file) {
    kyrelplatform::reportOutputError("no movie is open");
    return false;
  }
  bool ok = !discard;
  if (ok && movie_->overflow) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "a movie holds at most %d shapes", kMaxShapes);
    kyrelplatform::reportOutputError(reason);
    ok = false;
  }
  if (ok) {
    // The body is built before the header because the header states the total length.
    const std::string body = movie_->body();
    const std::string head = movie_->header(body.size());
    // The chain stops at the first failure, so commit is reached only after both parts were
    // written in full. Every other way out leads to the abandon below.
    ok = file->write(head.data(), head.size()) && file->write(body.data(), body.size()) && file->commit();
  }
  if (!ok) file->abandon();
  movie_->shapes.clear();
  return ok;
}

void swfRecordCalls(bool on) {
  gRecording = on;
  // Stopping keeps the log, so it can be read after the recording ends.
  if (on) gLog.clear();
}

const std::vector<std::string>& swfCallLog() { return gLog; }

}  // namespace swfkit
