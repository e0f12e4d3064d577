/*
 * Turns what an import leaves out into the words a user reads. The free functions judge one node
 * or one index list and give a name, a field or a clause. LeftOut files such findings in entries
 * as the traversal meets them; notes and droppedClauses then read those entries without changing
 * them, so both are asked once the traversal is over. Nodes are held by address alone, with no
 * reference taken.
 */
#include "convert/left_out.h"

#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLElevationGrid.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLPointSet.h>
#include <Inventor/VRMLnodes/SoVRMLVertexLine.h>
#include <Inventor/VRMLnodes/SoVRMLVertexPoint.h>
#include <Inventor/VRMLnodes/SoVRMLVertexShape.h>
#include <Inventor/nodes/SoIndexedPointSet.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoText2.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/nodes/SoVertexShape.h>

#include <algorithm>
#include <string_view>

namespace sgbridge {

namespace {

// A field that holds a node, and not one of the type wanted there.
bool holdsAnother(const SoSFNode& field, SoType wanted) {
  // An empty field passes, and so does a type derived from the one wanted.
  const SoNode* held = field.getValue();
  return held && !held->isOfType(wanted);
}

// "1 point set" or "2 point sets"; "1 FaceSet node" or "2 FaceSet nodes".
std::string counted(size_t count, const std::string& kind) {
  return std::to_string(count) + " " + kind + (count == 1 ? "" : "s");
}

}  // namespace

std::string fileTypeName(const SoNode* node) {
  constexpr std::string_view kVrmlPrefix = "VRML";
  std::string_view name = node->getTypeId().getName().getString();
  // The size test keeps a type named just "VRML" whole, so the name is not cut to nothing:
  // appearanceNotes reads its first letter.
  if (name.starts_with(kVrmlPrefix) && name.size() > kVrmlPrefix.size()) name.remove_prefix(kVrmlPrefix.size());
  return std::string(name);
}

std::string fileNodeName(const SoNode* node) { return fileTypeName(node) + " node"; }

std::string skippedShapeKind(const SoNode* node) {
  if (node->isOfType(SoText2::getClassTypeId())) return "screen text";
  if (node->isOfType(SoPointSet::getClassTypeId()) || node->isOfType(SoIndexedPointSet::getClassTypeId()) ||
      node->isOfType(SoVRMLPointSet::getClassTypeId()))
    return "point set";
  if (node->isOfType(SoVRMLElevationGrid::getClassTypeId())) return fileNodeName(node);
  return {};
}

const char* fieldOfAnotherType(const SoNode* shape) {
  const SoType coordinate = SoVRMLCoordinate::getClassTypeId(), normal = SoVRMLNormal::getClassTypeId();
  // Only the first mismatch is told: a face set with both fields wrong is reported for its coord
  // alone. The names returned are literals, so onShapeStart can keep the pointer until the shape
  // ends.
  if (shape->isOfType(SoVRMLVertexShape::getClassTypeId())) {
    const auto* s = static_cast<const SoVRMLVertexShape*>(shape);
    if (holdsAnother(s->coord, coordinate)) return "coord";
    if (holdsAnother(s->normal, normal)) return "normal";
  } else if (shape->isOfType(SoVRMLVertexLine::getClassTypeId())) {
    if (holdsAnother(static_cast<const SoVRMLVertexLine*>(shape)->coord, coordinate)) return "coord";
  } else if (shape->isOfType(SoVRMLVertexPoint::getClassTypeId())) {
    if (holdsAnother(static_cast<const SoVRMLVertexPoint*>(shape)->coord, coordinate)) return "coord";
  } else if (shape->isOfType(SoVertexShape::getClassTypeId())) {
    if (holdsAnother(static_cast<const SoVertexShape*>(shape)->vertexProperty, SoVertexProperty::getClassTypeId()))
      return "vertexProperty";
  }
  return nullptr;
}

// With 3 points, the list 0 1 2 -1 0 1 5 -1 7 gives "with 2 faces past its 3 points": the runs
// holding 5 and 7 count, the first does not.
std::string facesPast(const int32_t* index, int numIndices, int64_t points) {
  int64_t faces = 0;
  bool past = false;
  // The extra step at numIndices closes a last run that has no -1 after it; the end is tested
  // first, so index[numIndices] is not read.
  for (int i = 0; i <= numIndices; ++i) {
    if (i == numIndices || index[i] == -1) {
      faces += past ? 1 : 0;
      past = false;
    } else if (index[i] >= points) {
      // A flag rather than a count, so a face with several such indices counts once.
      past = true;
    }
  }
  if (faces == 0) return {};
  return "with " + (faces == 1 ? std::string("a face") : std::to_string(faces) + " faces") + " past its " +
         counted(size_t(points), "point");
}

void LeftOut::add(const SoNode* node, const std::string& kind, const std::string& field, Fate fate,
                  const std::string& whose) {
  // Fate is part of the match: a kind dropped in one place and kept in another gets two notes.
  auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.kind == kind && e.field == field && e.whose == whose && e.fate == fate;
  });
  // The iterator is taken anew from insert, which may move the entries. Appending keeps them in
  // the order first met.
  if (at == entries_.end()) at = entries_.insert(entries_.end(), Entry{kind, field, whose, fate, {}});
  at->nodes.insert(node);
}

// A kept entry without a field ends with its clause as given, so the caller's clause must itself
// say what is left out.
std::string LeftOut::notes() const {
  std::string text;
  for (const Entry& e : entries_) {
    const size_t n = e.nodes.size();
    const bool one = n == 1;
    std::string note = counted(n, e.kind);
    if (e.field.empty() && e.fate == Fate::kKept)
      note += " " + e.whose;
    else if (e.field.empty())
      note += (e.whose.empty() ? "" : " " + e.whose) + (one ? ", which is not imported" : ", which are not imported");
    else if (e.fate == Fate::kDropped)
      note += " whose " + e.field + " holds a node of another type, " +
              (one ? "which is not imported" : "which are not imported");
    else
      note += std::string(" imported without ") + (one ? "its " : "their ") + e.field +
              ", which holds a node of another type";
    text += (text.empty() ? "" : "\n") + note;
  }
  return text;
}

// Entries without a clause, or with a field, give nothing here. A node filed under two clauses
// keeps the earlier one, as emplace does not overwrite.
std::unordered_map<const SoNode*, std::string> LeftOut::droppedClauses() const {
  std::unordered_map<const SoNode*, std::string> clauses;
  for (const Entry& e : entries_)
    if (e.field.empty() && e.fate == Fate::kDropped && !e.whose.empty())
      for (const SoNode* node : e.nodes) clauses.emplace(node, e.whose);
  return clauses;
}

}  // namespace sgbridge
