// The scene output of the containers.  A container is one part: its
// content moved by minus its base point, one indexed face set, one indexed
// line set, its generators' output, then one insertion part per block
// reference (one per row and column of an array insert) holding the
// insert's matrix and either the block's whole part (its first insertion)
// or a use of that part.
//
// The scene writer groups and names parts only a few levels deep, and each
// insertion takes two (its part and the block's), so insertions below that
// are drawn flat: the block's geometry, and that of the blocks it inserts,
// is written again into the deepest named part with every point already
// placed, and the block stays pending for a named insertion elsewhere.
// That is why a container keeps its geometry once written.
//
// Blocks nest as deep as the file says, and a block may insert itself, so
// the insertions are walked with an explicit stack of open containers.  An
// insertion of a block that is still open is skipped (the scene would
// contain itself), and so is one that would take the scene beyond what the
// scene-graph bridge accepts: expanding to more nodes than its traversal
// limit, or deeper than its graph depth (named levels are few; flat ones add
// none).  Node counts are over-estimates, so a scene within them is within
// the bridge's limits.  So is one that would place a point past the float
// range the kernel holds (a block inserted at a scale of 1e38), where the
// scene would hold infinite points.  Each insertion left out is counted by
// its reason for the import's note.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf/dxf_log.h"
#include "dxf/entities/dxf_arc.h"
#include "dxf/generators/dxf_generators.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/writer.h"

namespace dxfio {

// An axis-aligned box in double precision; empty while low > high.
struct SceneBox {
  double low[3] = {0, 0, 0}, high[3] = {-1, -1, -1};
  bool infinite = false;  // a corner was not finite

  bool empty() const { return low[0] > high[0]; }
  void add(double x, double y, double z) {
    const double p[3] = {x, y, z};
    const bool first = empty();
    for (int i = 0; i < 3; ++i) {
      infinite |= !std::isfinite(p[i]);
      low[i] = first ? p[i] : std::min(low[i], p[i]);
      high[i] = first ? p[i] : std::max(high[i], p[i]);
    }
  }
  void add(const POINT3D& p) { add(p.x, p.y, p.z); }
  // The box of this box's corners mapped by m (which holds the mapped box,
  // the mapping being affine).
  SceneBox mapped(const DxfPlacement& m) const {
    SceneBox out;
    out.infinite = infinite;
    if (empty()) return out;
    for (int corner = 0; corner < 8; ++corner) {
      const double p[3] = {corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1], corner & 4 ? high[2] : low[2]};
      double q[3];
      for (int j = 0; j < 3; ++j) q[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
      out.add(q[0], q[1], q[2]);
    }
    return out;
  }
  void add(const SceneBox& b) {
    infinite |= b.infinite;
    if (b.empty()) return;
    add(b.low[0], b.low[1], b.low[2]);
    add(b.high[0], b.high[1], b.high[2]);
  }
  // Every coordinate within what a float holds.
  bool withinFloats() const {
    if (infinite) return false;
    for (int i = 0; i < 3 && !empty(); ++i)
      if (!(std::fabs(low[i]) <= double(FLT_MAX) && std::fabs(high[i]) <= double(FLT_MAX))) return false;
    return true;
  }
};

namespace {

// The scene writer groups and names parts only this many levels down (its
// default DEF depth); a deeper part would be written flat into its parent,
// where an insertion's matrix would move its siblings and a block's part
// could not be used again.  The layer takes one level, each insertion two.
constexpr int kWriterNamedLevels = 5;
constexpr int kMaxNamedInsertDepth = (kWriterNamedLevels - 1) / 2;
static_assert(2 * kWriterNamedLevels + 16 < SoToJ3DAction::kMaxGraphDepth);
// Flat insertions nest in the writer's own stack only; a bound all the same.
constexpr int kMaxFlatDepth = 1000;

// Nodes written per part, per transform and per shape (separator,
// coordinates, colours, shape hints, the shape), each rounded up; room is
// left for the product's own nodes.
constexpr long long kPartNodes = 4;
constexpr long long kTransformNodes = 1;
constexpr long long kShapeNodes = 8;
constexpr long long kNodeBudget = SoToJ3DAction::kMaxTraversedNodes - 1000;

using Matrix = DxfPlacement;


// Every entry within what the float matrix the scene writer takes holds.
bool withinFloats(const Matrix& matrix) {
  for (const auto& row : matrix.m)
    for (const double v : row)
      if (!(std::fabs(v) <= double(FLT_MAX))) return false;
  return true;
}

void writeMatrix(const Matrix& matrix) {
  float f[16];
  for (int i = 0; i < 16; ++i) f[i] = float(matrix.m[i / 4][i % 4]);
  wrTransform(f);
}

bool hasBase(const POINT3D& p) { return p.x != 0.0f || p.y != 0.0f || p.z != 0.0f; }

}  // namespace

DxfPlacement dxfTranslation(double x, double y, double z) {
  DxfPlacement t;
  t.m[3][0] = x;
  t.m[3][1] = y;
  t.m[3][2] = z;
  return t;
}

DxfPlacement dxfInsertPlacement(const DXFInsert& r, long long row, long long column) {
  DxfPlacement s;
  for (int i = 0; i < 3; ++i) s.m[i][i] = r.scale[i];
  const double a = double(r.rotation) * kRadiansPerDegree, c = std::cos(a), sn = std::sin(a);
  DxfPlacement rot;
  rot.m[0][0] = c;
  rot.m[0][1] = sn;
  rot.m[1][0] = -sn;
  rot.m[1][1] = c;
  const double ox = double(column) * r.columnSpacing, oy = double(row) * r.rowSpacing;
  DxfPlacement result = s * rot * dxfTranslation(r.point.x + ox * c - oy * sn, r.point.y + ox * sn + oy * c, r.point.z);
  DxfOcs ocs;
  if (r.extrusion.given() && ocs.set(r.extrusion.direction())) {
    DxfPlacement o;
    ocs.axes(o.m[0], o.m[1], o.m[2]);
    result = result * o;
  }
  return result;
}

// Writes one container with every block it inserts.
class DxfSceneWriter {
 public:
  explicit DxfSceneWriter(DXFLayerList& list) : list_(list), open_(size_t(list.count()), 0) {}

