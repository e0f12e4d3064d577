// Outside image and video tools for the image tests (ImageMagick, libtiff's
// tiffinfo, ffmpeg's ffprobe and ffmpeg), installed by scripts/setup: a
// missing tool fails the test.  Several tools exit 0 while printing errors,
// so callers check what they print too.
#pragma once

#include <sys/wait.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace imagetest {

#ifdef KYREL_TEST_DATA
// The readable sample images and the broken ones.
inline const std::string kImages = KYREL_TEST_DATA "/images/";
inline const std::string kInvalid = KYREL_TEST_DATA "/invalid/";
#endif

// A little-endian 32-bit field of a file's bytes.
inline uint32_t le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command line; stdout and stderr are captured apart.
inline ToolRun runTool(const std::string& command) {
  static int serial = 0;
  const std::string errFile = "/tmp/kyrel_image_tool_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  ToolRun run;
  FILE* pipe = popen((command + " 2>" + errFile).c_str(), "r");
  if (!pipe) return run;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = slurp(errFile);
  std::remove(errFile.c_str());
  return run;
}

// Fails the calling test when the tool is not installed.
inline void requireTool(const char* name) {
  ASSERT_EQ(runTool(std::string("command -v ") + name + " >/dev/null").status, 0)
      << name << " is missing: scripts/setup installs it";
}

// What a tool printed on stderr, without the one warning every TIFF of the
// writer draws: it names the predictor (tag 317, value 1: none), which
// libtiff knows only alongside a compressing codec.
inline std::string withoutKnownWarnings(std::string err) {
  for (size_t at; (at = err.find("tag 317 (0x13d)")) != std::string::npos;) {
    const size_t begin = err.rfind('\n', at), end = err.find('\n', at);
    err.erase(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? err.npos : end - begin);
  }
  return err;
}

// The picture's pixels as ImageMagick decodes them: 8-bit red, green,
// blue, top row first.  Empty when it fails or complains.
inline std::string magickRgb(const std::string& file) {
  const ToolRun run = runTool("convert '" + file + "' -depth 8 rgb:-");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string err = withoutKnownWarnings(run.err);
  EXPECT_EQ(err, "") << file;
  return run.status == 0 && err.empty() ? run.out : std::string();
}

// ImageMagick's "<format> <width> <height>" of the file.
inline std::string magickIdentify(const std::string& file) {
  const ToolRun run = runTool("identify -format '%m %w %h' '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(withoutKnownWarnings(run.err), "") << file;
  return run.out;
}

// Names the rows of a TEST_P table of file names (or of rows whose first
// field is one) by the file name's letters and digits before its extension.
struct FileRowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    std::string name;
    for (const char* c = fileOf(info.param); *c && *c != '.'; ++c)
      if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
  }
  static const char* fileOf(const char* file) { return file; }
  template <class Row>
  static const char* fileOf(const Row& row) {
    return row.file;
  }
};

}  // namespace imagetest
