// The OBJ writer: the shapes of a command as an OBJ file and its MTL
// library beside it, one group and one material per object.  Meshes come
// from the export mesh generator, curves become polylines, and with the
// NURBS option NURBS-backed curves and patches become rational B-spline
// statements.  Both files are written as one output run: a failed write
// leaves neither.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/smooth.h"
#include "geokern/window.h"
#include "kyrelplatform/float_text.h"
#include "kyrelplugin/object_colour.h"
#include "kyrelplugin/output_file.h"
#include "obj/obj_writer.h"
#include "obj/objx.h"
#include "toolhost/toolhost.h"

namespace objx {

namespace {

using kyrelplatform::FixedText;
using kyrelplatform::FloatText;

// A knot, with six decimals where those keep the double it is, more where
// they would not.
FixedText knot(double v) { return FixedText(v, 6, kyrelplatform::Real::kDouble); }

// The generator request: UVs, triangulation of large facets, split
// normals, NURBS hand-over, the writer mark and the crease angle.
constexpr int kMeshFlags = kExportUVs | kExportTriLarge | kExportSplitNormals | kExportNurbs | kExportWriterMark |
                           kExportCreaseAngle;
// Size at which appendText passes the gathered OBJ text on to the file: 65536 bytes. The MTL text
// has no such limit and stays in memory until finish().
constexpr size_t kFlushSize = 1 << 16;

}  // namespace

// Cuts the last ending off the final path component only. "out/a.tar.obj" gives "out/a.tar".
// "a.b/c" stays whole because its dot lies before the slash, and "x/.obj" stays whole because the
// dot is the name's first character, which would leave no name.
std::string objBasePath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= start) return path;
  return path.substr(0, dot);
}

// Replaces control characters, line ends among them, since one inside a name would break the
// statement in two. An empty name becomes "default", so out.back() always has a character. The
// cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative where char is
// signed.
std::string objSafeName(std::string_view name) {
  std::string out(name.empty() ? std::string_view("default") : name);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  // A final backslash would join the next line to the statement.
  if (out.back() == '\\') out.back() = '_';
  return out;
}

// The insertion comes first, so the file check runs just for names this object has not met before.
bool UniqueNames::take(const std::string& name, kyrelplatform::Claim how) {
  ++tried_;
  // A name not free to the file stays taken, not given.
  return taken_.insert(name).second && !(files_ && !kyrelplatform::sideNameFree(directory_ + name, how));
}

// Tries the bare stem, then "_1", "_2" and so on: three claims of "wing" with no ending give
// "wing", "wing_1", "wing_2" when nothing else holds those names. When how is given, it receives
// the claim the returned name was tested with, which the caller needs to create the file on the
// same terms.
std::string UniqueNames::claim(const std::string& stem, kyrelplatform::Claim* how) {
  using kyrelplatform::Claim;
  std::string name = stem + ending_;
  if (how) *how = Claim::kReplace;
  if (take(name, Claim::kReplace)) return name;
  if (how) *how = Claim::kFresh;
  // Remembers where the search for this stem stopped, so many objects of one name do not retry
  // every suffix from 1. A name taken through another stem, such as an object really called
  // "wing_1", is still stepped over by take().
  int& next = nextSuffix_[stem];
  for (int i = std::max(next, 1);; ++i) {
    name = stem + "_" + std::to_string(i) + ending_;
    if (take(name, Claim::kFresh)) {
      next = i + 1;
      return name;
    }
  }
}

void ObjWriter::emitText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[256];
  va_list copy;
  // The first vsnprintf uses up the copy, because a va_list cannot be read twice; args stays fresh
  // for the second pass that long text needs.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string text;
  if (n < 0) {
    va_end(args);
    return;
  }
  // n leaves out the terminator: 255 characters fit the buffer, 256 need the second pass.
  if (size_t(n) < sizeof small) {
    text.assign(small, size_t(n));
  } else {
    text.resize(size_t(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
  }
  va_end(args);
  // appendText recognises a line end only as the last character it is given, so the text is handed
  // over one line at a time.
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t eol = rest.find('\n');
    const size_t len = eol == std::string_view::npos ? rest.size() : eol + 1;
    appendText(rest.substr(0, len));
    rest.remove_prefix(len);
  }
}

