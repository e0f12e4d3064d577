// The movie writer: AVI files read back by ffprobe and ffmpeg, and the
// alerts of movies and frames that cannot be written.
#include "geokern/movie.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/binding.h"
#include "geokern/dib.h"
#include "geokern/prefs.h"
#include "geokern/types.h"
#include "image_tools.h"
#include "math_testing.h"
#include "io_fixture.h"
#include "kyrelhost/host.h"
#include "kyrelplatform/avi.h"
#include "testkit.h"

namespace {

// The host logs an alert as this text plus its number, and the tests compare whole log entries
// against it.
const std::string kOpenAlert = "alert " + std::to_string(kMovieOpenAlert);
const std::string kFrameAlert = "alert " + std::to_string(kMovieFrameAlert);

// Counts exact matches in the host's event log. SetUp empties that log, so the result covers the
// current test alone.
int alerts(const std::string& which) {
  const auto& e = kyrelhost::events();
  return int(std::count(e.begin(), e.end(), which));
}

// A 24-bit frame whose pixels depend on seed, and its picture as ffmpeg
// decodes it (red, green, blue, top row first).
struct Frame {
  // Owned by whoever called makeFrame, who must GlobalFree it. The struct has no destructor, and
  // copies share the same handle.
  HGLOBAL dib;
  std::string rgb;
};

// Fills the bitmap and builds the expected decoder output from the same bytes. The seed shifts
// each byte by 70 modulo 256, so frames with seeds 0, 1 and 2 differ everywhere and a swapped or
// repeated frame shows up in the comparison.
Frame makeFrame(int width, int height, int seed) {
  Frame f{CreateDIB(width, height, 24, nullptr), {}};
  auto* bits = static_cast<unsigned char*>(GlobalLock(f.dib)) + 40;
  // DIB rows are rounded up to 4 bytes: 101 pixels give (2424 + 31) / 32 * 4 = 304 bytes, of which
  // 303 hold pixels.
  const int rowBytes = (width * 24 + 31) / 32 * 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) bits[y * rowBytes + x] = uint8_t(x * 3 + y * 50 + seed * 70);
  // A DIB stores the bottom row first, so the walk starts at the last stored row to give the top
  // row first.
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = bits + y * rowBytes + x * 3;
      // The bytes lie as blue, green, red and are turned round here.
      f.rgb += char(p[2]), f.rgb += char(p[1]), f.rgb += char(p[0]);
    }
  GlobalUnlock(f.dib);
  return f;
}

using imagetest::le32;
// Gives each test known movie preferences and an empty event log, and checks afterwards that the
// AVI library was released as often as it was initialised.
class Movie : public iotest::AppDirTest {
 protected:
  void SetUp() override {
    iotest::AppDirTest::SetUp();
    // The preferences are global and some tests overwrite them, so they are set again before each
    // test.
    gPrefsPtr->movieFrameRate = 12;
    gPrefsPtr->movieQuality = 75;
    gPrefsPtr->movieCompressor = 0;
    kyrelhost::clearEvents();
    inits_ = platformAviInitCount();
  }
  // This also runs after tests whose open is refused, so a failed movieOpenMovie must undo its own
  // initialisation too.
  void TearDown() override {
    EXPECT_EQ(platformAviInitCount(), inits_);  // opens and closes pair
    iotest::AppDirTest::TearDown();
  }
  int inits_ = 0;
};

struct HandlerRow {
  const char* name;
  uint32_t compressor;
};

class MovieHandlers : public Movie, public ::testing::WithParamInterface<HandlerRow> {};

