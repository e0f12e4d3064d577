// The strips of Inventor's triangle strip sets, read from their fields for
// the sets whose strips Coin's generation cannot take: a strip of fewer
// than three vertices (Coin never ends a non-indexed one; on an indexed one
// it reads the -1 that closes it as a coordinate and runs on into the next
// strip), or a -1 count beside others.  Such a strip is left out, taking
// its vertices and material entries with it, and is named; every other
// strip gives the triangles, in the order and with the corner material
// numbers, that Coin's generation gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One strip: where its vertices start and how many it has.  A non-indexed
// set's strip takes the coordinates first .. first + count - 1; an indexed
// set's takes the entries of its coordinate index list from position first.
struct StripRun {
  int64_t first = 0;
  int64_t count = 0;
};

// A strip left out: its place among the set's strips (from 0) and its
// vertices.
struct ShortStrip {
  int64_t strip = 0;
  int64_t vertices = 0;
};

// A set's strips as its fields lay them out.  valid is false when a count
// is below -1, the start is negative, or a vertex lies outside the
// coordinates (the set then gives nothing, as the generation guard has it).
struct StripRuns {
  bool valid = false;
  std::vector<StripRun> runs;
  // Whether Coin's generation can take the set as it stands: every strip of
  // three vertices or more, or the set's one strip empty.
  bool coinCanGenerate = true;
};

// A non-indexed set (numVertices counts from startIndex on, coords
// coordinates): a count of -1 takes the rest of the coordinates.  A lone
// count of 0, or a lone -1 (the field's default) with fewer than three
// coordinates left, is a set without strips (Coin's generation takes the
// first, not the second).
StripRuns NonIndexedStripRuns(const int32_t* counts, int numCounts, int64_t start, int64_t coords);

// An indexed set: runs of its coordinate index list up to each -1, entries
// in [-1, coords).  A list of fewer than three entries holds no strip, as
// Coin reads it (the field's default is one index).
StripRuns IndexedStripRuns(const int32_t* coordIndex, int numIndices, int64_t coords);

// The strips of fewer than three vertices, in order.
std::vector<ShortStrip> ShortStrips(const StripRuns& strips);

// The note on a shape's short strips (none: empty): shape as the note
// names it, each strip counted from 1 with its vertices, the first
// kNamedShortStrips of them and how many more.
constexpr size_t kNamedShortStrips = 8;
std::string ShortStripsNote(const std::string& shape, const std::vector<ShortStrip>& strips);

// One triangle of a strip: its corners' coordinate numbers and material
// numbers.
struct StripTriangle {
  int32_t coord[3];
  int material[3];
};

// How the material binding in force (SoMaterialBinding's values) numbers
// a strip's corners.  materialIndex: the set's own material index list
// (null or empty, or one -1: none; an indexed binding then takes the
// coordinate index list, as Coin does).
struct StripMaterials {
  int binding = 0;
  const int32_t* materialIndex = nullptr;
  int numMaterialIndices = 0;
};

// Calls visit for each triangle of the strips of three vertices or more,
// strip after strip, until it answers false; false then.  coordIndex: the
// indexed set's list (null for a non-indexed set, whose strips number their
// coordinates in order).  Corner material numbers past an index list take
// its last entry.
bool VisitStripTriangles(const StripRuns& strips, const int32_t* coordIndex, int numIndices,
                         const StripMaterials& materials, const std::function<bool(const StripTriangle&)>& visit);
