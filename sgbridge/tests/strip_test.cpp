// The strip builder: the documented pairs and singles, welding by bits, the
// per-triangle list, and for random meshes and soups strips that expand back
// to exactly the triangles given, winding kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "write/memory.h"
#include "write/setlist.h"
#include "tessellate/strip.h"
#include "sgbridge/writer.h"
#include "writer_fixture.h"

namespace sgtest {
namespace {

using Tri = std::array<int, 3>;

struct Strips {
  std::vector<int> lengths;  // without the closing 0
  std::vector<int> indices;
};

Strips strips(const std::vector<Tri>& tris) {
  int* lengths = nullptr;
  int* indices = nullptr;
  EXPECT_EQ(GetTriangleStrip(static_cast<int>(tris.size()), tris.empty() ? nullptr : tris[0].data(), &lengths,
                             &indices),
            1);
  Strips out;
  size_t total = 0;
  for (int s = 0; lengths[s]; ++s) {
    out.lengths.push_back(lengths[s]);
    total += static_cast<size_t>(lengths[s]);
  }
  out.indices.assign(indices, indices + total);
  SgFree(lengths);
  SgFree(indices);
  return out;
}

// A triangle turned so that its smallest vertex comes first (winding kept).
Tri canonical(Tri t) {
  while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
  return t;
}

std::vector<Tri> expand(const Strips& s) {
  std::vector<Tri> out;
  size_t at = 0;
  for (int k : s.lengths) {
    for (int i = 0; i + 2 < k; ++i) {
      const int* v = &s.indices[at + static_cast<size_t>(i)];
      out.push_back(canonical(i % 2 ? Tri{v[1], v[0], v[2]} : Tri{v[0], v[1], v[2]}));
    }
    at += static_cast<size_t>(k);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void expectSameTriangles(const std::vector<Tri>& given, const Strips& s) {
  std::vector<Tri> kept;
  for (const Tri& t : given)
    if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) kept.push_back(canonical(t));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(expand(s), kept);
}

class StripTest : public WriterTest {};

TEST_F(StripTest, DocumentedCases) {
  const struct {
    const char* name;
    std::vector<Tri> tris;
    std::vector<int> lengths;
    std::vector<int> indices;  // empty: not checked
  } cases[] = {
      {"shared edge, consistent", {{0, 1, 2}, {0, 2, 3}}, {4}, {3, 0, 2, 1}},
      {"shared edge, inconsistent", {{0, 1, 2}, {0, 3, 2}}, {3, 3}, {0, 1, 2, 0, 3, 2}},
      {"isolated triangle in its order", {{7, 3, 5}}, {3}, {7, 3, 5}},
      {"degenerate triangle dropped", {{0, 1, 1}, {4, 5, 6}}, {3}, {4, 5, 6}},
      {"no triangles", {}, {}, {}},
      {"a row of six", {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}, {4, 3, 5}, {4, 5, 6}, {6, 5, 7}}, {8}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Strips s = strips(c.tris);
    EXPECT_EQ(s.lengths, c.lengths);
    if (!c.indices.empty()) {
      EXPECT_EQ(s.indices, c.indices);
    }
    expectSameTriangles(c.tris, s);
  }
}

TEST_F(StripTest, FirstPassLeavesShortPairsForLater) {
  // A pair whose edge sorts first but that nothing follows, and a row of
  // five: the row is built first as one strip of seven vertices, the pair
  // in the second pass.  A row of four (a pair and two followers) is not
  // long enough for the first pass: it comes after the pair.
  const std::vector<Tri> tris = {{0, 1, 2}, {0, 2, 3}, {10, 11, 12}, {12, 11, 13}, {12, 13, 14}, {14, 13, 15}, {14, 15, 16}};
  const Strips s = strips(tris);
  EXPECT_EQ(s.lengths, (std::vector<int>{7, 4}));
  expectSameTriangles(tris, s);
  const std::vector<Tri> shorter(tris.begin(), tris.end() - 1);
  const Strips t = strips(shorter);
  EXPECT_EQ(t.lengths, (std::vector<int>{4, 6}));
  expectSameTriangles(shorter, t);
}

TEST_F(StripTest, RandomMeshesAndSoupsExpandBackToTheirTriangles) {
  std::mt19937 random(7);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    std::vector<Tri> tris;
    if (run % 2) {
      // A grid with random diagonals and holes, triangles shuffled.
      const int side = 3 + run % 9;
      for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
          if (random() % 7 == 0) continue;
          const int p = j * (side + 1) + i, q = p + side + 1;
          if (random() % 2) {
            tris.push_back({p, p + 1, q + 1});
            tris.push_back({p, q + 1, q});
          } else {
            tris.push_back({p, p + 1, q});
            tris.push_back({p + 1, q + 1, q});
          }
        }
      std::shuffle(tris.begin(), tris.end(), random);
    } else {
      // A soup over few vertices: shared edges both ways, repeats, degenerates.
      for (int k = 0; k < 60; ++k) tris.push_back({int(random() % 9), int(random() % 9), int(random() % 9)});
    }
    expectSameTriangles(tris, strips(tris));
  }
}

TEST_F(StripTest, LargeShuffledMeshKeepsTheStripsOfItsParts) {
  // A soup (edges shared both ways and by three or more, repeats,
  // degenerates) first, then a large shuffled grid on other vertices: no
  // strip joins the two, so the soup's strips, in order, are the ones it
  // gets alone, however the large mesh is walked.
  std::mt19937 random(11);
  std::vector<Tri> soup;
  for (int k = 0; k < 80; ++k) soup.push_back({int(random() % 9), int(random() % 9), int(random() % 9)});
  std::vector<Tri> grid;
  const int side = 130, row = side + 1, offset = 100;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int p = offset + j * row + i;
      grid.push_back({p, p + 1, p + row});
      grid.push_back({p + 1, p + row + 1, p + row});
    }
  std::shuffle(grid.begin(), grid.end(), random);
  std::vector<Tri> all = soup;
  all.insert(all.end(), grid.begin(), grid.end());

