// The text writer of VRML 1.0, VRML 2.0 and Open Inventor 2.1.  VRML 1.0
// and Inventor share their node names and layout; VRML 2.0 wraps each
// object's geometry in a Shape with an Appearance, groups with Group
// nodes, and has no DEF names, anchors, shape hints or information node.
// Meshes come from the kernel's export mesh with every point through the
// running tool's transform; Inventor writes NURBS patches as rational
// surfaces from the object's own record.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "kyrelplugin/scene_file.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/fileio.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelplugin/file_space.h"
#include "kyrelplatform/float_text.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/toolhost.h"

namespace scenefile {
namespace {

constexpr char kSceneName[] = "scene";
constexpr char kSceneInfo[] = "\"Scene made by HVQ KYREL3D\"";

bool isVrml2(const SceneWriter& w) { return w.dialect == Dialect::Vrml2; }

void more(SceneWriter& w) { w.depth = std::min(w.depth + SceneWriter::kIndentStep, SceneWriter::kMaxIndent); }
void less(SceneWriter& w) { w.depth = std::max(w.depth - SceneWriter::kIndentStep, 0); }

// The long lists (points, normals, indices) are formatted here rather than
// through printf: std::to_chars is locale-free and needs no format parse.
class ListLine {
 public:
  explicit ListLine(const SceneWriter& w) : text_(size_t(w.depth), ' '), indent_(text_.size()) {}
  ListLine& number(float v) {
    text_ += kyrelplatform::FloatText(v).c_str();
    return *this;
  }
  ListLine& integer(int v) {
    char digits[kNumberChars];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    text_.append(digits, r.ptr);
    return *this;
  }
  ListLine& text(const char* t) {
    text_ += t;
    return *this;
  }
  // Writes the line and starts the next one.
  void write(SceneWriter& w) {
    w.out->write(text_.data(), text_.size());
    text_.resize(indent_);
  }

