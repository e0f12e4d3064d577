/*
 * Sorts finished entity records into per-container storage and starts writing or dropping it.
 * DXFBlock turns plain lines, two-point polylines, points and 3D faces into index lists over point
 * lists, and keeps inserts as records that name another container by index. DXFLayer diverts what
 * needs drawing data of its own, such as coloured lines, curves and solids, into generators.
 * DXFLayerList makes the containers, gives each a distinct part name and runs the output. The
 * pending flag marks containers not yet written or collected; the collecting walk skips children,
 * and the output loop layers, where it is clear.
 */
#include "dxf/containers/dxf_container.h"

#include "dxf/dxf_log.h"
#include "dxf/entities/dxf_arc.h"
#include "dxf/generators/dxf_generators.h"
#include "dxf/generators/dxf_polyline_gen.h"

namespace dxfio {
namespace {

// Lists start small and double as they fill: drawings often hold
// thousands of blocks of a few entities each, and a large start capacity
// per list would reserve hundreds of kilobytes for each of them.
constexpr int kListCapacity = 16;

// Block and part names longer than this are shortened before the suffix
// that keeps them apart; the scene writer cuts identifiers far later.
constexpr size_t kMaxPartNameBytes = 200;

// The capacity and the comparison count only on the call that creates the list. Later calls ignore
// them, so whoever adds to one list has to pass the same comparison.
template <class T>
int addTo(std::unique_ptr<SortedArray<T>>& list, const T& x, int capacity,
          typename SortedArray<T>::Compare compare = nullptr) {
  if (!list) list = std::make_unique<SortedArray<T>>(capacity, compare);
  return list->insert(x);
}

// The slots that only test their record.
template <class R>
int testOnly(const R& record, int slot, int sourceLine) {
  // Slot 7, for example, answers -(127 - 7) = -120 for a valid record and -(227 - 7) = -220 for an
  // invalid one.
  dxfSetLine(sourceLine);
  return record.isValid() ? dxfUnusedCode(slot) : dxfInvalidCode(slot);
}

// Plain ASCII ranges keep the result independent of the locale. Bytes from 0x80 up fail the test,
// so a multi-byte character becomes one underscore per byte.
bool alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "Layer_" and the name as the scene writer would make an identifier of it.
std::string identifierOf(const std::string& name) {
  // The cut counts bytes and may split a multi-byte character, which does no harm as its bytes
  // become underscores anyway. Different names can meet here: "A-1" and "A 1" both give
  // "Layer_A_1", and findOrAdd tells them apart.
  std::string id = "Layer_" + name.substr(0, kMaxPartNameBytes);
  for (char& c : id)
    if (!alnum(static_cast<unsigned char>(c))) c = '_';
  return id;
}

// Grows geometrically, so that the push_back after it cannot throw.
template <class V>
void roomForOneMore(V& v) {
  // Filled one by one, a vector grows through capacities of at least 1, 3, 7 and so on. If reserve
  // throws, the vector is unchanged.
  if (v.size() == v.capacity()) v.reserve(2 * v.size() + 1);
}

}  // namespace

namespace {
// Runs on across imports, as nothing sets it back; only the difference between two readings says
// something about one record.
long gBeyondFloatsRefusals = 0;
}  // namespace

int dxfRefuseBeyondFloats(int slot, int sourceLine) {
  dxfLog(2, "Entity placed beyond the float range refused in line", sourceLine);
  ++gBeyondFloatsRefusals;
  // The same code as for a record that failed its validity test, -210 for a line in slot 17, so
  // only the counter tells the two cases apart.
  return dxfInvalidCode(slot);
}

long dxfBeyondFloatsRefusals() { return gBeyondFloatsRefusals; }

// A 0 from these defaults means that nothing was kept. It is not an element index, although the
// first face or edge of a container is answered with the same number.
int DXFEntitySink::xline(const DXFXLine&, int) { return 0; }
int DXFEntitySink::viewPort(const DXFViewPort&, int) { return 0; }
int DXFEntitySink::trace(const DXFTrace&, int) { return 0; }
int DXFEntitySink::tolerance(const DXFTolerance&, int) { return 0; }
int DXFEntitySink::text(const DXFText&, int) { return 0; }
int DXFEntitySink::spline(const DXFSpline&, int) { return 0; }
int DXFEntitySink::solid(const DXFSolid&, int) { return 0; }
int DXFEntitySink::shape(const DXFShape&, int) { return 0; }
int DXFEntitySink::region(const DXFRegion&, int) { return 0; }
int DXFEntitySink::ray(const DXFRay&, int) { return 0; }
int DXFEntitySink::polyline(const DXFPolyline&, int) { return 0; }
int DXFEntitySink::point(const DXFPoint&, int) { return 0; }
int DXFEntitySink::ole2Frame(const DXFOle2Frame&, int) { return 0; }
int DXFEntitySink::oleFrame(const DXFOleFrame&, int) { return 0; }
int DXFEntitySink::mtext(const DXFMText&, int) { return 0; }
int DXFEntitySink::mline(const DXFMLine&, int) { return 0; }
int DXFEntitySink::lwPolyline(const DXFLWPolyline&, int) { return 0; }
int DXFEntitySink::line(const DXFLine&, int) { return 0; }
int DXFEntitySink::leader(const DXFLeader&, int) { return 0; }
int DXFEntitySink::insert(const DXFInsert&, int) { return 0; }
int DXFEntitySink::image(const DXFImage&, int) { return 0; }
int DXFEntitySink::body(const DXFBody&, int) { return 0; }
int DXFEntitySink::attrib(const DXFAttrib&, int) { return 0; }
int DXFEntitySink::attDef(const DXFAttDef&, int) { return 0; }
int DXFEntitySink::conic(const DXFConic&, int) { return 0; }
int DXFEntitySink::acadProxy(const DXFAcadProxy&, int) { return 0; }
int DXFEntitySink::solid3D(const DXF3DSolid&, int) { return 0; }
int DXFEntitySink::face3D(const DXF3DFace&, int) { return 0; }
int DXFEntitySink::hook(void*) { return 0; }

void DXFBlock::setGroup(int code, const DXFBlockHeader& header) {
  switch (dxfPointCode(code)) {
    case 10: base_ = header.base; break;
    case 210: extrusion_.set(header.base); break;
    default: break;
  }
}

int DXFBlock::xline(const DXFXLine& r, int l) { return testOnly(r, kSlotXLine, l); }
int DXFBlock::viewPort(const DXFViewPort& r, int l) { return testOnly(r, kSlotViewPort, l); }
int DXFBlock::trace(const DXFTrace& r, int l) { return testOnly(r, kSlotTrace, l); }
int DXFBlock::tolerance(const DXFTolerance& r, int l) { return testOnly(r, kSlotTolerance, l); }
int DXFBlock::text(const DXFText& r, int l) { return testOnly(r, kSlotText, l); }
int DXFBlock::spline(const DXFSpline& r, int l) { return testOnly(r, kSlotSpline, l); }
int DXFBlock::solid(const DXFSolid& r, int l) { return testOnly(r, kSlotSolid, l); }
int DXFBlock::shape(const DXFShape& r, int l) { return testOnly(r, kSlotShape, l); }
int DXFBlock::region(const DXFRegion& r, int l) { return testOnly(r, kSlotRegion, l); }
int DXFBlock::ray(const DXFRay& r, int l) { return testOnly(r, kSlotRay, l); }
int DXFBlock::ole2Frame(const DXFOle2Frame& r, int l) { return testOnly(r, kSlotOle2Frame, l); }
int DXFBlock::oleFrame(const DXFOleFrame& r, int l) { return testOnly(r, kSlotOleFrame, l); }
int DXFBlock::mtext(const DXFMText& r, int l) { return testOnly(r, kSlotMText, l); }
int DXFBlock::mline(const DXFMLine& r, int l) { return testOnly(r, kSlotMLine, l); }
int DXFBlock::lwPolyline(const DXFLWPolyline& r, int l) { return testOnly(r, kSlotLWPolyline, l); }
int DXFBlock::leader(const DXFLeader& r, int l) { return testOnly(r, kSlotLeader, l); }
int DXFBlock::image(const DXFImage& r, int l) { return testOnly(r, kSlotImage, l); }
int DXFBlock::body(const DXFBody& r, int l) { return testOnly(r, kSlotBody, l); }
int DXFBlock::attrib(const DXFAttrib& r, int l) { return testOnly(r, kSlotAttrib, l); }
int DXFBlock::attDef(const DXFAttDef& r, int l) { return testOnly(r, kSlotAttDef, l); }
int DXFBlock::conic(const DXFConic& r, int l) { return testOnly(r, kSlotConic, l); }
int DXFBlock::acadProxy(const DXFAcadProxy& r, int l) { return testOnly(r, kSlotAcadProxy, l); }
int DXFBlock::solid3D(const DXF3DSolid& r, int l) { return testOnly(r, kSlot3DSolid, l); }

int DXFBlock::polyline(const DXFPolyline& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotPolyline);
  if (dxfIsTwoPointEdge(record)) {
    // Braced initialisers run left to right, so the first point enters the list before the second.
    // A point that welds to an earlier one gets that one's index.
    const int edge[2] = {addEdgePoint(*record.points()->element(0)), addEdgePoint(*record.points()->element(1))};
    addEdge(edge);
  }
  // The edge's index is dropped: a valid record gets the "not used" code whether or not it added
  // an edge.
  return dxfUnusedCode(kSlotPolyline);
}

