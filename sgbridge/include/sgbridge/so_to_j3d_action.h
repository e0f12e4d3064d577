// The traversal action: walks an Open Inventor or VRML 2 scene graph and
// builds kernel objects with a J3DGenerator, checked in to the host at the
// end of each traversal.
//
// Separators and VRML groups become kernel groups (not the root, nor a
// top-level VRML group), node names become object names, the current
// material's colour becomes the object colour, and the last perspective
// camera or VRML viewpoint met sets the current kernel view.  Common shapes
// are converted natively (indexed meshes, polylines with their boundaries
// and visiting order, NURBS curves and patches, boxes, spheres, cylinders,
// cones); other shapes become the triangles the library generates from
// them, collected into one mesh (coincident points merged).
// NURBS nodes that cannot be converted natively (degree above 3, trimming
// profiles) are sampled by the bridge itself.  Indexed face sets keep their
// texture coordinates (Inventor and VRML 2); the image file of the current
// Texture2 or VRML ImageTexture (a name relative to the scene's folder when
// one is set) becomes their render material (J3DGenerator).
//
// What the traversal passes over is said after the last error, a note a
// line, each kind and field once with its count of nodes: the shapes
// skipped by design (point sets, screen texts, elevation grids), Sound
// nodes, and the shapes whose coord, normal or vertexProperty holds a node
// of another type, dropped or kept from other coordinates.
//
// Graphs from files can be hostile: run checkGraph before apply and refuse
// the graph when it answers false.  A kernel fatal error (out of memory) or
// std::bad_alloc raised while building stops the traversal, the partial
// result is dropped (its objects stay in the window's list of all objects,
// which the host releases after a failed tool) and the exception is rethrown
// after apply; nothing is checked in then.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sgbridge/export.h"
#include "sgbridge/geometry_budget.h"
#include "sgbridge/j3d_generator.h"
#include "sgbridge/names_beside.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/texture_units.h"

class SoNode;
class SoPath;
class SoPathList;
class SoType;

class SGBRIDGE_API SoToJ3DAction {
 public:
  // The JPEG quality of the importers' texture images.
  static constexpr int kDefaultTextureQuality = 75;
  // Limits of checkGraph.
  static constexpr int kMaxGraphDepth = 256;
  static constexpr long long kMaxTraversedNodes = 1000000;
  // The highest texture unit a scene may use (sgbridge/texture_units.h).
  static constexpr int kMaxTextureUnit = sgbridge::kMaxTextureUnit;
  // Limits of checkText.  A group level takes at most two brackets
  // ("Group { children ["), and shapes, fields and prototypes a few more,
  // so every graph checkGraph accepts stays within kMaxTextNesting; Coin's
  // parser runs out of stack from about 11,000.  Coin's name table breaks
  // on identifiers near 64 KiB; the names of scenes are far shorter.
  static constexpr int kMaxTextNesting = 4 * kMaxGraphDepth;
  static constexpr size_t kMaxTokenBytes = 1024;
  static constexpr size_t kMaxStringBytes = 32768;
  // Triangles the library may generate in one traversal (texts,
  // extrusions and the other shapes without a native conversion): a few
  // bytes of compressed text can ask for billions.
  static constexpr long long kMaxGeneratedTriangles = 2000000;
  // Stores the quality without checking it.
  explicit SoToJ3DAction(int textureQuality);
  ~SoToJ3DAction();
  SoToJ3DAction(const SoToJ3DAction&) = delete;
  SoToJ3DAction& operator=(const SoToJ3DAction&) = delete;

  // One traversal: drops what an interrupted run left, walks the graph and
  // checks the result in.  A graph that would generate more than
  // kMaxGeneratedTriangles triangles, or file more points and facets than
  // the instanced-geometry budget, or holds a Geo node under a GeoOrigin
  // where either's geoSystem is empty or UTM without a zone (Coin reads
  // past the list), is refused: the traversal stops, what it
  // built is destroyed, nothing is checked in, refused() answers true and
  // the last error names the node or the budget.  A TextureUnit outside 0
  // to kMaxTextureUnit is passed over.
  void apply(SoNode* root);
  // apply on the path's last node.
  void apply(SoPath* path);
  // apply on each path in order, each a traversal with its own check-in.
  void apply(const SoPathList& paths, int obeysRules);

  // Accepts 1 to 99; anything else leaves the quality unchanged.
  void setTextureQuality(int quality);
  int getTextureQuality() const;
  // Whether the last traversal was refused for its generated geometry.
  bool refused() const { return refused_; }
  // Whether the last traversal built no object (a refused one neither).
  bool builtNothing() const { return builder_.madeGeometry() == 0; }
  // The shapes the last traversal passed over whole for what their fields
  // hold, each with what its note says of it ("with 1 normal where Coin
  // reads 4"), for the account of a scene that gave nothing.
  const std::unordered_map<const SoNode*, std::string>& passedOver() const { return passedOver_; }
  // The folder that relative texture file names are read from (with its
  // final '/'); empty: as they stand.
  void setSceneFolder(const std::string& folder) { sceneFolder_ = folder; }
  // The names the scene writer kept beside the text the graph was read
  // from: each Separator named there takes its name as if Coin had read it
  // as a DEF.  When the graph's Separators do not match the text's count,
  // the names are left out.
  void setNamesBeside(SceneNamesBeside names) { namesBeside_ = std::move(names); }
  // What a Texture2 that clamps shows beyond its image: the image's edge
  // continued, as Inventor means it (the default), or the material's own
  // colour, as the scene writer's clamp means it (wrTextureClamp).
  void setTexture2Clamp(TextureWrap clamp) { texture2Clamp_ = clamp; }

