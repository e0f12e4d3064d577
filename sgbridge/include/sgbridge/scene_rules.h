// The rules of the scene checks: what the text check, the binary scan and
// the graph check each refuse a value for, and the caps they share.  Each
// rule answers why a value refuses the scene, empty when it does not.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Inventor/SbString.h>

#include "sgbridge/export.h"
#include "sgbridge/geometry_budget.h"

class SoNode;

class SoType;

namespace sgbridge {

// Memory Coin takes for a value that is a record of its own, whatever the
// few bytes it takes in the file (an empty string two in text, four in
// binary): a string's SbString, and at least kNodeRecordBytes for a node
// or an engine.  A scene's records may take kFreeRecordBytes, and past it
// kMaxRecordRatio times the bytes the scene takes (text, or binary),
// as numbers take a few times theirs.
constexpr size_t kNodeRecordBytes = 256;
constexpr size_t kFreeRecordBytes = size_t(256) << 20;
constexpr size_t kMaxRecordRatio = 16;
// The memory strings strings and nodes node or engine records take, and
// what a scene of bytes bytes may give them: inline, as the text check
// weighs its records at every string and record it reads.
inline double recordBytes(long long strings, long long nodes) {
  return double(strings) * double(sizeof(SbString)) + double(nodes) * double(kNodeRecordBytes);
}
inline double recordCap(size_t bytes) {
  return std::max(double(kFreeRecordBytes), double(kMaxRecordRatio) * double(bytes));
}
// Empty when strings strings and nodes node or engine records fit those
// caps in a scene of bytes bytes; else why not, naming the caps.
SGBRIDGE_API std::string recordsRefusal(long long strings, long long nodes, size_t bytes);
// Rules the text check and the plug-ins' binary scan apply alike: each
// answers why a value refuses the scene, empty when it does not.
// Coin opens the file a texture names (a Texture2's or an Image's
// filename, a Texture3's filenames, an ImageTexture's url: any field so
// named) while it parses, wherever it may be: fileRefusal answers when,
// at one of those places, something other than a regular file or a
// folder stands (a FIFO would wait for ever, a device never end).
SGBRIDGE_API bool namesFiles(std::string_view field);
// False for a field namesFiles answers no for by its first byte alone
// (every field naming files starts with 'f' or 'u'): asked of every word.
constexpr bool mayNameFiles(std::string_view field) { return !field.empty() && (field[0] == 'f' || field[0] == 'u'); }
SGBRIDGE_API std::string fileRefusal(const std::string& name);
// Coin names some of those files in a read error it formats with the
// name as the format (a Texture3's filenames): formatsName answers for
// such a field of a record of the type holder, formattedNamesRefusal for
// the names the field holds, when one holds a '%' that starts a
// conversion (a lone '%' keeps Coin formatting for ever, "%n" aborts it,
// "%s" reads what was never passed) and none is empty (Coin then opens
// none of the files).
SGBRIDGE_API bool formatsName(const SoType& holder, std::string_view field);
SGBRIDGE_API std::string formattedNamesRefusal(const std::vector<std::string>& names);
// Coin adds a field a record describes to the record's type when the
// type's instances share one list of fields and the type lacks the field,
// and then reads past every record of the type that names it:
// declaredFieldRefusal answers for such a field.
SGBRIDGE_API std::string declaredFieldRefusal(const SoType& type, std::string_view field);
// A node field Coin takes as a node of one type: every part of a node
// kit (its catalogue's type), and a VRML Text's fontStyle, which Coin's
// traversal casts.  nodeFieldType answers the type a record of the type
// holder takes in the field (Coin's bad type when any node will do).
// nodeValueRefusal answers for a node of the type value there, when Coin
// crashes on it: any other type in the fontStyle; in a kit's part that
// holds other parts, a node other than a group (Coin's kit reading
// empties it as a group).
SGBRIDGE_API SoType nodeFieldType(const SoType& holder, std::string_view field);
SGBRIDGE_API std::string nodeValueRefusal(const SoType& holder, std::string_view field, const SoType& value);
// A node handed to such a field by a ROUTE or a field connection: Coin's
// kit takes no group for another in a part that holds other parts, and
// crashes on any node of another type there (a leaf part passes).
SGBRIDGE_API std::string fedValueRefusal(const SoType& holder, std::string_view field, const SoType& value);
// The type of the node such a field holds once Coin has read its record,
// the text having given it a node of the type given (Coin's bad type:
// none): that node, none where the field is a kit's part Coin drops it
// from, and where the text gives nothing, the node the kit made for the
// part as it was made (a ShapeKit's Cube, a CameraKit's camera), Coin's
// bad type when it made none.
SGBRIDGE_API SoType nodeHeld(const SoType& holder, std::string_view field, const SoType& given);
// Coin's VRML shape asks, before it traverses its appearance as one of its
// nodes, whether the appearance's material is null: of a node of another
// type it reads, as a node field, whatever lies at that field's place.  A
// field of the node's own there is harmless: Coin evaluates it and
// compares its bytes with null, which picks its lighting, no colour.  Any
// other member (a geometry's, a group's) may send it evaluating a field
// that is none.  appearanceRefusal answers, for a node (a VRML Shape), why
// Coin's traversal of it may not survive; empty when it does, or the node
// is no Shape.
SGBRIDGE_API std::string appearanceRefusal(const SoNode* shape);
// The same, for a node of the type value in the field of a record of the
// type holder, when that is a VRML Shape's appearance; empty otherwise.
// The text check does not refuse it (Coin may never draw the shape): it
// notes the line (noteAppearanceLine), which appearanceRefusal names.
SGBRIDGE_API std::string appearanceTypeRefusal(const SoType& holder, std::string_view field, const SoType& value);
// The lines of the scene text being read on which a Shape's appearance
// holds a node of the type that does not stand as one; forgotten as a
// scene's reading starts (its libraries' texts add theirs).
SGBRIDGE_API void noteAppearanceLine(const SoType& type, int line);
SGBRIDGE_API void forgetAppearanceLines();

// The names Coin's reading of node kits frees while they still refer to
// their nodes.  A kit's part given any other node of another type than
// its catalogue's is dropped: Coin frees the node and every node inside
// it.  A node of the part's type in a part that holds other parts is kept
// and emptied: Coin frees the nodes inside it.  Either happens once the
// kit is read whole, so a USE inside the kit (in the part, or in a part
// read after it) finds its node alive, and a USE after the kit a freed
// one, unless a DEF named the name again since.  A scan of the records
// (the text check's and the binary scan's) tells the table each record it
// opens and closes, at the level of its stack of records, and asks it
// about every name a USE refers to.
// Coin's reading of an Inventor 1.0 ShapeHints or 2.0 PackedColor frees a
// node a name refers to likewise: Coin reads the record as the older node
// it was, names it by the DEF, and once it is read replaces it by a node
// of today's type and frees it, the name still referring to it.
class SGBRIDGE_API FreedNames {
 public:
  static constexpr int kNone = -1;
  // A record of the type value read into the field of the record of the
  // type holder at level kitLevel: the part, numbered, when Coin frees
  // nodes of it, else kNone.
  int partValue(const SoType& holder, std::string_view field, const SoType& value, size_t kitLevel);
  // A record of the type (today's, or the older one Coin reads it as) in
  // an Inventor file of the version, at level level: the record,
  // numbered, when Coin replaces it once read, else kNone.
  int upgraded(const SoType& type, float version, size_t level);
  // A record opened, named name by a DEF (empty: none), read into the
  // part part (kNone: into none that frees), within the part within (the
  // innermost whose node is being read, kNone: none).  Answers the part
  // the records inside it stand within.
  int opened(std::string_view name, int part, int within) {
    // Outside every kit's freeing part, with no name freed or pending, a
    // DEF changes nothing: most records of most scenes.
    if (part == kNone && within == kNone && freed_.empty() && pending_.empty()) return kNone;
    return named(name, part, within);
  }
  // The record at level level closed: a kit's names go once it is read.
  void closed(size_t level) {
    if (!pending_.empty()) kitRead(level);
  }
  // Why a USE of the name (of a node, or "name.field") refuses the scene:
  // empty while it names a node alive.
  std::string refusal(std::string_view name) const;
  bool empty() const { return freed_.empty(); }

 private:
  void kitRead(size_t level);
  // opened, where a kit's part or a name freed or pending is concerned.
  int named(std::string_view name, int part, int within);

  struct FreeingPart {
    std::string kit;   // the kit's type, or an upgraded record's own
    std::string part;  // the part's name
    bool dropped;      // the part's node is freed with all inside it
    size_t kitLevel;   // the level whose record's close frees the names
    float version;     // an upgraded record's file version (part empty)
  };
  std::vector<FreeingPart> parts_;
  // The freed names, with the part that freed each; the names given
  // within parts of kits being read, freed once their kit is read whole.
  std::unordered_map<std::string, int> freed_;
  std::vector<std::pair<std::string, int>> pending_;
};

// The count KYREL_GEOMETRY_BUDGET names (parseGeometryBudget), else
// kMaxInstancedGeometry: a host refuses any other value before it reads.
SGBRIDGE_API long long instancedGeometryBudget();

}  // namespace sgbridge