int DXFBlock::point(const DXFPoint& record, int sourceLine) {
  dxfSetLine(sourceLine);
  // Without an extrusion there is no edge to make; the code says nothing
  // of the record's completeness (the parser's account judges the record).
  if (!record.isValid() || !record.extrusion.given()) return dxfInvalidCode(kSlotPoint);
  const POINT3D& e = record.extrusion.direction();
  if (e.x == 0.0f || e.y == 0.0f || e.z == 0.0f) return dxfUnusedCode(kSlotPoint);
  const POINT3D end = plus(record.location, e);
  // Tested before either point is added, so that a refused record leaves no unreferenced start
  // point in the edge list.
  if (!dxfFinite(end)) return dxfRefuseBeyondFloats(kSlotPoint, sourceLine);
  const int edge[2] = {addEdgePoint(record.location), addEdgePoint(end)};
  return addEdge(edge);
}

int DXFBlock::line(const DXFLine& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotLine);
  // A shared edge is two point indices and has no place for a colour, so a line with a colour of
  // its own cannot be kept here. DXFLayer::line sends such lines to a generator before they get
  // this far.
  if (record.colorGiven && record.color != kColorByBlock && record.color != kColorByLayer)
    return dxfUnusedCode(kSlotLine);
  return addLine(record, sourceLine);
}

