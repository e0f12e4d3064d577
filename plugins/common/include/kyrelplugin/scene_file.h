// What the VRML and Open Inventor plug-ins share: the text writer of the
// three dialects they write (VRML 1.0, VRML 2.0 and Open Inventor 2.1
// ASCII, one body with a few dialect tests), and the import that reads a
// file with Coin and converts its graph with SoToJ3DAction.
//
// Every file is read back by Coin: DEF names never begin with a digit,
// object names in comments hold no line end, and the view camera's
// rotation is finite for every view, the view along ±z and the up vector
// along the view included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "geokern/types.h"
#include "kyrelplugin/compressed_text.h"
#include "kyrelplugin/output_file.h"
#include "sgbridge/sgbridge.h"

namespace scenefile {


enum class Dialect { Vrml1, Vrml2, Inventor };

// Letters and digits of a DEF name kept from an object name.
constexpr int kDefNameMax = 19;

// The DEF name of a text: its letters a-z, A-Z and digits, in order, at
// most kDefNameMax of them, with "_" put before a leading digit (names
// must not start with one); with none, "defaultname<counter>" and the
// counter grows by one.
std::string defName(const char* text, int& counter);
// The text of a comment: an object name (at most its stored length) with
// every control character replaced by a blank.
std::string commentText(const char* name);

// A rotation as axis and angle (radians).
struct AxisAngle {
  double x, y, z, angle;
};
// The rotation taking the default camera (looking along -z, up +y) onto a
// camera looking along d with the up vector up.  A zero d, or a view
// along -z with up +y, gives the axis 0 0 1 with angle 0; a view along +z
// turns about y first; an up vector along the view skips the turn about
// the view.
AxisAngle viewRotation(POINT3D d, POINT3D up);

// The angles about x and about y of a scene camera looking along d
// (normalised or zero).
struct CameraAngles {
  double aboutX, aboutY;
};
CameraAngles cameraAngles(POINT3D d);

// Colours from 0 to 1 and the shininess of an object.
struct Material {
  float diffuse[3], ambient[3], specular[3], shininess;
};
// From the host's render parameters when the object has them, else from
// its colour (0.8 grey for none: hasNoColour) with ambient, specular and shininess
// kDefaultMaterialValue.
Material materialOf(GEN3D* object);
constexpr float kDefaultMaterialValue = 0.2f;

// The export mesh request of the writers for the object: UVs, crease-split
// normals, the NURBS record and the crease angle, and the smoothed mesh
// itself for an object smoothed by any scheme but the quad smoothing.
int meshFlags(GEN3D* object);

// One file being written.
struct SceneWriter {
  Dialect dialect;
  kyrelplugin::OutputFile* out;
  int* defCounter;  // the plug-in's DEF-name counter (lives with the module)
  int depth = 0;    // indentation, 0 to kMaxIndent
  const char* failure = nullptr;  // why an object could not be written
  static constexpr int kMaxIndent = 254;
  static constexpr int kIndentStep = 4;
};

// Header, the scene grouping (and the information node where the dialect
// has one), the current view's camera, the scene cameras of the array,
// every object of the array in order, the end of the grouping; the file
// is committed.  False, last error set and no file left at path, when the
// file cannot be written, the kernel gives no export mesh of an object, or
// an object's points leave the floats in the file's units (Inventor's
// declared scale writes numbers ten times larger).
bool writeScene(Dialect dialect, ARRAY shapes, const char* path, int* defCounter);

// The camera of each camera object among the shapes; false once a write
// failed.
bool WriteCameras(SceneWriter& w, ARRAY shapes);
// One object's block, groups with their members; objects wholly outside a
// view plane, and trees without shape or curve, write nothing.  False
// once a write failed or an export mesh could not be made.
bool WriteObject(SceneWriter& w, GEN3D* object);

// The file-reading import of both plug-ins: the file's text (readSceneText)
// is checked (SoToJ3DAction::checkText) and parsed by Coin, the graph is
// checked (a refused graph fails the import, the last error says which
// limit) and converted, the read, the checks, the conversion and the
// release on the scene's stack (sgbridge::runOnSceneStack, sized by the
// links the text check counted, or binary's bytes).  Binary Inventor, which the text check does not
// walk, is scanned first (at most 64 MiB of it, every binary layout Coin
// reads): records nested past the text check's depth, groups past the
// graph check's, and counts of values larger than the rest of the file
// could hold are refused at once, as are the values the text check's own
// rules refuse (scanBinaryNesting); what passes is parsed through an input
// that refuses what the scan did not see.
// Include nodes (VRML Inline and WWWInline, Inventor File) are kept but
// never followed.  An EXTERNPROTO's library, a local regular file, is read
// and checked before Coin reads the scene, as the scene's own, its cost in
// the same budget and its links on the same stack; one that cannot be
// followed stands in empty with its interface, and the import notes it
// (ExternLibraries).  Coin itself opens no other file.
class CoinFileImport : public Sgbridge {
 public:
  // format names what the tool reads ("VRML") in its messages.
  explicit CoinFileImport(const char* format) : Sgbridge(false), format_(format) {}
  // False when the file cannot be opened, holds no graph (last error: the
  // format, Coin's first complaint and the line where it stopped), or the
  // graph is refused by SoToJ3DAction::checkGraph; nothing is checked in
  // then.
  bool import(const char* path) override;

 protected:
  const char* translateFile(const char*) override { return nullptr; }
  void readFile(const char*, const char*& text, int& length) override {
    text = nullptr;
    length = 0;
  }

 private:
  // The traversal of the graph Coin read from the file at path.
  bool convertChecked(const char* path, SoSeparator* root);

  const char* format_;
};

// Keeps the process's working directory across calls that change it (the
// preference files are read and written from the application directory).
class WorkingDirectoryKeeper {
 public:
  WorkingDirectoryKeeper();
  ~WorkingDirectoryKeeper();
  WorkingDirectoryKeeper(const WorkingDirectoryKeeper&) = delete;
  WorkingDirectoryKeeper& operator=(const WorkingDirectoryKeeper&) = delete;

 private:
  int fd_;
};

}  // namespace scenefile
