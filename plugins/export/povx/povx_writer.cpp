// The POV-Ray writer.
#include "povx/povx_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "geokern/window.h"
#include "kyrelplugin/file_space.h"
#include "kyrelplatform/float_text.h"
#include "toolhost/toolhost.h"

namespace povx {
namespace {

constexpr float kByteToUnit = 1.0f / 255;
// The language version the scene is written in, and its working gamma:
// colours and light are taken in the output file's own sRGB space, so that
// POV-Ray writes the shaded values as they are, as it did for the scenes
// of its version 3 that named neither.
constexpr const char* kSceneSettings = "#version 3.7;\nglobal_settings { assumed_gamma srgb }\n\n";
constexpr float kDefaultAmbient = 0.4f;
constexpr float kDefaultDiffuseCoef = 0.6f;
// Reals are written with at least four decimals, and as many more as it
// takes to read back as the same float: a part modelled in small numbers
// (a millimetre file read into inches) keeps its shape instead of
// snapping to a 0.0001 grid.
constexpr int kDecimals = 4;
// A split normal is a unit vector; one whose components all stay below
// half a step of four decimals is the zero normal of a corner the
// generator could not give one, which POV-Ray cannot normalise.
constexpr double kZeroNormal = 0.5e-4;
// The camera's own up before look_at turns it: with a right along -x and
// POV-Ray's default direction +z it makes the camera's frame right-handed,
// as the scene is, and look_at keeps that hand.  look_at then turns the
// camera about the sky, which takes the view's up; an up along the view's
// up instead would turn the hand over for a view whose up points down.
constexpr POINT3D kCameraFrameUp = {0, 1, 0};
// The sizes of scene POV-Ray draws as they come: below about 1e-5 it
// refuses a camera whose look_at is that near its location and loses the
// intersections, beyond about 1e6 (an eye 1e7 away) it hits nothing.  A
// scene outside these, well inside those limits, is written in a frame
// scaled by a power of ten that brings its size to between 1 and 10.
constexpr double kPlainSizeLow = 1e-2;
constexpr double kPlainSizeHigh = 1e5;

kyrelplatform::FixedText real(double v) { return kyrelplatform::FixedText(v, kDecimals); }

// The value POV-Ray reads back from the written text.
double readBack(double v) {
  const kyrelplatform::FixedText t = real(v);
  double back = 0;
  std::from_chars(t.c_str(), t.c_str() + std::strlen(t.c_str()), back);
  return back;
}

// "<x, y, z>" with each real as the writer prints it.
std::string vectorText(double x, double y, double z) {
  return std::string("<") + real(x).c_str() + ", " + real(y).c_str() + ", " + real(z).c_str() + ">";
}
std::string vectorText(const POINT3D& p) { return vectorText(p.x, p.y, p.z); }

void printPoint(kyrelplugin::OutputFile& out, const char* format, const POINT3D& p) {
  out.print(format, vectorText(p).c_str());
}

POINT3D scaled(const POINT3D& p, double scale) {
  return POINT3D{float(p.x * scale), float(p.y * scale), float(p.z * scale)};
}

bool printsAsZero(const POINT3D& n) {
  return std::fabs(n.x) < kZeroNormal && std::fabs(n.y) < kZeroNormal && std::fabs(n.z) < kZeroNormal;
}

// The triangles of a facet as positions in the facet list (the corners
// themselves); a quadrangle gives two, a larger facet its first.
struct Triangle {
  int corner[3];
};

int trianglesOf(const int32_t* facet, int position, Triangle out[2]) {
  const int k = *facet;
  if (k <= 2) return 0;
  const int c1 = position + 1, c2 = position + 2, c3 = position + 3;
  out[0] = {{c1, c2, c3}};
  if (k != 4) return 1;
  out[1] = {{c3, position + 4, c1}};
  return 2;
}

// Not degenerate as POV-Ray reads it: the cross product of the written
// coordinates, read back, is not zero.
bool isProperTriangle(const EXPORT_MESH& mesh, const Triangle& t) {
  double q[3][3];
  for (int v = 0; v < 3; ++v) {
    const POINT3D& p = mesh.points[mesh.facets[t.corner[v]]];
    q[v][0] = readBack(p.x);
    q[v][1] = readBack(p.y);
    q[v][2] = readBack(p.z);
  }
  const double a[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
  const double b[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
  return a[1] * b[2] - a[2] * b[1] != 0 || a[2] * b[0] - a[0] * b[2] != 0 || a[0] * b[1] - a[1] * b[0] != 0;
}

// The split normal of the corner at a facet-list position; false when the
// mesh has none for it.
bool cornerNormal(const EXPORT_MESH& mesh, int position, POINT3D* normal) {
  if (!mesh.normalIndices || !mesh.splitNormals) return false;
  const int index = mesh.normalIndices[position];
  if (index < 0 || index >= mesh.splitCount) return false;
  *normal = mesh.splitNormals[index];
  return true;
}

bool writeSmoothTriangle(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, const Triangle& t) {
  POINT3D normals[3];
  for (int v = 0; v < 3; ++v)
    if (!cornerNormal(mesh, t.corner[v], &normals[v]) || printsAsZero(normals[v])) return false;
  out.put("    smooth_triangle { ");
  for (int v = 0; v < 3; ++v) {
    const POINT3D& p = mesh.points[mesh.facets[t.corner[v]]];
    out.print(v < 2 ? "%s, %s, " : "%s, %s }\n", vectorText(p).c_str(), vectorText(normals[v]).c_str());
  }
  return true;
}

// A flat triangle; the second triangle of a quadrangle keeps its own
// spacing ("<...>," without a blank).
void writeFlatTriangle(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, const Triangle& t, bool second) {
  out.put("    triangle { ");
  for (int v = 0; v < 3; ++v)
    printPoint(out, v == 2 ? "%s }\n" : second ? "%s," : "%s, ",
               mesh.points[mesh.facets[t.corner[v]]]);
}

void writeTexture(kyrelplugin::OutputFile& out, const POV_SURFACE& s) {
  out.put("    texture {\n");
  out.print("      pigment { color rgb%s }\n", vectorText(s.diffuse[0], s.diffuse[1], s.diffuse[2]).c_str());
  out.print("      finish { ambient rgb%s diffuse %s phong 1 }\n",
            vectorText(s.ambient[0], s.ambient[1], s.ambient[2]).c_str(), real(s.diffuseCoef).c_str());
  out.put("    }\n");
}

// The lights carry no fading, so that the picture stays the same in the
// scaled frame.
void writeLights(kyrelplugin::OutputFile& out, ARRAY shapes, const POINT3D& eye, double scale) {
  ARRAY lights = _TRUN_Get_lights(shapes);
  if (!lights) {
    printPoint(out, "  light_source { %s color rgb<1, 1, 1> }\n\n", scaled(eye, scale));
    return;
  }
  for (int i = 0, n = arraySize(lights); i < n; ++i) {
    const auto* light = static_cast<const SPOT3D*>(lights[i]);
    out.put("  light_source { \n");
    printPoint(out, "    %s\n", scaled(kyrelplugin::toFileSpace(light->ctrlPts[0]), scale));
    out.print("    color rgb%s\n", vectorText(light->params[0], light->params[1], light->params[2]).c_str());
    out.put("  }\n\n");
  }
  Free(lights);
}

bool writeShape(kyrelplugin::OutputFile& out, GEN3D* shape, double scale) {
  const POV_SURFACE surface = surfaceOf(shape);
  EXPORT_MESH* mesh = Generate_New(shape, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!mesh) return false;
  if (scale != 1)
    for (int i = 0; i < mesh->pointCount; ++i) mesh->points[i] = scaled(mesh->points[i], scale);
  writeMesh(out, *mesh, shape->name, surface);
  Generate_Close(mesh);
  return true;
}

// Groups give their members.
bool writeEntry(kyrelplugin::OutputFile& out, GEN3D* obj, double scale) {
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next)
      if (!writeEntry(out, child, scale)) return false;
    return true;
  }
  if ((obj->status & kKindShape) && static_cast<REP3D*>(obj)->numFacets > 0) return writeShape(out, obj, scale);
  return true;
}

float clampUnit(float v) { return v >= 0 ? (v <= 1 ? v : 1) : 0; }

}  // namespace

double frameScale(ARRAY shapes, const POINT3D& eye) {
  double low[3] = {eye.x, eye.y, eye.z}, high[3] = {eye.x, eye.y, eye.z};
  kyrelplugin::widenToShapesInFileSpace(shapes, low, high);
  const double size = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  if (!(size > 0) || !std::isfinite(size) || (size >= kPlainSizeLow && size <= kPlainSizeHigh)) return 1;
  return std::pow(10.0, -std::floor(std::log10(size)));
}

std::string commentText(const char* name) {
  std::string s;
  for (const char* c = name; c && *c && c < name + kGen3dNameSize; ++c)
    if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f) s += *c;
  return s;
}

