// Triangular patch grids: compaction, numbering, triangles and interior edges.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/patch.h"

namespace {

// The square table a caller fills for n steps: boundary indices 0, 1, ...
// assigned to the positions of sides 1, 2 and 3; positions[idx] = (i, j).
struct Lattice {
  int n;
  std::vector<int> square;
  std::map<int, std::pair<int, int>> where;
  int next = 0;
  explicit Lattice(int steps) : n(steps), square(size_t((steps + 1) * (steps + 1)), -1) {
    for (int j = 0; j <= n; ++j) put(0, j, j);               // side 1
    for (int i = 1; i <= n; ++i) put(i, n, n - i);           // side 2, row i at column n
    for (int i = 1; i <= n; ++i) put(i, 0, 0);               // side 3
  }
  void put(int i, int col, int j) {
    auto found = std::find_if(where.begin(), where.end(), [&](auto& w) { return w.second == std::make_pair(i, j); });
    const int idx = found != where.end() ? found->first : next++;
    where[idx] = {i, j};
    square[size_t(i * (n + 1) + col)] = idx;
  }
};

TEST(TriGrid, CountsAndOrientationOfEveryTriangle) {
  for (int n : {1, 2, 3, 4, 6}) {
    SCOPED_TRACE(n);
    Lattice l(n);
    const int boundary = l.next, interior = (n - 1) * (n - 2) / 2;
    std::vector<int> facets(size_t(4 * n * n), -7), edges(size_t(3 * n * (n - 1)), -7);
    GenTriBezierSurfTopo(l.square.data(), boundary, n, facets.data(), edges.data());

    // Interior positions are numbered row by row, after the boundary.
    int expect = boundary;
    auto rowStart = [n](int i) { return i * (n + 1) - i * (i - 1) / 2; };
    for (int i = 1; i < n; ++i)
      for (int j = 1; j < n - i; ++j) {
        EXPECT_EQ(l.square[size_t(rowStart(i) + j)], expect);
        l.where[expect++] = {i, j};
      }
    EXPECT_EQ(expect, boundary + interior);

    // Every triangle turns counter-clockwise in (j, i) coordinates, covers
    // area 1/2, and every edge is shared by two triangles unless it lies
    // on the border (used once, never written as interior).
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < n * n; ++t) {
      const int* f = &facets[size_t(4 * t)];
      ASSERT_EQ(f[0], 3);
      auto p = [&](int k) { return l.where.at(f[k]); };
      const double cross = double(p(2).second - p(1).second) * (p(3).first - p(1).first) -
                           double(p(2).first - p(1).first) * (p(3).second - p(1).second);
      EXPECT_EQ(std::abs(cross), 1.0);
      EXPECT_GT(cross, 0) << "triangle " << t;  // turns as corners 1, 2, 3 do
      for (int k = 1; k <= 3; ++k) {
        const int a = f[k], b = f[k % 3 + 1];
        ++uses[{std::min(a, b), std::max(a, b)}];
      }
    }
    std::set<std::pair<int, int>> inner;
    for (auto& [e, count] : uses) {
      if (count == 2) {
        inner.insert(e);
      } else {
        EXPECT_EQ(count, 1);
      }
    }
    std::set<std::pair<int, int>> written;
    for (size_t k = 0; k < edges.size(); k += 2)
      written.insert({std::min(edges[k], edges[k + 1]), std::max(edges[k], edges[k + 1])});
    EXPECT_EQ(written.size(), edges.size() / 2) << "an edge written twice";
    EXPECT_EQ(written, inner);
  }
}

}  // namespace
