// Material libraries: the records an MTL file defines and their reader.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace objx {

// One material.  A colour given with three numbers has -1 as its fourth.
// A field its library does not set keeps these values: the diffuse colour
// 0.8 grey that writers use for a material without "Kd", no ambient or
// specular light, opaque.
struct MaterialRecord {
  std::string name;
  float Ka[4] = {0.0f, 0.0f, 0.0f, -1.0f};
  float Kd[4] = {0.8f, 0.8f, 0.8f, -1.0f};
  float Ks[4] = {0.0f, 0.0f, 0.0f, -1.0f};
  float Ns = 0.0f;
  float d = 1.0f;
  int illum = 0;
  std::string texture;  // the "map_Kd" line's text, its options included, empty when none
  // "-clamp on": the image shows once, and at coordinates outside 0 .. 1
  // the material's own colour; else the image repeats.
  bool textureClamp = false;
  // The texture's file: its name in the folder of its library (or as it
  // stands when absolute), to be read and never written.
  std::string texturePath;
};

// The materials of every library an OBJ file names, in order of creation.
// Records never move: the scene builder keeps pointers to them for the
// life of the list.
class MaterialList {
 public:
  // The first record of that name (exact, case-sensitive); without one,
  // the first whose name matches once the blanks and carriage returns
  // around both are dropped; else null.
  MaterialRecord* find(const char* name) const;
  // A new record named name becomes current.  A name already defined keeps
  // its first definition: nothing is current until the next new name, so
  // the repeated block changes nothing.
  void add(const char* name);
  // The record the setters change; null before the first "newmtl".
  MaterialRecord* current() const { return current_; }
  size_t size() const { return records_.size(); }

 private:
  std::vector<std::unique_ptr<MaterialRecord>> records_;
  // The first record of each name, and of each name without its blanks
  // and carriage returns around it: a library of many materials finds
  // each name in one look-up.
  std::unordered_map<std::string, MaterialRecord*> byName_, byTrimmedName_;
  MaterialRecord* current_ = nullptr;
};

// Reads the library at path into the list.  Lines it cannot use (other
// keywords, values that do not read, an illum outside 0 to 10) are skipped.
// False, the list unchanged, when the file cannot be opened (or is not a
// regular file).
bool readMaterialLibrary(const char* path, MaterialList* materials);

}  // namespace objx
