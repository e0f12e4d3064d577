// The hand-off of separate triangles, single polygons and bilinear patches
// to the triangle strip road.  Strips are not built yet: every sub-part
// takes the failure road (separate triangles write nothing; polygons and
// surfaces are written by their own rules).
#include "report.h"
#include "sgbridge/writer.h"
#include "writer_state.h"

bool TriangulateSubPart(WrSubPart* subPart) {
  if (subPart->type == WR_TRIANGLES) ReportError(kErrUnexpected, "TriangulateSubPart", "triangle strips not built", 0);
  return false;
}
