// The containers of a DXF import: one per layer and one per block, all in
// the import's container list.  The parser hands every finished entity
// record to the container of its layer (or of the block being defined)
// through the entity sink; the container copies what it keeps, so the
// record may be deleted right after the call.
//
// Class chain: DXFEntitySink (one operation per entity kind, each answering
// a result code) <- DXFBlock (shared face, edge and insert lists) <-
// DXFContainer <- DXFLayer (entity generators and the scene output).  The
// list creates every container through its factory, so the parser only
// sees the sink, the group setter and the name, kind and colour; a list
// whose factory makes other DXFBlock kinds (the mesh builders) is read the
// same way and simply has no layer to write.
//
// Result codes of the sink operations: for the slot s of an entity kind
// (DxfSinkSlot), -(127 - s) means the record is valid but not used here,
// -(227 - s) that it failed its validity test; 0 or more is the index of
// the face, edge or insert that was added.  3DFACE has no "not used" code
// and answers -200 when invalid.  The parser does not examine them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dxf/entities/dxf_annotation.h"
#include "dxf/entities/dxf_polyline.h"
#include "dxf/entities/dxf_records.h"
#include "dxf/generators/dxf_generators.h"
#include "dxf/sorted_array.h"
#include "geokern/types.h"

namespace dxfio {

class DXFLayerList;

// The placement of copy (row, column) of an insert's block: scale,
// rotation about the insert's Z, translation to the insertion point plus
// the copy's offset along the rotated axes, all in the insert's object
// coordinates, then those placed by its extrusion.  Signed scales keep
// mirroring.
DxfPlacement dxfInsertPlacement(const DXFInsert& insert, long long row, long long column);
// A translation by (x, y, z).
DxfPlacement dxfTranslation(double x, double y, double z);

// Section tokens that name a container's kind: a layer used in ENTITIES,
// and a block (also a container made by an INSERT or by a LAYER-table entry
// that no entity uses).
inline constexpr int kDxfLayerKind = 313;
inline constexpr int kDxfBlockKind = 298;

// The result codes of slot s (see above).
constexpr int dxfUnusedCode(int slot) { return -(127 - slot); }
constexpr int dxfInvalidCode(int slot) { return -(227 - slot); }
// A record whose placed points leave the float range: logged at level 2,
// counted, and the invalid code of its slot.  The scene writer would refuse
// the whole scene for one infinite coordinate.
int dxfRefuseBeyondFloats(int slot, int sourceLine);
// How many records dxfRefuseBeyondFloats has refused since the plug-in was
// loaded: a change across a hand-over tells the parser's account that the
// container refused a valid record as out of range.
long dxfBeyondFloatsRefusals();

class DXFEntitySink {
 public:
  virtual ~DXFEntitySink() = default;

