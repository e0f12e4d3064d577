// The writer's records, its part tree and its module-wide state, shared by
// the calls (writer.cpp), the emitter (emitter.cpp) and the triangulation
// hand-off.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "sgbridge/names_beside.h"

struct ArrayList;

// The code of a record whose node the emitter writes as a sub-part.
constexpr int kSubPartBit = 0x100;
constexpr int kSceneKind = 16;
constexpr int kProductKind = 17;
constexpr int kPartKind = 18;
// Bytes of one point (x, y, z) in the data lists.
constexpr int kPointSize = 3 * sizeof(float);

struct WrScene {
  int kind = kSceneKind;
};

struct WrProduct {
  int kind = kProductKind;
  char* name = nullptr;
  ArrayList* tagNames = nullptr;  // tags given outside any part: never written
  ArrayList* tagValues = nullptr;
  bool wrapperKit = false;  // how the product was opened, so it closes alike
};

struct WrPart {
  int kind = kPartKind;
  char* name = nullptr;
  ArrayList* colors = nullptr;  // the single colour shared by the OPTIMIZE merge
  bool opened = false;  // its Separator was written
  bool wrapperKit = false;
  bool shared = false;  // a USE may name it: its name is written as a DEF
  bool defined = false;  // its name was written as a DEF
};

// One sub-part.  Which lists a type uses is fixed by the data calls; the
// others stay null.
struct WrSubPart {
  int type = 0;
  ArrayList* vertices = nullptr;  // points, or control points of NURBS
  ArrayList* colors = nullptr;
  ArrayList* normals = nullptr;
  ArrayList* texCoords = nullptr;
  ArrayList* contours = nullptr;  // polygon contours (points)
  ArrayList* contourLinkages = nullptr;
  ArrayList* sets = nullptr;  // numVertices of face, line, point and strip sets
  ArrayList* coordIndex = nullptr;
  ArrayList* normalIndex = nullptr;
  ArrayList* textureCoordIndex = nullptr;
  ArrayList* materialIndex = nullptr;
  ArrayList* knots = nullptr;  // of a curve
  ArrayList* uKnots = nullptr;
  ArrayList* vKnots = nullptr;
  ArrayList* profilePoints = nullptr;  // x, y, w
  ArrayList* profileKnots = nullptr;
  ArrayList* profileLinkages = nullptr;
  ArrayList* tagNames = nullptr;  // string pointers, owned
  ArrayList* tagValues = nullptr;
  char* textureFile = nullptr;  // owned; null: no texture image
  bool textureClampS = false, textureClampT = false;  // else the texture repeats
  int parts = 0;  // of a cone or cylinder: 0 all, 1 sides, 2 bottom, 3 top
  float radius = 0;
  float height = 0;
  float matrix[16] = {};
  int64_t controlPointCount = 0;  // of a curve: the running total given
  int numUControlPoints = 0;
  int numVControlPoints = 0;
};

// A node of the threaded part tree: link leads to the next sibling or, from
// the last child, back to the parent; a top-level node's link is null.
struct TreeNode {
  TreeNode* link = nullptr;
  TreeNode* firstChild = nullptr;
  TreeNode* lastChild = nullptr;
  WrPart* part = nullptr;  // exactly one of part and subPart
  WrSubPart* subPart = nullptr;
};

TreeNode* CreateNode(TreeNode* parent, WrPart* part, WrSubPart* subPart);
TreeNode* ParentNode(TreeNode* node);
void UnlinkNode(TreeNode* node);
// Visits node and its subtree: pre on the node, the children in order, post.
void WalkNodes(TreeNode* node, void (*pre)(TreeNode*), void (*post)(TreeNode*));
// Frees a subtree in post-order with its records and their lists.
void FreeNodes(TreeNode* node);

void FreeSubPart(WrSubPart* subPart);
void FreePart(WrPart* part);
void FreeProduct(WrProduct* product);

struct WriterState {
  WrScene* scene = nullptr;
  WrProduct* product = nullptr;
  TreeNode* currentPart = nullptr;
  WrSubPart* subPart = nullptr;  // the open one
  int gap = 0;  // source gap of lists created from now on
  // Points (control and contour points too) and facets filed since the
  // scene began: an importer that copies geometry itself (an IGES subfigure
  // array) checks it against the instanced-geometry budget while it copies.
  long long geometry = 0;
  // Identifiers whose DEF this scene wrote and whose node is closed (a USE
  // of them is safe), and those of the nodes still open.
  std::unordered_set<std::string> closedDefs;
  std::unordered_multiset<std::string> openNames;
  // The names of the Separators written without a DEF, by their place
  // among the scene's Separators (wrapper kits and their content aside).
  SceneNamesBeside beside;
  int kitDepth = 0;  // wrapper kits open: their Separators are not counted
  // Memory ran out in this scene: it is lost, and the calls until its
  // release are refused without a word (ReportError).
  bool outOfMemory = false;
};
extern WriterState gWriter;

// Longest name kept in an identifier.  Coin's name table breaks on
// identifiers near 64 KiB and the import's text check refuses tokens past
// SoToJ3DAction::kMaxTokenBytes; the importers' names (an STL solid's is
// cut to 255 bytes before its number is added) stay far shorter.
constexpr size_t kMaxIdentifierName = 1000;
// The DEF/USE identifier of a product or part name: its first
// kMaxIdentifierName bytes at most, cut between characters.
std::string MakeIdentifier(const char* name);

// Emitter (emitter.cpp).
void WriteHeader();
void WriteProductOpening(WrProduct& product);
void WriteProductClosing(const WrProduct& product);
// Writes the part's Separator (or wrapper kit): its name as a DEF when the
// part is shared, inside a wrapper kit, or a name Coin would not read back
// unchanged; beside the text otherwise.  Sets part.defined.
void WritePartOpening(WrPart& part);
void WritePartClosing(const WrPart& part);
void WriteMatrixTransform(const float m[16]);
void WriteLight(int kind, float intensity, const float v[3]);
void WriteCamera(int kind, const float position[3], const float axis[3], float a, float b);
void OptimizeColors(TreeNode* partNode);
void WriteSubPart(TreeNode* node);

// The triangulation road: turns separate triangles, and with TRIANGULATION a
// single polygon or a bilinear patch, into a triangle strip set in place.
// False leaves the sub-part as it was.
bool TriangulateSubPart(WrSubPart* subPart);
// Frees the tables the triangulation road keeps from one scene to the next.
void ReleaseTriangulation();

// Tests: the clock of the header line (null: the local time now).
void SetHeaderClock(bool (*clock)(struct tm* out));
