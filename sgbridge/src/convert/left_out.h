// What a traversal passes over, said as notes of the import: the shapes the
// node-type table skips (point sets, screen texts, elevation grids), the
// nodes that are no shape and are not converted (sounds), and the shapes
// whose coord, normal or vertexProperty holds a node of another type, which
// the conversion passes over, dropping the shape or keeping it from other
// coordinates, and the shapes whose lists Coin would read past.  One note per kind and field, counting each node once however
// many copies DEF/USE makes of it.  Internal to sgbridge.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SoNode;

namespace sgbridge {

// The type a node has in its file, as a user wrote it: Coin's type name
// without the prefix Coin gives the VRML 2 nodes ("ElevationGrid").
std::string fileTypeName(const SoNode* node);

// That type, then " node" ("ElevationGrid node").
std::string fileNodeName(const SoNode* node);

// The kind a shape the conversion passes over by its type alone is named
// by, in a note or in the account of a scene of such shapes only ("point
// set", "screen text", "ElevationGrid node"); empty for any other node.
std::string skippedShapeKind(const SoNode* node);

// The node field of a shape that holds a node of another type than the one
// the shape reads there (a VRML face, line or point set's coord, a VRML
// face set's normal, an Inventor vertex shape's vertexProperty), the first
// such in that order; null when none does.
const char* fieldOfAnotherType(const SoNode* shape);

// "with a face past its 2 points", "with 3 faces past its 4 points": the
// faces of a coordinate index list (runs up to each -1) that name a point
// at or past the count; empty when none does.
std::string facesPast(const int32_t* index, int numIndices, int64_t points);

class LeftOut {
 public:
  // Whether the shape that held a node of another type was kept (from
  // other coordinates) or dropped.
  enum class Fate { kDropped, kKept };

  // A node of the kind ("point set", "ElevationGrid node") not imported,
  // and what keeps it out where its kind alone does not say
  // ("sides follow a profile of no points").
  void skipped(const SoNode* node, const std::string& kind, const std::string& whose = {}) {
    add(node, kind, {}, Fate::kDropped, whose.empty() ? whose : "whose " + whose);
  }
  // A node of the kind passed over, or kept without some of it, for what
  // the clause says ("with 1 normal where Coin reads 4", "with 2 faces
  // past its 3 points"); kept: the node's other parts are imported, and
  // the note says the clause's parts are left out.
  void passedOver(const SoNode* node, const std::string& kind, const std::string& clause, Fate fate) {
    add(node, kind, {}, fate, clause);
  }
  // A shape of the kind whose field holds a node of another type.
  void otherType(const SoNode* node, const std::string& kind, const char* field, Fate fate) {
    add(node, kind, field, fate, {});
  }

  // The notes, one a line, in the order their kinds were first met:
  //   "2 point sets, which are not imported"
  //   "1 Text3 node whose sides follow a profile of no points, which is not imported"
  //   "1 IndexedFaceSet node whose coord holds a node of another type, which is not imported"
  //   "1 FaceSet node imported without its vertexProperty, which holds a node of another type"
  //   "1 QuadMesh node with 1 normal where Coin reads 4, which is not imported"
  //   "1 IndexedFaceSet node with 2 faces past its 3 points, which are left out"
  // Empty when nothing was left out.
  std::string notes() const;

  // The nodes passed over whole for what a clause says, each with it.
  std::unordered_map<const SoNode*, std::string> droppedClauses() const;

 private:
  struct Entry {
    std::string kind, field, whose;
    Fate fate;
    std::unordered_set<const SoNode*> nodes;
  };
  void add(const SoNode* node, const std::string& kind, const std::string& field, Fate fate,
           const std::string& whose);

  std::vector<Entry> entries_;
};

}  // namespace sgbridge