  int write(DXFLayer& root) {
    open(root);
    while (!stack_.empty()) step();
    return rootSteps_;
  }

 private:
  struct Frame {
    DXFLayer* container = nullptr;
    int index = -1;       // in the list
    bool flat = false;    // drawn through place, no part of its own
    Matrix place;         // flat: from the block's coordinates to the named part's
    int insert = 0;       // next insert record
    long long copy = 0;   // next copy of that record
    int height = 0;       // named insertion levels below
    Matrix toParent;      // from its coordinates to the inserting container's
    Matrix world;         // from its coordinates to the scene's
    SceneBox box;         // what it draws, its insertions too, in its coordinates
    long long nodesAtOpen = 0;
    int steps = 0;
  };

  // Nodes the geometry of c adds each time it is drawn.
  static long long ownNodes(const DXFLayer& c) {
    const int shapes = int(c.faces_ && c.facePoints_) + int(c.edges_ && c.edgePoints_) + int(c.generators_.size());
    return kShapeNodes * shapes;
  }

  // The box of c's own geometry, in its coordinates.
  static SceneBox ownBox(const DXFLayer& c) {
    SceneBox box;
    for (const SortedArray<POINT3D>* points : {c.facePoints(), c.edgePoints()})
      for (int i = 0; points && i < points->count(); ++i) box.add(*points->element(i));
    for (const auto& g : c.generators_)
      for (const POINT3D& p : g->points()) box.add(p);
    return box;
  }

  // What an insertion of c draws, in c's coordinates: its own geometry
  // before its first drawing, everything its part holds after.
  static SceneBox drawnBox(const DXFLayer& c) {
    SceneBox box;
    if (c.pending()) return ownBox(c);
    for (int i = 0; i < 3; ++i) {
      box.low[i] = c.sceneLow_[i];
      box.high[i] = c.sceneHigh_[i];
    }
    return box;
  }

  // The geometry of c: the shared faces and edges, then the generators,
  // mapped by place when given.  Answers the non-empty steps.
  int drawGeometry(const DXFLayer& c, const Matrix* place) {
    int steps = writeFaces(c, place) + writeEdges(c, place);
    for (const auto& g : c.generators_) g->draw(place);
    steps += int(!c.generators_.empty());
    list_.sceneNodes_ += ownNodes(c);
    return steps;
  }

