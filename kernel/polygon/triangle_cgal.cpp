// The Triangle library's entry point over CGAL's constrained Delaunay
// triangulation.  CGAL stays inside this translation unit; no exception
// leaves it except the kernel's own fatal error.
#include "triangle_cgal.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <numeric>
#include <vector>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "layer_foundation.h"

namespace {

// With and without the edge list.
constexpr char kSwitchesWithEdges[] = "pzeY";
constexpr char kSwitches[] = "pzY";

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

struct VertexInfo {
  int index = -1;  // output point number; -1 until numbered
};
struct FaceInfo {
  bool removed = false;  // outside the segments or in a hole
};

using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, Kernel>;
using FaceInfoBase = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Exact predicates let crossing segments meet at a new vertex.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using Point = Cdt::Point;

// The triangulation and what it yields beyond the input's points: the
// points where segments cross, and the edges when they are asked for.  The
// triangles go from the triangulation straight to the record.
struct Mesh {
  Cdt cdt;
  std::vector<double> points;  // x, y of the points after the input's
  std::vector<int> edges;
};

// A refusal of the input, carried to the fatal-error path with its text.
struct BadInput {
  const char* text;
};

// True when the switches ask for the edge list.
bool validate(const char* switches, const triangulateio& in) {
  if (!switches || (std::strcmp(switches, kSwitches) != 0 && std::strcmp(switches, kSwitchesWithEdges) != 0))
    throw BadInput{"triangulate: unsupported switches"};
  if (in.numberofpoints < 0 || in.numberofsegments < 0 || in.numberofholes < 0 ||
      (in.numberofpoints && !in.pointlist) || (in.numberofsegments && !in.segmentlist) ||
      (in.numberofholes && !in.holelist))
    throw BadInput{"triangulate: malformed input record"};
  for (int k = 0; k < 2 * in.numberofpoints; ++k)
    if (!std::isfinite(in.pointlist[k])) throw BadInput{"triangulate: non-finite point coordinate"};
  for (int k = 0; k < 2 * in.numberofholes; ++k)
    if (!std::isfinite(in.holelist[k])) throw BadInput{"triangulate: non-finite hole coordinate"};
  for (int k = 0; k < 2 * in.numberofsegments; ++k)
    if (in.segmentlist[k] < 0 || in.segmentlist[k] >= in.numberofpoints)
      throw BadInput{"triangulate: segment end out of range"};
  return std::strcmp(switches, kSwitchesWithEdges) == 0;
}

// Removes the faces reachable from `seed` without crossing a segment.
void eatFrom(Cdt::Face_handle seed, std::vector<Cdt::Face_handle>& pending) {
  if (seed->info().removed) return;
  seed->info().removed = true;
  pending.push_back(seed);
  while (!pending.empty()) {
    const Cdt::Face_handle f = pending.back();
    pending.pop_back();
    for (int i = 0; i < 3; ++i) {
      const Cdt::Face_handle n = f->neighbor(i);
      if (n->info().removed || f->is_constrained(i)) continue;
      n->info().removed = true;
      pending.push_back(n);
    }
  }
}

void triangulateGraph(const triangulateio& in, bool withEdges, Mesh& mesh) {
  Cdt& cdt = mesh.cdt;
  const int n = in.numberofpoints;
  std::vector<Point> points;
  points.reserve(n);
  for (int i = 0; i < n; ++i) points.emplace_back(in.pointlist[2 * i], in.pointlist[2 * i + 1]);

  // Inserted in a spatially sorted order: contour order (points on a
  // circle, say) makes incremental Delaunay insertion quadratic.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  using SortTraits = CGAL::Spatial_sort_traits_adapter_2<Kernel, CGAL::Pointer_property_map<Point>::type>;
  CGAL::spatial_sort(order.begin(), order.end(), SortTraits(CGAL::make_property_map(points)));
  std::vector<Cdt::Vertex_handle> vertex(n);
  Cdt::Face_handle hint;
  for (std::size_t i : order) {
    vertex[i] = cdt.insert(points[i], hint);
    hint = vertex[i]->face();
  }
  // A repeated point is one vertex: it keeps the number of its first copy.
  for (int i = 0; i < n; ++i)
    if (vertex[i]->info().index < 0) vertex[i]->info().index = i;

  for (int s = 0; s < in.numberofsegments; ++s) {
    const Cdt::Vertex_handle a = vertex[in.segmentlist[2 * s]], b = vertex[in.segmentlist[2 * s + 1]];
    if (a != b) cdt.insert_constraint(a, b);
  }

  // Like Triangle: eat from the outside inward, then from each hole point,
  // stopping at segments.
  std::vector<Cdt::Face_handle> pending;
  for (Cdt::Face_handle f : cdt.all_face_handles())
    if (cdt.is_infinite(f)) eatFrom(f, pending);
  for (int h = 0; h < in.numberofholes; ++h) {
    const Cdt::Face_handle f = cdt.locate(Point(in.holelist[2 * h], in.holelist[2 * h + 1]));
    if (f != Cdt::Face_handle() && !cdt.is_infinite(f)) eatFrom(f, pending);
  }

  int next = n;
  for (Cdt::Vertex_handle v : cdt.finite_vertex_handles()) {
    if (v->info().index >= 0) continue;
    v->info().index = next++;
    mesh.points.push_back(v->point().x());
    mesh.points.push_back(v->point().y());
  }
  if (!withEdges) return;
  for (const Cdt::Edge& e : cdt.finite_edges()) {
    const Cdt::Face_handle f = e.first, g = f->neighbor(e.second);
    if (f->info().removed && g->info().removed) continue;
    mesh.edges.push_back(f->vertex(Cdt::cw(e.second))->info().index);
    mesh.edges.push_back(f->vertex(Cdt::ccw(e.second))->info().index);
  }
}

template <class T>
T* copyOut(const T* data, size_t count) {
  if (!count) return nullptr;
  T* block = static_cast<T*>(AllocSafe(int(count), sizeof(T)));
  std::memcpy(block, data, count * sizeof(T));
  return block;
}

void writeRecord(const triangulateio& in, const Mesh& mesh, triangulateio* out) {
  const size_t inputCoordinates = 2 * size_t(in.numberofpoints);
  out->numberofpoints = in.numberofpoints + int(mesh.points.size() / 2);
  out->pointlist = static_cast<double*>(AllocSafe(out->numberofpoints * 2, sizeof(double)));
  if (inputCoordinates) std::memcpy(out->pointlist, in.pointlist, inputCoordinates * sizeof(double));
  if (!mesh.points.empty())
    std::memcpy(out->pointlist + inputCoordinates, mesh.points.data(), mesh.points.size() * sizeof(double));
  out->numberofcorners = 3;
  int count = 0;
  for (Cdt::Face_handle f : mesh.cdt.finite_face_handles()) count += !f->info().removed;
  out->numberoftriangles = count;
  if (count) {
    out->trianglelist = static_cast<int*>(AllocSafe(3 * count, sizeof(int)));
    int* corner = out->trianglelist;
    for (Cdt::Face_handle f : mesh.cdt.finite_face_handles())
      if (!f->info().removed)
        for (int i = 0; i < 3; ++i) *corner++ = f->vertex(i)->info().index;
  }
  out->numberofedges = int(mesh.edges.size() / 2);
  out->edgelist = copyOut(mesh.edges.data(), mesh.edges.size());
}

}  // namespace

void triangulate(const char* switches, triangulateio* in, triangulateio* out, triangulateio* /*vorout*/) {
  out->holelist = in->holelist;
  out->numberofholes = in->numberofholes;
  out->regionlist = in->regionlist;
  out->numberofregions = in->numberofregions;

  // The text of a failure; no allocation happens while it is written.
  char failure[256] = "";
  bool outOfMemory = false;
  Mesh mesh;
  try {
    const bool withEdges = validate(switches, *in);
    triangulateGraph(*in, withEdges, mesh);
  } catch (const BadInput& bad) {
    std::snprintf(failure, sizeof failure, "%s", bad.text);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::exception& e) {
    std::snprintf(failure, sizeof failure, "triangulate: %s", e.what());
  } catch (...) {
    std::snprintf(failure, sizeof failure, "triangulate: triangulation failed");
  }
  if (outOfMemory) {
    garbyTryToRaise(geokern::messageText(kMsgOutOfMemory));
    return;
  }
  if (failure[0]) {
    garbyTryToRaise(failure);
    return;
  }
  writeRecord(*in, mesh, out);
}
