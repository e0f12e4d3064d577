// The live link's stream, written and read byte by byte in little-endian
// order whatever the processor's.
#include "maxlink/link_archive.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "geokern/object.h"

namespace maxlink {
namespace {

// Turns the live link's records into a byte stream and back. Both directions keep the same field
// order, so a change to LinkWriter's record, shape or patch needs its twin in MessageReader.
// Reading goes through a StreamReader whose first error sticks. MessageReader walks codes and
// records recursively on top of it, and any failure drops the whole message. Writing appends to
// one buffer, which finish() closes with the end code and hands over.
constexpr int64_t kWordBytes = 4;
constexpr int64_t kRealBytes = 8;
constexpr int64_t kPointBytes = 3 * kWordBytes;
constexpr int64_t kStampHeadBytes = 3 * kWordBytes;
// Status, name, colour and stamp count: the least a member record takes.
constexpr int64_t kMinRecordBytes = kWordBytes + kLinkNameBytes + 3 + kWordBytes;
// The status bits a received object keeps besides its kind (and the NURBS
// bit, which follows the patch): control modes would make the kernel follow
// a control object that does not exist.
constexpr uint32_t kKeptStatusBits = kStatusOpen | kStatusVisible | kStatusLocked;

// Cursor over the received bytes with a sticky error. After a failure each read yields zeros and
// the position stays put, so callers may read several fields in a row and test ok() once. The span
// is not owned, so the bytes must outlive the reader.
class StreamReader {
 public:
  explicit StreamReader(std::span<const uint8_t> bytes) : s_(bytes) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool fail(const char* why) {
    // The first reason is kept, since later failures are usually its consequences. Returning false
    // lets callers write "return in_.fail(...)".
    if (error_.empty()) error_ = why;
    return false;
  }
  int64_t left() const { return int64_t(s_.size() - at_); }
  // Room for count items of size bytes; a negative count is no room.
  bool holds(int64_t count, int64_t size, const char* what) {
    if (!ok()) return false;
    // Dividing the bytes left avoids an overflow in count * size. With 30 bytes left and items of
    // 12, 30 / 12 gives 2, so a count of 3 is refused.
    if (count < 0 || count > left() / size) return fail(what);
    return true;
  }