// Rows of 101 pixels are padded to 304 bytes; frames come out of order.
TEST_P(MovieHandlers, FfmpegDecodesTheFramesInOrder) {
  imagetest::requireTool("ffprobe");
  imagetest::requireTool("ffmpeg");
  gPrefsPtr->movieCompressor = GetParam().compressor;
  const std::string file = path("m.avi");
  MOVIE* m = movieOpenMovie(file.c_str(), 0, 101, 3, 3);
  ASSERT_NE(m, nullptr);
  std::vector<Frame> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(makeFrame(101, 3, i));
  // The index argument, not the order of the calls, places a frame: written as 2, 0, 1, they must
  // decode as 0, 1, 2.
  for (int i : {2, 0, 1}) {
    const HOST_BITMAP bitmap{{}, frames[size_t(i)].dib};
    EXPECT_EQ(movieWriteFrame(m, &bitmap, i), 1);
  }
  movieCloseMovie(m);
  EXPECT_EQ(alerts(kOpenAlert) + alerts(kFrameAlert), 0);

  // With -count_frames ffprobe reads the frames themselves instead of relying on the header's
  // count. The rate 12/1 is the preference set in SetUp.
  const imagetest::ToolRun probe = imagetest::runTool(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of default=nw=1 '" + file + "'");
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.err, "");
  EXPECT_EQ(probe.out, "codec_name=rawvideo\nwidth=101\nheight=3\nr_frame_rate=12/1\nnb_read_frames=3\n");
  const imagetest::ToolRun decoded =
      imagetest::runTool("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 -");
  EXPECT_EQ(decoded.err, "");
  // Three frames of 101 * 3 * 3 = 909 bytes are compared as one string. EXPECT_TRUE keeps the
  // binary data out of a failure message.
  EXPECT_TRUE(decoded.out == frames[0].rgb + frames[1].rgb + frames[2].rgb);

  const std::string b = iotest::AppDirTest::read(file);
  // Offset of the stream header's data: RIFF header 12, hdrl list header 12, main header chunk 64,
  // strl list header 12, chunk header 8, in all 108. The stream header is 56 bytes long and an
  // 8-byte chunk header follows, so the bitmap format starts at 172.
  const size_t strh = 12 + 12 + 64 + 12 + 8;
  EXPECT_EQ(le32(b, strh + 40), 7500u);  // quality 75 percent
  EXPECT_EQ(le32(b, strh + 32), 3u);     // frames
  EXPECT_EQ(le32(b, strh + 56 + 8 + 20), 304u * 3);  // the format's image size
  for (const Frame& f : frames) GlobalFree(f.dib);
}

// Compressor 0 and "DIB " must give the same result, since ffprobe has to report rawvideo for
// both.
INSTANTIATE_TEST_SUITE_P(Uncompressed, MovieHandlers,
                         ::testing::Values(HandlerRow{"none", 0}, HandlerRow{"dib", fourcc("DIB ")}),
                         mathtest::RowName());

// The movie is opened for five frames but only 0 and 2 are written. Frame 1 shows frame 0 again,
// and the unwritten frames 3 and 4 add nothing: the picture data is a, a, c.
TEST_F(Movie, UnwrittenFramesRepeatThePrevious) {
  imagetest::requireTool("ffmpeg");
  const std::string file = path("gap.avi");
  MOVIE* m = movieOpenMovie(file.c_str(), 0, 4, 2, 5);
  ASSERT_NE(m, nullptr);
  const Frame a = makeFrame(4, 2, 1), c = makeFrame(4, 2, 2);
  const HOST_BITMAP first{{}, a.dib}, third{{}, c.dib};
  EXPECT_EQ(movieWriteFrame(m, &first, 0), 1);
  EXPECT_EQ(movieWriteFrame(m, &third, 2), 1);
  movieCloseMovie(m);
  const imagetest::ToolRun decoded =
      imagetest::runTool("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 -");
  EXPECT_EQ(decoded.err, "");
  EXPECT_TRUE(decoded.out == a.rgb + a.rgb + c.rgb);
  GlobalFree(a.dib);
  GlobalFree(c.dib);
}

struct OpenRow {
  const char* name;
  uint32_t compressor;
  int rate, width, height, frames;
  bool badPath;
};

class MovieOpen : public Movie, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(MovieOpen, FailsWithTheAlertAndLeavesNothing) {
  const OpenRow& r = GetParam();
  // A successful open and close comes first, so that allocations made once and kept are not
  // counted as leaks below. It must run before the preferences are changed to the row's values.
  movieCloseMovie(movieOpenMovie(path("warm.avi").c_str(), 0, 2, 2, 1));
  gPrefsPtr->movieCompressor = r.compressor;
  gPrefsPtr->movieFrameRate = r.rate;
  const std::string file = r.badPath ? path("no/such/dir.avi") : path("m.avi");
  testkit::LeakGuard guard;
  EXPECT_EQ(movieOpenMovie(file.c_str(), 0, r.width, r.height, r.frames), nullptr);
  EXPECT_EQ(alerts(kOpenAlert), 1);
  EXPECT_EQ(guard.leaked(), 0);
}