  // Each triangle's element is its number: the list must name, strip by
  // strip, the triangle each strip position stands for.
  std::vector<float> numbers;
  for (size_t i = 0; i < all.size(); ++i) numbers.insert(numbers.end(), {float(i), 0, 0});
  ArrayList* elements = CreateArrayList(12, 0);
  int* lengths = nullptr;
  int* indices = nullptr;
  ASSERT_EQ(GetTriangleStrip(static_cast<int>(all.size()), all[0].data(), &lengths, &indices, numbers.data(), elements), 1);
  Strips whole, ofSoup;
  size_t total = 0;
  for (int s = 0; lengths[s]; ++s) {
    whole.lengths.push_back(lengths[s]);
    if (indices[total] < offset) {
      ofSoup.lengths.push_back(lengths[s]);
      ofSoup.indices.insert(ofSoup.indices.end(), indices + total, indices + total + lengths[s]);
    }
    total += static_cast<size_t>(lengths[s]);
  }
  whole.indices.assign(indices, indices + total);
  SgFree(lengths);
  SgFree(indices);
  const Strips alone = strips(soup);
  EXPECT_EQ(ofSoup.lengths, alone.lengths);
  EXPECT_EQ(ofSoup.indices, alone.indices);
  expectSameTriangles(all, whole);

  ASSERT_TRUE(MakeGlobalList(elements, 1));
  const float* named = reinterpret_cast<const float*>(elements->array);
  int64_t at = 0, position = 0;
  for (int k : whole.lengths) {
    for (int i = 0; i + 2 < k; ++i, ++position) {
      const int* v = &whole.indices[static_cast<size_t>(at + i)];
      const Tri placed = canonical(i % 2 ? Tri{v[1], v[0], v[2]} : Tri{v[0], v[1], v[2]});
      ASSERT_LT(position, elements->items);
      ASSERT_EQ(canonical(all[static_cast<size_t>(named[3 * position])]), placed) << "position " << position;
    }
    at += k;
  }
  EXPECT_EQ(position, elements->items);
  DestroyArrayList(elements);
}

ArrayList* pointList(const std::vector<float>& xyz) {
  ArrayList* list = CreateArrayList(12, 0);
  InsertOneSet(list, static_cast<int>(xyz.size() / 3), xyz.data());
  return list;
}

struct TriStri {
  ArrayList *points = nullptr, *lengths = nullptr, *perTriangle = nullptr;
  int result = 0;
  ~TriStri() {
    for (ArrayList* l : {points, lengths, perTriangle})
      if (l) DestroyArrayList(l);
  }
  std::vector<int> sizes() {
    std::vector<int> v;
    if (!lengths || !MakeGlobalList(lengths, 1)) return v;
    const int* p = reinterpret_cast<const int*>(lengths->array);
    return std::vector<int>(p, p + lengths->items);
  }
};

