// The rules of the scene checks that hold for a value wherever it comes
// from: the text check's tokens and the binary scan's records alike.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <Inventor/SoInput.h>
#include <Inventor/SoType.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SbStringList.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodekits/SoNodekitCatalog.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoNode.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "geokern/byte_units.h"
#include "sgbridge/class_fields.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/shown_name.h"

namespace {

using sgbridge::shown;

// The fields that name files, and the places Coin looks for one: the name
// as given, and in each of SoInput's directories the name and its last
// part, directly and in these folders.
constexpr std::string_view kFileFields[] = {"filename", "filenames", "url"};
static_assert(std::all_of(std::begin(kFileFields), std::end(kFileFields), sgbridge::mayNameFiles));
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

// The node fields whose node Coin's traversal takes for one type without
// asking, where a node of nearly any other type crashes it: by the type
// whose records hold them, the field, and the type the field's node must
// be of.  Coin reaches the other node fields of its shapes (a geometry's
// coord, normal, color and texCoord, a vertex shape's vertexProperty)
// through the node's own actions, or reads them only where a node of
// another type is passed over; the traversal's own conversions ask each
// node's type.
struct CastField {
  const char* holder;
  const char* field;
  const char* type;
};
constexpr CastField kCastFields[] = {
    {"VRMLText", "fontStyle", "VRMLFontStyle"},
};

// Where an Appearance holds its material, in bytes from the node's start.
std::ptrdiff_t materialPlace() {
  static const std::ptrdiff_t place = [] {
    auto* appearance = new SoVRMLAppearance;
    appearance->ref();
    const std::ptrdiff_t at =
        reinterpret_cast<const char*>(&appearance->material) - reinterpret_cast<const char*>(appearance);
    appearance->unref();
    return at;
  }();
  return place;
}

// Types whose own field at the material's place Coin's shape reads, as a
// node field, before Coin ever set its bytes: the drag sensors' and a
// texture unit's first fields past their common ones hold no node, and
// Coin's test of them branches on memory it never wrote.
constexpr const char* kUnsetAtTheMaterial[] = {"VRMLPlaneSensor", "VRMLSphereSensor", "VRMLCylinderSensor",
                                               "TextureUnit"};

// Whether a node of the type, standing as a VRML Shape's appearance, has a
// field of its own at the material's place that Coin has set (asked of one
// instance of the type, once).  An Appearance and a type Coin cannot make
// pass: the graph's own nodes are asked again (appearanceRefusal).
bool standsAsAppearance(const SoType& type) {
  if (type == SoType::badType() || type.isDerivedFrom(SoVRMLAppearance::getClassTypeId())) return true;
  for (const char* name : kUnsetAtTheMaterial)
    if (const SoType unset = SoType::fromName(name); unset != SoType::badType() && type.isDerivedFrom(unset))
      return false;
  if (!type.canCreateInstance() || !type.isDerivedFrom(SoNode::getClassTypeId())) return true;
  static std::mutex lock;
  static std::unordered_map<int16_t, bool> known;
  const std::lock_guard<std::mutex> held(lock);
  if (const auto at = known.find(type.getKey()); at != known.end()) return at->second;
  auto* node = static_cast<SoNode*>(type.createInstance());
  node->ref();
  bool stands = false;
  if (const SoFieldData* data = node->getFieldData())
    for (int i = 0; i < data->getNumFields() && !stands; ++i)
      stands = reinterpret_cast<const char*>(data->getField(node, i)) - reinterpret_cast<const char*>(node) ==
               materialPlace();
  node->unref();
  known.emplace(type.getKey(), stands);
  return stands;
}

// The type's name as a file writes it: Coin's without the prefix it gives
// the VRML 2 nodes, after "a" or "an".
std::string aFileType(const SoType& type) {
  std::string_view name = type.getName().getString();
  if (name.starts_with("VRML") && name.size() > 4) name.remove_prefix(4);
  const bool vowel = std::string_view("AEIOU").find(name.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(name);
}

bool shapeAppearance(const SoType& holder, std::string_view field) {
  return field == "appearance" && holder != SoType::badType() && holder.isDerivedFrom(SoVRMLShape::getClassTypeId());
}

// A VRML Shape's appearance holding a node of the type: why Coin's shape
// may not survive it, in the file's words; empty when it does.
std::string refusalOfAppearance(const SoType& value) {
  if (standsAsAppearance(value)) return {};
  return "a Shape's appearance holds " + aFileType(value) + ", which does not stand as an appearance";
}

// A node kit's parts as its catalogue types them, asked of one instance
// of the kit's type once: every part is a node field of the kit.  Coin's
// kit reading empties a part that is no leaf of the catalogue as a group
// before it checks the part's type.  Some kits make a part as they are made
// (a ShapeKit's Cube, a CameraKit's camera and transform group), which the
// part holds unless the text gives it another.
struct Part {
  std::string name;
  SoType type;
  bool leaf;
  SoType made;  // the node's type, Coin's bad type when none
};
using Parts = std::vector<Part>;

Parts partsOf(SoType kit) {
  Parts parts;
  if (!kit.canCreateInstance()) return parts;
  auto* instance = static_cast<SoBaseKit*>(kit.createInstance());
  if (!instance) return parts;
  instance->ref();
  if (const SoNodekitCatalog* catalogue = instance->getNodekitCatalog())
    for (int i = 0; i < catalogue->getNumEntries(); ++i) {
      const SbName name = catalogue->getName(i);
      const SoField* field = instance->getField(name);
      if (!field || !field->isOfType(SoSFNode::getClassTypeId())) continue;
      const SoNode* made = static_cast<const SoSFNode*>(field)->getValue();
      parts.push_back({name.getString(), catalogue->getType(i), catalogue->isLeaf(i) != FALSE,
                       made ? made->getTypeId() : SoType::badType()});
    }
  instance->unref();
  return parts;
}

const Part* kitPart(SoType kit, std::string_view field) {
  static std::mutex lock;
  static std::unordered_map<int16_t, Parts> kits;
  const std::lock_guard<std::mutex> held(lock);
  auto at = kits.find(kit.getKey());
  if (at == kits.end()) at = kits.emplace(kit.getKey(), partsOf(kit)).first;
  for (const Part& part : at->second)
    if (part.name == field) return &part;
  return nullptr;
}

bool isKit(const SoType& type) { return type != SoType::badType() && type.isDerivedFrom(SoBaseKit::getClassTypeId()); }

// A kit's part of another type than its catalogue's: Coin drops a leaf
// part, or a group standing in a part that holds others, with a warning;
// it empties any other node in a part that holds others as if it were a
// group, which crashes it.
enum class PartValue { kTaken, kDropped, kCrashes };

PartValue partValue(const SoType& kit, std::string_view field, const SoType& value) {
  const Part* part = kitPart(kit, field);
  if (!part || value == SoType::badType() || value.isDerivedFrom(part->type)) return PartValue::kTaken;
  // A separator kit's topSeparator holding a group of another type where
  // the kit's read fails past it is met as Coin reads (separator_kits.h).
  return part->leaf || value.isDerivedFrom(SoGroup::getClassTypeId()) ? PartValue::kDropped : PartValue::kCrashes;
}

}  // namespace

SoType sgbridge::nodeFieldType(const SoType& holder, std::string_view field) {
  if (holder == SoType::badType()) return SoType::badType();
  if (shapeAppearance(holder, field)) return SoVRMLAppearance::getClassTypeId();  // followed, never refused
  if (isKit(holder)) {
    const Part* part = kitPart(holder, field);
    return part ? part->type : SoType::badType();
  }
  for (const CastField& cast : kCastFields)
    if (field == cast.field && holder.isDerivedFrom(SoType::fromName(cast.holder)))
      return SoType::fromName(cast.type);
  return SoType::badType();
}

SoType sgbridge::nodeHeld(const SoType& holder, std::string_view field, const SoType& given) {
  if (!isKit(holder)) return given;
  const Part* part = kitPart(holder, field);
  if (!part) return given;
  if (given == SoType::badType()) return part->made;
  // A node Coin drops leaves the part empty, whatever the kit made.
  return ::partValue(holder, field, given) == PartValue::kDropped ? SoType::badType() : given;
}

int sgbridge::FreedNames::partValue(const SoType& holder, std::string_view field, const SoType& value,
                                     size_t kitLevel) {
  if (!isKit(holder) || value == SoType::badType()) return kNone;
  const ::Part* part = kitPart(holder, field);
  if (!part) return kNone;
  const bool dropped = ::partValue(holder, field, value) == PartValue::kDropped;
  if (!dropped && (part->leaf || !value.isDerivedFrom(part->type))) return kNone;
  parts_.push_back({holder.getName().getString(), std::string(field), dropped, kitLevel, 0});
  return int(parts_.size()) - 1;
}

namespace {

// The records Coin reads in an Inventor file of one version as an older
// node and replaces once read (its upgraders): the type today, and the
// older one Coin reads it as.
struct UpgradedRecord {
  float version;
  const char* type;
  const char* older;
};
constexpr UpgradedRecord kUpgradedRecords[] = {{1.0f, "ShapeHints", "ShapeHintsV10"}, {2.0f, "PackedColor", "PackedColorV20"}};

}  // namespace

int sgbridge::FreedNames::upgraded(const SoType& type, float version, size_t level) {
  if (type == SoType::badType()) return kNone;
  for (const UpgradedRecord& row : kUpgradedRecords) {
    if (version != row.version) continue;
    // The older types are registered only once Coin has read a file of
    // their version.
    if (type != SoType::fromName(row.type) && type.getName() != row.older) continue;
    parts_.push_back({row.type, {}, true, level, version});
    return int(parts_.size()) - 1;
  }
  return kNone;
}

int sgbridge::FreedNames::named(std::string_view name, int part, int within) {
  if (!name.empty()) {
    const std::string key(name);
    freed_.erase(key);
    std::erase_if(pending_, [&](const auto& pending) { return pending.first == key; });
    // An emptied part's own node stays alive: only what is inside it goes.
    const int freedBy = part != kNone && parts_[size_t(part)].dropped ? part : within;
    if (freedBy != kNone) pending_.emplace_back(key, freedBy);
  }
  return part != kNone ? part : within;
}

void sgbridge::FreedNames::kitRead(size_t level) {
  const auto read = [&](const std::pair<std::string, int>& pending) {
    return parts_[size_t(pending.second)].kitLevel == level;
  };
  for (auto& pending : pending_)
    if (read(pending)) freed_[std::move(pending.first)] = pending.second;
  std::erase_if(pending_, read);
}

std::string sgbridge::FreedNames::refusal(std::string_view name) const {
  if (freed_.empty()) return {};
  const std::string_view node = name.substr(0, name.find('.'));
  const auto at = freed_.find(std::string(node));
  if (at == freed_.end()) return {};
  const FreeingPart& part = parts_[size_t(at->second)];
  if (part.part.empty()) {
    char version[8];
    std::snprintf(version, sizeof version, "%.1f", double(part.version));
    return "the name " + shown(node) + " refers to a " + part.kit + ", which Coin reads in an Inventor " + version +
           " file as its older node and replaces once read: Coin frees the node while the name still refers to it";
  }
  if (part.dropped)
    return "the name " + shown(node) + " refers to a node a node kit dropped from a part of another type, " +
           "which Coin frees while the name still refers to it";
  return "the name " + shown(node) + " refers to a node inside the part " + shown(part.part) + " of a " + part.kit +
         ", which Coin's reading of the kit empties: Coin frees the node while the name still refers to it";
}

namespace {

// "the part P of a K takes a W, not the V it holds" (or "the field").
std::string wrongTypeRefusal(const SoType& holder, std::string_view field, const SoType& wanted,
                             const SoType& value) {
  return std::string("the ") + (isKit(holder) ? "part " : "field ") + shown(field) + " of a " +
         holder.getName().getString() + " takes a " + wanted.getName().getString() + ", not the " +
         value.getName().getString() + " it holds";
}

}  // namespace

std::string sgbridge::nodeValueRefusal(const SoType& holder, std::string_view field, const SoType& value) {
  if (shapeAppearance(holder, field)) return {};  // refused where Coin draws the shape
  const SoType wanted = nodeFieldType(holder, field);
  if (wanted == SoType::badType() || value == SoType::badType() || value.isDerivedFrom(wanted)) return {};
  if (isKit(holder) && partValue(holder, field, value) != PartValue::kCrashes) return {};
  return wrongTypeRefusal(holder, field, wanted, value);
}

namespace {

// The lines noteAppearanceLine keeps, by type, each line once in order.
std::mutex appearanceLinesLock;
std::unordered_map<int16_t, std::vector<int>>& appearanceLinesByType() {
  static auto* const lines = new std::unordered_map<int16_t, std::vector<int>>;
  return *lines;
}

std::vector<int> appearanceLines(const SoType& type) {
  const std::lock_guard<std::mutex> held(appearanceLinesLock);
  const auto at = appearanceLinesByType().find(type.getKey());
  return at == appearanceLinesByType().end() ? std::vector<int>() : at->second;
}

}  // namespace

std::string sgbridge::appearanceRefusal(const SoNode* shape) {
  if (!shape->isOfType(SoVRMLShape::getClassTypeId())) return {};
  const SoNode* value = static_cast<const SoVRMLShape*>(shape)->appearance.getValue();
  if (!value || value->isOfType(SoVRMLAppearance::getClassTypeId())) return {};
  std::string why = refusalOfAppearance(value->getTypeId());
  if (why.empty() && !value->getTypeId().canCreateInstance()) {
    // A node of a type Coin cannot make again is asked itself.
    bool stands = false;
    if (const SoFieldData* data = value->getFieldData())
      for (int i = 0; i < data->getNumFields() && !stands; ++i)
        stands = reinterpret_cast<const char*>(data->getField(value, i)) - reinterpret_cast<const char*>(value) ==
                 materialPlace();
    if (!stands)
      why = "a Shape's appearance holds " + aFileType(value->getTypeId()) + ", which does not stand as an appearance";
  }
  if (why.empty()) return why;
  const std::vector<int> lines = appearanceLines(value->getTypeId());
  if (lines.empty()) return why;
  why += lines.size() == 1 ? " (line " : " (lines ";
  for (size_t i = 0; i < lines.size(); ++i)
    why += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i]);
  return why + ")";
}