int DXFBlock::addLine(const DXFLine& record, int sourceLine) {
  // Without thickness a line is an edge, whatever its extrusion: the swept
  // face would have no area.
  if (record.thickness == 0.0f) {
    const int edge[2] = {addEdgePoint(record.start), addEdgePoint(record.end)};
    return addEdge(edge);
  }
  DxfOcs ocs;
  ocs.set(record.extrusion.direction());
  const POINT3D n = ocs.normal();
  // With the normal (0, 0, 1) and thickness 5, e is (0, 0, 5): a line from (0, 0, 0) to (10, 0, 0)
  // gives the face (0, 0, 0), (10, 0, 0), (10, 0, 5), (0, 0, 5). A negative thickness sweeps
  // against the normal.
  const POINT3D e{n.x * record.thickness, n.y * record.thickness, n.z * record.thickness};
  const POINT3D endTop = plus(record.end, e), startTop = plus(record.start, e);
  // Finite ends and a finite thickness can still overflow in the product or the sum. Both points
  // are tested before the face list is touched.
  if (!dxfFinite(endTop) || !dxfFinite(startTop)) return dxfRefuseBeyondFloats(kSlotLine, sourceLine);
  // The corners go round the outline; with the last two exchanged the face would cross itself.
  const int face[4] = {addFacePoint(record.start), addFacePoint(record.end), addFacePoint(endTop),
                       addFacePoint(startTop)};
  return addFace(face);
}

int DXFBlock::insert(const DXFInsert& record, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(kSlotInsert);
  return addInsert(record);
}

