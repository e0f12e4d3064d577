// The rules of the scene checks: what the text check, the binary scan and
// the graph check each refuse a value for, and the caps they share.  Each
// rule answers why a value refuses the scene, empty when it does not.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <Inventor/SbString.h>

#include "sgbridge/export.h"
#include "sgbridge/geometry_budget.h"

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
// empties it as a group).  Any other node of another type in a part
// Coin's kit reading drops and frees, while a name given to it or to a
// node inside it still refers to it: dropsNode answers for such a node,
// droppedNameRefusal for a later reference to such a name.  A node of
// the part's type in a part that holds other parts is kept and emptied:
// the nodes inside it are freed, while the names given to them still
// refer to them (emptiesNode, emptiedNameRefusal naming the kit's type
// and the part).
SGBRIDGE_API SoType nodeFieldType(const SoType& holder, std::string_view field);
SGBRIDGE_API std::string nodeValueRefusal(const SoType& holder, std::string_view field, const SoType& value);
SGBRIDGE_API bool dropsNode(const SoType& holder, std::string_view field, const SoType& value);
SGBRIDGE_API std::string droppedNameRefusal(std::string_view name);
SGBRIDGE_API bool emptiesNode(const SoType& holder, std::string_view field, const SoType& value);
SGBRIDGE_API std::string emptiedNameRefusal(std::string_view name, const SoType& kit, std::string_view part);
// The count KYREL_GEOMETRY_BUDGET names (parseGeometryBudget), else
// kMaxInstancedGeometry: a host refuses any other value before it reads.
SGBRIDGE_API long long instancedGeometryBudget();

}  // namespace sgbridge