std::string sgbridge::appearanceTypeRefusal(const SoType& holder, std::string_view field, const SoType& value) {
  return shapeAppearance(holder, field) ? refusalOfAppearance(value) : std::string();
}

void sgbridge::noteAppearanceLine(const SoType& type, int line) {
  const std::lock_guard<std::mutex> held(appearanceLinesLock);
  std::vector<int>& lines = appearanceLinesByType()[type.getKey()];
  if (lines.empty() || lines.back() != line) lines.push_back(line);
}

void sgbridge::forgetAppearanceLines() {
  const std::lock_guard<std::mutex> held(appearanceLinesLock);
  appearanceLinesByType().clear();
}

std::string sgbridge::fedValueRefusal(const SoType& holder, std::string_view field, const SoType& value) {
  if (shapeAppearance(holder, field)) return {};  // refused where Coin draws the shape
  const SoType wanted = nodeFieldType(holder, field);
  if (wanted == SoType::badType() || value == SoType::badType() || value.isDerivedFrom(wanted)) return {};
  if (const Part* part = isKit(holder) ? kitPart(holder, field) : nullptr; part && part->leaf) return {};
  return wrongTypeRefusal(holder, field, wanted, value);
}

bool sgbridge::namesFiles(std::string_view field) {
  return std::find(std::begin(kFileFields), std::end(kFileFields), field) != std::end(kFileFields);
}