// Ends a physical line so that the statement goes on. The blank before the backslash replaces the
// one the caller cut at, and readReferences needs it: it looks for a continuation only after a
// space.
void ObjWriter::writeFolded(std::string_view line) {
  obj_.append(line);
  obj_.append(" \\\n");
}

// Builds one logical line over several calls, with its unfinished tail in pending_, and folds it
// once it would exceed kLineMax. The cut is sought first in the new text, then in pending_, and
// last after an overlong word. Each round removes at least one character, so the loop ends.
void ObjWriter::appendText(std::string_view text) {
  const bool ends = !text.empty() && text.back() == '\n';
  std::string_view body = ends ? text.substr(0, text.size() - 1) : text;
  while (pending_.size() + body.size() > kLineMax) {
    // How far into body a cut may lie and still fall within kFoldColumn, counting what is pending.
    // When pending_ is already past that column there is no such place, and npos sends the search
    // on to pending_.
    const size_t room = kFoldColumn >= pending_.size() ? kFoldColumn - pending_.size() : std::string_view::npos;
    const size_t space = room == std::string_view::npos ? room : body.rfind(' ', room);
    if (space != std::string_view::npos) {
      obj_.append(pending_);
      writeFolded(body.substr(0, space));
      pending_.clear();
      body.remove_prefix(space + 1);
      continue;
    }
    const size_t pendingSpace = pending_.rfind(' ', kFoldColumn);
    // A space at the very start is no place to cut: it would leave a line holding nothing but the
    // backslash.
    if (pendingSpace != std::string::npos && pendingSpace > 0) {
      writeFolded(std::string_view(pending_).substr(0, pendingSpace));
      pending_.erase(0, pendingSpace + 1);
      continue;
    }
    // One word longer than a line: it goes whole on a line of its own.
    const size_t wordEnd = body.find(' ');
    if (wordEnd == std::string_view::npos) break;
    obj_.append(pending_);
    writeFolded(body.substr(0, wordEnd));
    pending_.clear();
    body.remove_prefix(wordEnd + 1);
  }
  // Only a finished line moves to obj_. An unfinished one waits in pending_, where a later call
  // can still fold it, and a flush in between does not touch it.
  if (ends) {
    obj_.append(pending_);
    obj_.append(body);
    obj_.push_back('\n');
    pending_.clear();
  } else {
    pending_.append(body);
  }
  if (obj_.size() >= kFlushSize) flush();
}

void ObjWriter::flush() {
  if (objFile_ && !obj_.empty()) objFile_->write(obj_.data(), obj_.size());
  obj_.clear();
}

// Order matters: the pending tail gets its line end and joins obj_ before the flush, or it would
// be lost. A write that failed earlier shows up here through good(); a null file counts as good.
bool ObjWriter::finish() {
  if (!pending_.empty()) {
    obj_.append(pending_);
    obj_.push_back('\n');
    pending_.clear();
  }
  flush();
  if (mtlFile_ && !mtl_.empty()) mtlFile_->write(mtl_.data(), mtl_.size());
  mtl_.clear();
  return (!objFile_ || objFile_->good()) && (!mtlFile_ || mtlFile_->good());
}

// Measures first, then formats straight into the end of mtl_. The extra byte holds vsnprintf's
// terminator and is trimmed afterwards, so the next call appends right behind the text. Nothing is
// folded here.
void ObjWriter::mtl(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    const size_t at = mtl_.size();
    mtl_.resize(at + size_t(n) + 1);
    std::vsnprintf(mtl_.data() + at, size_t(n) + 1, format, args);
    mtl_.resize(at + size_t(n));
  }
  va_end(args);
}

void ObjWriter::header(const std::string& fileName, const std::string& libraryName) {
  emitText("# %s.obj file generated by Kyrel6\n", fileName.c_str());
  emitText("mtllib %s\n\n", libraryName.c_str());
  mtl("# %s file generated by Kyrel6\n\n", libraryName.c_str());
}

// Must come before any vertex of the object. The one unique name serves the group, the material
// and, through materialName_, the texture file. base_ keeps the totals written so far, from which
// the object's own indices are shifted to the file's numbering.
void ObjWriter::beginObject(std::string_view name) {
  const std::string unique = objectNames_.claim(objSafeName(name));
  materialName_ = unique;
  emitText("g %s\n", unique.c_str());
  emitText("usemtl %s\n", unique.c_str());
  base_ = counts_;
}

