// The VRML writer: VRML 1.0 or VRML 2.0 text through the shared scene-file
// writer, with the plug-in's own DEF-name counter.
#include "vrmlio/vrmlio.h"

namespace {

// Unnamed objects are numbered across the files of a run of the host.
int gDefNames = 0;

}  // namespace

bool WriteVrmlScene(VRML_TOOL_STATE*, ARRAY shapes, const char* path, int mode) {
  const auto dialect = mode == kVrmlMode1 ? scenefile::Dialect::Vrml1 : scenefile::Dialect::Vrml2;
  return scenefile::writeScene(dialect, shapes, path, &gDefNames);
}

bool ImportVrmlFile(const char* path) {
  scenefile::CoinFileImport importer("VRML");
  return importer.import(path);
}

namespace vrmlio {
void resetNames() { gDefNames = 0; }
}  // namespace vrmlio
