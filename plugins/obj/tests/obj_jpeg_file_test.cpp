// The JPEG file routines: a gradient written, decoded by djpeg and read
// back row by row with progress; libjpeg's errors (an unimplemented
// option, a full device, a damaged file, a small buffer) end in a failed
// job instead of the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "export_fixture.h"
#include "obj/obj_jpeg_file.h"

namespace {

using exporttest::TempDir;

// These sizes keep the ramps of gradientAt inside a byte: 63 * 4 = 252 and 47 * 5 = 235, so no
// value wraps and the picture has no hard edge.
constexpr int kGradW = 64, kGradH = 48;
constexpr int kGradTolerance = 8;  // quality 90 on a smooth gradient

unsigned char gradientAt(int x, int y, int channel) {
  return static_cast<unsigned char>(channel == 0 ? x * 4 : channel == 1 ? y * 5 : 128);
}

// Row by row with three interleaved bytes a pixel, 64 * 48 * 3 = 9216 bytes in all.
std::vector<unsigned char> gradient() {
  std::vector<unsigned char> p;
  for (int y = 0; y < kGradH; ++y)
    for (int x = 0; x < kGradW; ++x)
      for (int k = 0; k < 3; ++k) p.push_back(gradientAt(x, y, k));
  return p;
}

using Progress = std::vector<std::pair<int, int>>;
void recordProgress(void* context, int done, int rows) { static_cast<Progress*>(context)->push_back({done, rows}); }

// The empty braces zero what is not set here, such as the two coding options that a test may
// switch on afterwards. The job only borrows the pixels, the stream and the progress list, so they
// must outlive the write.
JpegJob writeJob(unsigned char* pixels, FILE* out, Progress* progress) {
  JpegJob job{};
  job.pixels = pixels;
  job.width = kGradW;
  job.height = kGradH;
  job.outputFile = out;
  job.quality = 90;
  job.progress = recordProgress;
  job.progressContext = progress;
  // Neither 0 nor 1, so a writer that left the result unset would fail either expectation.
  job.failed = -1;
  return job;
}

// The gradient written to path; the job as it ended.
JpegJob writeGradient(const std::string& path, std::vector<unsigned char>* pixels, Progress* progress) {
  FILE* out = std::fopen(path.c_str(), "wb");
  JpegJob job = writeJob(pixels->data(), out, progress);
  writeJpegFile(&job);
  // Closing flushes what stdio still buffers; without it djpeg or a second stream could find an
  // incomplete file.
  std::fclose(out);
  return job;
}

// The exit status is the verdict, so a djpeg that is not installed also reads as false. The quotes
// let the path hold blanks, but not a single quote.
bool djpegDecodes(const std::string& path) {
  return std::system(("djpeg '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

// One call is expected after each row, counted from one: (1, 48) up to (48, 48). A wrong size
// leaves this helper before the indexing below, but the calling test goes on.
void expectRowByRow(const Progress& progress) {
  ASSERT_EQ(progress.size(), size_t(kGradH));
  for (int r = 0; r < kGradH; ++r) EXPECT_EQ(progress[size_t(r)], std::make_pair(r + 1, kGradH));
}

TEST(JpegFile, GradientWrittenAndReadBack) {
  TempDir dir;
  const std::string path = dir.path("g.jpg");
  std::vector<unsigned char> pixels = gradient();
  Progress written;
  ASSERT_EQ(writeGradient(path, &pixels, &written).failed, 0);
  expectRowByRow(written);
  EXPECT_TRUE(djpegDecodes(path));

  // The header is read without a pixel buffer. The image read further down opens the file again
  // and so starts at its first byte.
  JpegJob head{};
  head.inputFile = std::fopen(path.c_str(), "rb");
  readJpegHeader(&head);
  std::fclose(head.inputFile);
  EXPECT_EQ(head.failed, 0);
  EXPECT_EQ(head.width, kGradW);
  EXPECT_EQ(head.height, kGradH);
  EXPECT_EQ(head.components, 3);

  std::vector<unsigned char> back(pixels.size());
  Progress read;
  JpegJob in{};
  in.pixels = back.data();
  in.pixelBytes = back.size();
  in.inputFile = std::fopen(path.c_str(), "rb");
  in.progress = recordProgress;
  in.progressContext = &read;
  readJpegFile(&in);
  std::fclose(in.inputFile);
  ASSERT_EQ(in.failed, 0);
  EXPECT_EQ(in.components, 3);
  expectRowByRow(read);
  int worst = 0;
  // Bytes widen to int before the subtraction, so 3 - 5 is -2 and counts as a distance of 2.
  for (size_t i = 0; i < back.size(); ++i) worst = std::max(worst, std::abs(back[i] - pixels[i]));
  EXPECT_LE(worst, kGradTolerance);
}

TEST(JpegFile, CompressionOptionsAndWriteFailures) {
  struct Row {
    const char* name;
    int arithmetic, ccir601;
    const char* device;  // written to instead of a file when set
    int failed;
  };
  // Opening /dev/full succeeds and writing to it fails for want of space, which puts the failure
  // inside the write job and not at fopen.
  const Row rows[] = {{"arithmetic", 1, 0, nullptr, 0},
                      {"ccir601NotImplemented", 0, 1, nullptr, 1},
                      {"fullDevice", 0, 0, "/dev/full", 1}};
  std::vector<unsigned char> pixels = gradient();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = row.device ? row.device : dir.path("o.jpg");
    Progress progress;
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    JpegJob job = writeJob(pixels.data(), out, &progress);
    job.arithmeticCoding = row.arithmetic;
    job.ccir601Sampling = row.ccir601;
    writeJpegFile(&job);
    std::fclose(out);
    EXPECT_EQ(job.failed, row.failed);
    if (!row.failed) {
      EXPECT_TRUE(djpegDecodes(path));
    }
  }
}

TEST(JpegFile, ReadRefusesSmallBufferAndDamagedFile) {
  TempDir dir;
  const std::string path = dir.path("g.jpg");
  std::vector<unsigned char> pixels = gradient();
  Progress ignored;
  ASSERT_EQ(writeGradient(path, &pixels, &ignored).failed, 0);
  const std::string whole = exporttest::readFile(path);
  const std::string damaged = dir.path("d.jpg");
  {
    // The first half of a good file, so the data begins correctly and then breaks off.
    FILE* f = std::fopen(damaged.c_str(), "wb");
    std::fwrite(whole.data(), 1, whole.size() / 2, f);
    std::fclose(f);
  }
  constexpr unsigned char kCanary = 0xA5;
  const size_t imageBytes = pixels.size();
  struct Row {
    const char* name;
    std::string file;
    size_t room;
  };
  // One row is 64 * 3 = 192 bytes, so the first case offers 9216 - 192 = 9024 bytes.
  for (const Row& row : {Row{"bufferOneRowShort", path, imageBytes - kGradW * 3}, Row{"truncated", damaged, imageBytes}}) {
    SCOPED_TRACE(row.name);
    // The 64 extra bytes catch writes past a full image. In the short case the watched tail is 192
    // + 64 = 256 bytes.
    std::vector<unsigned char> buffer(imageBytes + 64, kCanary);
    JpegJob in{};
    in.pixels = buffer.data();
    in.pixelBytes = row.room;
    in.inputFile = std::fopen(row.file.c_str(), "rb");
    readJpegFile(&in);
    std::fclose(in.inputFile);
    EXPECT_EQ(in.failed, 1);
    // The check starts at the stated room, since a failed read may already have filled rows before
    // it.
    EXPECT_TRUE(std::all_of(buffer.begin() + long(row.room), buffer.end(), [](unsigned char b) { return b == kCanary; }));
  }
}

}  // namespace