// Coordinates go out as stored, not multiplied by the weight, which becomes a fourth number.
// counts_ has to advance with every "v" line, or the references of all later objects would point
// at the wrong vertices.
void ObjWriter::vertices(int n, const POINT3D* points, const double* weights) {
  if (!weights) emitText("# %d points\n", n);
  for (int i = 0; i < n; ++i) {
    const FloatText x(points[i].x), y(points[i].y), z(points[i].z);
    if (weights)
      emitText("v %s %s %s %s\n", x.c_str(), y.c_str(), z.c_str(), FloatText(float(weights[i])).c_str());
    else
      emitText("v %s %s %s\n", x.c_str(), y.c_str(), z.c_str());
  }
  counts_.vertices += n;
}

void ObjWriter::writeMeshObject(const EXPORT_MESH& mesh) {
  vertices(mesh.pointCount, mesh.points, nullptr);
  const bool normals = mesh.splitNormals && mesh.normalIndices && mesh.splitCount > 0;
  const bool uvs = mesh.uvs && mesh.uvIndices && mesh.uvCount > 0;
  if (normals) {
    for (int i = 0; i < mesh.splitCount; ++i)
      emitText("vn %s %s %s\n", FloatText(mesh.splitNormals[i].x).c_str(), FloatText(mesh.splitNormals[i].y).c_str(),
           FloatText(mesh.splitNormals[i].z).c_str());
    counts_.normals += mesh.splitCount;
  }
  if (uvs) {
    for (int i = 0; i < mesh.uvCount; ++i) emitText("vt %s %s\n", FixedText(mesh.uvs[i][0]).c_str(), FixedText(mesh.uvs[i][1]).c_str());
    counts_.uvs += mesh.uvCount;
  }
  // Mesh indices start at 0 for each object, the file's at 1 for the whole file: after 8 earlier
  // vertices v0 is 9, and mesh point 0 is written as 9.
  const int v0 = base_.vertices + 1, n0 = base_.normals + 1, t0 = base_.uvs + 1;
  int at = 0;
  // facets is a flat list of a count k followed by k point indices, then the next facet; the UV
  // and normal indices sit at the same positions of their own arrays. A count that is negative or
  // reaches past facetLen ends the loop.
  for (int i = 0; i < mesh.facetCount && at < mesh.facetLen; ++i) {
    const int k = mesh.facets[at];
    if (k < 0 || k >= mesh.facetLen - at) break;
    // A facet stored with its first point repeated at the end.
    const int first = k > 1 && mesh.facets[at + 1] == mesh.facets[at + k] ? 2 : 1;
    emitText("f");
    // For the facet 4, 0, 1, 2, 0 the start is 2, so points 1, 2, 0 are written: the same
    // triangle, in the same turning order.
    for (int c = first; c <= k; ++c) {
      const int p = at + c;
      const int v = mesh.facets[p] + v0;
      if (normals && uvs)
        emitText(" %d/%d/%d", v, mesh.uvIndices[p] + t0, mesh.normalIndices[p] + n0);
      else if (normals)
        emitText(" %d//%d", v, mesh.normalIndices[p] + n0);
      else if (uvs)
        emitText(" %d/%d", v, mesh.uvIndices[p] + t0);
      else
        emitText(" %d", v);
    }
    emitText("\n");
    at += k + 1;
  }
}

void ObjWriter::writePolylineObject(const EXPORT_MESH& mesh) {
  vertices(mesh.pointCount, mesh.points, nullptr);
  const int v0 = base_.vertices + 1;
  emitText("l");
  for (int i = 0; i < mesh.pointCount; ++i) emitText(" %d", v0 + i);
  // As many edges as points means a closed curve, so the first point is named again: 4 points and
  // 4 edges from vertex 1 give "l 1 2 3 4 1".
  if (mesh.pointCount > 0 && mesh.edgeCount == mesh.pointCount) emitText(" %d", v0);
  emitText("\n");
}

