// The trimmed-patch mesher's triangulation: a constrained Delaunay
// triangulation of the plane, the loops its constraints, built and emitted
// in trimmed_triangulation.cpp, its inside marked in trimmed_inside.cpp and
// refined where the surface leaves its triangles in trimmed_refine.cpp.
// Internal to the mesher (trimmed_mesh.h).
#pragma once

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cstddef>
#include <vector>

#include "nurbs/trimmed_mesh.h"
#include "nurbs/trimmed_surface.h"

namespace trimmed {

struct VertexInfo {
  int index = -1;  // output number, -1 until a kept triangle uses it
  bool evaluated = false;
  POINT3D point{};  // on the surface once evaluated
};
struct FaceInfo {
  bool inside = false;
  bool odd = false;  // inside an odd number of loops
  int seen = 0;  // the walk that last reached it
  // The refinement round that last checked each edge (opposite corner i).
  int edgeRound[3] = {0, 0, 0};
  // The surface over each edge's middle and the edge's ends (anticlockwise
  // round the face) it was found for: an edge keeps it while it stands,
  // whichever face beside it checks it in whichever round.
  POINT3D middle[3] = {};
  const void* middleEnds[3][2] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
};

using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexInfo, Kernel>;
using FaceInfoBase = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Exact predicates let crossing or overlapping loops meet at new vertices;
// the plus layer counts the loops through each edge for the parity.
using Cdt = CGAL::Constrained_triangulation_plus_2<
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>>;

class Mesher {
 public:
  // tolerance: how far, on the surface, the mesh may leave it at the
  // points it checks; budget: the points refinement may add.
  Mesher(const Surface& surface, double tolerance, size_t budget)
      : surface_(surface), tolerance_(tolerance), budget_(budget) {}

  // The grid points and the loops (lines in the plane) triangulated, the
  // inside marked.  The domain's rectangle, when given, is one more loop:
  // inside it the parity of the trimming loops is the opposite of the
  // count's.  False when the loops cross each other too often.
  bool build(const std::vector<Point>& grid, const std::vector<std::vector<Point>>& loops,
             const std::vector<Point>& domainLoop);
  // Vertices added where the surface leaves the inside triangles, round
  // after round, within the budget (trimmed_refine.cpp).
  void refine();
  // The kept triangles, anticlockwise in the parameter plane, into out;
  // triangles that a pole or a fold flattens onto a segment on the surface
  // are left out.  False when none is kept.
  bool emit(TrimmedMesh* out);

 private:
  struct Split {
    Cdt::Vertex_handle a, b;
    POINT3D middle;
  };

  // Triangulation (trimmed_triangulation.cpp).
  bool constrain(const std::vector<Point>& line, size_t points);
  const POINT3D& pointOf(Cdt::Vertex_handle v);
  POINT3D surfaceAt(const Point& p) const { return surface_.at(surface_.uOf(p), surface_.vOf(p)); }

  // Inside marking (trimmed_inside.cpp).
  bool inDomain(Cdt::Face_handle f) const;
  bool crossesLoops(Cdt::Face_handle f, int i) const;
  void setParity(Cdt::Face_handle f, bool odd);
  std::vector<Cdt::Face_handle> facesAround(const std::vector<Cdt::Vertex_handle>& added);
  std::vector<Cdt::Face_handle> markInside(const std::vector<Cdt::Face_handle>& faces);

  // Refinement (trimmed_refine.cpp).
  double offFaces(const POINT3D& m, Cdt::Face_handle f, int i);
  const POINT3D& middleOf(Cdt::Face_handle f, int i);
  void splitAtMiddle(const Split& e, std::vector<Cdt::Vertex_handle>* added);
  bool keepsTurning(Cdt::Face_handle f, int i, const Point& m) const;

  const Surface& surface_;
  double tolerance_;
  size_t budget_;  // points refinement may still add
  bool clipped_ = false;
  int walk_ = 0;
  int edgeRound_ = 0;
  Cdt cdt_;
};

}  // namespace trimmed
