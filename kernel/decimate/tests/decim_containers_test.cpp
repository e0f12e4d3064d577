// The decimator's containers, vector algebra and edge heap.
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "decim_containers.h"
#include "decim_fixture.h"
#include "decim_model.h"

using namespace decim;

namespace {

struct GrowthCase {
  const char* name;
  int capacity;  // reallocated to this first
  int count;     // elements in use before the request
  int request;   // reserve(request)
  int expected;  // capacity afterwards
};

const GrowthCase kGrowth[] = {
    {"FullOfOneTakesOneMore", 1, 1, 1, 1025},
    {"FullOf16384GrowsByAnEighth", 16384, 16384, 1, 16384 + 2048},
    {"RequestAboveBothMinimaGrowsByIt", 1025, 0, 5000, 1025 + 5000},
    {"RequestThatFitsKeepsCapacity", 1025, 25, 1000, 1025},
};

class ArrayGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(ArrayGrowth, GrowsByTheLargestOfItsSteps) {
  const GrowthCase& c = GetParam();
  DecimArray<float> a;
  a.reallocate(c.capacity);
  if (c.count > 0) a.extendTo(c.count - 1);
  ASSERT_EQ(a.capacity(), c.capacity);
  a.reserve(c.request);
  EXPECT_EQ(a.capacity(), c.expected);
  EXPECT_EQ(a.count(), c.count);
}

INSTANTIATE_TEST_SUITE_P(Decim, ArrayGrowth, testing::ValuesIn(kGrowth),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecimArray, ExtendToBelowCountKeepsAndNewSlotsReadZero) {
  DecimArray<float> a;
  a.extendTo(4);
  ASSERT_EQ(a.count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0.0f);
  a[4] = 7;
  a.extendTo(2);
  EXPECT_EQ(a.count(), 5);
  EXPECT_EQ(a[4], 7.0f);
  // A slot vacated by removeAt and reused by extendTo reads zero again.
  a[1] = 3;
  a.removeAt(1);
  EXPECT_EQ(a[1], 7.0f);
  a.extendTo(5);
  EXPECT_EQ(a[4], 0.0f);
  EXPECT_EQ(a[5], 0.0f);
  a.shrink();
  EXPECT_EQ(a.capacity(), 6);
}

TEST(DecimSet, HoldsEachValueOnceAndRemovesByValueOrPosition) {
  DecimSet<int> s;
  s.addUnique(4);
  s.addUnique(8);
  s.addUnique(4);
  EXPECT_EQ(s.count(), 2);
  s.remove(99);
  EXPECT_EQ(s.count(), 2);
  DecimSet<int> other;
  other.addUnique(8);
  other.addUnique(15);
  s.addAll(other);
  ASSERT_EQ(s.count(), 3);
  EXPECT_EQ(s.indexOf(15), 2);
  s.removeAt(2);
  EXPECT_EQ(s.count(), 2);
  EXPECT_EQ(s[0], 4);
  EXPECT_EQ(s[1], 8);
  s.remove(4);
  ASSERT_EQ(s.count(), 1);
  EXPECT_EQ(s[0], 8);
  EXPECT_EQ(s.indexOf(4), -1);
}

TEST(DecimVertexHash, KeysFollowTheBitPatterns) {
  EXPECT_EQ(DecimVertexHash::key({0, 0, 0}), 0u);
  EXPECT_EQ(DecimVertexHash::key({1.0f, 0.0f, 0.0f}), 3454u);
  EXPECT_EQ(DecimVertexHash::key({1.0f, -0.0f, 0.0f}), 9104u);
  DecimVertexHash h;
  EXPECT_EQ(h.bucketAt(3454), nullptr);
  h.bucket({1, 0, 0}).addUnique(3);
  ASSERT_NE(h.bucketAt(3454), nullptr);
  EXPECT_EQ(h.bucketAt(3454)->count(), 1);
}

// ---- edge heap --------------------------------------------------------------

std::vector<DecimEdge> edgesOfCosts(std::initializer_list<float> costs) {
  std::vector<DecimEdge> edges(costs.size());
  size_t i = 0;
  for (float c : costs) edges[i++].cost = c;
  return edges;
}

std::vector<DecimEdge*> visited(const DecimEdgeHeap& h) {
  std::vector<DecimEdge*> out;
  h.visit([](DecimEdge* e, void* user) { static_cast<std::vector<DecimEdge*>*>(user)->push_back(e); }, &out);
  return out;
}

TEST(DecimEdgeHeap, EmptyHeapPopsNull) {
  DecimEdgeHeap h;
  h.build();
  EXPECT_EQ(h.count(), 0);
  EXPECT_EQ(h.popMin(), nullptr);
}

TEST(DecimEdgeHeap, VisitsInAddedOrderThenByCostAndPopsTheCheapest) {
  auto e = edgesOfCosts({3, 1, 2});
  DecimEdgeHeap h;
  for (auto& x : e) h.add(&x);
  EXPECT_EQ(visited(h), (std::vector<DecimEdge*>{&e[0], &e[1], &e[2]}));
  h.build();
  EXPECT_EQ(h.count(), 3);
  EXPECT_EQ(visited(h), (std::vector<DecimEdge*>{&e[1], &e[2], &e[0]}));
  EXPECT_EQ(h.popMin(), &e[1]);
  EXPECT_EQ(h.popMin(), &e[2]);
  EXPECT_EQ(h.popMin(), &e[0]);
  EXPECT_EQ(h.popMin(), nullptr);
}

// Equal costs keep a fixed order: the build keeps the order they were
// added in, and an insertion goes after the equal costs already there.
TEST(DecimEdgeHeap, EqualCostsComeOutInArrivalOrder) {
  auto e = edgesOfCosts({5, 5, 1, 5, 5, 5});
  DecimEdgeHeap h;
  for (int i = 0; i < 4; ++i) h.add(&e[i]);
  h.build();
  h.insert(&e[4]);
  h.insert(&e[5]);
  const std::vector<DecimEdge*> expected{&e[2], &e[0], &e[1], &e[3], &e[4], &e[5]};
  EXPECT_EQ(visited(h), expected);
  for (DecimEdge* x : expected) EXPECT_EQ(h.popMin(), x);
}

// Rising costs inserted one after the other are the order that turns an
// unbalanced search tree into a chain as long as the edge count.
TEST(DecimEdgeHeap, MillionRisingInsertionsPopInOrder) {
  constexpr int kEdges = 1000000;
  std::vector<DecimEdge> e(kEdges);
  DecimEdgeHeap h;
  h.build();
  for (int i = 0; i < kEdges; ++i) {
    e[i].cost = float(i / 2);
    h.insert(&e[i]);
  }
  ASSERT_EQ(h.count(), kEdges);
  for (int i = 0; i < kEdges / 2; ++i) ASSERT_EQ(h.popMin(), &e[i]) << i;
  h.destroy();
  EXPECT_EQ(h.count(), 0);
}

// Past a few tens of thousands of edges only the cheapest share is in the
// heap and the rest waits: pops, stale reinsertions above and below the
// waiting keys, and the lead test must still follow one (cost, arrival)
// order, as a sorted reference says.  Few distinct costs make many ties.
TEST(DecimEdgeHeap, LargeHeapWithWaitingKeysFollowsOneOrder) {
  constexpr int kEdges = 40000;
  constexpr int kCosts = 5000;
  std::vector<DecimEdge> e(kEdges);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  // (cost, arrival) of the edges in the heap, and each edge's arrival.
  using Key = std::pair<float, long>;
  std::priority_queue<Key, std::vector<Key>, std::greater<Key>> reference;
  std::vector<long> arrival(kEdges);
  long arrivals = 0;
  DecimEdgeHeap h;
  for (int i = 0; i < kEdges; ++i) {
    e[i].cost = float(next() % kCosts);
    h.add(&e[i]);
  }
  for (int i = 0; i < kEdges; ++i) reference.push({e[i].cost, arrival[i] = arrivals++});
  h.build();
  int pops = 0;
  while (!reference.empty()) {
    ASSERT_EQ(h.count(), int(reference.size()));
    const auto [cost, first] = reference.top();
    DecimEdge* popped = h.popMin();
    ASSERT_NE(popped, nullptr);
    ASSERT_EQ(popped->cost, cost) << pops;
    ASSERT_EQ(arrival[size_t(popped - e.data())], first) << pops;
    reference.pop();
    ++pops;
    // Two pops in three come back: some cheaper than anything left, some
    // tied with the cheapest, most dearer than the waiting keys.
    if (next() % 3 == 0 || pops > 2 * kEdges) continue;
    const uint32_t kind = next() % 8;
    popped->cost = kind == 0 ? cost - 1 : kind == 1 ? cost : cost + float(next() % (2 * kCosts));
    const bool leads = reference.empty() || popped->cost < reference.top().first;
    ASSERT_EQ(h.wouldLead(popped), leads) << pops;
    h.insert(popped);
    reference.push({popped->cost, arrival[size_t(popped - e.data())] = arrivals++});
  }
  EXPECT_EQ(h.popMin(), nullptr);
  EXPECT_GT(pops, 2 * kEdges);
}

// ---- vector algebra -----------------------------------------------------------

struct TriangleCase {
  const char* name;
  DecimVec3 p0, p1, p2;
  DecimPlane plane;
  float area;
};

const TriangleCase kTriangles[] = {
    {"CounterClockwiseFacesUp", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}, 0.5f},
    {"SwappedFacesDown", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1, 0}, 0.5f},
    {"RaisedPlaneHasOffset", {0, 0, 2}, {2, 0, 2}, {0, 2, 2}, {0, 0, 1, -2}, 2.0f},
    {"ZeroAreaGivesNullPlane", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0, 0}, 0.0f},
};

