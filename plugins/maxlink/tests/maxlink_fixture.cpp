/*
 * Builds the link's test data in two independent ways and sets up both ends of a link. Bytes
 * appends the wire layout by hand, while triangleRecord and groupRecord fill records that streamOf
 * passes through the link's own writer, so that one can be checked against the other. LinkFixture
 * puts the modeller's transport and the peer's on one board; bytes published by the peer reach the
 * modeller there, and the modeller's answer is fetched back from it.
 */
#include "maxlink_fixture.h"

#include <stdlib.h>

#include <bit>
#include <cstring>
#include <filesystem>

#include "geokern/array.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/plugins.h"

namespace maxlinktest {

using maxlink::LinkRecord;

// mkdtemp replaces the X's in place and creates the directory with mode 0700; dir_ stays empty
// when that fails.
LinkTempDir::LinkTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kyrel-maxlink-XXXXXX").string();
  if (mkdtemp(pattern.data())) dir_ = pattern;
}

LinkTempDir::~LinkTempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

int maxlinkTool() {
  static const bool loaded = [] {
    kyrelhost::loadPlugins(KYREL_PLUGIN_DIR);
    return true;
  }();
  (void)loaded;
  const int id = kyrelhost::findToolByName("maxlink");
  // A tool of that name from another library counts as not loaded.
  return kyrelhost::libraryName(id) == "maxlink" ? id : 0;
}

Bytes& Bytes::i32(int32_t v) {
  // Lowest byte first: 258 gives 2, 1, 0, 0. The unsigned cast makes -1 four bytes of 255.
  for (int k = 0; k < 4; ++k) b_.push_back(uint8_t(uint32_t(v) >> (8 * k)));
  return *this;
}

Bytes& Bytes::u8(uint8_t v) {
  b_.push_back(v);
  return *this;
}

Bytes& Bytes::f32(float v) { return i32(std::bit_cast<int32_t>(v)); }

Bytes& Bytes::f64(double v) {
  const uint64_t u = std::bit_cast<uint64_t>(v);
  for (int k = 0; k < 8; ++k) b_.push_back(uint8_t(u >> (8 * k)));
  return *this;
}

// Longer text is cut to the field and then has no closing NUL.
Bytes& Bytes::name(const std::string& text) {
  char field[maxlink::kLinkNameBytes] = {};
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
  return raw(field, sizeof field);
}

Bytes& Bytes::raw(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  b_.insert(b_.end(), p, p + n);
  return *this;
}

Bytes& Bytes::head(uint32_t status, const std::string& text) { return i32(int32_t(status)).name(text).u8(1).u8(2).u8(3); }

// Six words: the stamp count, the class, the name, 8, which equals the bytes of the two words
// after it, and those two words.
Bytes& Bytes::linkIdStamp(int32_t id, int32_t second) {
  return i32(1).i32(int32_t(maxlink::kLinkIdClass)).i32(int32_t(maxlink::kLinkIdName)).i32(8).i32(id).i32(second);
}

Bytes& Bytes::triangleBody() {
  i32(3).point(0, 0, 0).point(1, 0, 0).point(0, 1, 0);
  // One facet held in four ints: its corner count 3, then the point indices 0, 1, 2.
  // triangleRecord must describe the same shape.
  return i32(1).i32(4).i32(3).i32(0).i32(1).i32(2).u8(0).i32(0).i32(0).i32(0);
}

Bytes& Bytes::triangle(int32_t linkId, const std::string& text) {
  return head(kKindShape, text).linkIdStamp(linkId).triangleBody();
}

std::vector<uint8_t> streamOf(const std::vector<LinkRecord>& records) {
  maxlink::LinkWriter w(int32_t(records.size()));
  for (const LinkRecord& r : records) w.object(r);
  return w.finish();
}

LinkRecord triangleRecord(int32_t linkId, const std::string& name) {
  LinkRecord r;
  r.status = kKindShape;
  std::memcpy(r.name.data(), name.data(), std::min(name.size(), r.name.size()));
  r.rgb = {1, 2, 3};
  // Unlike Bytes::triangle, a negative id here leaves the record without a stamp.
  if (linkId >= 0) r.stamps.push_back(maxlink::linkIdStamp({linkId, 0}));
  r.shape.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  r.shape.facetCount = 1;
  r.shape.facets = {3, 0, 1, 2};
  return r;
}

LinkRecord groupRecord(std::vector<LinkRecord> members, const std::string& name) {
  LinkRecord r;
  r.status = kKindGroup;
  std::memcpy(r.name.data(), name.data(), std::min(name.size(), r.name.size()));
  r.rgb = {9, 8, 7};
  r.members = std::move(members);
  return r;
}

// peer_ is built from board_, so their declaration order in the class matters. The peer announces
// itself here, before a test body runs.
LinkFixture::LinkFixture() : board_(kyrelplatform::newLinkBoard()), peer_(kyrelplatform::inProcessLinkTransport(board_)) {
  kyrelhost::bindTools();
  kyrelplatform::setCurrentLinkTransport(kyrelplatform::inProcessLinkTransport(board_));
  peer_->start();
  peer_->announce(maxlink::kPeerWindowClass);
}

// The current transport is global; clearing it keeps this test's board from reaching the next
// test.
LinkFixture::~LinkFixture() { kyrelplatform::setCurrentLinkTransport(nullptr); }

void LinkFixture::publishFromPeer(const std::vector<uint8_t>& bytes) {
  // A failed ASSERT leaves just this helper; the calling test runs on.
  ASSERT_TRUE(peer_->publish(peer_->registerFormat(maxlink::kPeerFormat), bytes));
}

std::optional<std::vector<uint8_t>> LinkFixture::modellerBytes() {
  // Registering the name again yields the same id, so none has to be stored.
  return peer_->fetch(peer_->registerFormat(maxlink::kOwnFormat));
}

std::vector<GEN3D*> LinkFixture::scene() const {
  std::vector<GEN3D*> objects;
  for (int i = 0, n = arraySize(window_->scene); i < n; ++i) objects.push_back(static_cast<GEN3D*>(window_->scene[i]));
  return objects;
}

}  // namespace maxlinktest
