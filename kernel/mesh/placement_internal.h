// Shared by the placements of copies along paths and over meshes: the
// group of the results for a group target's children, and the progressive
// scale of copies placed along a path.
//
// Progressive scale: the wanted scale
// grows linearly with the length run along the path, from 1 at the first
// point to the given scale at the end.  Copies made from the previous copy
// take it incrementally (their wanted scale over the previous copy's);
// copies made from the shape itself take the wanted scale as it is.
#pragma once

#include <cmath>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/normals.h"
#include "geokern/scale.h"
#include "geokern/vecmath.h"
#include "mesh_internal.h"

namespace geokern {

// The length record of one placement: path length, length run so far, the
// wanted scale of the current copy and of the previous one.
class ProgressiveScale {
 public:
  ProgressiveScale(const REP3D* path, double scale, bool incremental)
      : path_(path),
        scale_(scale),
        incremental_(incremental),
        total_(float(Longueur_courbe(path->points, path->numPts, (path->status & kStatusOpen) ? 0 : 1))) {}

  // Scales copy i about its path point and runs the path on to the next.
  void apply(GEN3D* copy, int i) {
    if (scale_ == 1.0) return;
    if (i == 0) {
      current_ = 1.0f;
    } else {
      // A path too short to run along keeps every copy at its size.
      const double run = total_ < kEpsilon ? 0.0 : double(accumulated_) / total_;
      current_ = float((scale_ - 1) * run + 1);
      // After a copy shrunk to nothing, the factor cannot restore a size.
      double factor = current_;
      if (incremental_) factor = std::fabs(previous_) < kEpsilon ? 1.0 : double(current_) / previous_;
      const POINT3D f{float(factor), float(factor), float(factor)};
      Expand_GEN3D(copy, &path_->points[i], &f, 0);
    }
    if (total_ - accumulated_ > kEpsilon && i + 1 < path_->numPts)
      accumulated_ = float(accumulated_ + Distance3D(&path_->points[i], &path_->points[i + 1]));
    if (incremental_) previous_ = current_;
  }

  float current() const { return current_; }

 private:
  const REP3D* path_;
  double scale_;
  bool incremental_;
  float total_;
  float accumulated_ = 0.0f;
  float current_ = 1.0f;
  float previous_ = 1.0f;
};

// A new group (header from the target) of the results of place(child) for
// the target's children, in order; children giving null are left out.  Null
// when none gives a result.
template <class Place>
GEN3D* groupOfChildResults(GEN3D* target, Place place) {
  ARRAY results = nullptr;
  for (GEN3D* c = asGroup(target)->child; c; c = c->next)
    if (GEN3D* r = place(c)) results = arrayAddEntry(results, r);
  if (!results) return nullptr;
  GROUP3D* group = asGroup(Init_GEN3D(kKindGroup, target));
  GEN3D** link = &group->child;
  for (int i = 0; i < arraySize(results); ++i) {
    *link = static_cast<GEN3D*>(results[i]);
    link = &(*link)->next;
  }
  *link = nullptr;
  Free(results);
  Update_Box_GEN3D(group);
  return group;
}

}  // namespace geokern
