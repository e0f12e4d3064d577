// The hand-off of separate triangles, single polygons and bilinear patches
// to the triangle strip road: what comes back replaces the sub-part's lists
// and the sub-part is written as a triangle strip set.
#include "report.h"
#include "setlist.h"
#include "sgbridge/writer.h"
#include "strip.h"
#include "writer_state.h"

namespace {

// Separate triangles: welded and joined into strips; per-triangle normals
// follow the strip order (dropped when they are not one per triangle).
bool stripTriangles(WrSubPart* sp) {
  ArrayList *points = nullptr, *lengths = nullptr, *normals = nullptr;
  if (!GetTriStri(sp->vertices, sp->normals, &points, &lengths, &normals)) return false;
  if (sp->vertices) DestroyArrayList(sp->vertices);
  if (sp->normals) DestroyArrayList(sp->normals);
  sp->vertices = points;
  sp->sets = lengths;
  sp->normals = normals;
  sp->type = WR_TRIANGLESTRIPSET;
  return true;
}

}  // namespace

bool TriangulateSubPart(WrSubPart* sp) {
  switch (sp->type) {
    case WR_TRIANGLES: return stripTriangles(sp);
    default: return false;  // polygons and surfaces: written by their own rules
  }
}
