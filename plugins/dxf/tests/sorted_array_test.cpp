// Sorted arrays: welding by the point order, lookup by name, arrival-order
// indices, trimming, object arrays that grow past their start capacity, and
// the blocked order checked against the plain binary-searched order index
// it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dxf/sorted_array.h"

namespace dxftest {
namespace {

using dxfio::SortedArray;

SortedArray<POINT3D> edgePoints(int capacity = 10000) { return SortedArray<POINT3D>(capacity, dxfio::dxfComparePoints); }

TEST(SortedArray, EdgePointsWeldWithinTheTolerance) {
  const struct {
    const char* name;
    std::vector<POINT3D> points;
    std::vector<int> indices;
    int count;
  } rows[] = {
      {"repeat", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 1, 0}, 2},
      {"within tolerance", {{0, 0, 0}, {0, 0, 5e-11f}}, {0, 0}, 1},
      {"beyond tolerance", {{0, 0, 0}, {0, 0, 2e-10f}}, {0, 1}, 2},
      {"y decides", {{0, 1, 0}, {0, 2, 0}, {0, 1, 0}}, {0, 1, 0}, 2},
      // The third lies within the tolerance of both others, which lie
      // beyond it of each other: it welds to the one the binary search over
      // the order meets first, the second.
      {"within tolerance of two", {{0, 0, 0}, {1.2e-10f, 0, 0}, {0.6e-10f, 0, 0}}, {0, 1, 1}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SortedArray<POINT3D> points = edgePoints();
    std::vector<int> got;
    for (const POINT3D& p : row.points) got.push_back(points.insert(p));
    EXPECT_EQ(got, row.indices);
    EXPECT_EQ(points.count(), row.count);
  }
}

TEST(SortedArray, WithoutComparisonEveryInsertIsNew) {
  SortedArray<POINT3D> points(3);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(points.insert({0, 0, 0}), i);
  EXPECT_EQ(points.count(), 7);
  EXPECT_EQ(points.capacity(), 12);
  EXPECT_EQ(points.order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The welding results of the order index the blocks stand for: a binary
// search over a sorted index array with an insertion shift.
struct ShiftedIndex {
  std::vector<POINT3D> elements;
  std::vector<int> order;
  int insert(const POINT3D& x) {
    int lo = 0, hi = int(order.size()), c = 0;
    if (!order.empty()) {
      int mid = (lo + hi) / 2;
      while (lo != mid) {
        c = dxfio::dxfComparePoints(&x, &elements[size_t(order[size_t(mid)])]);
        if (c == 0) return order[size_t(mid)];
        if (c < 0) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
      }
      c = dxfio::dxfComparePoints(&x, &elements[size_t(order[size_t(mid)])]);
      if (c == 0) return order[size_t(mid)];
      lo = c < 0 ? mid + 1 : mid;
    }
    elements.push_back(x);
    order.insert(order.begin() + lo, int(elements.size()) - 1);
    return int(elements.size()) - 1;
  }
};

// On a coarse grid every weld is exact; at 4e-11 apart in x, within the
// tolerance of neighbours that are beyond it of each other, the weld
// depends on which element the search meets, also when the order spans
// several blocks.
TEST(SortedArray, BlocksWeldAsTheShiftedIndexDid) {
  const struct {
    const char* name;
    float step;   // between neighbouring x values
    int yValues;  // y takes this many values, 0.5 apart
    int inserts;
    bool severalBlocks;  // the order fills more than two blocks
  } rows[] = {{"coarse grid", 1.0f, 31, 20000, true},
              {"within tolerance in x", 4e-11f, 4, 3000, false},
              {"within tolerance in x, several blocks", 4e-11f, 31, 20000, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::mt19937 random(72);
    std::uniform_int_distribution<int> grid(0, 30);
    SortedArray<POINT3D> blocks = edgePoints(16);
    ShiftedIndex shifted;
    for (int i = 0; i < row.inserts; ++i) {
      const POINT3D p{float(grid(random)) * row.step, float(grid(random) % row.yValues) * 0.5f, float(grid(random) % 3)};
      ASSERT_EQ(blocks.insert(p), shifted.insert(p)) << "insert " << i;
    }
    if (row.severalBlocks) {
      EXPECT_GT(blocks.count(), 2 * dxfio::OrderIndex::kBlock);
    }
    EXPECT_EQ(blocks.count(), int(shifted.elements.size()));
    EXPECT_EQ(blocks.order(), shifted.order);
    for (int i = 0; i < blocks.count(); ++i)
      EXPECT_EQ(std::memcmp(blocks.element(i), &shifted.elements[size_t(i)], sizeof(POINT3D)), 0);
  }
}

TEST(SortedArray, TrimGivesBackRoomBeyondATenth) {
  const struct {
    int capacity, count, after;
    bool trimmed;
  } rows[] = {{10000, 10, 12, true}, {10000, 2, 5, true}, {10000, 9500, 10000, false}, {10000, 9000, 10000, false}};
  for (const auto& row : rows) {
    SortedArray<POINT3D> points = edgePoints(row.capacity);
    for (int i = 0; i < row.count; ++i) points.insert({float(i), 0, 0});
    EXPECT_EQ(points.trim(), row.trimmed) << row.count;
    EXPECT_EQ(points.capacity(), row.after) << row.count;
    // Still welds, and grows again, after the trim.
    EXPECT_EQ(points.insert({0, 0, 0}), 0);
    EXPECT_EQ(points.insert({-1, 0, 0}), row.count);
    EXPECT_EQ(points.elements()[0].x, 0.0f);
  }
}

// An object element that owns memory and counts its lives, so that a lost,
// doubled or leaked object shows.
struct Tracked {
  static inline int live = 0;
  std::string name;
  std::vector<int> faces;
  int color = 7;
  Tracked(std::string n, int c) : name(std::move(n)), faces(size_t(c % 5), c), color(c) { ++live; }
  Tracked(const Tracked& o) : name(o.name), faces(o.faces), color(o.color) { ++live; }
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() { --live; }
};

int compareNames(const Tracked* added, const Tracked* present) { return std::strcmp(added->name.c_str(), present->name.c_str()); }

TEST(SortedArray, ContainerListFindsByExactName) {
  SortedArray<Tracked> list(1000, compareNames);
  EXPECT_EQ(list.insert(Tracked("Walls", 1)), 0);
  EXPECT_EQ(list.insert(Tracked("walls", 2)), 1);
  EXPECT_EQ(list.insert(Tracked("Walls", 3)), 0);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.element(0)->color, 1);
}

TEST(SortedArray, ObjectsKeepEveryFieldPastTheStartCapacity) {
  const struct {
    const char* name;
    int capacity, count;
    bool byName;
  } rows[] = {{"containers", 1000, 1001, true}, {"inserts", 10000, 10001, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      SortedArray<Tracked> list(row.capacity, row.byName ? compareNames : nullptr);
      std::vector<const Tracked*> addresses;
      for (int i = 0; i < row.count; ++i) {
        ASSERT_EQ(list.insert(Tracked('c' + std::to_string(i), i)), i);
        addresses.push_back(list.element(i));
      }
      EXPECT_EQ(list.capacity(), 2 * row.capacity);
      EXPECT_EQ(Tracked::live, row.count);
      for (int i = 0; i < row.count; ++i) {
        const Tracked* t = list.element(i);
        EXPECT_EQ(t, addresses[size_t(i)]);
        EXPECT_EQ(t->name, 'c' + std::to_string(i));
        EXPECT_EQ(t->color, i);
        EXPECT_EQ(t->faces, std::vector<int>(size_t(i % 5), i));
      }
      if (row.byName) {
        EXPECT_EQ(list.insert(Tracked("c1000", 0)), 1000);
      }
      list.trim();
      EXPECT_EQ(list.element(row.count - 1)->name, 'c' + std::to_string(row.count - 1));
    }
    EXPECT_EQ(Tracked::live, 0);
  }
}

}  // namespace
}  // namespace dxftest
