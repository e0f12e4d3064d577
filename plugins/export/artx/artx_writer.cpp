// The Artlantis writer.
#include "artx/artx_writer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "geokern/array.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/query.h"
#include "geokern/views.h"
#include "kyrelplatform/files_read.h"
#include "kyrelplugin/float_text.h"
#include "kyrelplugin/object_colour.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/toolhost.h"

namespace artx {
namespace {

constexpr char kCameraExtension[] = ".opt";
constexpr char kRule[] = "######################################################\n";
// The trailing blanks belong to the format's header line.
constexpr char kBanner[] = "# Fichier Artlantis ecrit depuis KYREL                       \n";
// materialOf puts this in place of a colourless shape's RGB when the host has no render parameters
// for it. A black that comes from render parameters is written as 0 0 0.
constexpr uint8_t kBlackReplacement[3] = {0, 255, 0};
constexpr int kDefaultSpecular = 50;
constexpr float kDefaultCoef = 6.0f;
constexpr float kDefaultLast = 1.0f;
// Applied to the host's specular and ambient coefficients, so 0.25 is written as 2.500000.
// kDefaultCoef is already in the file's scale and is not multiplied.
constexpr float kCoefScale = 10.0f;
constexpr float kLightIntensity = 0.8f;

// v truncated toward zero; 0 for NaN, infinities and values past int's
// range, where the conversion has no defined result.  float(INT_MIN) is
// exactly -2^31.
int truncated(float v) {
  // The upper bound is -float(INT_MIN), exactly 2^31, because INT_MAX has no exact float: it would
  // round up to 2^31, so the test has to exclude that value itself.
  if (!std::isfinite(v) || v < float(INT_MIN) || v >= -float(INT_MIN)) return 0;
  return int(v);
}

// Values wrap instead of clamping: 300.7 becomes 300 and then 44, 256 becomes 0, and -1.5 becomes
// -1 and then 255.
int lowByte(float v) { return truncated(v) & 0xff; }

// The exported shapes and their export meshes; the meshes are closed with
// the record, whichever way the run ends.
struct ExportSet {
  // The array belongs to this record, the shapes in it do not: the destructor frees the list
  // alone. It stays null until a first shape is kept, which is how keepShapes detects an empty
  // result.
  ARRAY kept = nullptr;
  // meshes[i] is the mesh of kept[i]. The facets' material numbers depend on this shared order.
  std::vector<EXPORT_MESH*> meshes;
  ExportSet() = default;
  // A copy would close the same meshes and free the same array a second time.
  ExportSet(const ExportSet&) = delete;
  ExportSet& operator=(const ExportSet&) = delete;
  ~ExportSet() {
    for (EXPORT_MESH* mesh : meshes) Generate_Close(mesh);
    Free(kept);
  }
};

// The curves-free shapes of the trees; false, last error set, for none.
bool keepShapes(ARRAY shapes, ExportSet& set) {
  ARRAY all = dataGetShapesArray(shapes);
  for (int i = 0, n = arraySize(all); i < n; ++i)
    if (!(static_cast<GEN3D*>(all[i])->status & kKindCurve)) set.kept = arrayAddEntry(set.kept, all[i]);
  Free(all);
  if (set.kept) return true;
  errSetStrError("Nothing to export: the scene holds no shape");
  return false;
}

// Stops at the first shape without a mesh. The meshes made so far are already in the set, so its
// destructor closes them.
bool generateMeshes(ExportSet& set) {
  for (int i = 0, n = arraySize(set.kept); i < n; ++i) {
    // The mesh gets the same transform that writeArtlantis applies to the eye and target, which
    // keeps geometry, light and camera in one set of axes.
    EXPORT_MESH* mesh = Generate_New(static_cast<GEN3D*>(set.kept[i]), kMeshFlags, _TRUN_ctxtTransformIO);
    if (!mesh) return false;
    set.meshes.push_back(mesh);
  }
  return true;
}

// Each record is a name line and one line of 18 numbers told apart by position alone: twelve
// colours, two floats, three ambient values, one float. Reordering the prints changes their
// meaning.
void writeMaterials(kyrelplugin::OutputFile& out, const std::vector<ART_MATERIAL>& materials) {
  out.print("%d # Proprietes\n", int(materials.size()));
  for (const ART_MATERIAL& m : materials) {
    out.print("# %s\n", commentText(m.name).c_str());
    for (int colour : m.colours) out.print(" %i", colour);
    out.print(" %f %f", double(m.specularCoef), double(m.last));
    for (int colour : m.ambient) out.print(" %i", colour);
    out.print(" %f\n", double(m.ambientCoef));
  }
}

// Points go out mesh by mesh under one total. writeFacets counts on this order when it computes
// its offsets.
void writePoints(kyrelplugin::OutputFile& out, const std::vector<EXPORT_MESH*>& meshes) {
  int total = 0;
  for (const EXPORT_MESH* mesh : meshes) total += mesh->pointCount;
  out.print("%d #Nombre de points\n", total);
  for (const EXPORT_MESH* mesh : meshes)
    for (int i = 0; i < mesh->pointCount; ++i)
      out.print("%f %f %f\n", double(mesh->points[i].x), double(mesh->points[i].y), double(mesh->points[i].z));
}

// Facets index the one point list of the file: each mesh's indices are
// offset by the points of the meshes before it.
void writeFacets(kyrelplugin::OutputFile& out, const std::vector<EXPORT_MESH*>& meshes,
                 const std::vector<ART_MATERIAL>& materials) {
  int total = 0;
  for (const EXPORT_MESH* mesh : meshes) total += mesh->facetCount;
  out.print("%d #Nombre total de facettes\n", total);
  int offset = 0;
  for (size_t s = 0; s < meshes.size(); ++s) {
    const EXPORT_MESH& mesh = *meshes[s];
    out.print("# %s\n", commentText(materials[s].name).c_str());
    const char shading = mesh.normalMode == 0 ? 'p' : 'o';
    // facets is one flat run of records, each a corner count followed by that many indices. A quad
    // 4 0 1 2 3 takes five ints, hence the step of *facet + 1; facetLen counts ints, not facets.
    for (const int32_t *facet = mesh.facets, *end = facet + mesh.facetLen; facet < end; facet += *facet + 1) {
      out.print("%c %d %d ", shading, int(s), int(*facet));
      // With two 8-point cubes, corner 3 of the second is written as 11.
      for (int c = 1; c <= *facet; ++c) out.print("%i ", facet[c] + offset);
      out.put("\n");
    }
    // Moved on after the mesh's own facets are out, so the first mesh keeps offset 0.
    offset += mesh.pointCount;
  }
}

// format must hold exactly three floating-point conversions, for x, y and z.
void printPoint(kyrelplugin::OutputFile& out, const char* format, const POINT3D& p) {
  out.print(format, double(p.x), double(p.y), double(p.z));
}

// eye must already be in the file's axes; nothing is transformed here.
void writeLight(kyrelplugin::OutputFile& out, const POINT3D& eye) {
  out.put("1 # lights:\n");
  printPoint(out, " %f %f %f", eye);
  printPoint(out, " %f %f %f\n", POINT3D{kLightIntensity, kLightIntensity, kLightIntensity});
  out.put(" P 0.8 R\n");
}

void writeCamera(kyrelplugin::OutputFile& out, const char* path, const POINT3D& eye, const POINT3D& target) {
  out.print("-dbfile \"%s\"\n", path);
  // The eye and the target read back as the same floats at any scale.
  for (const auto& [name, p] : {std::pair{"eye", eye}, std::pair{"target", target}})
    out.print("-%s %s %s %s\n", name, kyrelplugin::FixedText(p.x).c_str(), kyrelplugin::FixedText(p.y).c_str(),
              kyrelplugin::FixedText(p.z).c_str());
  out.put("-focal 60\n");
  out.put("-pitch 0\n");
}

// The scene's path and its camera file's are two files, each with a name.
bool checkPaths(const char* path, const std::string& camera) {
  // This test has to come first: the later messages build a std::string from path, which must not
  // be null.
  if (!path || !isQuotablePath(path)) {
    errSetStrError("The save path holds a double quote or a control character, which the camera file cannot quote");
    return false;
  }
  // Measures the last path component. For "/d/.hidden" the camera path is "/d/.opt", whose
  // component is 4 characters long, the extension and nothing else, so it is refused.
  const char* slash = std::strrchr(camera.c_str(), '/');
  if (camera.c_str() + camera.size() - (slash ? slash + 1 : camera.c_str()) == std::strlen(kCameraExtension)) {
    errSetStrError((std::string(path) + ": no file name to name the camera file after").c_str());
    return false;
  }
  if (camera == path) {
    errSetStrError((std::string(path) + ": the camera file would be the scene itself").c_str());
    return false;
  }
  // The scene finds its camera by name alone: it cannot take another.
  if (kyrelplatform::wasFileRead(camera)) {
    errSetStrError((camera + ": the camera file would replace a file the import read").c_str());
    return false;
  }
  return true;
}

}  // namespace

ART_MATERIAL materialOf(GEN3D* shape, const char* name) {
  ART_MATERIAL m;
  // The zero fill is relied on twice: it terminates a name cut by strncpy, and it supplies colours
  // 6 to 11 and the ambient values when the defaults below are used.
  std::memset(&m, 0, sizeof m);
  std::strncpy(m.name, name ? name : "", sizeof m.name - 1);
  m.shape = shape;
  RENDU_PARAMS params;
  if (_TRUN_rendu_get_basic_params(shape, &params)) {
    for (int c = 0; c < 3; ++c) {
      m.colours[c] = lowByte(params.diffuse[c]);
      m.colours[3 + c] = lowByte(params.specular[c]);
      m.colours[6 + c] = lowByte(params.colour4[c]);
      // An infinite coefficient has no integer product (0 x inf is NaN).
      m.colours[9 + c] = std::isfinite(params.transparencyCoef)
                             ? truncated(float(lowByte(params.colour5[c])) * params.transparencyCoef)
                             : 0;
      m.ambient[c] = lowByte(params.ambient[c]);
    }
    m.specularCoef = params.specularCoef * kCoefScale;
    m.last = params.last;
    m.ambientCoef = params.ambientCoef * kCoefScale;
    return m;
  }
  // Without render parameters the diffuse colour comes from the shape and the specular one is 50
  // 50 50. Red 200 0 0 gives "200 0 0 50 50 50" followed by six zeros.
  const bool black = kyrelplugin::hasNoColour(shape);
  for (int c = 0; c < 3; ++c) {
    m.colours[c] = black ? kBlackReplacement[c] : shape->rgb[c];
    m.colours[3 + c] = kDefaultSpecular;
  }
  m.specularCoef = kDefaultCoef;
  m.last = kDefaultLast;
  m.ambientCoef = kDefaultCoef;
  return m;
}

// Characters are dropped, not replaced, and null gives an empty text. Materials and facet blocks
// both pass their names through here, so the two sections stay equal.
std::string commentText(const char* name) {
  std::string s;
  for (const char* c = name ? name : ""; *c; ++c)
    if (*c != '\n' && *c != '\r' && *c != '"') s += *c;
  return s;
}

bool isQuotablePath(const char* path) {
  for (const char* c = path; *c; ++c) {
    // Where plain char is signed, UTF-8 bytes from 0x80 up would be negative and fall under the
    // 0x20 test; the cast lets them through.
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::string cameraPath(const char* path) {
  char base[PATH_MAX], ext[PATH_MAX];
  Get_extension(path, base, ext);
  return std::string(base) + kCameraExtension;
}

bool writeArtlantis(ARRAY shapes, const char* path) {
  const std::string camera = path ? cameraPath(path) : "";
  if (!checkPaths(path, camera)) return false;
  const POINT3D* eyeOfView = winGetEye();
  const POINT3D* targetOfView = winGetTarget();
  if (!eyeOfView || !targetOfView) {
    errSetStrError("No current view to take the eye and target from");
    return false;
  }
  // Copies, because the transform below works in place and must not move the view's own eye and
  // target.
  POINT3D eye = *eyeOfView, target = *targetOfView;
  ExportSet set;
  if (!keepShapes(shapes, set) || !generateMeshes(set)) return false;

  std::vector<ART_MATERIAL> materials;
  for (int i = 0, n = arraySize(set.kept); i < n; ++i) {
    auto* shape = static_cast<GEN3D*>(set.kept[i]);
    // The unique name is copied into the record at once, and writeFacets reads it from there
    // instead of asking again.
    materials.push_back(materialOf(shape, ioGetUniqueName(set.kept, shape)));
  }

  // Both files or neither: a scene without its camera is a failed export.
  kyrelplugin::OutputRun run;
  // Output starts after the path, view, shape and mesh checks, so a refusal by one of them has
  // touched no file.
  kyrelplugin::OutputFile* db = run.create(path);
  if (!db) return false;
  db->put(kRule);
  db->put(kBanner);
  db->print("# -->   %d Formes \n", int(materials.size()));
  db->put(kRule);
  writeMaterials(*db, materials);
  writePoints(*db, set.meshes);
  db->put("0 #Nombre edges\n");
  writeFacets(*db, set.meshes, materials);
  // Must come before writeLight and writeCamera, which both print these points as they are.
  _TRUN_ctxtTransformIO(&eye, 1);
  _TRUN_ctxtTransformIO(&target, 1);
  writeLight(*db, eye);
  if (!db->finish()) return false;
  // A reader opens the scene and then its camera: the camera lands first.
  kyrelplugin::OutputFile* opt = run.create(camera.c_str(), db);
  if (!opt) return false;
  writeCamera(*opt, path, eye, target);
  return run.commitAll();
}

}  // namespace artx
