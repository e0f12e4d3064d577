// The web-player export: one run writes three files side by side, the
// gzip-compressed geometry stream of every exported object with its
// checksum (".z3d"), the XML scene that places the geometry, the camera,
// the lights, the physics settings and the behaviours (".xml"), and the
// HTML page that loads the player with the scene (".htm").
//
// The raw stream is built in memory, where its construction lengths are
// patched, and the three files are written as one output run: a failure
// at any step (a write, the compression, an embedded picture) leaves none
// of them.  One export at a time: the run keeps module-wide state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "geokern/object.h"
#include "geokern/player.h"
#include "geokern/window.h"
#include "kyrelplugin/nothing_to_export.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/records.h"

// The stream holds curves as polylines and NURBS curves beside shapes.
namespace webx {
inline constexpr kyrelplugin::Holds kFormatHolds = kyrelplugin::Holds::kCurvesAndShapes;
}  // namespace webx

// ---- The run ------------------------------------------------------------------------

// The tool state from OPEN to EXIT.
struct WebExportState {
  FILE* geometry;                   // the raw stream in memory while it is written
  kyrelplugin::OutputFile* scene;   // the ".xml" file
  kyrelplugin::OutputFile* page;    // the ".htm" file
  char* path;                       // the command's "save" path
  char* baseName;                   // the scene file's name without directory and extension
  char* geometryName;               // the geometry file's name as the scene refers to it
  ARRAY shapes;                     // the objects exported (owned)
  PLAYER_SETTINGS* settings;        // the window's, or null
  // Scratch of the scene writer: the solid being written.
  POINT3D centre;
  POINT3D dimensions;
  float smallest;
  float largest;
  bool failed;  // a step of the stream or the scene failed: nothing is kept
};

namespace webx {

// The tool's OPEN: the whole export; 0, or kOpenMissingArgument without
// "save".  Alert 5635 when there is nothing to export or the run failed.
int toolOPEN(void** state, TOOLEVENT* event);

// The whole run for the shapes to the path; false, the reason in the last
// error and no file written or changed, on failure.
bool exportWebScene(WebExportState* state, ARRAY shapes, const char* path);

// Derives the three paths of an export to path (exportPaths) and creates
// the three files in run: the geometry file is answered in *geometry, the
// scene file and the page and the base and geometry names go to the state.
// False, the reason in the last error and the state's files null, when the
// path is empty, the geometry would also be the scene file or the page, or a
// file cannot be created.  The run's files appear only when it is committed;
// an uncommitted run leaves nothing behind.
bool openExportFiles(WebExportState* state, const char* path, kyrelplugin::OutputRun* run,
                     kyrelplugin::OutputFile** geometry);

// Splits a path at its extension ('/' and '\' separate): base is the path
// without the extension, extension the text from the dot (empty when the
// last name has no dot, or its only dot is its first or last character),
// name the last name without the extension.
void splitPath(const std::string& path, std::string* base, std::string* extension, std::string* name);

// The three paths of an export to path: the geometry file (the path
// itself when it has an extension, else base + ".z3d"), the scene file
// (base + ".xml") and the page (base + ".htm"); a side file that would
// replace a file an import read takes the next name where nothing stands
// (base_1.xml ...: kyrelplatform::sideFileName), and baseName is the scene file's name without ".xml".
struct WebPaths {
  std::string geometry, scene, page;
  std::string baseName, geometryName;
  // How each file takes its path (kyrelplatform::sideFileName).
  kyrelplatform::Claim geometryClaim = kyrelplatform::Claim::kReplace;
  kyrelplatform::Claim sceneClaim = kyrelplatform::Claim::kReplace;
  kyrelplatform::Claim pageClaim = kyrelplatform::Claim::kReplace;
};
WebPaths exportPaths(const std::string& path);

// A point in the files' space: the host's output transform, then metres.
POINT3D transformPoint(const POINT3D* p);

// ---- The geometry stream ------------------------------------------------------------

// The checksum appended to the stream (least significant byte first).
uint32_t z3dChecksum(unsigned length, const unsigned char* bytes);

// The raw stream from "AZAP" to "EOF " (the camera, the lights and the
// solids go to the scene file as they are met); false on failure, the
// reason in the last error.
bool writeGeometryStream(WebExportState* state, std::string* raw);
// The per-object walk: depth 0 for an entry of the shapes array, -1 inside
// a construction record.
void writeObject(WebExportState* state, GEN3D* object, int depth);
// gzip(raw + checksum) into out; false on failure.
bool compressStream(const std::string& raw, kyrelplugin::OutputFile* out);

// ---- The scene file and the page ----------------------------------------------------

// Text for an XML or HTML attribute or element: & < > " ' escaped.
std::string markupText(const char* text);
// A handler name as it goes into a script path and a handler name: letters,
// digits and '_' kept, anything else '_'.
std::string scriptName(const char* handler);

void writePageAndSceneHead(WebExportState* state);
void writeCamera(WebExportState* state, const POINT3D& eye, const POINT3D& target, double focal);
void writeLights(WebExportState* state);
void writeSolid(GEN3D* object, const char* name, WebExportState* state);
void writeSceneEnd(WebExportState* state);

}  // namespace webx
