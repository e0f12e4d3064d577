// The IGES plug-in's import road: the import frame whose translateFile runs
// the reader and the conversion into scene text, and the 'OPEN' reader.
#pragma once

#include <string>
#include <vector>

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
// After a conversion, *nothing (when given) is the file's own reason for
// giving nothing, if it has one: igesSolidsOnly's account, else, where
// what was left out is all the file held, "it holds only " and those
// notes joined by ", and "; *leftOut (when given) igesLeftOut's notes
// where *nothing does not hold them.
int igesReadAndConvert(const char* path, std::string* nothing = nullptr, std::vector<std::string>* leftOut = nullptr);

class IgesImport : public Sgbridge {
 public:
  IgesImport() : Sgbridge(false) {}

 protected:
  // The file as one product named by the path: the Global tags and one
  // part "IGES_File".  Null when the reader stops: the last error is the
  // ending message ("IGES message N: ..."), everything read is freed and
  // the scene left open is discarded by the frame.
  const char* translateFile(const char* path) override;
  // A file of solid-model and annotation entities only says so.
  std::string nothingImported() const override { return nothingHeld_; }

 public:
  // The import frame's; the solid-model, annotation and drawing entities
  // left out beside other entities follow whatever it said: as a note of their own, or, where
  // those entities gave no geometry, after its reason.
  bool import(const char* path) override;

 private:
  std::string nothingHeld_;
  std::vector<std::string> leftOut_;
};

// Imports the IGES file into the current window's scene; false (last error
// set, nothing checked in) when the reader stops or the scene is refused.
bool igesImportFile(const char* path);
