// The OBJ and MTL text of an export: OBJ statements folded with backslash
// continuation lines of at most 128 characters, global 1-based indices, one
// uniquely named group and material per written object.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "geokern/exportmesh.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "kyrelplugin/output_file.h"

namespace objx {

// The path without the extension of its last component (a dot in a
// directory name, or the leading dot of a hidden file, is not one).
std::string objBasePath(const std::string& path);
// A name as a statement may carry it: control characters and a final
// backslash replaced, an empty name "default".
std::string objSafeName(std::string_view name);

// Names made unique within one export: a name not yet taken is its stem
// and ending; a taken one gets the first free suffix "_1", "_2", ...
// between them.  Names of files in a directory (filesIn) are side file
// names: the stem's own passes over a file an import read there, a
// suffixed one over anything that stands there (kyrelplatform::
// sideNameFree).  Each stem remembers where its last
// search ended (names are never given back, so every suffix below it
// stays taken): n names of one stem cost O(n) candidates in all, not
// O(n^2).
class UniqueNames {
 public:
  explicit UniqueNames(std::string ending = {}) : ending_(std::move(ending)) {}
  // The names are those of files in directory (ending in its separator,
  // or empty).
  void filesIn(std::string directory) {
    directory_ = std::move(directory);
    files_ = true;
  }
  // The stem's unique name, taken from now on; how a file of that name
  // takes it in *how (kFresh: suffixed).
  std::string claim(const std::string& stem, kyrelplatform::Claim* how = nullptr);
  size_t size() const { return taken_.size(); }
  // Candidates looked at by every claim so far.
  size_t tried() const { return tried_; }

 private:
  // Takes the name unless it is taken (or, for a file, not free to it).
  bool take(const std::string& name, kyrelplatform::Claim how);

  std::string ending_;
  std::string directory_;
  bool files_ = false;
  size_t tried_ = 0;
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, int> nextSuffix_;  // per stem; every suffix below it is taken
};

class ObjWriter;
// A material name as a file name: only letters, digits, '_' and '-'
// (others '_'), at most 64 characters, never empty.
std::string textureFileStem(std::string_view name);
// The object's image texture through the writer; 1 when one was handed to
// writeTextureJpeg.
int writeTextureMap(GEN3D* object, ObjWriter* writer);

class ObjWriter {
 public:
  // Either file may be null (its text is then dropped).
  ObjWriter(kyrelplugin::OutputFile* obj, kyrelplugin::OutputFile* mtl) : objFile_(obj), mtlFile_(mtl) {}

  // The header naming the material library (its file name).
  void header(const std::string& fileName, const std::string& libraryName);
  // One object or group, whatever the view sees of it; objects without an
  // export mesh and polylines without a segment are left out.
  void writeObjShape(GEN3D* object, bool nurbsOption);
  // Formats OBJ text of any length and folds it into lines.
  void emitText(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void mtl(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Ends the pending line and writes what is buffered; false when a write
  // failed.
  bool finish();

  // An object's group and material name, made unique within the export;
  // the statements below refer to the vertices written since.
  void beginObject(std::string_view name);
  void writeMeshObject(const EXPORT_MESH& mesh);
  void writePolylineObject(const EXPORT_MESH& mesh);
  void writeNurbsCurveObject(const NURBS& curve);
  void writeNurbsSurfaceObject(const PATCH_NURBS& patch);
  // The material block of the object last begun.
  void writeObjMaterial(GEN3D* object);

  // Image textures go into the run's files, in the directory (ending in
  // its separator, or empty).
  void setTextureOutput(kyrelplugin::OutputRun* run, std::string directory) {
    run_ = run;
    textureFiles_.filesIn(directory);
    directory_ = std::move(directory);
  }
  // The picture as a JPEG file named after the current material (made a
  // safe, unique file name that no import read) and its "map_Kd" line, with "-clamp on" when
  // the picture shows once (the material's own colour beside it); neither
  // when it cannot be compressed or its file cannot be made.
  void writeTextureJpeg(const unsigned char* pixels, int width, int height, int components, float quality,
                        bool once = false);

  const std::string& materialName() const { return materialName_; }
  // Objects met so far (begun, or left out as polylines without a
  // segment) and vertices written: objects without a vertex mean that
  // nothing of them could be written.
  int objectCount() const { return int(objectNames_.size()) + curvesLeftOut_; }
  int vertexCount() const { return counts_.vertices; }

 private:
  struct Counts {
    int vertices = 0, normals = 0, uvs = 0;
  };
  static constexpr size_t kLineMax = 128;
  static constexpr size_t kFoldColumn = 126;

  void appendText(std::string_view text);
  void writeFolded(std::string_view line);
  void flush();
  void vertices(int n, const POINT3D* points, const double* weights);
  void knots(const char* direction, int n, const double* values);

  kyrelplugin::OutputFile* objFile_;
  kyrelplugin::OutputFile* mtlFile_;
  std::string obj_, mtl_, pending_;
  std::string materialName_ = "default";
  UniqueNames objectNames_;
  UniqueNames textureFiles_{".jpg"};
  kyrelplugin::OutputRun* run_ = nullptr;
  std::string directory_;
  Counts counts_, base_;
  int curvesLeftOut_ = 0;
};

}  // namespace objx