// Each row departs from a valid movie of 8 x 8 pixels, 2 frames and rate 12 in one point, so the
// alert can be put down to that point.
INSTANTIATE_TEST_SUITE_P(Cases, MovieOpen,
                         ::testing::Values(OpenRow{"unknownCompressor", fourcc("XVID"), 12, 8, 8, 2, false},
                                           OpenRow{"noFrameRate", 0, 0, 8, 8, 2, false},
                                           OpenRow{"zeroWidth", 0, 12, 0, 8, 2, false},
                                           OpenRow{"noFrames", 0, 12, 8, 8, 0, false},
                                           OpenRow{"uncreatableFile", 0, 12, 8, 8, 2, true}),
                         mathtest::RowName());

struct FrameRow {
  const char* name;
  int width, height, bits;
  int index;
  int shortenBy;  // bytes taken off the block's end
};

class MovieFrames : public Movie, public ::testing::WithParamInterface<FrameRow> {};

TEST_P(MovieFrames, RefusedWithTheAlertAndTheMovieGoesOn) {
  imagetest::requireTool("ffprobe");
  const FrameRow& r = GetParam();
  const std::string file = path("m.avi");
  MOVIE* m = movieOpenMovie(file.c_str(), 0, 8, 4, 2);
  ASSERT_NE(m, nullptr);
  HGLOBAL bad = CreateDIB(r.width, r.height, r.bits, nullptr);
  // The header still describes the full 8 x 4 picture while the block ends a byte too early, so
  // the writer has to compare the two.
  if (r.shortenBy) GlobalReAlloc(bad, GlobalSize(bad) - size_t(r.shortenBy), 0);
  const HOST_BITMAP badFrame{{}, bad};
  EXPECT_EQ(movieWriteFrame(m, &badFrame, r.index), 0);
  EXPECT_EQ(alerts(kFrameAlert), 1);
  const Frame good = makeFrame(8, 4, 0);
  const HOST_BITMAP goodFrame{{}, good.dib};
  // After the refusal the same movie must still take a valid frame, and frame 0 must still be free
  // to write.
  EXPECT_EQ(movieWriteFrame(m, &goodFrame, 0), 1);
  movieCloseMovie(m);
  const imagetest::ToolRun probe = imagetest::runTool(
      "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of default=nw=1 '" + file + "'");
  EXPECT_EQ(probe.out, "nb_read_frames=1\n");
  EXPECT_EQ(probe.err, "");
  GlobalFree(bad);
  GlobalFree(good.dib);
}

// The movie is 8 x 4 with 2 frames, so the valid indices are 0 and 1; the last row uses 2, the
// first one past the end.
INSTANTIATE_TEST_SUITE_P(Cases, MovieFrames,
                         ::testing::Values(FrameRow{"otherWidth", 9, 4, 24, 0, 0},
                                           FrameRow{"otherHeight", 8, 5, 24, 0, 0},
                                           FrameRow{"eightBits", 8, 4, 8, 0, 0},
                                           FrameRow{"bitsPastTheBlock", 8, 4, 24, 0, 1},
                                           FrameRow{"negativeIndex", 8, 4, 24, -1, 0},
                                           FrameRow{"indexPastTheEnd", 8, 4, 24, 2, 0}),
                         mathtest::RowName());

TEST_F(Movie, FrameThatWouldPassFourGibibytesIsRefused) {
  // Frames of 2 x 2 pixels take 24 bytes and 16 of index: frame 150 million
  // would end past 4 GiB.
  MOVIE* m = movieOpenMovie(path("big.avi").c_str(), 0, 2, 2, 200000000);
  ASSERT_NE(m, nullptr);
  const Frame f = makeFrame(2, 2, 0);
  const HOST_BITMAP bitmap{{}, f.dib};
  // The index lies below the 200 million frames announced, so the range check lets it through and
  // the file size has to refuse it: 150,000,000 * 40 bytes is 6,000,000,000, beyond 4,294,967,296.
  EXPECT_EQ(movieWriteFrame(m, &bitmap, 150000000), 0);
  EXPECT_EQ(alerts(kFrameAlert), 1);
  EXPECT_EQ(movieWriteFrame(m, &bitmap, 0), 1);
  // A null bitmap is refused by the return value as well.
  EXPECT_EQ(movieWriteFrame(m, nullptr, 0), 0);
  movieCloseMovie(m);
  GlobalFree(f.dib);
}

}  // namespace