std::string sgbridge::fileRefusal(const std::string& name) {
  return namesSpecialFile(name) ? "the file \"" + name + "\" is not a regular file" : std::string();
}

bool sgbridge::formatsName(const SoType& holder, std::string_view field) {
  if (holder == SoType::badType()) return false;
  for (const FormattedName& formatted : kFormattedNames)
    if (field == formatted.field && holder.isDerivedFrom(SoType::fromName(formatted.holder))) return true;
  return false;
}

std::string sgbridge::formattedNamesRefusal(const std::vector<std::string>& names) {
  // Coin opens none of the files when one name is empty.
  if (std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); })) return {};
  for (const std::string& name : names)
    for (size_t at = name.find('%'); at != std::string::npos; at = name.find('%', at + 2))
      if (at + 1 == name.size() || name[at + 1] != '%')  // "%%" is a percent sign
        return "the file name \"" + shown(name) +
               "\" holds a '%', which Coin's message about the file would take for a format";
  return {};
}

std::string sgbridge::declaredFieldRefusal(const SoType& type, std::string_view field) {
  if (!sgbridge::addsFieldToClass(type, field)) return {};
  return "a field " + shown(field) + " declared on a node of a type Coin defines without it";
}

std::string sgbridge::recordsRefusal(long long strings, long long nodes, size_t bytes) {
  const double taken = recordBytes(strings, nodes);
  if (taken <= recordCap(bytes)) return {};
  return "its " + std::to_string(strings) + " strings and " + std::to_string(nodes) +
         " nodes would take more than " + std::to_string(long(taken / double(kMiB))) + " MiB of memory, past " +
         std::to_string(kMaxRecordRatio) + " times its " + std::to_string(bytes) + " bytes and past " +
         std::to_string(kFreeRecordBytes / kMiB) + " MiB";
}