class PlaneOfTriangle : public testing::TestWithParam<TriangleCase> {};

TEST_P(PlaneOfTriangle, NormalOffsetAndArea) {
  const TriangleCase& c = GetParam();
  DecimPlane p;
  EXPECT_FLOAT_EQ(p.ofTriangle(c.p0, c.p1, c.p2), c.area);
  EXPECT_FLOAT_EQ(p.a, c.plane.a);
  EXPECT_FLOAT_EQ(p.b, c.plane.b);
  EXPECT_FLOAT_EQ(p.c, c.plane.c);
  EXPECT_FLOAT_EQ(p.d, c.plane.d);
}

INSTANTIATE_TEST_SUITE_P(Decim, PlaneOfTriangle, testing::ValuesIn(kTriangles),
                         [](const auto& info) { return std::string(info.param.name); });

void expectQuadric(const DecimQuadric& q, std::initializer_list<float> expected) {
  int i = 0;
  for (float v : expected) EXPECT_FLOAT_EQ(q.q[i++], v) << "q" << i - 1;
}

class DecimQuadricTest : public DecimTest {};

TEST_F(DecimQuadricTest, PlaneAndPointQuadrics) {
  DecimQuadric q;
  q.ofPlane({0, 0, 1, -2});
  expectQuadric(q, {0, 0, 0, 0, 0, 0, 0, 1, -2, 4});
  q.ofPoint({1, 2, 3}, 1);
  expectQuadric(q, {1, 0, 0, -1, 1, 0, -2, 1, -3, 14});
  DecimVec3 v{9, 9, 9};
  ASSERT_EQ(q.solveOptimum(v), 1);
  EXPECT_FLOAT_EQ(v.x, 1);
  EXPECT_FLOAT_EQ(v.y, 2);
  EXPECT_FLOAT_EQ(v.z, 3);
  EXPECT_FLOAT_EQ(q.errorAtOptimum(v), 0);
  EXPECT_FLOAT_EQ(q.errorAt({2, 2, 3}), 1);
}

