// The driver's side of the Flash writer: a kernel object projected with
// the current view into a shape of the frame, the geometry that
// swfkit/flash_writer.h leaves to its caller (units: twips, y down):
// - the current view's viewport is scaled into the frame (the smaller of
//   the two ratios) and centred;
// - facets with a point nearer than the view's near plane are left out,
//   as are lines with such an end;
// - facets are filled in painter's order (farthest first by their mean
//   depth) with the shape's colour: flat in FlashFile::kFlat, otherwise
//   darkened with depth, the nearest facet at full colour and the farthest
//   at half;
// - lines are drawn over the fills, each edge of the shape once:
//   silhouette (an edge of one facet, or between a facet turned to the eye
//   and one turned away, and every edge of a curve) at the silhouette
//   size; creases (facets meeting at more than the crease angle, or three
//   facets and more) and, when shown, the other internal edges at one
//   pixel; an edge between two facets both turned away is hidden;
// - the shape's depth is the mean depth of its points in front of the near
//   plane.
#pragma once

#include "geokern/object.h"
#include "swfkit/flash_writer.h"

namespace swfdrv {

// The object (curve or shape) as the current view shows it in the frame;
// false when there is no view or nothing of it is drawn.
bool drawShape(REP3D* obj, const swfkit::DrawOptions& options, swfkit::ShapeDrawing* out);

// The writer's writeShape for an object of the view: the object drawn with
// the writer's options and handed over under its name.  A null object, one
// that is neither curve nor shape or lies beyond the view, and one of
// which nothing is drawn go over as an empty drawing, which the writer
// logs and refuses.  The writer's answer.
bool writeShape(swfkit::FlashWriter* writer, REP3D* shape);

}  // namespace swfdrv
