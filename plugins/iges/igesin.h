// The IGES plug-in's import road: the import frame whose translateFile runs
// the reader and the conversion into scene text, and the 'OPEN' reader.
#pragma once

#include <string>

#include "geokern/types.h"
#include "sgbridge/sgbridge.h"

// Thrown by the reader's exit hook during an import; carries nothing (the
// reader keeps the ending message's text).
struct IGESReadError {};

// The exit hook of the import: throws IGESReadError.
[[noreturn]] void igesThrowReadError(int code);

// Reads and converts one IGES file into the writer's open product: classes
// registered (once per process), the file read, converted and destroyed.
// 1; 0 when the read or the conversion stopped and no exit hook threw
// (the file object is destroyed on every way out, exceptions included).
// After a conversion, *solidsOnly (when given) is igesSolidsOnly's account
// of the file, and *solidsLeftOut (when given) igesSolidsLeftOut's, then
// igesAnnotationsLeftOut's on a line of its own.
int igesReadAndConvert(const char* path, std::string* solidsOnly = nullptr, std::string* solidsLeftOut = nullptr);

class IgesImport : public Sgbridge {
 public:
  IgesImport() : Sgbridge(false) {}

 protected:
  // The file as one product named by the path: the Global tags and one
  // part "IGES_File".  Null when the reader stops: the last error is the
  // ending message ("IGES message N: ..."), everything read is freed and
  // the scene left open is discarded by the frame.
  const char* translateFile(const char* path) override;
  // A file of solid-model entities only says so.
  std::string nothingImported() const override { return solidsOnly_; }

 public:
  // The import frame's; the solid-model entities left out beside other
  // entities follow whatever it said: as a note of their own, or, where
  // those entities gave no geometry, after its reason.
  bool import(const char* path) override;

 private:
  std::string solidsOnly_, solidsLeftOut_;
};

// Imports the IGES file into the current window's scene; false (last error
// set, nothing checked in) when the reader stops or the scene is refused.
bool igesImportFile(const char* path);
