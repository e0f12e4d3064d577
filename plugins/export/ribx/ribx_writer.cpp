// The RenderMan RIB writer.
#include "ribx/ribx_writer.h"

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/object.h"
#include "geokern/query.h"
#include "geokern/vecmath.h"
#include "kyrelplatform/float_text.h"
#include "toolhost/toolhost.h"

namespace ribx {
namespace {

using kyrelplatform::FixedText;

// Host text of the progress caption.
constexpr int kProgressCaption = 43267;
// Scales a colour byte to RIB's 0 to 1 range: 255 becomes 1.000000, 0 stays 0.
constexpr double kByteToUnit = 1.0 / 255;

// Numbers with six decimals where those keep the value, more where they
// would not: knots as the doubles they are, the rest as floats.
FixedText real(double v) { return FixedText(v); }
FixedText knot(double v) { return FixedText(v, 6, kyrelplatform::Real::kDouble); }

// RIB takes the order, which is the degree plus one. A patch of degree 1 with two points in u
// therefore starts "NuPatch 2 2" and needs 2 + 2 = 4 knots. The first and last knot follow as the
// parameter range, so each knot vector must hold at least one entry.
void writePatch(kyrelplugin::OutputFile& out, const PATCH_NURBS& patch) {
  out.print("NuPatch %d %d [", patch.numPtsU, patch.degreeU + 1);
  for (int i = 0; i < patch.numKnotsU; ++i) out.print("%s ", knot(patch.knotsU[i]).c_str());
  out.print("] %s %s ", real(patch.knotsU[0]).c_str(), real(patch.knotsU[patch.numKnotsU - 1]).c_str());
  out.print("%d %d [", patch.numPtsV, patch.degreeV + 1);
  for (int i = 0; i < patch.numKnotsV; ++i) out.print("%s ", knot(patch.knotsV[i]).c_str());
  out.print("] %s %s ", real(patch.knotsV[0]).c_str(), real(patch.knotsV[patch.numKnotsV - 1]).c_str());
  // Homogeneous points with u varying fastest.
  out.put("\"Pw\" [\n");
  for (int j = 0; j < patch.numPtsV; ++j)
    for (int k = 0; k < patch.numPtsU; ++k) {
      // Control points and weights are indexed [u][v], so the inner loop steps from row to row.
      // The stored point is not yet multiplied by its weight: (1, 0, 0) with weight 2 is written
      // as 2 0 0 2.
      const POINT3D& p = patch.ctrlPts[k][j];
      const double w = patch.weights[k][j];
      out.print("%s %s %s %s\n", real(p.x * w).c_str(), real(p.y * w).c_str(), real(p.z * w).c_str(), real(w).c_str());
    }
  out.put("]\n");
}

void writePolygons(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh) {
  out.put("PointsGeneralPolygons [");
  // One loop per facet: each polygon is a single outline without holes.
  for (int f = 0; f < mesh.facetCount; ++f) out.put("1 ");
  out.put("]\n[");
  // facets is a flat list in which each facet is its corner count followed by that many point
  // indices, and facetLen counts all these integers. In {3, 0, 1, 2, 3, 0, 2, 3} the steps of
  // count + 1 land on entries 0 and 4 and stop at 8.
  for (const int32_t *facet = mesh.facets, *end = facet + mesh.facetLen; facet < end; facet += *facet + 1)
    out.print("%d ", *facet);
  out.put("]\n[");
  for (const int32_t *facet = mesh.facets, *end = facet + mesh.facetLen; facet < end; facet += *facet + 1)
    for (int c = 1; c <= *facet; ++c) out.print("%d ", facet[c]);
  out.put("]\n\"P\"\n[");
  // All points go out in mesh order, used or not, because the indices above refer to these
  // positions.
  for (int i = 0; i < mesh.pointCount; ++i)
    out.print("%s %s %s\n", real(mesh.points[i].x).c_str(), real(mesh.points[i].y).c_str(), real(mesh.points[i].z).c_str());
  out.put("]\n\"N\"\n[");
  // The block belongs to this function. It is null only when there are no points, and then the
  // loop below does not read it.
  POINT3D* normals = vertexNormals(mesh);
  for (int i = 0; i < mesh.pointCount; ++i)
    out.print("%s %s %s\n", real(normals[i].x).c_str(), real(normals[i].y).c_str(), real(normals[i].z).c_str());
  Free(normals);
  out.put("]\n");
}

// Writes one shape's attribute block.  False when its export mesh cannot
// be made.
bool writeShape(kyrelplugin::OutputFile& out, ARRAY all, GEN3D* shape) {
  // The mesh is made before anything is written, so a failure leaves no half-open attribute block.
  EXPORT_MESH* mesh = Generate_New(shape, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!mesh) return false;
  out.put("AttributeBegin\n");
  out.print("Attribute \"identifier\" \"name\" [%s]\n", ribString(ioGetUniqueName(all, shape)).c_str());
  out.print("Color [%s %s %s]\n", real(shape->rgb[0] * kByteToUnit).c_str(), real(shape->rgb[1] * kByteToUnit).c_str(),
            real(shape->rgb[2] * kByteToUnit).c_str());
  writeGeometry(out, *mesh);
  out.put("AttributeEnd\n");
  Generate_Close(mesh);
  return true;
}

}  // namespace

// Null text gives an empty pair of quotes. The test for control bytes compares as unsigned, so
// bytes from 0x80 up are copied unchanged even where char is signed.
std::string ribString(const char* text) {
  std::string s = "\"";
  for (const char* c = text ? text : ""; *c; ++c) {
    // A line end or tab inside the quotes would reach the renderer raw.
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) {
      s += ' ';
      continue;
    }
    if (*c == '"' || *c == '\\') s += '\\';
    s += *c;
  }
  return s + "\"";
}