  void open(DXFLayer& c, const Matrix& toParent = Matrix{}) {
    const int index = list_.find(c.name());
    Frame frame;
    frame.container = &c;
    frame.index = index;
    frame.box = ownBox(c);
    c.pending_ = false;
    frame.toParent = baseOff(c) * toParent;
    frame.world = stack_.empty() ? frame.toParent : frame.toParent * stack_.back().world;
    frame.nodesAtOpen = list_.sceneNodes_;
    // Only a part that an insert names is used again, and so needs its DEF.
    if (index >= 0 && insertTarget(index)) wrBeginSharedPart(list_.partName(index).c_str());
    else wrBeginPart(index >= 0 ? list_.partName(index).c_str() : dxfLayerPartName(c.name().c_str()).c_str());
    list_.sceneNodes_ += kPartNodes;
    if (hasBase(c.basePoint())) {
      const POINT3D& b = c.basePoint();
      writeMatrix(dxfTranslation(-double(b.x), -double(b.y), -double(b.z)));
      list_.sceneNodes_ += kTransformNodes;
      ++frame.steps;
    }
    frame.steps += drawGeometry(c, nullptr);
    if (c.inserts()) ++frame.steps;
    mark(index, 1);
    stack_.push_back(frame);
  }

  // c's geometry through place (its base point taken off first).
  void openFlat(DXFLayer& c, int index, const Matrix& matrix, const Matrix& place) {
    Frame frame;
    frame.container = &c;
    frame.index = index;
    frame.flat = true;
    frame.place = baseOff(c) * place;
    frame.toParent = baseOff(c) * matrix;
    frame.world = frame.toParent * stack_.back().world;
    frame.box = ownBox(c);
    drawGeometry(c, &frame.place);
    mark(index, 1);
    ++flatDepth_;
    stack_.push_back(frame);
  }

  bool insertTarget(int index) {
    std::vector<bool>& targets = list_.insertTargets_;
    if (targets.size() != size_t(list_.count())) {
      targets.assign(size_t(list_.count()), false);
      for (int i = 0; i < list_.count(); ++i) {
        const DXFBlock* c = list_.container(i);
        const SortedArray<DXFInsert>* inserts = c ? c->inserts() : nullptr;
        for (int k = 0; inserts && k < inserts->count(); ++k) {
          const int target = inserts->element(k)->blockIndex;
          if (target >= 0 && target < list_.count()) targets[size_t(target)] = true;
        }
      }
    }
    return targets[size_t(index)];
  }

  // Marks the container at index open (+1) or closed (-1); a container
  // outside the list cannot be inserted and is not marked.
  void mark(int index, int delta) {
    if (index >= 0) open_[size_t(index)] += delta;
  }

  static Matrix baseOff(const DXFLayer& c) {
    const POINT3D& b = c.basePoint();
    return dxfTranslation(-double(b.x), -double(b.y), -double(b.z));
  }

  void close() {
    Frame frame = stack_.back();
    stack_.pop_back();
    mark(frame.index, -1);
    if (!stack_.empty()) stack_.back().box.add(frame.box.mapped(frame.toParent));
    if (frame.flat) {
      --flatDepth_;
      return;
    }
    wrEndPart();
    frame.container->sceneHeight_ = frame.height;
    for (int i = 0; i < 3; ++i) {
      frame.container->sceneLow_[i] = frame.box.low[i];
      frame.container->sceneHigh_[i] = frame.box.high[i];
    }
    frame.container->sceneNodes_ = list_.sceneNodes_ - frame.nodesAtOpen;
    if (stack_.empty()) {
      rootSteps_ = frame.steps;
      return;
    }
    wrEndPart();  // the insertion part around it
    stack_.back().height = std::max(stack_.back().height, frame.height + 1);
  }

  // The shared faces or edges as one indexed set, the points mapped by
  // place when given.
  template <class Element, class AppendIndices>
  int writeShared(const SortedArray<Element>* elements, const SortedArray<POINT3D>* points, int type,
                  const Matrix* place, const AppendIndices& append) {
    if (!elements || !points) return 0;
    std::vector<int> indices;
    indices.reserve(5 * size_t(elements->count()));
    for (int i = 0; i < elements->count(); ++i) append(*elements->element(i), indices);
    std::vector<POINT3D> placed(points->elements(), points->elements() + points->count());
    if (place)
      for (POINT3D& p : placed) p = place->apply(p);
    wrBegin(type);
    wrVertices3(points->count(), &placed.front().x);
    wrIndices(WR_VERTEX, int(indices.size()), indices.data());
    wrEnd(type);
    return 1;
  }

  int writeFaces(const DXFLayer& c, const Matrix* place) {
    return writeShared(c.faces(), c.facePoints(), WR_INDEXEDFACESET, place, [](const DxfFace& f, auto& out) {
      out.insert(out.end(), {f.v[0], f.v[1], f.v[2]});
      if (f.v[3] != f.v[2]) out.push_back(f.v[3]);
      out.push_back(-1);
    });
  }

  int writeEdges(const DXFLayer& c, const Matrix* place) {
    return writeShared(c.edges(), c.edgePoints(), WR_INDEXEDLINESET, place,
                       [](const DxfEdge& e, auto& out) { out.insert(out.end(), {e.v[0], e.v[1], -1}); });
  }