 private:
  // Room for any int.
  static constexpr int kNumberChars = 16;
  std::string text_;
  size_t indent_;
};

// One point or vector of a list: "x y z,".
void writeTriple(SceneWriter& w, ListLine& l, const POINT3D& p) {
  l.number(p.x).text(" ").number(p.y).text(" ").number(p.z).text(",\n").write(w);
}

// One line (or the start of one) after the indentation.
template <class... A>
bool line(SceneWriter& w, const char* format, A... args) {
  w.out->put(std::string(size_t(w.depth), ' ').c_str());
  if constexpr (sizeof...(A) == 0) return w.out->put(format);
  else return w.out->print(format, args...);
}

// "name {" and one level in.
void openNode(SceneWriter& w, const char* name) {
  line(w, "%s {\n", name);
  more(w);
}
void closeNode(SceneWriter& w) {
  less(w);
  line(w, "}\n");
}

void openGrouping(SceneWriter& w, const char* name) {
  if (isVrml2(w)) {
    line(w, "Group { \n");
    line(w, "children [\n");
  } else {
    line(w, "DEF %s Separator { # %s beginning\n", defName(name, *w.defCounter).c_str(), commentText(name).c_str());
  }
  more(w);
}

void closeGrouping(SceneWriter& w, const char* name) {
  less(w);
  if (isVrml2(w)) {
    line(w, "]\n");
    line(w, "}\n");
  } else {
    line(w, "} # %s end\n", commentText(name).c_str());
  }
}

const char* cameraNode(const SceneWriter& w) { return isVrml2(w) ? "Viewpoint" : "PerspectiveCamera"; }
const char* angleField(const SceneWriter& w) { return isVrml2(w) ? "fieldOfView" : "heightAngle"; }

POINT3D minus(POINT3D a, POINT3D b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A camera's numbers, each in the shortest form that reads back as the
// same float: the camera keeps its place and its lens at every scale the
// geometry keeps.
std::string cameraNumbers(std::initializer_list<double> values) {
  std::string text;
  for (const double v : values) {
    if (!text.empty()) text += ' ';
    text += kyrelplatform::FloatText(float(v)).c_str();
  }
  return text;
}

void cameraField(SceneWriter& w, const char* field, std::initializer_list<double> values) {
  line(w, "%s %s\n", field, cameraNumbers(values).c_str());
}

// The perspective stand-in of a parallel view where the dialect has no
// parallel camera (VRML 97): its eye on the view's line, and the angle
// that frames, at the depth of the scene box's middle (else at the
// target), what the parallel view shows there across the picture's
// smaller side.  The eye stands back as far as the view's angle puts it,
// and at least kStandInBack times the box's half diagonal, so that the
// depth of the scene changes the size of what it shows by a tenth at most.
constexpr double kStandInBack = 10;

struct StandIn {
  double eye[3];
  double angle;
};

StandIn parallelStandIn(const kyrelplugin::FileView& file, const kyrelplugin::FileLens& lens, ARRAY shapes) {
  StandIn s{{file.eye.x, file.eye.y, file.eye.z}, lens.angle};
  if (!(lens.distance > 0) || !(lens.extent > 0) || !std::isfinite(lens.extent)) return s;
  const double way[3] = {(double(file.target.x) - file.eye.x) / lens.distance,
                         (double(file.target.y) - file.eye.y) / lens.distance,
                         (double(file.target.z) - file.eye.z) / lens.distance};
  double depth = lens.distance, reach = 0;
  double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  if (kyrelplugin::widenToShapesInFileSpace(shapes, low, high)) {
    depth = 0;
    for (int k = 0; k < 3; ++k) depth += ((low[k] + high[k]) / 2 - s.eye[k]) * way[k];
    reach = std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]) / 2;
  }
  // A view without an angle is framed as VRML's default lens frames.
  const double angle = lens.angle > 0 ? lens.angle : std::numbers::pi / 4;
  const double back = std::max(lens.extent / (2 * std::tan(angle / 2)), kStandInBack * reach);
  for (int k = 0; k < 3; ++k) s.eye[k] += way[k] * (depth - back);
  s.angle = 2 * std::atan(lens.extent / (2 * back));
  return s;
}

// A mirrored view is written as the camera mirrored along x under a scale
// of -1 along x, which carries it back and turns its picture over, as
// Coin's camera shows a camera under a mirroring transformation.
void openMirror(SceneWriter& w) {
  if (isVrml2(w)) {
    line(w, "Transform { scale -1 1 1\n");
    line(w, "children [\n");
  } else {
    line(w, "TransformSeparator {\n");
    line(w, "Scale { scaleFactor -1 1 1 }\n");
  }
  more(w);
}

void closeMirror(SceneWriter& w) {
  less(w);
  line(w, isVrml2(w) ? "] }\n" : "}\n");
}

void writeViewCameraNode(SceneWriter& w, ARRAY shapes, const VIEW3D& view, const kyrelplugin::FileView& file,
                         const kyrelplugin::FileLens& lens) {
  const double flip = lens.mirrored ? -1 : 1;
  // The direction goes in as a unit vector: a view a millionth of a unit
  // long is no shorter than any other.
  const double d = lens.distance > 0 ? lens.distance : 1;
  const POINT3D way{float(flip * (double(file.target.x) - file.eye.x) / d),
                    float((double(file.target.y) - file.eye.y) / d), float((double(file.target.z) - file.eye.z) / d)};
  const POINT3D up{float(flip * file.up.x), file.up.y, file.up.z};
  const AxisAngle r = viewRotation(way, up);
  // Every dialect puts the angle (and a parallel camera's height) across
  // the picture's smaller side, as the view holds it.
  const bool parallel = !view.perspective;
  if (parallel && isVrml2(w)) {
    const StandIn s = parallelStandIn(file, lens, shapes);
    openNode(w, cameraNode(w));
    cameraField(w, "position", {flip * s.eye[0], s.eye[1], s.eye[2]});
    cameraField(w, "orientation", {r.x, r.y, r.z, r.angle});
    cameraField(w, angleField(w), {s.angle});
    closeNode(w);
    return;
  }
  openNode(w, parallel ? "OrthographicCamera" : cameraNode(w));
  cameraField(w, "position", {flip * file.eye.x, file.eye.y, file.eye.z});
  cameraField(w, "orientation", {r.x, r.y, r.z, r.angle});
  if (parallel) cameraField(w, "height", {lens.extent});
  else cameraField(w, angleField(w), {lens.angle});
  closeNode(w);
}

void WriteViewCamera(SceneWriter& w, ARRAY shapes) {
  VIEW3D view;
  std::memset(static_cast<void*>(&view), 0, sizeof view);
  _TRUN_Get_current_view(&view);
  const kyrelplugin::FileView file = kyrelplugin::viewInFileSpace(view);
  const kyrelplugin::FileLens lens = kyrelplugin::lensInFileSpace(view, file);
  if (lens.mirrored) openMirror(w);
  writeViewCameraNode(w, shapes, view, file, lens);
  if (lens.mirrored) closeMirror(w);
}

void WriteCamera(SceneWriter& w, GEN3D* object) {
  auto* camera = static_cast<CAMERA3D*>(object);
  const POINT3D p = kyrelplugin::toFileSpace(camera->eye);
  const POINT3D t = kyrelplugin::toFileSpace(camera->target);
  openNode(w, cameraNode(w));
  cameraField(w, "position", {p.x, p.y, p.z});
  POINT3D d = minus(t, p);
  const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
  if (length > 0) d = {float(d.x / length), float(d.y / length), float(d.z / length)};
  const CameraAngles a = cameraAngles(d);
  if (a.aboutX != 0) cameraField(w, "orientation 1 0 0", {a.aboutX});
  else if (a.aboutY != 0) cameraField(w, "orientation 0 1 0", {a.aboutY});
  cameraField(w, angleField(w), {_TRUN_Get_angle_CAMERA3D(object)});
  closeNode(w);
}

// Colours and fractions with two decimals where those keep the float (a
// colour of whole hundredths, the text these files always had), as many
// more as it takes where they would not (a byte's 128/255).
kyrelplatform::FixedText fraction(double v) { return kyrelplatform::FixedText(v, 2); }
template <class Channel>
std::string colour(const Channel (&rgb)[3]) {
  return std::string(fraction(rgb[0]).c_str()) + " " + fraction(rgb[1]).c_str() + " " + fraction(rgb[2]).c_str();
}

void writeShapeHints(SceneWriter& w) {
  const EXPORT_SETTINGS* s =
      gTargetContext && (gTargetContext->flags & kToolExportSettings) ? gTargetContext->exportSettings : nullptr;
  openNode(w, "ShapeHints");
  if (s && s->creaseAngleOn) line(w, "creaseAngle %s\n", fraction(s->creaseAngle).c_str());
  else line(w, "creaseAngle 0\n");
  line(w, "faceType UNKNOWN_FACE_TYPE\n");
  closeNode(w);
}

// The weights of the VRML 2.0 ambient intensity from an ambient colour.
constexpr double kAmbientWeights[3] = {0.6, 0.3, 0.11};

void writeMaterial(SceneWriter& w, GEN3D* object) {
  const Material m = materialOf(object);
  if (isVrml2(w)) {
    openNode(w, "appearance Appearance");
    openNode(w, "material Material");
  } else {
    openNode(w, "Material");
  }
  line(w, "diffuseColor %s\n", colour(m.diffuse).c_str());
  if (isVrml2(w)) {
    double intensity = 0;
    for (int c = 0; c < 3; ++c) intensity += kAmbientWeights[c] * m.ambient[c];
    // The weights sum past 1; the field is a fraction.
    line(w, "ambientIntensity %s\n", fraction(std::min(intensity, 1.0)).c_str());
  } else {
    line(w, "ambientColor %s\n", colour(m.ambient).c_str());
  }
  line(w, "specularColor %s\n", colour(m.specular).c_str());
  line(w, "shininess %s\n", fraction(m.shininess).c_str());
  closeNode(w);
  if (isVrml2(w)) closeNode(w);
}

void writeCoordinates(SceneWriter& w, const POINT3D* points, int n) {
  if (isVrml2(w)) line(w, "coord Coordinate{\n");
  else line(w, "Coordinate3 {\n");
  more(w);
  line(w, "point [\n");
  ListLine l(w);
  for (int i = 0; i < n; ++i) writeTriple(w, l, points[i]);
  line(w, "]\n");
  closeNode(w);
}

// Every corner of every facet names one of the split normals.
bool hasNormals(const EXPORT_MESH& mesh) {
  if (!mesh.splitNormals || !mesh.normalIndices || mesh.splitCount <= 0) return false;
  for (int at = 0; at < mesh.facetLen; at += mesh.facets[at] + 1)
    for (int c = 1; c <= mesh.facets[at]; ++c)
      if (mesh.normalIndices[at + c] < 0 || mesh.normalIndices[at + c] >= mesh.splitCount) return false;
  return true;
}

void writeNormals(SceneWriter& w, const EXPORT_MESH& mesh) {
  if (isVrml2(w)) {
    line(w, "normal Normal {\n");
  } else {
    line(w, "NormalBinding { value PER_VERTEX_INDEXED }\n");
    line(w, "Normal {\n");
  }
  more(w);
  line(w, "vector [\n");
  ListLine l(w);
  for (int i = 0; i < mesh.splitCount; ++i) writeTriple(w, l, mesh.splitNormals[i]);
  line(w, "]\n");
  closeNode(w);
}

// The facets as written: count-prefixed runs of point indices, with the
// normal index of each corner beside them.
struct WrittenFaces {
  std::vector<int32_t> facets;
  std::vector<int32_t> normals;  // empty without normals
};

bool samePoint(const POINT3D& a, const POINT3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The length of the first loop of a face that runs round the same corners
// several times (the corners at positions i and i + period in the same
// place all along), else the face's own length.
size_t firstLoop(const EXPORT_MESH& mesh, const std::vector<int>& corners) {
  constexpr size_t kMinCorners = 3;
  const size_t n = corners.size();
  const auto at = [&](size_t i) -> const POINT3D& { return mesh.points[mesh.facets[corners[i]]]; };
  for (size_t period = kMinCorners; 2 * period <= n; ++period) {
    if (n % period != 0) continue;
    size_t i = period;
    while (i < n && samePoint(at(i), at(i - period))) ++i;
    if (i == n) return period;
  }
  return n;
}

// The mesh's facets without a corner at the place of the corner before it,
// nor a last corner at the place of the first, and once round a face that
// loops round its corners again: readers that triangulate a face
// themselves fill area that is not there when a face steps in place, and
// draw each round.  A facet left with fewer than three corners has no area
// and is dropped.
WrittenFaces writtenFaces(const EXPORT_MESH& mesh, bool normals) {
  constexpr int kMinCorners = 3;
  WrittenFaces out;
  std::vector<int> kept;  // corner positions in the mesh's lists
  for (int at = 0; at < mesh.facetLen; at += mesh.facets[at] + 1) {
    kept.clear();
    for (int c = 1; c <= mesh.facets[at]; ++c) {
      const POINT3D& p = mesh.points[mesh.facets[at + c]];
      if (kept.empty() || !samePoint(p, mesh.points[mesh.facets[kept.back()]])) kept.push_back(at + c);
    }
    while (kept.size() > 1 && samePoint(mesh.points[mesh.facets[kept.back()]], mesh.points[mesh.facets[kept[0]]]))
      kept.pop_back();
    kept.resize(firstLoop(mesh, kept));
    if (int(kept.size()) < kMinCorners) continue;
    out.facets.push_back(int32_t(kept.size()));
    if (normals) out.normals.push_back(int32_t(kept.size()));
    for (int k : kept) {
      out.facets.push_back(mesh.facets[k]);
      if (normals) out.normals.push_back(mesh.normalIndices[k]);
    }
  }
  return out;
}

// One line per facet of the list (counts from the facet list, values from
// values at the same places).
void writeIndexList(SceneWriter& w, const char* field, const std::vector<int32_t>& facets,
                    const std::vector<int32_t>& values) {
  line(w, "%s [\n", field);
  ListLine l(w);
  for (size_t at = 0; at < facets.size(); at += size_t(facets[at]) + 1) {
    for (int c = 1; c <= facets[at]; ++c) l.integer(values[at + size_t(c)]).text(", ");
    l.text("-1,\n").write(w);
  }
  line(w, "]\n");
}

// Whether a corner of the facet turns against the facet's Newell normal.
// Any backward turn counts, rounding included: a convex face declared
// non-convex is only tessellated more carefully.
bool hasReflexCorner(const EXPORT_MESH& mesh, const int32_t* facet) {
  const int k = facet[0];
  if (k <= 3) return false;
  const auto at = [&](int c) {
    const POINT3D& p = mesh.points[facet[1 + (c + k) % k]];
    return std::array<double, 3>{p.x, p.y, p.z};
  };
  std::array<double, 3> n = {0, 0, 0};
  for (int c = 0; c < k; ++c) {
    const auto a = at(c), b = at(c + 1);
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  for (int c = 0; c < k; ++c) {
    const auto p = at(c - 1), q = at(c), r = at(c + 1);
    const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
    const double turn = (u[1] * v[2] - u[2] * v[1]) * n[0] + (u[2] * v[0] - u[0] * v[2]) * n[1] +
                        (u[0] * v[1] - u[1] * v[0]) * n[2];
    if (turn < 0) return true;
  }
  return false;
}

// VRML 2.0 face sets are convex unless they say otherwise.
bool allConvex(const EXPORT_MESH& mesh, const std::vector<int32_t>& facets) {
  for (size_t at = 0; at < facets.size(); at += size_t(facets[at]) + 1)
    if (hasReflexCorner(mesh, facets.data() + at)) return false;
  return true;
}

void writeFaceSet(SceneWriter& w, const EXPORT_MESH& mesh) {
  const bool normals = hasNormals(mesh);
  const WrittenFaces faces = writtenFaces(mesh, normals);
  if (isVrml2(w)) {
    openNode(w, "geometry IndexedFaceSet");
    if (!allConvex(mesh, faces.facets)) line(w, "convex FALSE\n");
    writeCoordinates(w, mesh.points, mesh.pointCount);
    if (normals) writeNormals(w, mesh);
  } else {
    writeCoordinates(w, mesh.points, mesh.pointCount);
    if (normals) writeNormals(w, mesh);
    openNode(w, "IndexedFaceSet");
  }
  if (normals) {
    if (isVrml2(w)) line(w, "normalPerVertex TRUE\n");
    writeIndexList(w, "normalIndex", faces.facets, faces.normals);
  }
  writeIndexList(w, "coordIndex", faces.facets, faces.facets);
  if (isVrml2(w)) closeNode(w);
}

void writeLineSet(SceneWriter& w, const EXPORT_MESH& mesh, bool closed) {
  if (isVrml2(w)) openNode(w, "geometry IndexedLineSet");
  writeCoordinates(w, mesh.points, mesh.pointCount);
  if (!isVrml2(w)) openNode(w, "IndexedLineSet");
  line(w, "coordIndex [\n");
  line(w, "");
  for (int i = 0; i < mesh.pointCount; ++i) w.out->print("%i, ", i);
  if (closed && mesh.pointCount > 0) w.out->put("0, ");
  w.out->put("-1,\n");
  line(w, "]\n");
  if (isVrml2(w)) closeNode(w);
}

// The patch's homogeneous control points (u fastest), each Cartesian
// point through the tool's transform like the meshes' points.
void writeNurbsSurface(SceneWriter& w, const PATCH_NURBS& patch) {
  openNode(w, "Coordinate4");
  line(w, "point [\n");
  for (int v = 0; v < patch.numPtsV; ++v)
    for (int u = 0; u < patch.numPtsU; ++u) {
      const POINT3D p = kyrelplugin::toFileSpace(patch.ctrlPts[u][v]);
      const double weight = patch.weights[u][v];
      line(w, "%.9g %.9g %.9g %.9g,\n", weight * p.x, weight * p.y, weight * p.z, weight);
    }
  line(w, "]\n");
  closeNode(w);
  openNode(w, "NurbsSurface");
  const std::string indent(size_t(w.depth), ' ');
  line(w, "%snumUControlPoints %d \n", indent.c_str(), patch.numPtsU);
  line(w, "%snumVControlPoints %d \n", indent.c_str(), patch.numPtsV);
  const auto knots = [&](const char* field, const double* k, int n) {
    line(w, "%s [\n%s", field, indent.c_str());
    for (int i = 0; i < n; ++i) w.out->print(" %.9g,", k[i]);
    w.out->print("\n%s]\n", indent.c_str());
  };
  knots("uKnotVector", patch.knotsU, patch.numKnotsU);
  knots("vKnotVector", patch.knotsV, patch.numKnotsV);
}

// Whether a quad folds over itself (a bow tie): split across either
// diagonal, its halves face opposite ways.
bool foldedQuad(const POINT3D* points, const int32_t* corner) {
  const auto halvesOppose = [&](int a, int b, int c, int d) {
    const POINT3D& p = points[corner[a]];
    const auto towards = [&](int k) {
      const POINT3D& q = points[corner[k]];
      return std::array<double, 3>{double(q.x) - p.x, double(q.y) - p.y, double(q.z) - p.z};
    };
    const auto cross = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
      return std::array<double, 3>{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    };
    const auto n1 = cross(towards(b), towards(c)), n2 = cross(towards(c), towards(d));
    return n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2] < 0;
  };
  return halvesOppose(0, 1, 2, 3) && halvesOppose(1, 2, 3, 0);
}

// The request bits a reader's own splitting asks for: a facet off its
// plane is split however the reader likes, or fanned as convex, and a
// folded quad loses part of itself in Coin's tessellator; an object with
// such a facet is written as the kernel splits it, as the other writers
// write it (its quads too, where one folds).
int splitBits(const EXPORT_MESH& mesh) {
  int bits = 0;
  for (int at = 0; at < mesh.facetLen; at += mesh.facets[at] + 1) {
    if (TypeFacette(mesh.points, mesh.facets + at) == kFacetWarped) bits |= kExportTriWarped;
    if (mesh.facets[at] == 4 && foldedQuad(mesh.points, mesh.facets + at + 1))
      bits |= kExportTriWarped | kExportTriQuads;
  }
  return bits;
}

bool isWritable(GEN3D* object) {
  return object && dataGroupHasStatus(object, kKindShape | kKindCurve);
}

bool finitePoints(const EXPORT_MESH& mesh) {
  for (int i = 0; i < mesh.pointCount; ++i)
    if (!std::isfinite(mesh.points[i].x) || !std::isfinite(mesh.points[i].y) || !std::isfinite(mesh.points[i].z))
      return false;
  return true;
}

bool writeGeometry(SceneWriter& w, GEN3D* object) {
  if (isVrml2(w)) openNode(w, "Shape");
  else writeShapeHints(w);
  writeMaterial(w, object);
  EXPORT_MESH* mesh = Generate_New(object, meshFlags(object), _TRUN_ctxtTransformIO);
  if (const int bits = mesh ? splitBits(*mesh) : 0) {
    Generate_Close(mesh);
    mesh = Generate_New(object, meshFlags(object) | bits, _TRUN_ctxtTransformIO);
  }
  if (!mesh) {
    w.failure = "the kernel gave no mesh of an object";
    return false;
  }
  // A point the file's units take beyond the floats would be written as
  // "inf", which readers refuse or read as no place.
  if (!finitePoints(*mesh)) {
    Generate_Close(mesh);
    w.failure = "an object's points leave the single-precision range in the file's units";
    return false;
  }
  auto* rep = static_cast<REP3D*>(object);
  const bool patch = w.dialect == Dialect::Inventor && (object->status & kStatusNurbs) &&
                     (object->status & kKindShape) && rep->nurbs;
  if (object->status & kKindCurve) writeLineSet(w, *mesh, !(object->status & kStatusOpen));
  else if (patch) writeNurbsSurface(w, *static_cast<PATCH_NURBS*>(rep->nurbs));
  else writeFaceSet(w, *mesh);
  closeNode(w);
  Generate_Close(mesh);
  return true;
}

}  // namespace

bool WriteObject(SceneWriter& w, GEN3D* object) {
  if (!isWritable(object)) return w.out->good();
  openGrouping(w, object->name);
  if (!isVrml2(w)) {
    openNode(w, "WWWAnchor");
    line(w, "name \"%s\"\n", defName(object->name, *w.defCounter).c_str());
    closeNode(w);
  }
  if (object->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(object)->child; child; child = child->next)
      if (!WriteObject(w, child)) return false;
  } else if (object->status & (kKindShape | kKindCurve | kStatusNurbs)) {
    if (!writeGeometry(w, object)) return false;
  }
  closeGrouping(w, object->name);
  return w.out->good();
}