int DXFBlock::face3D(const DXF3DFace& record, int sourceLine) {
  dxfSetLine(sourceLine);
  // This is dxfInvalidCode for slot 27: -(227 - 27) = -200.
  if (!record.isValid()) return -200;
  POINT3D corners[4];
  const int n = record.outline(corners);
  int face[4];
  for (int k = 0; k < 3; ++k) face[k] = addFacePoint(corners[k]);
  // A triangle repeats its third index in the fourth: one point less, and
  // the face is written with three corners.
  face[3] = n == 3 ? face[2] : addFacePoint(corners[3]);
  return addFace(face);
}

int DXFBlock::addFacePoint(const POINT3D& p) { return addTo(facePoints_, p, kListCapacity); }

int DXFBlock::addEdgePoint(const POINT3D& p) { return addTo(edgePoints_, p, kListCapacity, &dxfComparePoints); }

int DXFBlock::addFace(const int face[4]) {
  const int index = addTo(faces_, DxfFace{{face[0], face[1], face[2], face[3]}}, kListCapacity);
  countFace(face);
  return index;
}

void DXFBlock::countFace(const int face[4]) {
  ++faceCount_;
  // Equal indices make a triangle, not equal positions: {4, 5, 6, 6} counts as one, while {4, 5,
  // 6, 7} is a quad even where points 6 and 7 coincide.
  if (face[2] == face[3]) ++triangleCount_;
  else ++quadCount_;
}

int DXFBlock::addEdge(const int edge[2]) { return addTo(edges_, DxfEdge{{edge[0], edge[1]}}, kListCapacity); }

int DXFBlock::addInsert(const DXFInsert& record) { return addTo(inserts_, record, kListCapacity); }

// Frees both lists even when only one exists, but answers true only when both did. The face,
// triangle and quad counts are not set back, so they still tell what was added once the lists are
// gone.
bool DXFBlock::releaseFaces() {
  const bool present = faces_ && facePoints_;
  faces_.reset();
  facePoints_.reset();
  return present;
}

bool DXFBlock::releaseEdges() {
  const bool present = edges_ && edgePoints_;
  edges_.reset();
  edgePoints_.reset();
  return present;
}

bool DXFBlock::releaseInserts() {
  const bool present = inserts_ != nullptr;
  inserts_.reset();
  return present;
}

// The answer covers only the block the call was made on, not the blocks reached from it: 0 to 3,
// so faces and inserts without edges give 2. The generators of a layer are left alone.
int DXFBlock::collect(DXFLayerList& list) {
  // Blocks nest as deep as the file says: an explicit work list, not
  // recursion.
  int released = 0;
  std::vector<DXFBlock*> work{this};
  pending_ = false;
  while (!work.empty()) {
    DXFBlock* block = work.back();
    work.pop_back();
    int own = int(block->releaseFaces()) + int(block->releaseEdges());
    if (block->inserts_) {
      for (int i = 0; i < block->inserts_->count(); ++i) {
        // An index outside the list gives null, and the insert is passed over.
        DXFBlock* child = list.container(block->inserts_->element(i)->blockIndex);
        if (child && child->pending_) {
          // Cleared when the child is queued, not when it is taken up: a block named by two
          // inserts, or blocks that insert each other, are queued once, and the walk ends.
          child->pending_ = false;
          work.push_back(child);
        }
      }
      // Released only after the loop above has read the block indices from the list.
      own += int(block->releaseInserts());
    }
    if (block == this) released = own;
  }
  return released;
}

// Unlike the DXFBlock versions, these neither test the record nor note its line, and even a
// two-point polyline adds no edge at this level.
int DXFContainer::spline(const DXFSpline&, int) { return 0; }
int DXFContainer::solid(const DXFSolid&, int) { return 0; }
int DXFContainer::polyline(const DXFPolyline&, int) { return 0; }
int DXFContainer::lwPolyline(const DXFLWPolyline&, int) { return 0; }
int DXFContainer::conic(const DXFConic&, int) { return 0; }

DXFLayer::~DXFLayer() = default;

int DXFLayer::addGenerator(std::unique_ptr<DXFGenerator> generator) {
  if (!generator) return -1;
  generators_.push_back(std::move(generator));
  return int(generators_.size()) - 1;
}

