// The test kit's row callback: a render's picture as it leaves through the
// camera's row callback, every row kept in memory (RGBA, top row first)
// and, for a named scene, written as the rows arrive to
// <build tree>/render_pictures/<scene>.bmp (24-bit BMP, top row first,
// alpha dropped) for a person to look at.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "geokern/picture.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/context.h"

namespace rendertest {

#ifdef KYREL_RENDER_PICTURES
// The folder of the pictures the render tests leave for a person; made when
// missing.
inline std::filesystem::path picturesFolder() {
  const std::filesystem::path folder = KYREL_RENDER_PICTURES;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}
#endif

class RowPicture {
 public:
  // A width x height picture kept in memory only.
  RowPicture(int width, int height) : width_(width), height_(height), rgba_(size_t(width) * height * 4) {}
#ifdef KYREL_RENDER_PICTURES
  // The same, also written to render_pictures/<scene>.bmp.
  RowPicture(int width, int height, const std::string& scene) : RowPicture(width, height) {
    path_ = (picturesFolder() / (scene + ".bmp")).string();
    spool_ = SpoolBeginPICINFO(path_.c_str(), kPicBMP, width, height);
    if (!spool_) problem_ = "cannot write " + path_;
  }
#endif
  ~RowPicture() {
    if (spool_) SpoolClosePICINFO(spool_);
  }
  RowPicture(const RowPicture&) = delete;
  RowPicture& operator=(const RowPicture&) = delete;

  // Makes the camera deliver its rows here; 0, or the token interface's -1.
  int attach(rt_camera* camera) {
    return rt_camera_interface(camera, RT_CAMERA_ROW_CALLBACK, &RowPicture::deliver, RT_CAMERA_CALLBACK_DATA,
                               static_cast<void*>(this), RT_END);
  }
  // The callback answers non-zero (asks the renderer to stop) at the row
  // that makes `rows` delivered, and at every later one.
  void stopAfter(int rows) { stopAfter_ = rows; }

  // Closes the file.  True when every row arrived once, in order, with the
  // picture's width, and the file (if any) was written whole.
  bool finish() {
    if (spool_ && SpoolClosePICINFO(std::exchange(spool_, nullptr)) != 1 && problem_.empty())
      problem_ = "writing " + path_ + " failed";
    if (problem_.empty() && rows_ != height_) problem_ = std::to_string(rows_) + " rows delivered";
    return problem_.empty();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  int rowsDelivered() const { return rows_; }
  const std::vector<unsigned char>& rgba() const { return rgba_; }
  const unsigned char* pixel(int x, int y) const { return rgba_.data() + (size_t(y) * width_ + x) * 4; }
  // The file written, empty for a picture in memory only.
  const std::string& path() const { return path_; }
  // The first fault seen in the delivery, empty when none.
  const std::string& problem() const { return problem_; }

  static int deliver(rt_context*, unsigned char* pixels, int count, int row, void* data) {
    auto* self = static_cast<RowPicture*>(data);
    self->take(pixels, count, row);
    return self->stopAfter_ > 0 && self->rows_ >= self->stopAfter_ ? 1 : 0;
  }

 private:
  void take(const unsigned char* pixels, int count, int row) {
    if (row != rows_ || count != width_ || row >= height_) {
      if (problem_.empty())
        problem_ = "row " + std::to_string(row) + " of " + std::to_string(count) + " pixels after " +
                   std::to_string(rows_) + " rows";
      return;
    }
    std::copy(pixels, pixels + size_t(count) * 4, rgba_.begin() + ptrdiff_t(size_t(row) * width_ * 4));
    if (spool_) {
      std::vector<unsigned char> rgb(size_t(count) * 3);
      for (int x = 0; x < count; ++x)
        for (int c = 0; c < 3; ++c) rgb[size_t(x) * 3 + c] = pixels[size_t(x) * 4 + c];
      SpoolRowPICINFO(spool_, rgb.data());
    }
    ++rows_;
  }

  int width_, height_;
  std::vector<unsigned char> rgba_;
  std::string path_;
  PICSPOOL* spool_ = nullptr;
  int rows_ = 0;
  int stopAfter_ = 0;
  std::string problem_;
};

}  // namespace rendertest