void ObjWriter::knots(const char* direction, int n, const double* values) {
  emitText("parm %s", direction);
  for (int i = 0; i < n; ++i) emitText(" %s", knot(values[i]).c_str());
  emitText("\n");
}

// The type and degree precede "curv", since a reader needs them to interpret it; "parm" and "end"
// follow, as they belong to the open block.
void ObjWriter::writeNurbsCurveObject(const NURBS& curve) {
  const int p = curve.degree, k = curve.numKnots;
  vertices(curve.numPts, curve.ctrlPts, curve.weights);
  emitText("cstype rat bspline\n");
  emitText("deg %d\n", p);
  // The parameter range runs between the knots where the basis is complete. With degree 3 and the
  // knots 0 0 0 0 1 1 1 1 these are knots[3] = 0 and knots[4] = 1.
  emitText("curv %s %s", knot(curve.knots[p]).c_str(), knot(curve.knots[k - p - 1]).c_str());
  for (int i = 0; i < curve.numPts; ++i) emitText(" %d", base_.vertices + 1 + i);
  emitText("\n");
  knots("u", k, curve.knots);
  emitText("end\n");
}

void ObjWriter::writeNurbsSurfaceObject(const PATCH_NURBS& patch) {
  const int du = patch.degreeU, dv = patch.degreeV, ku = patch.numKnotsU, kv = patch.numKnotsV;
  const int rows = patch.numPtsU, columns = patch.numPtsV;
  // Taken before the rows are written, since each vertices() call moves the count on.
  const int first = counts_.vertices;
  for (int r = 0; r < rows; ++r) {
    if (!patch.weights) {
      vertices(columns, patch.ctrlPts[r], nullptr);
    } else {
      vertices(columns, patch.ctrlPts[r], patch.weights[r]);
    }
  }
  emitText("cstype rat bspline\n");
  emitText("deg %d %d\n", du, dv);
  emitText("surf %s %s %s %s", knot(patch.knotsU[du]).c_str(), knot(patch.knotsU[ku - du - 1]).c_str(),
           knot(patch.knotsV[dv]).c_str(), knot(patch.knotsV[kv - dv - 1]).c_str());
  // The points are stored row by row along u, but "surf" lists them with u running fastest, so
  // rows are the inner loop. With 2 rows, 3 columns and first 0 the order is 1 4 2 5 3 6.
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) emitText(" %d", first + 1 + r * columns + c);
  emitText("\n");
  knots("u", ku, patch.knotsU);
  knots("v", kv, patch.knotsV);
  emitText("end\n");
}

void ObjWriter::writeObjMaterial(GEN3D* object) {
  mtl("newmtl %s\n", materialName_.c_str());
  RENDU_PARAMS params{};
  double ka[3], kd[3], ns;
  // The render hook may be unset or fail; the object's own colour then serves as diffuse, with
  // fixed ambient and Ns values. Colours go from 0..255 to 0..1, so 51 becomes 0.2.
  if (_TRUN_rendu_get_basic_params && _TRUN_rendu_get_basic_params(object, &params)) {
    for (int i = 0; i < 3; ++i) {
      ka[i] = params.ambient[i] / 255.0;
      kd[i] = params.diffuse[i] / 255.0;
    }
    ns = params.specularCoef;
  } else {
    const bool none = kyrelplugin::hasNoColour(object);
    for (int i = 0; i < 3; ++i) {
      kd[i] = none ? kyrelplugin::kNoColourGrey : object->rgb[i] / 255.0;
      ka[i] = 0.2;
    }
    ns = 0.2;
  }
  mtl("Ka %s %s %s\n", FixedText(ka[0]).c_str(), FixedText(ka[1]).c_str(), FixedText(ka[2]).c_str());
  mtl("Kd %s %s %s\n", FixedText(kd[0]).c_str(), FixedText(kd[1]).c_str(), FixedText(kd[2]).c_str());
  mtl("Ns %s\n", FixedText(ns).c_str());
  mtl("d 1.000000\n");
  // Last, so that a "map_Kd" line falls under this object's "newmtl".
  writeTextureMap(object, this);
}

