#include "dxf/writer/dxf_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/earclip.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/query.h"
#include "kyrelplatform/float_text.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/toolhost.h"

namespace dxfio {
namespace {

// Polyline flags of a polyface mesh, and vertex flags of its points and of
// its face records.
constexpr int kPolyfaceFlags = 64;
constexpr int kPolyfacePointFlags = 192;
constexpr int kPolyfaceFaceFlags = 128;
int polyfaceLimit = kMaxPolyfaceCount;

// 3DFACE colours cycle through the ACI entries 1 to 255.
constexpr int kAciEntries = 255;

// Point indices of one face; a triangle repeats its third.
struct DxfQuad {
  int v[4];
};

class EntityWriter {
 public:
  EntityWriter(kyrelplugin::OutputFile& out) : out_(out) {}

  void pair(int code, const char* value) { out_.print("%d\n%s\n", code, value); }
  void pair(int code, int value) { out_.print("%d\n%d\n", code, value); }
  void pair(int code, double value) { out_.print("%d\n%s\n", code, kyrelplatform::FixedText(value).c_str()); }
  void point(int code, const POINT3D& p) {
    pair(code, double(p.x));
    pair(code + 10, double(p.y));
    pair(code + 20, double(p.z));
  }
  void entity(const char* keyword, const std::string& layer) {
    pair(0, keyword);
    pair(8, layer.c_str());
    ++entities_;
  }
  long entities() const { return entities_; }