POV_SURFACE surfaceOf(GEN3D* shape) {
  POV_SURFACE s;
  RENDU_PARAMS params;
  if (_TRUN_rendu_get_basic_params(shape, &params)) {
    for (int c = 0; c < 3; ++c) {
      s.diffuse[c] = params.diffuse[c] * kByteToUnit;
      s.ambient[c] = params.ambient[c] * kByteToUnit;
    }
    s.diffuseCoef = clampUnit(params.diffuseCoef);
  } else {
    for (int c = 0; c < 3; ++c) {
      s.diffuse[c] = shape->rgb[c] * kByteToUnit;
      s.ambient[c] = kDefaultAmbient;
    }
    s.diffuseCoef = kDefaultDiffuseCoef;
  }
  return s;
}

bool hasTriangle(const EXPORT_MESH& mesh) {
  Triangle t[2];
  for (int position = 0; position < mesh.facetLen; position += mesh.facets[position] + 1)
    for (int i = 0, n = trianglesOf(mesh.facets + position, position, t); i < n; ++i)
      if (isProperTriangle(mesh, t[i])) return true;
  return false;
}

void writeMesh(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, const char* name,
               const POV_SURFACE& surface) {
  if (!hasTriangle(mesh)) return;
  out.print("  mesh { // %s \n", commentText(name).c_str());
  Triangle t[2];
  for (int position = 0; position < mesh.facetLen; position += mesh.facets[position] + 1)
    for (int i = 0, n = trianglesOf(mesh.facets + position, position, t); i < n; ++i)
      if (!mesh.normalMode || !writeSmoothTriangle(out, mesh, t[i])) writeFlatTriangle(out, mesh, t[i], i == 1);
  writeTexture(out, surface);
  out.put("  }\n\n");
}

