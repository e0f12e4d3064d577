// Driver of the planar straight-line-graph triangulator for one polygon
// with holes.
#include <cstring>
#include <initializer_list>

#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/triangulate.h"
#include "geokern/vecmath.h"
#include "triangle_cgal.h"

namespace {

// How far inside a hole its seed point lies from the hole's first vertex.
constexpr double kHoleSeedOffset = 0.0001;

// A point just inside the hole of k points: its first vertex moved along
// the inward normal N x T (N the hole's own normal, T its tangent there).
void holeSeed(const POINT3D* hole, int k, double* seed) {
  POINT3D normal, tangent, inward;
  Normale_liste(&normal, hole, k);
  Tangente_POINT3D(&tangent, hole, k, 0, 0, 0);
  Produit_vect(&inward, &normal, &tangent);
  seed[0] = hole[0].x + kHoleSeedOffset * inward.x;
  seed[1] = hole[0].y + kHoleSeedOffset * inward.y;
}

// The triangulator's output blocks, untracked, released when the driver
// ends: also when a later allocation fails and a fatal error unwinds, which
// the host's release of the tool's blocks would not cover.  The hole and
// region lists are the input's.
struct OutputBlocks {
  triangulateio io;
  OutputBlocks() { std::memset(&io, 0, sizeof io); }
  ~OutputBlocks() {
    for (void* block : {static_cast<void*>(io.pointlist), static_cast<void*>(io.pointattributelist),
                        static_cast<void*>(io.pointmarkerlist), static_cast<void*>(io.trianglelist),
                        static_cast<void*>(io.triangleattributelist), static_cast<void*>(io.neighborlist),
                        static_cast<void*>(io.segmentlist), static_cast<void*>(io.segmentmarkerlist),
                        static_cast<void*>(io.edgelist), static_cast<void*>(io.edgemarkerlist),
                        static_cast<void*>(io.normlist)})
      FreeSafe(block);
  }
  OutputBlocks(const OutputBlocks&) = delete;
  OutputBlocks& operator=(const OutputBlocks&) = delete;
};

}  // namespace

int TriangleTriangulatePolygon(const int* contours, int nholes, POINT3D** points, int* pointCount,
                               int* pointCapacity, int (**triangles)[3], int* triangleCapacity) {
  triangulateio in;
  std::memset(&in, 0, sizeof in);
  const int outline = contours[0] > 0 ? contours[0] : 0;
  int total = outline;

  if (nholes > 0) in.holelist = static_cast<double*>(Alloc(2 * nholes, sizeof(double)));
  const int* list = contours + contours[0] + 1;
  for (int h = 0; h < nholes; ++h) {
    const int k = list[0] > 0 ? list[0] : 0;
    // A hole without vertices has no inside to seed.
    if (k > 0) holeSeed(*points + total, k, in.holelist + 2 * in.numberofholes++);
    total += k;
    list += list[0] + 1;
  }

  in.numberofpoints = total;
  in.pointlist = static_cast<double*>(Alloc(2 * total, sizeof(double)));
  for (int i = 0; i < total; ++i) {
    in.pointlist[2 * i] = (*points)[i].x;
    in.pointlist[2 * i + 1] = (*points)[i].y;
  }

  // The outline closed, then each hole closed, as zero-based index pairs.
  in.numberofsegments = total;
  in.segmentlist = static_cast<int*>(Alloc(2 * total, sizeof(int)));
  list = contours;
  for (int c = 0, start = 0, s = 0; c <= nholes; ++c) {
    const int k = list[0] > 0 ? list[0] : 0;
    for (int i = 0; i < k; ++i, ++s) {
      in.segmentlist[2 * s] = start + i;
      in.segmentlist[2 * s + 1] = start + (i + 1) % k;
    }
    start += k;
    list += list[0] + 1;
  }

  OutputBlocks output;
  triangulateio& out = output.io;
  // Without "e": the driver never reads the edge list.
  triangulate("pzY", &in, &out, nullptr);

  // Fewer points than given only after a fatal path that returned.
  *pointCount = out.numberofpoints >= total ? out.numberofpoints : total;
  if (out.numberofpoints > total) {
    if (*pointCapacity < out.numberofpoints) {
      *pointCapacity = out.numberofpoints + 1;
      *points = static_cast<POINT3D*>(Realloc(*points, *pointCapacity * int(sizeof(POINT3D))));
    }
    for (int i = 0; i < out.numberofpoints; ++i)
      (*points)[i] = {float(out.pointlist[2 * i]), float(out.pointlist[2 * i + 1]), 0.0f};
  }

  Free(in.holelist);
  Free(in.pointlist);
  Free(in.segmentlist);

  const int count = out.numberoftriangles;
  if (*triangleCapacity < count) {
    *triangleCapacity = count + 1;
    Free(*triangles);
    *triangles = static_cast<int(*)[3]>(Alloc(*triangleCapacity, 3 * sizeof(int)));
  }
  for (int t = 0; t < count; ++t)
    for (int j = 0; j < 3; ++j) (*triangles)[t][j] = out.trianglelist[3 * t + j] + 1;
  return count;
}