bool WriteCameras(SceneWriter& w, ARRAY shapes) {
  ARRAY cameras = _TRUN_Get_cameras(shapes);
  for (int i = 0, n = arraySize(cameras); i < n; ++i) WriteCamera(w, static_cast<GEN3D*>(cameras[i]));
  Free(cameras);
  return w.out->good();
}

bool writeScene(Dialect dialect, ARRAY shapes, const char* path, int* defCounter) {
  kyrelplugin::OutputFile out;
  if (!out.open(UnixPath2MsDOSPath(path))) return false;
  SceneWriter w{dialect, &out, defCounter};
  switch (dialect) {
    case Dialect::Vrml1: out.put("#VRML V1.0 ascii\n\n"); break;
    case Dialect::Vrml2: out.put("#VRML V2.0 utf8\n\n"); break;
    case Dialect::Inventor: out.put("#Inventor V2.1 ascii\n\n"); break;
  }
  openGrouping(w, kSceneName);
  if (!isVrml2(w)) {
    openNode(w, "Info");
    line(w, "string %s\n", kSceneInfo);
    closeNode(w);
  }
  const int n = arraySize(shapes);
  const int toolId = gTargetContext ? gTargetContext->toolId : 0;
  _KRUN_InitWait(msgAddTempMessage(_TRUN_extFindRealNameById(toolId)), 1, n, 0);
  WriteViewCamera(w, shapes);
  bool ok = WriteCameras(w, shapes);
  for (int i = 0; i < n && ok; ++i) {
    _KRUN_DoWait(i);
    ok = WriteObject(w, static_cast<GEN3D*>(shapes[i]));
  }
  _KRUN_CloseWait();
  if (!ok) {
    if (out.good() && w.failure) errSetStrError(w.failure);
    return false;
  }
  closeGrouping(w, kSceneName);
  return out.commit();
}

}  // namespace scenefile