POINT3D* vertexNormals(const EXPORT_MESH& mesh) {
  if (mesh.pointCount <= 0) return nullptr;
  auto* sums = static_cast<POINT3D*>(Alloc(mesh.pointCount, sizeof(POINT3D)));
  // Adds each facet's normal to all its corners. The sums are never cleared here, so they rely on
  // Alloc returning zeroed memory.
  for (const int32_t *facet = mesh.facets, *end = facet + mesh.facetLen; facet < end; facet += *facet + 1) {
    POINT3D n;
    Normal_facet(&n, mesh.points, facet);
    for (int c = 1; c <= *facet; ++c) {
      POINT3D& s = sums[facet[c]];
      s = POINT3D{s.x + n.x, s.y + n.y, s.z + n.z};
    }
  }
  // Two facets with normals (0, 0, 1) and (0, 1, 0) sum to (0, 1, 1), which becomes (0,
  // 0.70710677, 0.70710677).
  for (int i = 0; i < mesh.pointCount; ++i) Normalize_POINT3D(&sums[i]);
  return sums;
}

void writeGeometry(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh) {
  if (mesh.patch) writePatch(out, *mesh.patch);
  else if (mesh.facetCount > 0) writePolygons(out, mesh);
}

bool writeRib(ARRAY shapes, const char* path) {
  ARRAY all = dataGetShapesArray(shapes);
  const int n = arraySize(all);
  _KRUN_InitWait(kProgressCaption, 1, n, 0);
  kyrelplugin::OutputFile out;
  bool ok = out.open(UnixPath2MsDOSPath(path));
  if (ok) {
    out.put("WorldBegin\n");
    // The first shape that fails ends the loop. Curves are skipped but still advance the progress
    // count.
    for (int i = 0; i < n && ok; ++i) {
      _KRUN_DoWait(i);
      auto* shape = static_cast<GEN3D*>(all[i]);
      if (!(shape->status & kKindCurve)) ok = writeShape(out, all, shape);
    }
    out.put("WorldEnd\n");
    // commit runs only after every shape has succeeded; the progress display and the array are
    // released on either outcome.
    ok = ok && out.commit();
  }
  _KRUN_CloseWait();
  Free(all);
  return ok;
}

}  // namespace ribx