void writeCamera(kyrelplugin::OutputFile& out, const VIEW3D& view, double scale) {
  kyrelplugin::FileView file = kyrelplugin::viewInFileSpace(view);
  kyrelplugin::FileLens lens = kyrelplugin::lensInFileSpace(view, file);
  file.eye = scaled(file.eye, scale);
  file.target = scaled(file.target, scale);
  lens.extent *= scale;
  out.put("  camera {\n");
  // The view's angle, and a parallel view's extent, lie across the
  // picture's smaller side.  POV-Ray spreads its angle across the right
  // vector and a parallel camera's picture over its right and up vectors,
  // so both are written in terms of the size of the picture it draws.
  const bool parallel = !view.perspective && lens.extent > 0 && std::isfinite(lens.extent);
  // A right along +x turns the camera's hand over: a mirrored view.
  const char* hand = lens.mirrored ? "" : "-";
  if (parallel) {
    out.put("    orthographic\n");
    printPoint(out, "    location %s\n", file.eye);
    out.print("    right %sx*%s*max(1, image_width/image_height)\n", hand, real(lens.extent).c_str());
    out.print("    up y*%s*max(1, image_height/image_width)\n", real(lens.extent).c_str());
  } else {
    printPoint(out, "    location %s\n", file.eye);
    out.print("    right %sx*image_width/image_height\n", hand);
    printPoint(out, "    up %s\n", kCameraFrameUp);
  }
  printPoint(out, "    sky %s\n", file.up);
  printPoint(out, "    look_at %s\n", file.target);
  if (!parallel && lens.angle > 0)
    out.print("    angle 2*degrees(atan(%s*max(1, image_width/image_height)))\n",
              kyrelplatform::FloatText(float(std::tan(lens.angle / 2))).c_str());
  out.put("  }\n\n");
}

bool writePov(POV_STATE*, ARRAY shapes, const char* path) {
  kyrelplugin::OutputFile out;
  if (!out.open(path)) return false;
  out.put("// file issue from Kyrel\n\n");
  out.put(kSceneSettings);
  VIEW3D view;
  std::memset(static_cast<void*>(&view), 0, sizeof view);
  _TRUN_Get_current_view(&view);
  const POINT3D eye = kyrelplugin::toFileSpace(view.eye);
  const double scale = frameScale(shapes, eye);
  writeCamera(out, view, scale);
  writeLights(out, shapes, eye, scale);
  const int n = arraySize(shapes);
  const int toolId = gTargetContext ? gTargetContext->toolId : 0;
  _KRUN_InitWait(msgAddTempMessage(_TRUN_extFindRealNameById(toolId)), 1, n, 0);
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    _KRUN_DoWait(i);
    ok = writeEntry(out, static_cast<GEN3D*>(shapes[i]), scale);
  }
  _KRUN_CloseWait();
  return ok && out.commit();
}

}  // namespace povx