// Groups are walked down to their leaves, each written as an object of its own; the group itself
// leaves no trace in the file. Other kinds of object are passed over.
void ObjWriter::writeObjShape(GEN3D* object, bool nurbsOption) {
  if (object->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(object)->child; child; child = child->next)
      writeObjShape(child, nurbsOption);
    return;
  }
  if (!(object->status & (kKindCurve | kKindShape | kStatusNurbs))) return;
  int flags = kMeshFlags;
  if (object->status & kCtrlSmoothing) {
    const auto* smoothing = static_cast<const SMOOTHING*>(static_cast<REP3D*>(object)->ctrlInfo);
    if (!smoothing || !(smoothing->scheme & kSchemeQuad)) flags |= kExportSmoothed;
  }
  // The mesh is released with Generate_Close on every path from here on, the left-out curve
  // included.
  EXPORT_MESH* mesh = Generate_New(object, flags, _TRUN_ctxtTransformIO);
  if (!mesh) return;
  const bool nurbs = (object->status & kStatusNurbs) && nurbsOption;
  // A curve becomes a polyline when the option is off or the mesh carries no NURBS form, so the
  // curve branch below can rely on mesh->curve.
  const bool polyline = (object->status & kKindCurve) && !(nurbs && mesh->curve);
  // A polyline whose points all coincide has no segment: it is left out
  // (no group, no material), as the writers that write a curve segment by
  // segment leave it.
  if (polyline && mesh->edgeCount == 0) {
    ++curvesLeftOut_;
    Generate_Close(mesh);
    return;
  }
  // The length is bounded because a name filling its whole array may have no terminator.
  beginObject({object->name, strnlen(object->name, kGen3dNameSize)});
  if (polyline)
    writePolylineObject(*mesh);
  else if (object->status & kKindCurve)
    writeNurbsCurveObject(*mesh->curve);
  else if (nurbs && mesh->patch)
    writeNurbsSurfaceObject(*mesh->patch);
  else
    writeMeshObject(*mesh);
  Generate_Close(mesh);
  writeObjMaterial(object);
}

}  // namespace objx

bool exportObjFile(ObjToolState*, ARRAY shapes, const char* path, bool nurbsOption) {
  if (!path || !*path) {
    errSetStrError("no file to write");
    return false;
  }
  kyrelplugin::CLocaleScope locale;
  // "out/a.OBJ" splits into directory "out/", stem "a" and ending ".OBJ". The base is always a
  // prefix of the path, so what follows it is the ending, possibly empty.
  const std::string base = objx::objBasePath(path);
  const size_t slash = base.find_last_of('/');
  const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  const std::string directory = base.substr(0, slash == std::string::npos ? 0 : slash + 1);
  // The OBJ file keeps the path's own ".obj" as spelled ("a.OBJ" stays
  // so); any other path is the base with ".obj".
  const std::string given = std::string(path).substr(base.size());
  const std::string objEnding = strcasecmp(given.c_str(), ".obj") == 0 ? given : ".obj";
  // Neither file replaces one the import read (its library, say): each
  // takes the next free name, and the OBJ file names its library's.
  const kyrelplatform::SideName objName = kyrelplatform::sideFileName(directory, stem, objEnding);
  const kyrelplatform::SideName mtlName = kyrelplatform::sideFileName(directory, stem, ".mtl");
  kyrelplugin::OutputRun run;
  kyrelplugin::OutputFile* obj = run.create((directory + objName.name).c_str(), nullptr, objName.claim);
  kyrelplugin::OutputFile* mtl = obj ? run.create((directory + mtlName.name).c_str(), obj, mtlName.claim) : nullptr;
  if (!mtl) return false;
  objx::ObjWriter writer(obj, mtl);
  writer.setTextureOutput(&run, directory);
  writer.header(objx::objBasePath(objName.name), mtlName.name);
  const int n = arraySize(shapes);
  const int toolId = gTargetContext ? gTargetContext->toolId : 0;
  _KRUN_InitWait(msgAddTempMessage(_TRUN_extFindRealNameById(toolId)), 1, n, 0);
  for (int i = 0; i < n; ++i) {
    _KRUN_DoWait(i);
    writer.writeObjShape(static_cast<GEN3D*>(shapes[i]), nurbsOption);
  }
  _KRUN_CloseWait();
  // finish() has to run first, as it writes out the text still buffered; if it reports a failure,
  // nothing is committed.
  if (!writer.finish() || !run.commitAll()) return false;
  return true;
}