  // Whether the graph under root can be traversed safely: false when a node
  // contains itself (a USE inside its own DEF, or a ROUTE or a connection
  // that gave a node a node holding it, whether or not a traversal would
  // enter the cycle: the error names the field), when groups nest deeper than
  // kMaxGraphDepth below root (the root Coin's reading adds, not the
  // file's), when a node field holds a node of a type it does not take
  // (nodeValueRefusal), when a VertexProperty gives texture coordinates to
  // no unit or to one outside 0 to kMaxTextureUnit (Coin divides by the
  // units' count and grows its state to each), or when the traversal,
  // counting each shared node once
  // per place that uses it, would visit more than kMaxTraversedNodes nodes.
  // Iterative: the graph is never expanded.  False for null.  A refused
  // graph may have been changed: every group child link by which a node
  // contains itself is cut, so that releasing the root frees the graph.
  // Every engine of the graph (wherever a node holds it: a child, a field,
  // a connection) and every engine the current CoinReadKeeper holds is
  // evaluated, upstream first, with every connected field: false, naming
  // the engine and its input, when one takes values from an input Coin
  // cannot evaluate empty beside one that holds values (that engine is
  // then made to evaluate to nothing).  Sets the last error
  // naming the limit when it answers false.
  static bool checkGraph(SoNode* root);

  // Whether Coin can parse the Inventor or VRML text (length bytes, no NUL
  // needed) without harm: false, the last error naming the limit and the
  // line, when braces and brackets nest deeper than kMaxTextNesting, an
  // unquoted token is longer than kMaxTokenBytes or a quoted string longer
  // than kMaxStringBytes, or a USE names a DEF whose node is still being
  // read (Coin would free it while reading it), or the work Coin would do
  // on the text that grows faster than the text passes about ten seconds
  // of Coin's time (the notifications its ROUTE statements pass on, each
  // walking what its target feeds, as Coin does: a chain written bottom up
  // costs the square of its links; the prototype instances it builds, a
  // definition building the instances its body holds; ROUTEs leaving one
  // field and connections from one field, whose lists Coin scans), each
  // step weighed by what Coin pays for it, or a file a texture names
  // (Texture2, Image, Texture3, ImageTexture) is, where Coin would look for
  // it, something other than a regular file or a folder (Coin opens it while
  // it parses) or, in a Texture3's filenames, holds a '%' (formatsName),
  // whether the text writes it in the field or hands it there through a
  // prototype's IS (a default, an instance's value), a ROUTE or a field
  // connection from a field whose names the text gives,
  // the value of a string or name field, which Coin reads by
  // its own rules (an unquoted string runs to the next white space, quotes,
  // brackets and '#' included), holds a string longer than kMaxStringBytes
  // or a name longer than kMaxTokenBytes, its strings (every quoted one,
  // and every unquoted value of a string field) and node bodies pass
  // recordsRefusal's caps, or the dimensions of a field of image type
  // (SFImage, SFImage3, whatever its name, of a node or engine type Coin
  // registers, of a prototype the text declares, or declared by its node)
  // ask for more pixels than the rest of the text holds (Coin allocates
  // them before it reads them).
  // Text that starts as gzip or bzip2 data does (Coin would inflate it
  // itself, and damaged data can keep it reading for ever) is refused.
  // Binary Inventor, as Coin tells it from its header, is not checked here
  // (the plug-ins' binary scan applies the same rules).  False for null.
  // Everything else, syntax errors included, is left to Coin.  links, when
  // given, gets a bound on the links of any chain in the scene, for its
  // stack (sgbridge::runOnSceneStack): those the text writes, prototype
  // instances expanded; for binary, as many as its bytes can write.
  // budgetNs: Coin's time the work may take, in nanoseconds (a test may ask
  // for less, to find the limits cheaply); costNs, when given, gets the
  // part of it the text takes (files read with the scene share one budget).
  // instances, when given, gets what one instance of each prototype the
  // text defines adds to the text's account where a file that takes the
  // text as a library makes it (at its top, outside any body): Coin's time,
  // the links, and why the check would refuse the instance (a default its
  // body's fields do not take), so that a library is checked once however
  // many instances other files make of it.
  static constexpr long long kReadBudgetNs = 10'000'000'000LL;
  // An instance's weight also names the prototype's fields that hand their
  // names to a field naming files (true: one whose names Coin formats), so
  // that externs, when given, holds the instances a text makes of its
  // EXTERNPROTOs (by the statement's name) to the same rules.
  using FileFields = std::vector<std::pair<std::string, bool>>;
  struct InstanceWeight {
    long long costNs = 0;
    long long links = 0;
    std::string refusal;
    FileFields fileFields;
  };
  using InstanceWeights = std::unordered_map<std::string, InstanceWeight>;
  using ExternFileFields = std::unordered_map<std::string, FileFields>;
  // externProtos, when given, gets whether Coin reads EXTERNPROTO
  // statements in the text: it is VRML 2 and its tokens hold the word, so
  // that the files they name are looked for only then.
  static bool checkText(const char* text, size_t length, size_t* links = nullptr,
                        long long budgetNs = kReadBudgetNs, long long* costNs = nullptr,
                        InstanceWeights* instances = nullptr, const ExternFileFields* externs = nullptr,
                        bool* externProtos = nullptr);

 private:
  struct Traversal;
  void traverse(SoNode* root);

  // The Separators under root that the names beside name.
  std::unordered_map<const SoNode*, std::string> namedSeparators(SoNode* root) const;

  int textureQuality_;
  bool refused_ = false;
  std::unordered_map<const SoNode*, std::string> passedOver_;
  std::string sceneFolder_;
  SceneNamesBeside namesBeside_;
  TextureWrap texture2Clamp_ = TextureWrap::kEdge;
  J3DGenerator builder_;
};
