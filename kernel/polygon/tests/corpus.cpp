/*
 * Reads test polygons from text files or builds them with a generator, flattens them into point
 * and index lists, and judges the triangles made from them. The flat forms number vertices contour
 * after contour, so an index from one list fits the points of the other. The judging relies on
 * contour direction: holes run clockwise, so their signed areas subtract from the outline's.
 */
#include "corpus.h"

#include "polygon_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace polytest {

int Polygon::vertexCount() const {
  int n = 0;
  for (const auto& c : contours) n += int(c.size());
  return n;
}

int Polygon::distinctVertices() const {
  std::set<std::pair<float, float>> seen;
  for (const auto& c : contours)
    for (const POINT3D& p : c) seen.insert({p.x, p.y});
  return int(seen.size());
}

std::vector<POINT3D> Polygon::points() const {
  std::vector<POINT3D> all;
  for (const auto& c : contours) all.insert(all.end(), c.begin(), c.end());
  return all;
}

std::vector<int> Polygon::contourLists() const {
  std::vector<int> lists;
  int next = 0;
  for (const auto& c : contours) {
    // Contours of 4 and 3 points give 4 0 1 2 3 3 4 5 6: the numbering runs on from one contour to
    // the next.
    lists.push_back(int(c.size()));
    for (size_t k = 0; k < c.size(); ++k) lists.push_back(next++);
  }
  return lists;
}

std::vector<int> Polygon::bridgedRing() const { return polytest::bridgedRing(contours); }

double signedArea(const std::vector<POINT3D>& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const POINT3D& a = ring[i];
    const POINT3D& b = ring[(i + 1) % ring.size()];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum / 2;
}

double signedArea(const Triangle& t) { return signedArea(std::vector<POINT3D>{t.a, t.b, t.c}); }

double Polygon::area() const {
  double sum = 0;
  for (const auto& c : contours) sum += signedArea(c);
  return sum;
}

bool Polygon::inside(double x, double y) const {
  bool in = false;
  for (const auto& c : contours) {
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      const double xi = c[i].x, yi = c[i].y, xj = c[j].x, yj = c[j].y;
      // Testing both ends with the same strict comparison keeps the parity right when the ray
      // meets a vertex. It also skips level edges, so yj - yi is not zero in the division.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
  }
  return in;
}

Polygon loadPolygon(const std::string& name) {
  Polygon p;
  p.name = name;
  std::ifstream in(std::string(KYREL_TEST_DATA) + "/" + name + ".txt");
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "check") {
      words >> word;
      p.exactCount = word == "count";
    } else if (word == "outline" || word == "hole") {
      int n = 0;
      words >> n;
      std::vector<POINT3D> c(n);
      for (POINT3D& q : c) {
        // The n vertex lines are read as they come, so a comment or blank line among them would be
        // taken for a vertex.
        std::getline(in, line);
        std::istringstream xy(line);
        xy >> q.x >> q.y;
        q.z = 0;
      }
      p.contours.push_back(c);
    }
  }
  return p;
}

std::vector<std::string> corpusNames() {
  return {"convex", "comb", "spiral", "hole1", "holes3", "collinear", "duplicates"};
}

void expectTriangulation(const Polygon& p, const std::vector<Triangle>& triangles) {
  if (p.exactCount) {
    // Each hole adds two triangles: a square with a square hole has 8 vertices and gives 8 - 2 + 2
    // = 8.
    EXPECT_EQ(int(triangles.size()), p.distinctVertices() - 2 + 2 * p.holes()) << p.name;
  }
  const double area = p.area();
  const double tolerance = 1e-4 * std::fabs(area) + 1e-6;
  double sum = 0;
  int clockwise = 0, outside = 0;
  for (const Triangle& t : triangles) {
    const double a = signedArea(t);
    sum += a;
    if (a < -tolerance) ++clockwise;
    // A sliver's centroid can lie on the boundary, where the even-odd test may go either way, so
    // slivers count towards the area only.
    if (std::fabs(a) <= tolerance) continue;
    const double cx = (double(t.a.x) + t.b.x + t.c.x) / 3, cy = (double(t.a.y) + t.b.y + t.c.y) / 3;
    if (!p.inside(cx, cy)) ++outside;
  }
  EXPECT_EQ(clockwise, 0) << p.name;
  EXPECT_EQ(outside, 0) << p.name;
  EXPECT_NEAR(sum, area, tolerance) << p.name;
}

Polygon waveWithHoles(int n, int holes) {
  Polygon p;
  p.name = "wave" + std::to_string(n) + "h" + std::to_string(holes);
  p.contours = wavePolygon(n, holes);
  return p;
}

}  // namespace polytest