  uint32_t u32() {
    uint8_t b[4] = {};
    take(b, sizeof b);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t i32() { return int32_t(u32()); }
  uint8_t u8() {
    uint8_t b = 0;
    take(&b, 1);
    return b;
  }
  double f64() {
    uint8_t b[8] = {};
    take(b, sizeof b);
    uint64_t v = 0;
    // Starts at the last byte, which is the most significant, so b[0] ends up in the low eight
    // bits.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return std::bit_cast<double>(v);
  }
  float f32() { return std::bit_cast<float>(u32()); }
  void take(void* out, size_t n) {
    // An empty read succeeds even at the end of the stream, and memcpy is not handed the null
    // pointer an empty vector may give.
    if (n == 0) return;
    if (!ok() || size_t(left()) < n) {
      fail("the stream ends inside a record");
      // The output is cleared so that a caller that has not yet tested ok() sees zeros, not
      // indeterminate values.
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, s_.data() + at_, n);
    at_ += n;
  }

 private:
  std::span<const uint8_t> s_;
  size_t at_ = 0;
  std::string error_;
};

int32_t leWord(const uint8_t* w) {
  return int32_t(uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24);
}

int kindCount(uint32_t status) { return std::popcount(status & kKindBits); }

bool finite(const POINT3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The facet list walks to its end exactly: counts of at least 1, indices
// below np.
bool facetsValid(const std::vector<int32_t>& facets, int32_t nf, int32_t np) {
  // For one triangle the list is 3, 0, 1, 2: k is 3, three entries remain, and the walk ends at 4,
  // the length. A fifth entry would be left over and the list refused.
  const int64_t length = int64_t(facets.size());
  int64_t at = 0;
  for (int32_t f = 0; f < nf; ++f) {
    if (at >= length) return false;
    const int64_t k = facets[size_t(at++)];
    if (k < 1 || k > length - at) return false;
    for (int64_t i = 0; i < k; ++i, ++at)
      if (facets[size_t(at)] < 0 || facets[size_t(at)] >= np) return false;
  }
  return at == length;
}

// Recursive descent over one stream. Each helper that returns false has already recorded a reason
// in in_, so the callers only pass the false upwards.
class MessageReader {
 public:
  explicit MessageReader(std::span<const uint8_t> bytes) : in_(bytes) {}

  std::optional<LinkMessage> read(std::string* error) {
    LinkMessage m;
    m.count = in_.i32();
    while (in_.ok()) {
      // Tested here so that a stream that stops between codes is reported as lacking its end code,
      // not as ending inside a record.
      if (in_.left() < kWordBytes) {
        in_.fail("no end code");
        break;
      }
      const int32_t code = in_.i32();
      if (code == kCodeEnd) return m;
      m.codes.push_back(code);
      // The result of record() can be ignored because a failure also clears in_.ok(), which ends
      // the loop. The half-filled message is then dropped.
      if (code == kCodeObject) record(m.objects.emplace_back(), 1);
    }
    if (error) *error = in_.error();
    return std::nullopt;
  }

 private:
  bool record(LinkRecord& r, int depth) {
    const uint32_t status = in_.u32();
    in_.take(r.name.data(), r.name.size());
    in_.take(r.rgb.data(), r.rgb.size());
    if (!in_.ok()) return false;
    if (kindCount(status) != 1) return in_.fail("a status word without exactly one kind bit");
    // Top-level records have depth 1, so a group at depth 256 passes and one at 257 does not. This
    // bounds the recursion between record() and members().
    if ((status & kKindGroup) && depth > kMaxGroupDepth) return in_.fail("groups nest deeper than 256 levels");
    // The NURBS bit is dropped here whatever the sender set. shape() puts it back once a patch has
    // been read in full.
    r.status = status & (kKindBits | kKeptStatusBits);
    if (!stamps(r)) return false;
    if (status & kKindGroup) return members(r, depth);
    if (status & kKindShape) return shape(r);
    return true;
  }

  bool stamps(LinkRecord& r) {
    const int32_t n = in_.i32();
    // Each stamp takes at least its 12 head bytes, so the count is bounded before the vector is
    // sized. The data size gets its own check below.
    if (!in_.holds(n, kStampHeadBytes, "a stamp count past the end")) return false;
    r.stamps.resize(size_t(n));
    for (LinkStamp& s : r.stamps) {
      s.stampClass = in_.u32();
      s.name = in_.u32();
      const int32_t size = in_.i32();
      if (!in_.holds(size, 1, "a stamp size past the end")) return false;
      s.data.resize(size_t(size));
      in_.take(s.data.data(), s.data.size());
      if (s.stampClass == kLinkIdClass && s.name == kLinkIdName && !linkIdValid(s)) return false;
    }
    return in_.ok();
  }

  bool linkIdValid(const LinkStamp& s) {
    // The size is settled first because leWord reads four bytes without a check of its own.
    if (s.data.size() != size_t(kLinkIdBytes)) return in_.fail("a link id stamp not of 8 bytes");
    // The id counter takes the received id + 1.
    if (leWord(s.data.data()) == INT_MAX) return in_.fail("a link id of INT_MAX");
    return true;
  }

  bool members(LinkRecord& r, int depth) {
    const int32_t n = in_.i32();
    // A member takes at least 4 + 20 + 3 + 4 = 31 bytes, so with 100 bytes left a count above 3 is
    // refused before anything is allocated.
    if (!in_.holds(n, kMinRecordBytes, "a member count past the end")) return false;
    r.members.resize(size_t(n));
    for (LinkRecord& m : r.members)
      if (!record(m, depth + 1)) return false;
    return true;
  }

  bool shape(LinkRecord& r) {
    LinkShape& s = r.shape;
    const int32_t np = in_.i32();
    if (!in_.holds(np, kPointBytes, "a point count past the end")) return false;
    s.points.resize(size_t(np));
    for (POINT3D& p : s.points) p = point();
    if (!in_.ok()) return false;
    for (const POINT3D& p : s.points)
      if (!finite(p)) return in_.fail("a point that is not a finite number");
    s.facetCount = in_.i32();
    const int32_t length = in_.i32();
    if (!in_.ok()) return false;
    if (s.facetCount < 0 || length < 0) return in_.fail("a negative facet count or list length");
    // With a facet count of zero the length is read but no list follows, which matches
    // LinkWriter::shape.
    if (s.facetCount > 0) {
      if (length == 0) return in_.fail("facets without a facet list");
      if (!in_.holds(length, kWordBytes, "a facet list past the end")) return false;
      s.facets.resize(size_t(length));
      for (int32_t& v : s.facets) v = in_.i32();
      if (!facetsValid(s.facets, s.facetCount, np)) return in_.fail("a facet count or index out of range");
    }
    const uint8_t hasPatch = in_.u8();
    s.uDisc = in_.i32();
    s.vDisc = in_.i32();
    s.gridRow = in_.i32();
    if (!in_.ok()) return false;
    if (hasPatch > 1) return in_.fail("a patch flag other than 0 and 1");
    // A bad row length is reset, not refused: with 12 points a row of 4 stays, while 5 becomes 0.
    // Testing for <= 0 first also keeps the remainder from dividing by zero.
    if (s.gridRow <= 0 || np % s.gridRow != 0) s.gridRow = 0;
    if (hasPatch) {
      if (!patch(s.patch.emplace())) return false;
      r.status |= kStatusNurbs;
    }
    return true;
  }

  bool patch(LinkPatch& p) {
    p.degreeU = in_.i32();
    p.degreeV = in_.i32();
    p.rows = in_.i32();
    p.columns = in_.i32();
    if (!in_.ok()) return false;
    if (p.rows < 1 || p.columns < 1) return in_.fail("a patch without rows or columns");
    // Widened before multiplying: 65536 rows by 65536 columns would overflow 32 bits and could
    // slip past the check below.
    const int64_t cells = int64_t(p.rows) * p.columns;
    if (!in_.holds(cells, kRealBytes + kPointBytes, "a patch grid past the end")) return false;
    p.weights.resize(size_t(cells));
    p.points.resize(size_t(cells));
    for (int32_t i = 0; i < p.rows; ++i) {
      const size_t row = size_t(i) * size_t(p.columns);
      for (int32_t j = 0; j < p.columns; ++j) p.weights[row + size_t(j)] = in_.f64();
      for (int32_t j = 0; j < p.columns; ++j) p.points[row + size_t(j)] = point();
    }
    const int32_t nu = in_.i32(), nv = in_.i32();
    if (!in_.holds(nu, kRealBytes, "a knot count past the end") || !in_.holds(nv, kRealBytes, "a knot count past the end"))
      return false;
    // Each count fitted alone, but both lists share the same bytes. With 80 bytes left, 6 and 6
    // pass singly while their 12 doubles do not fit.
    if (int64_t(nu) + nv > in_.left() / kRealBytes) return in_.fail("a knot count past the end");
    p.knotsU.resize(size_t(nu));
    p.knotsV.resize(size_t(nv));
    for (double& k : p.knotsU) k = in_.f64();
    for (double& k : p.knotsV) k = in_.f64();
    return in_.ok();
  }

  POINT3D point() {
    // Declarators in one declaration are evaluated in order, so x, y and z leave the stream in
    // that order.
    const float x = in_.f32(), y = in_.f32(), z = in_.f32();
    return {x, y, z};
  }

  StreamReader in_;
};

}  // namespace

std::optional<LinkId> linkIdOf(const LinkRecord& record) {
  for (const LinkStamp& s : record.stamps) {
    // A link id stamp of the wrong size is passed over, since a record need not have come through
    // the reader's checks. The first stamp that fits wins.
    if (s.stampClass != kLinkIdClass || s.name != kLinkIdName || s.data.size() != size_t(kLinkIdBytes)) continue;
    return LinkId{leWord(s.data.data()), leWord(s.data.data() + kWordBytes)};
  }
  return std::nullopt;
}

LinkStamp linkIdStamp(const LinkId& id) {
  LinkStamp s{kLinkIdClass, kLinkIdName, {}};
  // Low byte first, the order leWord expects: id 258 becomes 2, 1, 0, 0. The cast to unsigned
  // makes the shift plain for negative ids too.
  for (int32_t word : {id.id, id.second})
    for (int k = 0; k < 4; ++k) s.data.push_back(uint8_t(uint32_t(word) >> (8 * k)));
  return s;
}

LinkWriter::LinkWriter(int32_t count) { i32(count); }

void LinkWriter::code(int32_t code) { i32(code); }

void LinkWriter::object(const LinkRecord& r) {
  i32(kCodeObject);
  record(r);
}

// Moves the buffer out, so this is the last call on a writer.
std::vector<uint8_t> LinkWriter::finish() {
  i32(kCodeEnd);
  return std::move(out_);
}

void LinkWriter::record(const LinkRecord& r) {
  u32(r.status);
  bytes(r.name.data(), r.name.size());
  bytes(r.rgb.data(), r.rgb.size());
  i32(int32_t(r.stamps.size()));
  for (const LinkStamp& s : r.stamps) {
    u32(s.stampClass);
    u32(s.name);
    i32(int32_t(s.data.size()));
    bytes(s.data.data(), s.data.size());
  }
  // The kind bits in the status decide what follows, as they do in the reader, so the status must
  // agree with the part of the record that is filled in.
  if (r.status & kKindGroup) {
    i32(int32_t(r.members.size()));
    for (const LinkRecord& m : r.members) record(m);
  } else if (r.status & kKindShape) {
    shape(r.shape);
  }
}

void LinkWriter::shape(const LinkShape& s) {
  i32(int32_t(s.points.size()));
  for (const POINT3D& p : s.points) point(p);
  i32(s.facetCount);
  // The length is written even when the facet count is zero and the indices are left out. The
  // reader expects the field either way.
  i32(int32_t(s.facets.size()));
  if (s.facetCount > 0)
    for (int32_t v : s.facets) i32(v);
  const uint8_t hasPatch = s.patch ? 1 : 0;
  bytes(&hasPatch, 1);
  i32(s.uDisc);
  i32(s.vDisc);
  i32(s.gridRow);
  if (s.patch) patch(*s.patch);
}

void LinkWriter::patch(const LinkPatch& p) {
  i32(p.degreeU);
  i32(p.degreeV);
  i32(p.rows);
  i32(p.columns);
  for (int32_t i = 0; i < p.rows; ++i) {
    // Cells lie row after row: with 4 columns, row 2 starts at index 8. Weights and points must
    // each hold rows x columns entries.
    const size_t row = size_t(i) * size_t(p.columns);
    for (int32_t j = 0; j < p.columns; ++j) f64(p.weights[row + size_t(j)]);
    for (int32_t j = 0; j < p.columns; ++j) point(p.points[row + size_t(j)]);
  }
  i32(int32_t(p.knotsU.size()));
  i32(int32_t(p.knotsV.size()));
  for (double k : p.knotsU) f64(k);
  for (double k : p.knotsV) f64(k);
}

void LinkWriter::i32(int32_t v) { u32(uint32_t(v)); }

void LinkWriter::u32(uint32_t v) {
  // Shifts pick the bytes by value, so the result is the same on a processor of either byte order.
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  bytes(b, sizeof b);
}

void LinkWriter::f64(double v) {
  uint64_t u = std::bit_cast<uint64_t>(v);
  uint8_t b[8];
  for (uint8_t& c : b) {
    c = uint8_t(u);
    u >>= 8;
  }
  bytes(b, sizeof b);
}

void LinkWriter::point(const POINT3D& p) {
  u32(std::bit_cast<uint32_t>(p.x));
  u32(std::bit_cast<uint32_t>(p.y));
  u32(std::bit_cast<uint32_t>(p.z));
}

void LinkWriter::bytes(const void* data, size_t n) {
  const size_t at = out_.size();
  out_.resize(at + n);
  // The guard keeps memcpy away from the null pointer an empty vector's data() may return.
  if (n > 0) std::memcpy(out_.data() + at, data, n);
}

std::optional<LinkMessage> readLinkMessage(std::span<const uint8_t> bytes, std::string* error) {
  return MessageReader(bytes).read(error);
}

std::vector<uint8_t> signalStream(int32_t code) {
  // The stream is three words, 12 bytes: for kCodeBye they hold 0, 2 and 4.
  LinkWriter w(0);
  w.code(code);
  return w.finish();
}

}  // namespace maxlink
