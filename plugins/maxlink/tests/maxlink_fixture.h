// What the live link's tests share: streams built byte by byte, records of
// small shapes, and a window with the link over an in-process board, the
// test holding the peer's end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kyrelplatform/link_transport.h"
#include "maxlink/link_archive.h"
#include "maxlink/link_session.h"
#include "shapes.h"

namespace maxlinktest {

// Little-endian bytes appended by hand, independent of the link's writer.
class Bytes {
 public:
  Bytes& i32(int32_t v);
  Bytes& u8(uint8_t v);
  Bytes& f32(float v);
  Bytes& f64(double v);
  Bytes& point(float x, float y, float z) { return f32(x).f32(y).f32(z); }
  // The 20 bytes of a name field: the text, NUL-padded.
  Bytes& name(const std::string& text);
  Bytes& raw(const void* data, size_t n);
  // The record head: status, name, colour 1 2 3.
  Bytes& head(uint32_t status, const std::string& name = "");
  // A link id stamp of these words, as a stamp count of 1 and the stamp.
  Bytes& linkIdStamp(int32_t id, int32_t second = 0);
  // The shape part of the triangle (0,0,0) (1,0,0) (0,1,0): points, one
  // facet, no patch, zero discretisation and row length.
  Bytes& triangleBody();
  // A whole triangle record (head, link id stamp, body).
  Bytes& triangle(int32_t linkId, const std::string& name = "tri");
  const std::vector<uint8_t>& bytes() const { return b_; }
  size_t size() const { return b_.size(); }

 private:
  std::vector<uint8_t> b_;
};

// A new private temporary directory, removed with its contents.
class LinkTempDir {
 public:
  LinkTempDir();
  ~LinkTempDir();
  LinkTempDir(const LinkTempDir&) = delete;
  LinkTempDir& operator=(const LinkTempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The tool id of the build's maxlink plug-in (the plug-in directory is
// loaded once); 0 when it did not load.
int maxlinkTool();

// The bytes of a stream of the records.
std::vector<uint8_t> streamOf(const std::vector<maxlink::LinkRecord>& records);
// A triangle record with a link id stamp (none for a negative id).
maxlink::LinkRecord triangleRecord(int32_t linkId, const std::string& name = "tri");
maxlink::LinkRecord groupRecord(std::vector<maxlink::LinkRecord> members, const std::string& name = "grp");

// The test's window with the link's transport set to an in-process board;
// peer() is the peer's end of the board, already started.
class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture();
  ~LinkFixture() override;

  kyrelplatform::LinkTransport& peer() { return *peer_; }
  // Publishes bytes as the peer's archive.
  void publishFromPeer(const std::vector<uint8_t>& bytes);
  // What the modeller published last, when it is there.
  std::optional<std::vector<uint8_t>> modellerBytes();
  // The scene's top-level objects.
  std::vector<GEN3D*> scene() const;

  testkit::WindowScope window_;
  std::shared_ptr<kyrelplatform::LinkBoard> board_;
  std::unique_ptr<kyrelplatform::LinkTransport> peer_;
};

}  // namespace maxlinktest