TEST_F(StripTest, WeldsBitIdenticalCornersOnly) {
  const float z = 0.0f, nz = -0.0f;
  // Two triangles on the square (0,0)-(1,1), given as separate corners.
  const std::vector<float> same = {0, 0, z, 1, 0, z, 1, 1, z, 0, 0, z, 1, 1, z, 0, 1, z};
  std::vector<float> signedZero = same;
  signedZero[11] = nz;  // (0, 0, -0) in the second triangle
  const float normals[] = {0, 0, 1, 0, 0, -1};
  for (const auto& [coords, expected] : {std::pair{same, std::vector<int>{4}}, std::pair{signedZero, std::vector<int>{3, 3}}}) {
    ArrayList* points = pointList(coords);
    ArrayList* per = CreateArrayList(12, 0);
    InsertOneSet(per, 2, normals);
    TriStri out;
    out.result = GetTriStri(points, per, &out.points, &out.lengths, &out.perTriangle);
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(out.sizes(), expected);
    ASSERT_NE(out.perTriangle, nullptr);
    EXPECT_EQ(CountArrayItems(out.perTriangle), 2);
    DestroyArrayList(points);
    DestroyArrayList(per);
  }
}

TEST_F(StripTest, WeldOrdersNanAndSignedZeroByTheirBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Corners interleaving 0.0 and -0.0, NaNs and infinities: the bit-identical
  // ones still weld, so the two triangles share their edge.
  const std::vector<float> coords = {nan, 0.0f, -0.0f, inf, -0.0f, 0.0f, 1, 1, 1,
                                     nan, 0.0f, -0.0f, 1, 1, 1, -inf, 2, 2};
  ArrayList* points = pointList(coords);
  TriStri out;
  ASSERT_EQ(GetTriStri(points, nullptr, &out.points, &out.lengths, &out.perTriangle), 1);
  EXPECT_EQ(out.sizes(), (std::vector<int>{4}));
  EXPECT_EQ(out.perTriangle, nullptr);
  DestroyArrayList(points);
}

TEST_F(StripTest, PerTriangleListOfTheWrongSizeIsDropped) {
  const std::vector<float> coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 5, 5, 5, 6, 5, 5, 6, 6, 6};
  const float normals[] = {0, 0, 1};
  ArrayList* points = pointList(coords);
  ArrayList* per = CreateArrayList(12, 0);
  InsertOneSet(per, 1, normals);
  TriStri out;
  ASSERT_EQ(GetTriStri(points, per, &out.points, &out.lengths, &out.perTriangle), 1);
  EXPECT_EQ(out.perTriangle, nullptr);
  EXPECT_EQ(out.sizes(), (std::vector<int>{3, 3}));
  DestroyArrayList(points);
  DestroyArrayList(per);
}

TEST_F(StripTest, DegenerateTriangleLosesItsElement) {
  const std::vector<float> coords = {0, 0, 0, 0, 0, 0, 1, 1, 0, 5, 5, 5, 6, 5, 5, 6, 6, 6};
  const float normals[] = {1, 0, 0, 0, 1, 0};
  ArrayList* points = pointList(coords);
  ArrayList* per = CreateArrayList(12, 0);
  InsertOneSet(per, 2, normals);
  TriStri out;
  ASSERT_EQ(GetTriStri(points, per, &out.points, &out.lengths, &out.perTriangle), 1);
  EXPECT_EQ(out.sizes(), (std::vector<int>{3}));
  ASSERT_EQ(CountArrayItems(out.perTriangle), 1);
  MakeGlobalList(out.perTriangle, 1);
  EXPECT_EQ(reinterpret_cast<const float*>(out.perTriangle->array)[1], 1.0f);
  DestroyArrayList(points);
  DestroyArrayList(per);
}

TEST_F(StripTest, FailuresReportAndHandOutNothing) {
  TriStri out;
  EXPECT_EQ(ErrorsOf([&] { out.result = GetTriStri(nullptr, nullptr, &out.points, &out.lengths, &out.perTriangle); }),
            "Error in GetTriStri: Wrong value Coords\n");
  EXPECT_EQ(out.result, 0);
  const std::vector<float> coords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    ArrayList* points = pointList(coords);
    TriStri attempt;
    SetAllocationFailure(n);
    const std::string errors =
        ErrorsOf([&] { attempt.result = GetTriStri(points, nullptr, &attempt.points, &attempt.lengths, &attempt.perTriangle); });
    SetAllocationFailure(0);
    DestroyArrayList(points);
    if (attempt.result) break;
    // Said once by the scene's import, not by a line here.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(wrOutOfMemory(), 1);
    wrReleaseScene();
    EXPECT_EQ(attempt.points, nullptr);
    EXPECT_EQ(attempt.lengths, nullptr);
  }
}

}  // namespace
}  // namespace sgtest
