// The rules of the scene checks that hold for a value wherever it comes
// from: the text check's tokens and the binary scan's records alike.
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <Inventor/SoInput.h>
#include <Inventor/SoType.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SbStringList.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodekits/SoNodekitCatalog.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "sgbridge/class_fields.h"
#include "sgbridge/so_to_j3d_action.h"
#include "shown_name.h"

namespace {

using sgbridge::shown;

// The fields that name files, and the places Coin looks for one: the name
// as given, and in each of SoInput's directories the name and its last
// part, directly and in these folders.
constexpr std::string_view kFileFields[] = {"filename", "filenames", "url"};
constexpr const char* kImageFolders[] = {"", "texture/", "textures/", "images/", "pics/", "pictures/"};

// The fields whose names Coin, while it parses, formats into its read
// errors as the format itself (a '%' there reads arguments never passed),
// by the type whose records hold them: each names files (kFileFields), so
// that the checks keep the names read.  File, WWWInline and VRML Inline
// do so too, but the importers follow no includes, and an EXTERNPROTO's
// URLs are declined before Coin opens them.
struct FormattedName {
  const char* holder;
  const char* field;
};
constexpr FormattedName kFormattedNames[] = {
    {"Texture3", "filenames"},
};

// Something other than a regular file or a folder (which Coin's image
// reading refuses at once) stands at the path.
bool isSpecialFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool namesSpecialFile(const std::string& name) {
  if (name.empty()) return false;
  std::vector<std::string> names{name};
  if (const size_t cut = name.find_last_of("/\\"); cut != std::string::npos && cut + 1 < name.size())
    names.push_back(name.substr(cut + 1));
  const SbStringList& directories = SoInput::getDirectories();
  for (const std::string& n : names) {
    if (isSpecialFile(n)) return true;
    if (n[0] == '/') continue;
    for (int i = 0; i < directories.getLength(); ++i)
      for (const char* folder : kImageFolders)
        if (isSpecialFile(std::string(directories[i]->getString()) + "/" + folder + n)) return true;
  }
  return false;
}

// The node fields Coin's nodes cast to one type unchecked as they traverse
// (a node of another type there crashes it): by the type whose records
// hold them, the field, and the type the field's node must be of.
struct CastField {
  const char* holder;
  const char* field;
  const char* type;
};
constexpr CastField kCastFields[] = {
    {"VRMLText", "fontStyle", "VRMLFontStyle"},
    {"VRMLVertexShape", "coord", "VRMLCoordinate"},
    {"VRMLVertexShape", "normal", "VRMLNormal"},
    {"VRMLVertexShape", "color", "VRMLColor"},
    {"VRMLVertexShape", "texCoord", "VRMLTextureCoordinate"},
    {"VRMLVertexLine", "coord", "VRMLCoordinate"},
    {"VRMLVertexLine", "color", "VRMLColor"},
    {"VRMLVertexPoint", "coord", "VRMLCoordinate"},
    {"VRMLVertexPoint", "color", "VRMLColor"},
    {"VRMLElevationGrid", "normal", "VRMLNormal"},
    {"VRMLElevationGrid", "color", "VRMLColor"},
    {"VRMLElevationGrid", "texCoord", "VRMLTextureCoordinate"},
    {"VertexShape", "vertexProperty", "VertexProperty"},
};

// A node kit's parts as its catalogue types them, asked of one instance
// of the kit's type once: every part is a node field of the kit.
using PartTypes = std::vector<std::pair<std::string, SoType>>;

PartTypes partTypes(SoType kit) {
  PartTypes parts;
  if (!kit.canCreateInstance()) return parts;
  auto* instance = static_cast<SoBaseKit*>(kit.createInstance());
  if (!instance) return parts;
  instance->ref();
  if (const SoNodekitCatalog* catalogue = instance->getNodekitCatalog())
    for (int i = 0; i < catalogue->getNumEntries(); ++i) {
      const SbName name = catalogue->getName(i);
      const SoField* field = instance->getField(name);
      if (field && field->isOfType(SoSFNode::getClassTypeId()))
        parts.emplace_back(name.getString(), catalogue->getType(i));
    }
  instance->unref();
  return parts;
}

SoType kitPartType(SoType kit, std::string_view field) {
  static std::mutex lock;
  static std::unordered_map<int16_t, PartTypes> kits;
  const std::lock_guard<std::mutex> held(lock);
  auto at = kits.find(kit.getKey());
  if (at == kits.end()) at = kits.emplace(kit.getKey(), partTypes(kit)).first;
  for (const auto& [name, type] : at->second)
    if (name == field) return type;
  return SoType::badType();
}

}  // namespace

SoType SoToJ3DAction::nodeFieldType(const SoType& holder, std::string_view field) {
  if (holder == SoType::badType()) return SoType::badType();
  if (holder.isDerivedFrom(SoBaseKit::getClassTypeId())) return kitPartType(holder, field);
  for (const CastField& cast : kCastFields)
    if (field == cast.field && holder.isDerivedFrom(SoType::fromName(cast.holder)))
      return SoType::fromName(cast.type);
  return SoType::badType();
}

std::string SoToJ3DAction::nodeValueRefusal(const SoType& holder, std::string_view field, const SoType& value) {
  const SoType wanted = nodeFieldType(holder, field);
  if (wanted == SoType::badType() || value == SoType::badType() || value.isDerivedFrom(wanted)) return {};
  const bool kit = holder.isDerivedFrom(SoBaseKit::getClassTypeId());
  return std::string("the ") + (kit ? "part " : "field ") + shown(field) + " of a " + holder.getName().getString() +
         " takes a " + wanted.getName().getString() + ", not the " + value.getName().getString() + " it holds";
}

bool SoToJ3DAction::namesFiles(std::string_view field) {
  return std::find(std::begin(kFileFields), std::end(kFileFields), field) != std::end(kFileFields);
}

std::string SoToJ3DAction::fileRefusal(const std::string& name) {
  return namesSpecialFile(name) ? "the file \"" + name + "\" is not a regular file" : std::string();
}

bool SoToJ3DAction::formatsName(const SoType& holder, std::string_view field) {
  if (holder == SoType::badType()) return false;
  for (const FormattedName& formatted : kFormattedNames)
    if (field == formatted.field && holder.isDerivedFrom(SoType::fromName(formatted.holder))) return true;
  return false;
}

std::string SoToJ3DAction::formattedNamesRefusal(const std::vector<std::string>& names) {
  // Coin opens none of the files when one name is empty.
  if (std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); })) return {};
  for (const std::string& name : names)
    for (size_t at = name.find('%'); at != std::string::npos; at = name.find('%', at + 2))
      if (at + 1 == name.size() || name[at + 1] != '%')  // "%%" is a percent sign
        return "the file name \"" + shown(name) +
               "\" holds a '%', which Coin's message about the file would take for a format";
  return {};
}

std::string SoToJ3DAction::declaredFieldRefusal(const SoType& type, std::string_view field) {
  if (!sgbridge::addsFieldToClass(type, field)) return {};
  return "a field " + shown(field) + " declared on a node of a type Coin defines without it";
}
