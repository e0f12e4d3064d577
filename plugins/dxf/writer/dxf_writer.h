// The DXF writer: curves and shapes as a minimal DXF text file (a
// comment, one ENTITIES section, the end marker; no tables, blocks or
// handles), each object on a layer of its own name.  A file with a layer
// name beyond ASCII starts with a header declaring version 2007, whose
// text is UTF-8, and holds the names' letters as they are; other files
// have no header.  Curves are LINEs,
// one per edge; shapes are one polyface mesh (POLYLINE, VERTEX records,
// SEQEND) or, without the polymesh option, 3DFACEs.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "geokern/exportmesh.h"
#include "geokern/messages.h"
#include "geokern/types.h"

namespace dxfio {

// The tool's messages (category 7): progress caption, the file's comment,
// the comment standing for a facet that triangulates to nothing.
constexpr MSGID kMsgExportProgress = 775;
constexpr MSGID kMsgFileComment = 1031;
constexpr MSGID kMsgDegenerateFacet = 1287;

// Request bits of the export meshes: smoothed objects themselves; with the
// polymesh option also the kernel's triangulation (quads, large and warped
// facets) and crease-split normals.
constexpr int kDxfFaceFlags = kExportSmoothed | kExportWriterMark;
constexpr int kDxfPolyfaceFlags =
    kDxfFaceFlags | kExportTriQuads | kExportSplitNormals | kExportTriLarge | kExportTriWarped;

// Polyface counts and vertex numbers are 16-bit groups (71 to 74): a shape
// with more points or faces is written as 3DFACEs.
constexpr int kMaxPolyfaceCount = 32767;

// Writes every curve and shape in the trees of shapes to path (the host's
// transform of the running tool applied to every point).  polymesh 1: one
// polyface mesh per shape; 0: 3DFACEs, quads as they are and other facets
// triangulated, coloured by the shape's position (1 to 255, cycling).
// False, path left as it was and the last error set, when the file cannot
// be written whole or an export mesh cannot be made.  (A scene without
// extent never reaches it: the entry refuses it, as every exporter does.)
bool dxfWriteFile(ARRAY shapes, const char* path, int polymesh);

// A layer name DXF readers take from an object's name: control characters
// dropped, the characters DXF forbids in names (< > / \ " : ; ? * | = `)
// and bytes of no whole UTF-8 letter as "_", letters beyond ASCII kept in
// UTF-8; "_" for a name left empty.
std::string dxfLayerName(const char* name);

// For tests: the largest count a polyface mesh is written with (a value
// below 1 restores kMaxPolyfaceCount).
void dxfSetPolyfaceLimit(int limit);

// ioGetUniqueName(all, shape) for every shape of all, each in constant time:
// the bearers of each name are counted once.  of() gives the kernel's
// static buffer, valid until its next call.
class UniqueNames {
 public:
  explicit UniqueNames(ARRAY all);
  const char* of(GEN3D* shape) const;

 private:
  std::unordered_map<std::string, int> bearers_;
};

// Layer names kept apart: a name met before gets "_2", "_3", ...
class DxfLayerNames {
 public:
  const std::string& take(const char* objectName);

 private:
  std::unordered_set<std::string> used_;
  std::string last_;
};

}  // namespace dxfio
