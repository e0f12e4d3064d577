// The Open Inventor plug-in: its OPEN, the import through Coin and the
// writer through the shared scene-file writer.
#include "ivx/ivx.h"
#include "kyrelplugin/entry.h"

namespace {


// Unnamed objects are numbered across the files of a run of the host.
int gDefNames = 0;

bool writeInventor(ARRAY shapes, const char* path) { return WriteInventorScene(nullptr, shapes, path); }

}  // namespace

bool ImportInventorFile(const char* path) {
  scenefile::CoinFileImport importer("Open Inventor");
  return importer.import(path);
}

bool WriteInventorScene(void*, ARRAY shapes, const char* path) {
  return scenefile::writeScene(scenefile::Dialect::Inventor, shapes, path, &gDefNames);
}

int ivxOPEN(void** state, TOOLEVENT* event) {
  return exportImportOPEN(state, event, writeInventor, ImportInventorFile, ivx::kFormatHolds);
}

namespace ivx {
void resetNames() { gDefNames = 0; }
}  // namespace ivx
