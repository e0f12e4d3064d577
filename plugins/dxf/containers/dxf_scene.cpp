// The scene output of the containers.  A container is one part: its
// content moved by minus its base point, one indexed face set, one indexed
// line set, its generators' output, then one insertion part per block
// reference (one per row and column of an array insert) holding the
// insert's matrix and either the block's whole part (its first insertion)
// or a use of that part.
//
// Blocks nest as deep as the file says, and a block may insert itself, so
// the insertions are walked with an explicit stack of open containers.  An
// insertion of a block that is still open is skipped (the scene would
// contain itself), and so is one that would take the scene beyond what the
// scene-graph bridge accepts: deeper than its graph depth, or expanding to
// more nodes than its traversal limit.  Node counts are over-estimates, so
// a scene within them is within the bridge's limits.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf/dxf_log.h"
#include "dxf/generators/dxf_arc.h"
#include "dxf/generators/dxf_generators.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/writer.h"

namespace dxfio {
namespace {

// Graph levels of one part (a wrapper kit and its contents separator), of
// one insertion (its part and the block's part), and those outside the
// containers' parts (root, product, shape nodes and their separators).
constexpr int kLevelsPerPart = 2;
constexpr int kLevelsPerInsertion = 2 * kLevelsPerPart;
constexpr int kOuterLevels = 16;
// The scene writer groups and names parts only this many levels down (its
// default DEF depth); a deeper part is written flat into its parent, where
// an insertion's matrix would move its siblings and a block's part could
// not be used again.  The layer takes one level, each insertion two.
constexpr int kWriterNamedLevels = 5;
constexpr int kMaxInsertDepth =
    std::min((SoToJ3DAction::kMaxGraphDepth - kOuterLevels) / kLevelsPerInsertion, (kWriterNamedLevels - 1) / 2);

// Nodes written per part, per transform and per shape (separator,
// coordinates, colours, shape hints, the shape), each rounded up; room is
// left for the product's own nodes.
constexpr long long kPartNodes = 4;
constexpr long long kTransformNodes = 1;
constexpr long long kShapeNodes = 8;
constexpr long long kNodeBudget = SoToJ3DAction::kMaxTraversedNodes - 1000;

// A 4 x 4 matrix for row vectors (p' = p M), in double until it is written.
struct Matrix {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  Matrix operator*(const Matrix& b) const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += m[i][k] * b.m[k][j];
        r.m[i][j] = s;
      }
    return r;
  }
  void write() const {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = float(m[i / 4][i % 4]);
    wrTransform(f);
  }
};

Matrix translation(double x, double y, double z) {
  Matrix t;
  t.m[3][0] = x;
  t.m[3][1] = y;
  t.m[3][2] = z;
  return t;
}

// The placement of one copy (row, column) of an insert: scale, rotation
// about the insert's z, translation to the insertion point plus the copy's
// offset along the rotated axes, all in the insert's object coordinates,
// then those placed by its extrusion.  Signed scales keep mirroring.
Matrix insertMatrix(const DXFInsert& r, long long row, long long column) {
  Matrix s;
  for (int i = 0; i < 3; ++i) s.m[i][i] = r.scale[i];
  const double a = double(r.rotation) * (kTwoPi / 360.0), c = std::cos(a), sn = std::sin(a);
  Matrix rot;
  rot.m[0][0] = c;
  rot.m[0][1] = sn;
  rot.m[1][0] = -sn;
  rot.m[1][1] = c;
  const double ox = double(column) * r.columnSpacing, oy = double(row) * r.rowSpacing;
  Matrix result = s * rot * translation(r.point.x + ox * c - oy * sn, r.point.y + ox * sn + oy * c, r.point.z);
  DxfOcs ocs;
  if (r.extrusion.given() && ocs.set(r.extrusion.direction())) {
    Matrix o;
    ocs.axes(o.m[0], o.m[1], o.m[2]);
    result = result * o;
  }
  return result;
}

bool hasBase(const POINT3D& p) { return p.x != 0.0f || p.y != 0.0f || p.z != 0.0f; }

}  // namespace

// Writes one container with every block it inserts.
class DxfSceneWriter {
 public:
  explicit DxfSceneWriter(DXFLayerList& list) : list_(list) {}

  int write(DXFLayer& root) {
    open(root);
    while (!stack_.empty()) step();
    return rootSteps_;
  }

 private:
  struct Frame {
    DXFLayer* container;
    int index;            // in the list
    int insert = 0;       // next insert record
    long long copy = 0;   // next copy of that record
    int height = 0;       // insertion levels below
    long long nodesAtOpen = 0;
    int steps = 0;
  };