  // One operation per sink slot, in slot order; line is the scanner's line
  // at the end of the entity.  Every one answers 0 here.
  virtual int xline(const DXFXLine& record, int sourceLine);           // 0
  virtual int viewPort(const DXFViewPort& record, int sourceLine);     // 1
  virtual int trace(const DXFTrace& record, int sourceLine);           // 2
  virtual int tolerance(const DXFTolerance& record, int sourceLine);   // 3
  virtual int text(const DXFText& record, int sourceLine);             // 4  TEXT
  virtual int spline(const DXFSpline& record, int sourceLine);         // 5
  virtual int solid(const DXFSolid& record, int sourceLine);           // 6
  virtual int shape(const DXFShape& record, int sourceLine);           // 7
  virtual int region(const DXFRegion& record, int sourceLine);         // 8
  virtual int ray(const DXFRay& record, int sourceLine);               // 9
  virtual int polyline(const DXFPolyline& record, int sourceLine);     // 10
  virtual int point(const DXFPoint& record, int sourceLine);           // 11
  virtual int ole2Frame(const DXFOle2Frame& record, int sourceLine);    // 12
  virtual int oleFrame(const DXFOleFrame& record, int sourceLine);     // 13
  virtual int mtext(const DXFMText& record, int sourceLine);           // 14
  virtual int mline(const DXFMLine& record, int sourceLine);           // 15
  virtual int lwPolyline(const DXFLWPolyline& record, int sourceLine); // 16
  virtual int line(const DXFLine& record, int sourceLine);             // 17
  virtual int leader(const DXFLeader& record, int sourceLine);         // 18
  virtual int insert(const DXFInsert& record, int sourceLine);         // 19
  virtual int image(const DXFImage& record, int sourceLine);           // 20
  virtual int body(const DXFBody& record, int sourceLine);             // 21
  virtual int attrib(const DXFAttrib& record, int sourceLine);         // 22 ATTRIB
  virtual int attDef(const DXFAttDef& record, int sourceLine);         // 23 ATTDEF
  virtual int conic(const DXFConic& record, int sourceLine);           // 24 ARC, CIRCLE, ELLIPSE
  virtual int acadProxy(const DXFAcadProxy& record, int sourceLine);   // 25
  virtual int solid3D(const DXF3DSolid& record, int sourceLine);       // 26
  virtual int face3D(const DXF3DFace& record, int sourceLine);         // 27
  // Slot 28: a hook for sinks that generate on their own; 0 here.
  virtual int hook(void* argument);

  // The container's extrusion (not given at start) and its ACI colour.
  const DXFExtrusion& extrusion() const { return extrusion_; }
  int color() const { return color_; }
  void setColor(int color) { color_ = color; }

 protected:
  DXFExtrusion extrusion_;
  int color_ = dxfDefaultColor;
};

// Element types of the geometry lists: point indices.
struct DxfFace {
  int v[4];
};
struct DxfEdge {
  int v[2];
};

// Shared point, face and edge lists and the block references of a
// container.  Face points are kept as given; edge points weld within
// kWeldTolerance.  Every list is created on its first element.
class DXFBlock : public DXFEntitySink {
 public:
  DXFBlock() = default;
  ~DXFBlock() override = default;
  explicit DXFBlock(std::string name) : name_(std::move(name)) {}
  DXFBlock(const DXFBlock&) = delete;
  DXFBlock& operator=(const DXFBlock&) = delete;

  // The block header's groups: 10, 20 or 30 take its base point; 210, 220
  // or 230 its base point as the extrusion when none is given yet; other
  // codes do nothing.  The parser calls it once per BLOCK with code 10.
  virtual void setGroup(int code, const DXFBlockHeader& header);

  int polyline(const DXFPolyline& record, int sourceLine) override;
  int point(const DXFPoint& record, int sourceLine) override;
  int line(const DXFLine& record, int sourceLine) override;
  int insert(const DXFInsert& record, int sourceLine) override;
  int face3D(const DXF3DFace& record, int sourceLine) override;
  // Every other slot only tests the record: the "not used" or "invalid" code.
  int xline(const DXFXLine& record, int sourceLine) override;
  int viewPort(const DXFViewPort& record, int sourceLine) override;
  int trace(const DXFTrace& record, int sourceLine) override;
  int tolerance(const DXFTolerance& record, int sourceLine) override;
  int text(const DXFText& record, int sourceLine) override;
  int spline(const DXFSpline& record, int sourceLine) override;
  int solid(const DXFSolid& record, int sourceLine) override;
  int shape(const DXFShape& record, int sourceLine) override;
  int region(const DXFRegion& record, int sourceLine) override;
  int ray(const DXFRay& record, int sourceLine) override;
  int ole2Frame(const DXFOle2Frame& record, int sourceLine) override;
  int oleFrame(const DXFOleFrame& record, int sourceLine) override;
  int mtext(const DXFMText& record, int sourceLine) override;
  int mline(const DXFMLine& record, int sourceLine) override;
  int lwPolyline(const DXFLWPolyline& record, int sourceLine) override;
  int leader(const DXFLeader& record, int sourceLine) override;
  int image(const DXFImage& record, int sourceLine) override;
  int body(const DXFBody& record, int sourceLine) override;
  int attrib(const DXFAttrib& record, int sourceLine) override;
  int attDef(const DXFAttDef& record, int sourceLine) override;
  int conic(const DXFConic& record, int sourceLine) override;
  int acadProxy(const DXFAcadProxy& record, int sourceLine) override;
  int solid3D(const DXF3DSolid& record, int sourceLine) override;