 private:
  kyrelplugin::OutputFile& out_;
  long entities_ = 0;
};

// The faces of one count-prefixed facet: three (unless every facet is to
// be triangulated) or four points as they are, others triangulated.
// False when the facet triangulates to nothing.
bool facetFaces(const EXPORT_MESH& mesh, const int32_t* facet, bool triangulateTriangles, std::vector<DxfQuad>& out) {
  const int k = facet[0];
  const int32_t* corner = facet + 1;
  if (k == 4 || (k == 3 && !triangulateTriangles)) {
    out.push_back({{corner[0], corner[1], corner[2], corner[k - 1]}});
    return true;
  }
  if (k < 3) return false;
  std::vector<POINT3D> points(size_t(k), POINT3D{0, 0, 0});
  for (int i = 0; i < k; ++i) points[size_t(i)] = mesh.points[corner[i]];
  int count = 0;
  int* map = nullptr;
  int* triangles = Trianguler(points.data(), k, &count, &map);
  for (int t = 0; t < count; ++t) {
    int v[3];
    for (int c = 0; c < 3; ++c) {
      const int kept = triangles[3 * t + c];
      v[c] = corner[map ? map[kept] : kept];
    }
    out.push_back({{v[0], v[1], v[2], v[2]}});
  }
  Free(triangles);
  Free(map);
  return count > 0;
}

void writeCurve(EntityWriter& w, const EXPORT_MESH& mesh, const std::string& layer) {
  for (int e = 0; e < mesh.edgeCount; ++e) {
    w.entity("LINE", layer);
    w.point(10, mesh.points[mesh.edges[e].first]);
    w.point(11, mesh.points[mesh.edges[e].second]);
  }
}

void writePolyface(EntityWriter& w, const EXPORT_MESH& mesh, const std::vector<DxfQuad>& faces,
                   const std::string& layer) {
  const POINT3D origin{0, 0, 0};
  w.entity("POLYLINE", layer);
  w.pair(66, 1);
  w.point(10, origin);
  w.pair(70, kPolyfaceFlags);
  w.pair(71, mesh.pointCount);
  w.pair(72, int(faces.size()));
  for (int i = 0; i < mesh.pointCount; ++i) {
    w.entity("VERTEX", layer);
    w.point(10, mesh.points[i]);
    w.pair(70, kPolyfacePointFlags);
  }
  for (const DxfQuad& f : faces) {
    w.entity("VERTEX", layer);
    w.point(10, origin);
    w.pair(70, kPolyfaceFaceFlags);
    for (int c = 0; c < 4; ++c) w.pair(71 + c, f.v[c] + 1);
  }
  w.entity("SEQEND", layer);
}

void write3DFaces(EntityWriter& w, const EXPORT_MESH& mesh, const std::vector<DxfQuad>& faces, int color,
                  const std::string& layer) {
  for (const DxfQuad& f : faces) {
    w.entity("3DFACE", layer);
    w.pair(62, color);
    for (int c = 0; c < 4; ++c) w.point(10 + c, mesh.points[f.v[c]]);
  }
}

// The shape's faces facet by facet, or, polymesh 0, its 3DFACEs with a
// comment for each facet that triangulates to nothing.
void writeShape(EntityWriter& w, const EXPORT_MESH& mesh, int polymesh, int position, const std::string& layer) {
  const int color = position % kAciEntries + 1;
  std::vector<DxfQuad> faces;
  const int32_t* facet = mesh.facets;
  if (polymesh) {
    faces.reserve(size_t(mesh.facetCount));
    for (int f = 0; f < mesh.facetCount; facet += facet[0] + 1, ++f) facetFaces(mesh, facet, false, faces);
    if (faces.empty()) return;
    if (mesh.pointCount <= polyfaceLimit && faces.size() <= size_t(polyfaceLimit)) {
      writePolyface(w, mesh, faces, layer);
      return;
    }
    write3DFaces(w, mesh, faces, color, layer);
    return;
  }
  for (int f = 0; f < mesh.facetCount; facet += facet[0] + 1, ++f) {
    faces.clear();
    if (facetFaces(mesh, facet, true, faces)) write3DFaces(w, mesh, faces, color, layer);
    else w.pair(999, msgGetMessage(kMsgDegenerateFacet));
  }
}

// The version whose text is UTF-8 by definition (2007), so that readers
// take the layer names' letters as they are; the code page is the one
// older readers assume, named because some readers only believe the
// version beside it.  The entities stay those of the bare layout.
constexpr char kUtf8Version[] = "AC1021";
constexpr char kCodePage[] = "ANSI_1252";

void writeUtf8Header(EntityWriter& w) {
  w.pair(0, "SECTION");
  w.pair(2, "HEADER");
  w.pair(9, "$ACADVER");
  w.pair(1, kUtf8Version);
  w.pair(9, "$DWGCODEPAGE");
  w.pair(3, kCodePage);
  w.pair(0, "ENDSEC");
}

bool isForbidden(unsigned char c) {
  for (const char* f = "<>/\\\":;?*|=`"; *f; ++f)
    if (c == static_cast<unsigned char>(*f)) return true;
  return false;
}

// The length of the UTF-8 letter at s (its code point in cp); 0 for a byte
// that starts no whole letter.
int utf8Letter(const unsigned char* s, unsigned& cp) {
  int n = s[0] >= 0xF0 && s[0] <= 0xF4 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 && s[0] <= 0xDF ? 2 : 0;
  if (s[0] >= 0xF5) n = 0;
  if (n == 0) return 0;
  cp = s[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Overlong forms, surrogates and code points beyond Unicode are no letters.
  static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

}  // namespace

void dxfSetPolyfaceLimit(int limit) { polyfaceLimit = limit < 1 ? kMaxPolyfaceCount : limit; }

std::string dxfLayerName(const char* name) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(name ? name : "");
  while (*s) {
    if (*s < 0x20 || *s == 0x7F) {
      ++s;
    } else if (*s < 0x80) {
      out += isForbidden(*s) ? '_' : char(*s);
      ++s;
    } else {
      unsigned cp = 0;
      const int n = utf8Letter(s, cp);
      if (n == 0) {
        out += '_';
        ++s;
      } else {
        out.append(reinterpret_cast<const char*>(s), size_t(n));
        s += n;
      }
    }
  }
  return out.empty() ? "_" : out;
}

namespace {

// An object's name as the kernel compares names: up to the name field's size.
std::string nameKey(const GEN3D* obj) { return std::string(obj->name, strnlen(obj->name, kGen3dNameSize)); }

}  // namespace

// The kernel's unique name of each shape among all: its own (or the default)
// name, or, borne by two or more, that name with the kernel's next counter
// suffix.  The bearers are counted once here; the kernel is then shown an
// array of one or two bearers, which gives the same name and advances its
// counter the same way without scanning all shapes for every one.
UniqueNames::UniqueNames(ARRAY all) {
  for (int i = 0; all && all[i]; ++i) ++bearers_[nameKey(static_cast<const GEN3D*>(all[i]))];
}

const char* UniqueNames::of(GEN3D* shape) const {
  const auto it = bearers_.find(nameKey(shape));
  const bool shared = it != bearers_.end() && it->second > 1;
  void* bearers[] = {shape, shared ? shape : nullptr, nullptr};
  return ioGetUniqueName(bearers, shape);
}

const std::string& DxfLayerNames::take(const char* objectName) {
  const std::string base = dxfLayerName(objectName);
  last_ = base;
  for (int suffix = 2; used_.count(last_); ++suffix) last_ = base + "_" + std::to_string(suffix);
  used_.insert(last_);
  return last_;
}

bool dxfWriteFile(ARRAY shapes, const char* path, int polymesh) {
  kyrelplugin::OutputFile out;
  if (!out.open(UnixPath2MsDOSPath(path))) return false;
  ARRAY all = dataGetShapesArray(shapes);
  const int n = arraySize(all);
  // The names first: one beyond ASCII makes the file declare its text
  // UTF-8 before any entity.
  std::vector<std::string> layers;
  DxfLayerNames names;
  const UniqueNames unique(all);
  for (int i = 0; i < n; ++i) layers.push_back(names.take(unique.of(static_cast<GEN3D*>(all[i]))));
  const bool beyondAscii = std::any_of(layers.begin(), layers.end(), [](const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  });
  EntityWriter w(out);
  w.pair(999, msgGetMessage(kMsgFileComment));
  if (beyondAscii) writeUtf8Header(w);
  w.pair(0, "SECTION");
  w.pair(2, "ENTITIES");
  _KRUN_InitWait(kMsgExportProgress, 1, n, 0);
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    auto* shape = static_cast<GEN3D*>(all[i]);
    EXPORT_MESH* mesh = Generate_New(shape, polymesh ? kDxfPolyfaceFlags : kDxfFaceFlags, _TRUN_ctxtTransformIO);
    if (!mesh) {
      ok = false;
      break;
    }
    const std::string& layer = layers[size_t(i)];
    _KRUN_DoWait(i);
    if (shape->status & kKindCurve) writeCurve(w, *mesh, layer);
    else writeShape(w, *mesh, polymesh, i, layer);
    Generate_Close(mesh);
    ok = out.good();
  }
  _KRUN_CloseWait();
  Free(all);
  if (!ok) {
    out.abandon();
    return false;
  }
  w.pair(0, "ENDSEC");
  w.pair(0, "EOF");
  return out.commit();
}

}  // namespace dxfio