// Valid records become a generator: the "not used" code, as the records
// leave the shared lists untouched.
template <class G, class R>
static int generatorSlot(DXFLayer& layer, const R& record, int slot, int sourceLine) {
  dxfSetLine(sourceLine);
  if (!record.isValid()) return dxfInvalidCode(slot);
  auto generator = std::make_unique<G>(record);
  // The generator is asked, not the record, so it has to be built first. A refused one is
  // destroyed on return and does not reach the layer.
  if (!generator->finite()) return dxfRefuseBeyondFloats(slot, sourceLine);
  layer.addGenerator(std::move(generator));
  return dxfUnusedCode(slot);
}

int DXFLayer::spline(const DXFSpline& r, int l) { return generatorSlot<DXFSplineGenerator>(*this, r, kSlotSpline, l); }
int DXFLayer::solid(const DXFSolid& r, int l) { return generatorSlot<DXFSolidGenerator>(*this, r, kSlotSolid, l); }
int DXFLayer::conic(const DXFConic& r, int l) { return generatorSlot<DXFArcGenerator>(*this, r, kSlotConic, l); }
int DXFLayer::lwPolyline(const DXFLWPolyline& r, int l) {
  return generatorSlot<DXFLWPolylineGenerator>(*this, r, kSlotLWPolyline, l);
}

int DXFLayer::polyline(const DXFPolyline& record, int sourceLine) {
  // The qualified call passes over DXFContainer::polyline, which would drop the record. A bulge
  // needs the generator, since a shared edge is straight. Validity is tested first, and an invalid
  // record falls through to generatorSlot for its code, -217.
  if (record.isValid() && dxfIsTwoPointEdge(record) && !record.hasBulge) return DXFBlock::polyline(record, sourceLine);
  return generatorSlot<DXFPolylineGenerator>(*this, record, kSlotPolyline, sourceLine);
}

int DXFLayer::line(const DXFLine& record, int sourceLine) {
  // Lines without a colour of their own can share the container's edge list; the others need a
  // generator to carry the colour.
  if (!record.colorGiven || record.color == kColorByBlock || record.color == kColorByLayer)
    return DXFBlock::line(record, sourceLine);
  return generatorSlot<DXFLineGenerator>(*this, record, kSlotLine, sourceLine);
}

std::unique_ptr<DXFBlock> DXFLayerList::makeLayer(const std::string& name) { return std::make_unique<DXFLayer>(name); }

int DXFLayerList::find(const std::string& name) const {
  const auto at = byName_.find(name);
  return at == byName_.end() ? -1 : at->second;
}

int DXFLayerList::findOrAdd(const std::string& name) {
  const int present = find(name);
  if (present >= 0) return present;
  // Everything is made before the list changes, so a failed allocation
  // leaves it as it was.
  std::unique_ptr<DXFBlock> container = factory_(name);
  const std::string base = identifierOf(name);
  std::string part = base;
  // Suffixes start at 2 and are tried against every name in use, made-up ones included. After
  // "A-1" and "A 1" have taken "Layer_A_1" and "Layer_A_1_2", a container "A 1 2" becomes
  // "Layer_A_1_2_2".
  for (int suffix = 2; usedPartNames_.count(part); ++suffix) part = base + "_" + std::to_string(suffix);
  const int index = count();
  // With room made in both vectors, the two push_back calls at the end cannot fail, so
  // containers_, partNames_ and the index in byName_ stay in step.
  roomForOneMore(containers_);
  roomForOneMore(partNames_);
  auto named = byName_.emplace(name, index).first;
  try {
    usedPartNames_.insert(part);
  } catch (...) {
    // The name was entered just before; left behind, it would point to an index that has no
    // container.
    byName_.erase(named);
    throw;
  }
  partNames_.push_back(std::move(part));
  containers_.push_back(std::move(container));
  return index;
}

int DXFLayerList::generateLayers() {
  if (containers_.empty()) return 0;
  const int layerKind = containers_.front()->kind();
  int written = 0;
  for (int i = 0; i < count(); ++i) {
    DXFLayer* layer = this->layer(i);
    // A layer that an insertion of the same name has written already.
    if (!layer || layer->kind() != layerKind || !layer->pending()) continue;
    // Writing one layer can clear the pending flag of others further down the list, which is why
    // the flag is read anew on each turn and not gathered beforehand. Containers written inside
    // this one do not add to the count.
    layer->generate(*this);
    ++written;
  }
  return written;
}

}  // namespace dxfio