  bool isOpen(int index) const { return open_[size_t(index)] > 0; }

  // Handles the next copy of the next insert of the top container.
  void step() {
    Frame& top = stack_.back();
    const SortedArray<DXFInsert>* inserts = top.container->inserts();
    if (!inserts || top.insert >= inserts->count()) {
      close();
      return;
    }
    const DXFInsert& r = *inserts->element(top.insert);
    const long long columns = std::max(1, r.columns), rows = std::max(1, r.rows);
    const long long copy = top.copy;
    if (++top.copy >= columns * rows) {
      top.insert++;
      top.copy = 0;
    }
    DXFLayer* block = list_.layer(r.blockIndex);
    if (!block) return;
    if (isOpen(r.blockIndex)) {
      dxfLog(2, "Insertion of a block into itself skipped:", block->name().c_str());
      ++list_.insertsIntoThemselves_;
      return skipRest(top);
    }
    const Matrix matrix = dxfInsertPlacement(r, copy / columns, copy % columns);
    if (!withinFloats(matrix) || !drawnBox(*block).mapped(baseOff(*block) * matrix * top.world).withinFloats()) {
      dxfLog(2, "Insertion placing a point beyond the float range skipped:", block->name().c_str());
      ++list_.insertsBeyondFloats_;
      return skipRest(top);
    }
    // A named insertion: the block's part at its first insertion, a use of
    // it later, while the levels stay named.
    const int depth = int(stack_.size());
    const int height = block->pending() ? 0 : block->sceneHeight_;
    if (!top.flat && depth + height <= kMaxNamedInsertDepth) {
      const long long cost = kPartNodes + kTransformNodes + (block->pending() ? 0 : block->sceneNodes_);
      if (list_.sceneNodes_ + cost > kNodeBudget) return skipBeyondBudget(top, *block);
      wrBeginPart(dxfJoinName("Insertion_into_", top.container->name().c_str()).c_str());
      writeMatrix(matrix);
      list_.sceneNodes_ += cost;
      if (block->pending()) {
        open(*block, matrix);  // closes the insertion part when it is done
        return;
      }
      wrUsePart(list_.partName(r.blockIndex).c_str());
      wrEndPart();
      top.height = std::max(top.height, height + 1);
      top.box.add(drawnBox(*block).mapped(baseOff(*block) * matrix));
      return;
    }
    // A flat drawing counts as much as a part, so that blocks without
    // geometry inserting each other cannot make the walk endless.
    const Matrix place = top.flat ? matrix * top.place : matrix;
    const long long cost = kPartNodes + ownNodes(*block);
    if (list_.sceneNodes_ + cost > kNodeBudget) return skipBeyondBudget(top, *block);
    if (flatDepth_ >= kMaxFlatDepth) {
      dxfLog(2, "Insertion nested beyond the scene's limit skipped:", block->name().c_str());
      ++list_.insertsTooDeep_;
      return skipRest(top);
    }
    list_.sceneNodes_ += kPartNodes;
    openFlat(*block, r.blockIndex, matrix, place);
  }

  // The import fails on it: a drawing cut short would pass for the whole.
  void skipBeyondBudget(Frame& top, const DXFLayer& block) {
    list_.cutAtNodeBudget_ = true;
    dxfLog(2, "Insertion beyond the scene's size limit skipped:", block.name().c_str());
    skipRest(top);
  }

  // The remaining copies of an array insert meet the same refusal.
  static void skipRest(Frame& top) {
    if (top.copy != 0) {
      top.insert++;
      top.copy = 0;
    }
  }

  DXFLayerList& list_;
  std::vector<Frame> stack_;
  std::vector<int> open_;  // per container of the list: frames of it on the stack
  int flatDepth_ = 0;
  int rootSteps_ = 0;
};

int DXFLayer::generate(DXFLayerList& list) { return DxfSceneWriter(list).write(*this); }

std::string DXFLayerList::insertionsLeftOut() const {
  const std::pair<long long, std::string> reasons[] = {
      {insertsTooDeep_, "nested deeper than " + std::to_string(kMaxFlatDepth) + " insertions"},
      {insertsBeyondFloats_, "placing a point beyond the float range"},
      {insertsIntoThemselves_, "of a block into itself"}};
  std::string text;
  for (const auto& [n, why] : reasons)
    if (n > 0) text += (text.empty() ? "" : ", ") + std::to_string(n) + " INSERT " + why;
  return text;
}

}  // namespace dxfio
