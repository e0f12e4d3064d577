// Model matrices laid on points and objects, and the split of faces a
// projective matrix carries across infinity.
#include "generate/projective.h"

#include <cmath>
#include <limits>

#include "geokern/earclip.h"
#include "geokern/facettri.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/objgeom.h"
#include "sgbridge/j3d_generator.h"

bool J3DGenerator::projective(const SbMatrix& m) {
  return m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0 || m[3][3] != 1;
}

namespace sgbridge::projective {

namespace {

// Coordinate c (3: w) of the point (x, y, z, 1) times the row-vector matrix.
double homogeneous(const SbMatrix& m, double x, double y, double z, int c) {
  return x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c];
}

// The projective transform, point by point, of the generator's objects:
// groups of plain curves and shapes (no control records, no NURBS).
void applyProjective(GEN3D* obj, const SbMatrix& m) {
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) applyProjective(child, m);
    return;
  }
  if (!(obj->status & (kKindCurve | kKindShape))) return;
  auto* r = static_cast<REP3D*>(obj);
  const auto apply = [&m](POINT3D* p) { *p = transformed(m, SbVec3f(p->x, p->y, p->z)); };
  for (POINT3D& p : r->frame) apply(&p);
  for (int i = 0; i < r->numPts; ++i) apply(&r->points[i]);
}

// The triangles of one facet where it lies, as positions among its
// corners: Coin's split of a convex face, a fan from its first corner, and
// ears clipped from any other.  Empty when the facet gives fewer than one
// triangle per corner past the second.
std::vector<int> facetTriangles(const int* facet, const std::vector<POINT3D>& points) {
  const int n = facet[0];
  std::vector<int> corners;
  if (!FacetHasConcaveCorner(facet, points.data())) {
    for (int c = 1; c + 1 < n; ++c) corners.insert(corners.end(), {0, c, c + 1});
    return corners;
  }
  std::vector<POINT3D> ring(size_t(n), POINT3D{0, 0, 0});
  for (int c = 0; c < n; ++c) ring[size_t(c)] = points[size_t(facet[c + 1])];
  int count = 0;
  int* map = nullptr;
  int* triangles = Trianguler(ring.data(), n, &count, &map);
  if (count == n - 2)
    for (int t = 0; t < 3 * count; ++t) corners.push_back(map ? map[triangles[t]] : triangles[t]);
  Free(triangles);
  Free(map);
  return corners;
}

}  // namespace

POINT3D transformed(const SbMatrix& m, const SbVec3f& v) {
  if (!J3DGenerator::projective(m)) {
    SbVec3f out;
    m.multVecMatrix(v, out);
    return POINT3D{out[0], out[1], out[2]};
  }
  double out[4];
  for (int c = 0; c < 4; ++c) out[c] = homogeneous(m, v[0], v[1], v[2], c);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const double w = out[3];
  if (w == 0 || !std::isfinite(w)) return POINT3D{kInf, kInf, kInf};
  // A quotient past the float range becomes an infinity, never an
  // out-of-range conversion.
  const auto divided = [w](double x) {
    const double q = x / w;
    return std::fabs(q) <= double(std::numeric_limits<float>::max()) ? float(q) : kInf;
  };
  return POINT3D{divided(out[0]), divided(out[1]), divided(out[2])};
}

void applyObjectTransform(GEN3D* obj, const SbMatrix& m) {
  if (J3DGenerator::projective(m)) return applyProjective(obj, m);
  MAT4x4 k;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) k.m[r][c] = double(m[c][r]);
  ApplyMatrix2GEN3D(obj, &k);
}

bool splitAcrossInfinity(const SbMatrix& m, const std::vector<POINT3D>& points, const std::vector<int>& in,
                         const std::vector<int>* uvIn, std::vector<int>* out, std::vector<int>* uvOut,
                         int* numFacets) {
  std::vector<double> w(points.size());
  for (size_t i = 0; i < points.size(); ++i) w[i] = homogeneous(m, points[i].x, points[i].y, points[i].z, 3);
  const auto across = [&](const int* facet) {
    bool below = false, above = false;
    for (int c = 1; c <= facet[0]; ++c) {
      below |= w[size_t(facet[c])] < 0;
      above |= w[size_t(facet[c])] > 0;
    }
    return below && above && facet[0] > 3;
  };
  const bool withUvs = uvIn && uvIn->size() == in.size();
  std::vector<int> facets, uvs;
  int count = 0;
  bool split = false;
  for (size_t at = 0; at < in.size(); at += size_t(in[at]) + 1) {
    const int n = in[at];
    const std::vector<int> corners = across(&in[at]) ? facetTriangles(&in[at], points) : std::vector<int>{};
    if (corners.empty()) {
      facets.insert(facets.end(), in.begin() + long(at), in.begin() + long(at) + n + 1);
      if (withUvs) uvs.insert(uvs.end(), uvIn->begin() + long(at), uvIn->begin() + long(at) + n + 1);
      ++count;
      continue;
    }
    split = true;
    for (size_t t = 0; t < corners.size(); t += 3, ++count) {
      facets.push_back(3);
      if (withUvs) uvs.push_back(3);
      for (size_t c = t; c < t + 3; ++c) {
        facets.push_back(in[at + 1 + size_t(corners[c])]);
        if (withUvs) uvs.push_back((*uvIn)[at + 1 + size_t(corners[c])]);
      }
    }
  }
  if (!split) return false;
  *out = std::move(facets);
  if (withUvs) *uvOut = std::move(uvs);
  *numFacets = count;
  return true;
}

}  // namespace sgbridge::projective