  // Releases the geometry lists without writing them and collects every
  // block this one inserts that is still pending; clears pending.  Answers
  // the number of list groups released.  Nothing is written.
  virtual int collect(DXFLayerList& list);

  // The list operations answer the element's index.
  int addFacePoint(const POINT3D& p);
  int addEdgePoint(const POINT3D& p);  // welded
  int addFace(const int face[4]);
  int addEdge(const int edge[2]);
  int addInsert(const DXFInsert& record);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // The section token under which the container was last named; -1 at first.
  int kind() const { return kind_; }
  void setKind(int kind) { kind_ = kind; }
  const POINT3D& basePoint() const { return base_; }
  // True until the container was written or collected.
  bool pending() const { return pending_; }

  // The lists (null when absent: never filled, or released by collect).
  const SortedArray<DxfFace>* faces() const { return faces_.get(); }
  const SortedArray<POINT3D>* facePoints() const { return facePoints_.get(); }
  const SortedArray<DxfEdge>* edges() const { return edges_.get(); }
  const SortedArray<POINT3D>* edgePoints() const { return edgePoints_.get(); }
  const SortedArray<DXFInsert>* inserts() const { return inserts_.get(); }
  int faceCount() const { return faceCount_; }
  int triangleCount() const { return triangleCount_; }
  int quadCount() const { return quadCount_; }

 protected:
  // A valid LINE into the shared lists: without thickness an edge of the
  // edge points, with one the face swept by thickness along its extrusion
  // (face points).  The edge's or face's index.
  int addLine(const DXFLine& record, int sourceLine);
  // Each answers whether the lists were present.
  bool releaseFaces();
  bool releaseEdges();
  bool releaseInserts();
  void countFace(const int face[4]);

  std::string name_;
  int kind_ = -1;
  POINT3D base_{0.0f, 0.0f, 0.0f};
  std::unique_ptr<SortedArray<DxfFace>> faces_;
  std::unique_ptr<SortedArray<POINT3D>> facePoints_;
  std::unique_ptr<SortedArray<DxfEdge>> edges_;
  std::unique_ptr<SortedArray<POINT3D>> edgePoints_;
  std::unique_ptr<SortedArray<DXFInsert>> inserts_;
  int faceCount_ = 0, triangleCount_ = 0, quadCount_ = 0;
  bool pending_ = true;
};

// The entity kinds whose geometry needs a generator answer 0 here; the
// layer below takes them.
class DXFContainer : public DXFBlock {
 public:
  using DXFBlock::DXFBlock;
  int spline(const DXFSpline& record, int sourceLine) override;
  int solid(const DXFSolid& record, int sourceLine) override;
  int polyline(const DXFPolyline& record, int sourceLine) override;
  int lwPolyline(const DXFLWPolyline& record, int sourceLine) override;
  int conic(const DXFConic& record, int sourceLine) override;
};

// The container of every layer and block: keeps generators for coloured
// lines, conics, polylines, solids and splines and writes itself into the
// scene text.
class DXFLayer : public DXFContainer {
 public:
  using DXFContainer::DXFContainer;
  ~DXFLayer() override;

  int spline(const DXFSpline& record, int sourceLine) override;
  int solid(const DXFSolid& record, int sourceLine) override;
  int polyline(const DXFPolyline& record, int sourceLine) override;
  int lwPolyline(const DXFLWPolyline& record, int sourceLine) override;
  int line(const DXFLine& record, int sourceLine) override;
  int conic(const DXFConic& record, int sourceLine) override;