TEST_F(DecimQuadricTest, SingularSystemIsRepairedByAPointTerm) {
  DecimQuadric x, y, q;
  x.ofPlane({1, 0, 0, 0});
  y.ofPlane({0, 1, 0, 0});
  q.sum(x, y);
  DecimVec3 v{7, 8, 9};
  EXPECT_EQ(q.solveOptimum(v), 0);
  EXPECT_TRUE(v.equals({7, 8, 9}));
  DecimQuadric point;
  point.ofPoint({5, 5, 5}, 1);
  q.addTo(point);
  ASSERT_EQ(q.solveOptimum(v), 1);
  EXPECT_FLOAT_EQ(v.x, 2.5f);
  EXPECT_FLOAT_EQ(v.y, 2.5f);
  EXPECT_FLOAT_EQ(v.z, 5);
}

// A zero first pivot needs the row swap: A = ((0 2 -2) (2 1 0) (-2 0 1)).
TEST_F(DecimQuadricTest, ZeroLeadingPivotTakesTheFirstLargestRow) {
  DecimQuadric q;
  const float b[3] = {1, -2, 3};
  const float values[10] = {0, 2, -2, b[0], 1, 0, b[1], 1, b[2], 0};
  for (int i = 0; i < 10; ++i) q.q[i] = values[i];
  DecimVec3 v{};
  ASSERT_EQ(q.solveOptimum(v), 1);
  // A v = -b.
  EXPECT_NEAR(2 * v.y - 2 * v.z, -b[0], 1e-5);
  EXPECT_NEAR(2 * v.x + v.y, -b[1], 1e-5);
  EXPECT_NEAR(-2 * v.x + v.z, -b[2], 1e-5);
}

}  // namespace
