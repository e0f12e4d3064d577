// The byte stream the live link exchanges with 3ds Max: a count, coded
// records and an end code, every number little-endian.  Plain C++ records
// in, bytes out and back; no kernel object is touched here, so the peer
// simulator and the fuzz target use the same reader the plug-in does.
//
// Stream: int32 count (objects that follow; not relied on), then int32
// codes, code kCodeObject followed by one object record, up to kCodeEnd.
// Object record: u32 status, 20 name bytes, 3 colour bytes, int32 stamp
// count and per stamp (u32 class, u32 name, int32 size, size bytes); a
// group then its int32 member count and member records, a shape its
// points, facets, patch flag, discretisation and row length (see
// LinkShape), curves, lights and cameras nothing more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geokern/types.h"

namespace maxlink {

constexpr int32_t kCodeObject = 1;
constexpr int32_t kCodeBye = 2;
constexpr int32_t kCodeHello = 3;
constexpr int32_t kCodeEnd = 4;

// Bytes of the name field in a record (not NUL-terminated when full).
constexpr int kLinkNameBytes = 20;
// The link id stamp: int32 id, int32 second word (0 from us).
constexpr uint32_t kLinkIdClass = fourcc("3max");
constexpr uint32_t kLinkIdName = fourcc("idob");
constexpr int kLinkIdBytes = 8;
// Groups nest at most this deep, as deep as the importers' scene graphs:
// the reader and the merge recurse once per level.
constexpr int kMaxGroupDepth = 256;

struct LinkStamp {
  uint32_t stampClass = 0;
  uint32_t name = 0;
  std::vector<uint8_t> data;
};

// PATCH_NURBS as it travels: rows follow u, columns v; weights and points
// row after row (row i's weights, then its points, in the stream).
struct LinkPatch {
  int32_t degreeU = 0, degreeV = 0, rows = 0, columns = 0;
  std::vector<double> weights;   // rows x columns
  std::vector<POINT3D> points;   // rows x columns
  std::vector<double> knotsU, knotsV;
};

struct LinkShape {
  std::vector<POINT3D> points;
  int32_t facetCount = 0;
  std::vector<int32_t> facets;  // count-prefixed, every index below the point count
  int32_t uDisc = 0, vDisc = 0, gridRow = 0;
  std::optional<LinkPatch> patch;
};

struct LinkRecord {
  uint32_t status = 0;
  std::array<char, kLinkNameBytes> name{};
  std::array<uint8_t, 3> rgb{};
  std::vector<LinkStamp> stamps;
  std::vector<LinkRecord> members;  // a group's shape and group members
  LinkShape shape;                  // read and written only for a shape
};

// The link id of a record; nullopt when it carries no link id stamp.
struct LinkId {
  int32_t id = 0, second = 0;
};
std::optional<LinkId> linkIdOf(const LinkRecord& record);
// The link id stamp of the id, as it travels.
LinkStamp linkIdStamp(const LinkId& id);

// One whole stream as read.
struct LinkMessage {
  int32_t count = 0;
  std::vector<int32_t> codes;       // every code before the end, in order
  std::vector<LinkRecord> objects;  // the records of the object codes, in order
};

// Builds a stream: the count at construction, then codes and objects, the
// end code in finish().
class LinkWriter {
 public:
  explicit LinkWriter(int32_t count);
  void code(int32_t code);
  // kCodeObject and the record.  A group writes its members; a shape
  // writes its patch when it has one.
  void object(const LinkRecord& record);
  std::vector<uint8_t> finish();

 private:
  void record(const LinkRecord& r);
  void shape(const LinkShape& s);
  void patch(const LinkPatch& p);
  void i32(int32_t v);
  void u32(uint32_t v);
  void f64(double v);
  void point(const POINT3D& p);
  void bytes(const void* data, size_t n);

  std::vector<uint8_t> out_;
};

// A stream of count 0 holding one code (hello or bye) and the end.
std::vector<uint8_t> signalStream(int32_t code);

// Reads a whole stream.  Everything is checked before it is believed:
// every count against the bytes left (nothing is allocated for bytes that
// are not there), exactly one kind bit in each status word, facet counts
// of at least 1 with indices below the point count filling the list
// exactly, patch rows and columns of at least 1, a link id stamp of 8
// bytes whose id is below INT_MAX, groups at most kMaxGroupDepth deep and
// the end code present.  The status word keeps only its kind and the open,
// visible and locked bits, plus the NURBS bit when a patch was read; a
// grid row length that does not divide the point count becomes 0.  Bytes
// after the end code are not read.  On a fault: nullopt and the reason in
// *error; nothing is kept.
std::optional<LinkMessage> readLinkMessage(std::span<const uint8_t> bytes, std::string* error);

}  // namespace maxlink