  // Takes ownership; null answers -1 and adds nothing.  Else the index.
  int addGenerator(std::unique_ptr<DXFGenerator> generator);
  int generatorCount() const { return int(generators_.size()); }
  const DXFGenerator& generator(int index) const { return *generators_[size_t(index)]; }

  // Writes the container as one part of the open product or part: its
  // faces, edges, generators and insertions (a pending block inside its
  // first insertion, a use of its part afterwards, its geometry drawn again
  // where the insertions nest deeper than the scene writer names parts),
  // and clears pending.  The geometry is kept for such drawings until the
  // container is destroyed.  Answers the number of non-empty steps.  Must
  // not be called on a container that is being written.
  int generate(DXFLayerList& list);

 private:
  friend class DxfSceneWriter;
  std::vector<std::unique_ptr<DXFGenerator>> generators_;
  // Once written: named insertion levels inside the part, and the nodes a
  // traversal of it visits (what each use of it adds).
  int sceneHeight_ = 0;
  long long sceneNodes_ = 0;
  // Once written: the box of everything the part draws, its insertions'
  // too, in its own coordinates (empty while lo > hi).
  double sceneLow_[3] = {0, 0, 0}, sceneHigh_[3] = {-1, -1, -1};
};

// The import's containers in order of first appearance, found by name
// (byte-wise; names differing in case are different containers).
class DXFLayerList {
 public:
  // Makes the container for a name that is not in the list yet.
  using Factory = std::unique_ptr<DXFBlock> (*)(const std::string& name);
  static std::unique_ptr<DXFBlock> makeLayer(const std::string& name);

  explicit DXFLayerList(Factory factory = &makeLayer) : factory_(factory) {}
  DXFLayerList(const DXFLayerList&) = delete;
  DXFLayerList& operator=(const DXFLayerList&) = delete;

  // The index of the container named name, created by the factory (kind
  // -1, colour 7) when there is none.  May throw std::bad_alloc; the list is
  // then as it was.
  int findOrAdd(const std::string& name);
  // -1 when there is none.
  int find(const std::string& name) const;
  int count() const { return int(containers_.size()); }
  DXFBlock* container(int index) const {
    return index >= 0 && index < count() ? containers_[size_t(index)].get() : nullptr;
  }
  // The container as a layer; null when the factory made another kind.
  DXFLayer* layer(int index) const { return dynamic_cast<DXFLayer*>(container(index)); }

  // The name of the container's part in the scene: "Layer_" and its name
  // as a scene identifier (letters and digits kept, everything else "_"),
  // shortened and given a suffix where two containers would meet, so every
  // container has a part name of its own.
  const std::string& partName(int index) const { return partNames_[size_t(index)]; }

  // Writes every layer whose kind is that of container 0 (the layers) and
  // that no insertion has written yet, in list order, into the open
  // product.  Answers how many were written.
  int generateLayers();
  // An insertion was left out because the scene's node budget ran out: the
  // drawing's copies are more than the traversal takes.
  bool cutAtNodeBudget() const { return cutAtNodeBudget_; }
  // The insertions the last generation left out, by reason, with the
  // limit each met ("2 INSERT nested deeper than 1000 insertions"); empty
  // when it left none.
  std::string insertionsLeftOut() const;

 private:
  friend class DxfSceneWriter;
  Factory factory_;
  std::vector<std::unique_ptr<DXFBlock>> containers_;
  long long sceneNodes_ = 0;  // nodes written by generate so far
  bool cutAtNodeBudget_ = false;
  long long insertsTooDeep_ = 0;       // nested deeper than the flat limit
  long long insertsBeyondFloats_ = 0;  // placing a point past the float range
  long long insertsIntoThemselves_ = 0;
  std::vector<std::string> partNames_;
  std::unordered_map<std::string, int> byName_;
  std::unordered_set<std::string> usedPartNames_;
  // Per container, whether an insert names it (its part may be used again),
  // found at the first scene output.
  std::vector<bool> insertTargets_;
};

}  // namespace dxfio