  void open(DXFLayer& c) {
    const int index = list_.find(c.name());
    c.pending_ = false;
    Frame frame{&c, index};
    frame.nodesAtOpen = list_.sceneNodes_;
    wrBeginPart(index >= 0 ? list_.partName(index).c_str() : dxfLayerPartName(c.name().c_str()).c_str());
    list_.sceneNodes_ += kPartNodes;
    if (hasBase(c.basePoint())) {
      const POINT3D& b = c.basePoint();
      translation(-double(b.x), -double(b.y), -double(b.z)).write();
      list_.sceneNodes_ += kTransformNodes;
      ++frame.steps;
    }
    frame.steps += writeFaces(c) + writeEdges(c);
    if (!c.generators_.empty()) {
      for (auto& g : c.generators_) g->emit();
      list_.sceneNodes_ += kShapeNodes * static_cast<long long>(c.generators_.size());
      ++frame.steps;
    }
    if (c.inserts()) ++frame.steps;
    open_.push_back(index);
    stack_.push_back(frame);
  }

  void close() {
    Frame frame = stack_.back();
    stack_.pop_back();
    open_.pop_back();
    frame.container->releaseInserts();
    wrEndPart();
    frame.container->sceneHeight_ = frame.height;
    frame.container->sceneNodes_ = list_.sceneNodes_ - frame.nodesAtOpen;
    if (stack_.empty()) {
      rootSteps_ = frame.steps;
      return;
    }
    wrEndPart();  // the insertion part around it
    stack_.back().height = std::max(stack_.back().height, frame.height + 1);
  }

  // The shared faces or edges as one indexed set; the lists are released.
  template <class Element, class AppendIndices>
  int writeShared(std::unique_ptr<SortedArray<Element>>& elements, std::unique_ptr<SortedArray<POINT3D>>& points,
                  int type, const AppendIndices& append) {
    if (!elements || !points) return 0;
    points->trim();
    std::vector<int> indices;
    indices.reserve(5 * size_t(elements->count()));
    for (int i = 0; i < elements->count(); ++i) append(*elements->element(i), indices);
    wrBegin(type);
    wrVertices3(points->count(), &points->elements()->x);
    wrIndices(WR_VERTEX, int(indices.size()), indices.data());
    wrEnd(type);
    list_.sceneNodes_ += kShapeNodes;
    return 1;
  }

  int writeFaces(DXFLayer& c) {
    const int written = writeShared(c.faces_, c.facePoints_, WR_INDEXEDFACESET, [](const DxfFace& f, auto& out) {
      out.insert(out.end(), {f.v[0], f.v[1], f.v[2]});
      if (f.v[3] != f.v[2]) out.push_back(f.v[3]);
      out.push_back(-1);
    });
    c.releaseFaces();
    return written;
  }

  int writeEdges(DXFLayer& c) {
    const int written = writeShared(c.edges_, c.edgePoints_, WR_INDEXEDLINESET,
                                    [](const DxfEdge& e, auto& out) { out.insert(out.end(), {e.v[0], e.v[1], -1}); });
    c.releaseEdges();
    return written;
  }

  bool isOpen(int index) const { return std::find(open_.begin(), open_.end(), index) != open_.end(); }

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
    DXFLayer* block = list_.container(r.blockIndex);
    if (!block) return;
    if (isOpen(r.blockIndex)) {
      dxfLog(2, "Insertion of a block into itself skipped:", block->name().c_str());
      return skipRest(top);
    }
    const int depth = int(stack_.size());  // insertion levels of the new part
    const int height = block->pending() ? 0 : block->sceneHeight_;
    const long long cost = kPartNodes + kTransformNodes + (block->pending() ? 0 : block->sceneNodes_);
    if (depth + height > kMaxInsertDepth || list_.sceneNodes_ + cost > kNodeBudget) {
      dxfLog(2, "Insertion beyond the scene's nesting or size limits skipped:", block->name().c_str());
      return skipRest(top);
    }
    wrBeginPart(dxfJoinName("Insertion_into_", top.container->name().c_str()).c_str());
    insertMatrix(r, copy / columns, copy % columns).write();
    list_.sceneNodes_ += cost;
    if (block->pending()) {
      open(*block);  // closes the insertion part when it is done
      return;
    }
    wrUsePart(list_.partName(r.blockIndex).c_str());
    wrEndPart();
    top.height = std::max(top.height, height + 1);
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
  std::vector<int> open_;
  int rootSteps_ = 0;
};

int DXFLayer::generate(DXFLayerList& list) { return DxfSceneWriter(list).write(*this); }

}  // namespace dxfio
