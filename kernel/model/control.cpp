// Control objects: the editable control form, release and copy of the
// control link, control-point mode, and regeneration of controlled objects
// with the copy-back of the generated geometry.
#include <bit>
#include <cassert>
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/sweep.h"
#include "geokern/tagprop.h"
#include "geokern/topology.h"
#include "model_internal.h"

// Its blocks first leave the current set, then go with tracking suspended.
void geokern::releaseOwnedObject(GEN3D* obj) {
  // Null is accepted, so callers can pass empty cache slots and absent control objects directly.
  if (!obj) return;
  garbyValidGEN3D(obj, gGarbage, nullptr);
  UntrackedScope untracked;
  Free_GEN3D(obj);
}

// Makes an object of the given kind whose control object is source itself, not a copy. The new
// object owns source from here on, and the caller must not release it separately.
REP3D* geokern::newSmoothedOver(GEN3D* source, uint32_t kind, uint32_t scheme) {
  REP3D* obj = asRep(Init_GEN3D(kind, source));
  // Init_GEN3D takes source as a model, so a control link may already be present. It is released
  // before ctrl and ctrlInfo are overwritten.
  if (obj->status & kCtrlModes) FreeCtrlGEN3D(obj);
  auto* record = static_cast<SMOOTHING*>(allocUntracked(1, sizeof(SMOOTHING)));
  record->scheme = scheme;
  // As a control object, source must not drag its former siblings along through the list.
  source->next = nullptr;
  obj->ctrl = source;
  obj->ctrlInfo = record;
  // Clearing the whole mode mask first leaves one mode bit set, which dropControlLink relies on to
  // tell the type of ctrlInfo.
  dataSetGEN3DStatus(obj, kCtrlModes, false);
  dataSetGEN3DStatus(obj, kCtrlSmoothing, true);
  return obj;
}

namespace {

// NURBS fitting ends: both ends clamped.
constexpr int kInterpolationEnds = 3;
// Row width of the tangents table, which has one row per edge of the control object.
constexpr int kPolesPerEdge = 4;
constexpr int kCreaseBytesPerEdge = 3;

// Nodes control-point mode applies to: spots, cameras, groups, NURBS-backed
// and controlled objects.
constexpr uint32_t kCtrlModeNodes = kKindSpot | kKindCamera | kKindGroup | kStatusNurbs | kCtrlModes;

// Nesting count of the counted control-point mode.
constexpr uint32_t kCountClass = fourcc("disp");
// Second half of the stamp key; countOf and setCount must use the same pair.
constexpr uint32_t kCountName = fourcc("tmpp");

// Crease, smoothing and hidden marks the control form does not carry.
constexpr uint8_t kFormEdgeMarks = kTagSmoothEdge | kTagCrease;
constexpr uint8_t kFormPointMarks = kTagCrease;
constexpr uint8_t kFormFacetMarks = kTagSmoothEdge | kTagSubdivEdge;

// Strips the mesh-source flag, which shares the word with the scheme, so that the result can be
// compared with the scheme constants.
uint32_t schemeOf(const SMOOTHING* s) { return s->scheme & ~kSmoothMeshSource; }

// ---- Release --------------------------------------------------------------------------

void releaseLevels(GEN3D** levels) {
  // The cached objects go before the array that points to them.
  if (!levels) return;
  for (int i = 0; i < kSmoothCacheLevels; ++i) geokern::releaseOwnedObject(levels[i]);
  geokern::releaseOwned(levels);
}

void releaseSmoothing(SMOOTHING* s) {
  // These arrays belong to the quad scheme. The tangent rows lie in one block that starts at row
  // 0, so that block goes first, while the row table can still be read.
  if (schemeOf(s) == kSchemeQuad) {
    if (s->tangents) geokern::releaseOwned(s->tangents[0]);
    geokern::releaseOwned(s->tangents);
    FreePOLES_N_INDEX(s->poles);
    geokern::releaseOwned(s->creases);
  }
  releaseLevels(s->levelCache);
  geokern::releaseOwned(s);
}

// The mode selects the record type behind the untyped pointer, so it must be a single mode bit.
// Inner blocks are released before the record that holds their addresses.
void releaseInfo(uint32_t mode, void* info) {
  if (!info) return;
  switch (mode) {
    case kCtrlSmoothing:
      releaseSmoothing(static_cast<SMOOTHING*>(info));
      // releaseSmoothing has already released the record, so this case must not reach the common
      // release at the end.
      return;
    case kCtrlGordon: {
      auto* g = static_cast<GORDON_INFO*>(info);
      // Row 0 is the start of the one block holding every row, as copyRowTable lays it out.
      if (g->table) geokern::releaseOwned(g->table[0]);
      geokern::releaseOwned(g->table);
      break;
    }
    case kCtrlSkinning: {
      auto* g = static_cast<GEODE_INFO*>(info);
      geokern::releaseOwned(g->sectionFlags);
      geokern::releaseOwned(g->sectionPoints);
      break;
    }
    // The Coons, sweep and extrusion records are released as flat blocks, matching the plain
    // record copy they get in copyInfo.
    default:
      break;
  }
  geokern::releaseOwned(info);
}

// Visitor that cuts one leaf from its control object and releases both the object and its record.
// It answers 0 so that the walk goes on to the next leaf.
uint8_t dropControlLink(GEN3D* leaf, void*) {
  const uint32_t modes = leaf->status & kCtrlModes;
  if (!modes) return 0;
  REP3D* rep = geokern::asRep(leaf);
  // A NURBS-backed leaf still has a control net to show, so it may stay in control-point mode;
  // another leaf has nothing left to edit there.
  if (!(leaf->status & kStatusNurbs)) leaf->status &= ~kStatusCtrlPoints;
  GEN3D* ctrl = rep->ctrl;
  // The link and mode bits are cleared before the release, so the leaf does not point at an object
  // being freed.
  rep->ctrl = nullptr;
  leaf->status &= ~kCtrlModes;
  geokern::releaseOwnedObject(ctrl);
  // Which record the info is cannot be told with two modes: it stays.
  if (std::popcount(modes) > 1) {
    assert(false && "FreeCtrlGEN3D: an object with two control modes");
    return 0;
  }
  void* info = rep->ctrlInfo;
  rep->ctrlInfo = nullptr;
  releaseInfo(modes, info);
  return 0;
}

// Visitor that removes the second level of control: a controlled leaf keeps its own control
// object, but that object loses its links. A NURBS-backed leaf loses its own link as well.
uint8_t freeCtrlInsideCtrl(GEN3D* leaf, void*) {
  if ((leaf->status & kCtrlModes) && geokern::ctrlOf(leaf)) FreeCtrlGEN3D(geokern::ctrlOf(leaf));
  if (leaf->status & kStatusNurbs) FreeCtrlGEN3D(leaf);
  return 0;
}

uint8_t freeCtrlOfCtrlCurve(GEN3D* leaf, void*) {
  GEN3D* ctrl = geokern::ctrlOf(leaf);
  if (!(leaf->status & kCtrlModes) || !ctrl) return 0;
  // Under smoothing the control object keeps its own link and the cut is made one level deeper;
  // under the other modes the link is cut here.
  if (leaf->status & kCtrlSmoothing) FreeCtrlOfCtrlGEN3D(ctrl);
  else FreeCtrlGEN3D(ctrl);
  return 0;
}

uint8_t freeSmoothCtrl(GEN3D* leaf, void*) {
  if ((leaf->status & kCtrlSmoothing) && geokern::ctrlOf(leaf)) FreeCtrlGEN3D(geokern::ctrlOf(leaf));
  return 0;
}

// ---- Copy -----------------------------------------------------------------------------

template <class T>
T* copyRecord(const T* src) {
  // The copy is bytewise, so pointers inside it still lead to the source's blocks. The caller must
  // replace those it owns, or both records would release the same block.
  T* copy = static_cast<T*>(Alloc(1, int(sizeof(T))));
  std::memcpy(static_cast<void*>(copy), src, sizeof(T));
  return copy;
}

template <class T>
T* copyArray(const T* src, int n) {
  // Null stands for an empty array, so a copied record keeps an absent array absent.
  if (!src || n <= 0) return nullptr;
  T* copy = static_cast<T*>(Alloc(n, int(sizeof(T))));
  std::memcpy(static_cast<void*>(copy), src, size_t(n) * sizeof(T));
  return copy;
}

// A table of rows + 1 row pointers over one block of rows x width records,
// the last pointer just past the block.
template <class T>
T** copyRowTable(T* const* src, int rows, int width) {
  if (!src || rows <= 0 || width <= 0) return nullptr;
  // For 3 rows of 4 records this makes 4 pointers and one block of 12 records; the last pointer is
  // block + 12 and must not be read through.
  T** table = static_cast<T**>(Alloc(rows + 1, int(sizeof(T*))));
  T* block = static_cast<T*>(Alloc(rows * width, int(sizeof(T))));
  for (int i = 0; i < rows; ++i) {
    table[i] = block + i * width;
    std::memcpy(static_cast<void*>(table[i]), src[i], size_t(width) * sizeof(T));
  }
  table[rows] = block + rows * width;
  return table;
}

// The mode must be a single bit. The control object serves the smoothing case alone, where its
// edge count gives the array sizes; it is the source's control object, not the copy's.
void* copyInfo(uint32_t mode, const void* info, GEN3D* ctrl) {
  switch (mode) {
    case kCtrlSmoothing:
      return Copy_SMOOTHING(static_cast<const SMOOTHING*>(info), geokern::isRep(ctrl) ? geokern::asRep(ctrl)->numEdges : 0);
    case kCtrlCoons:
      return copyRecord(static_cast<const COONS_INFO*>(info));
    case kCtrlGordon: {
      auto* src = static_cast<const GORDON_INFO*>(info);
      GORDON_INFO* copy = copyRecord(src);
      // The table holds the closing repeats too: a row per U curve and
      // the repeated first one when the V curves are rings, likewise the
      // columns.
      copy->table = copyRowTable(src->table, src->nU + src->vClosed, src->nV + src->uClosed);
      return copy;
    }
    case kCtrlSweep:
      return copyRecord(static_cast<const SWEEP_INFO*>(info));
    case kCtrlExtrusion:
      return copyRecord(static_cast<const EXTRUDE_INFO*>(info));
    case kCtrlSkinning: {
      auto* src = static_cast<const GEODE_INFO*>(info);
      GEODE_INFO* copy = copyRecord(src);
      // Both arrays have one entry per section, and either may be absent.
      copy->sectionFlags = copyArray(src->sectionFlags, src->sectionCount);
      copy->sectionPoints = copyArray(src->sectionPoints, src->sectionCount);
      return copy;
    }
    default:
      return nullptr;
  }
}

// ---- Control-point mode --------------------------------------------------------------------

struct ModeRequest {
  // A mode of 0 addresses the plain control-point bit; kCtrlModeCounted asks for the nested form.
  bool on;
  uint32_t mode;
};

// Answers -1 without a stamp, which the callers must tell apart from a stored count. The value is
// copied out bytewise, so the stamp data needs no particular alignment.
int countOf(GEN3D* node) {
  const void* data = stampGetData(node, kCountClass, kCountName);
  int count = 0;
  if (data) std::memcpy(&count, data, sizeof count);
  return data ? count : -1;
}

void setCount(GEN3D* node, int count) {
  // A count of zero is not stored: dropping the stamp brings the node back to the state of a
  // single level.
  if (count <= 0) stampFree(node, kCountClass, kCountName);
  else stampInsert(node, kCountClass, kCountName, &count, int(sizeof count));
}

void setBit(GEN3D* node, uint32_t bits, bool on) {
  if (on) node->status |= bits;
  else node->status &= ~bits;
}

// Visitor for turning the mode on and off. Three counted requests to turn on give the mode bits
// alone, then a stamp of 1, then a stamp of 2; three requests to turn off go from 2 to 1, then to
// no stamp, then clear the bits. A node whose plain mode was set without the counted bit is left
// as it is by counted requests.
uint8_t switchCtrlMode(GEN3D* node, void* user) {
  const auto* r = static_cast<const ModeRequest*>(user);
  if (!(node->status & kCtrlModeNodes)) return 0;
  const bool plainMode = node->status & kStatusCtrlPoints;
  const bool counted = node->status & kStatusCountedCtrlPoints;
  if (r->mode == 0) {
    setBit(node, kStatusCtrlPoints, r->on);
  } else if (r->mode == kCtrlModeCounted && r->on) {
    // Without a stamp a counted node stands at one level.
    if (!plainMode) node->status |= kStatusCtrlPoints | kStatusCountedCtrlPoints;
    else if (counted) setCount(node, (countOf(node) > 0 ? countOf(node) : 0) + 1);
  } else if (r->mode == kCtrlModeCounted && counted) {
    // A stamp means more than one level is open, so the count drops and the mode stays. Without
    // one, this is the last level and both bits go.
    const int count = countOf(node);
    if (count >= 0) setCount(node, count - 1);
    else node->status &= ~(kStatusCtrlPoints | kStatusCountedCtrlPoints);
  }
  return 0;
}

// Visitor that suspends the mode and brings it back. Turning off moves the bit to the parked one,
// and turning on restores parked nodes alone, so a node that was not in the mode does not enter
// it. Repeating the same request changes nothing, which the three passes need.
uint8_t parkCtrlMode(GEN3D* node, void* user) {
  const auto* r = static_cast<const ModeRequest*>(user);
  if (r->mode == 0) {
    setBit(node, kStatusCtrlPoints, r->on);
  } else if (r->mode == kCtrlModeCounted && !r->on && (node->status & kStatusCtrlPoints)) {
    node->status = (node->status & ~kStatusCtrlPoints) | kStatusParkedCtrlPoints;
  } else if (r->mode == kCtrlModeCounted && r->on && (node->status & kStatusParkedCtrlPoints)) {
    node->status = (node->status & ~kStatusParkedCtrlPoints) | kStatusCtrlPoints;
  }
  return 0;
}

// Each pass of traversal mode 64 enters the control trees of the objects
// that are in control-point mode by then, one level deeper than the last.
constexpr int kCtrlModePasses = 3;

void threePasses(GEN3D* tree, GEN3D_VISITOR visitor, ModeRequest request) {
  // A node met in each of the three passes takes three counted levels, and the matching request to
  // turn off takes three away, so counted calls must be paired through the same entry point.
  for (int pass = 0; pass < kCtrlModePasses; ++pass) Search_Group_GEN3D(tree, visitor, &request, kSearchCtrlThenObject);
}

uint8_t markBeingModified(GEN3D* leaf, void*) {
  leaf->status |= kStatusBeingModified;
  return 0;
}

uint8_t unmarkBeingModified(GEN3D* leaf, void*) {
  leaf->status &= ~kStatusBeingModified;
  return 0;
}

// ---- Regeneration -------------------------------------------------------------------------

// Change marks of the copy-back.
constexpr int kCopyKeptCounts = 1;
// The marks are ordered: copyBack raises the mark from a lower value, so kCopyKeptCounts does not
// hide an earlier kCopyNewCounts. Zero means no list or count change was marked.
constexpr int kCopyNewCounts = 2;

// Makes dst hold a copy of n records of src. The pointer is taken by reference because Realloc may
// move the block, and an empty source leaves null rather than an old block.
template <class T>
void replaceArray(T*& dst, const T* src, int n) {
  if (n <= 0) {
    Free(dst);
    dst = nullptr;
    return;
  }
  dst = static_cast<T*>(Realloc(dst, n * int(sizeof(T))));
  std::memcpy(static_cast<void*>(dst), src, size_t(n) * sizeof(T));
}

template <class T>
bool sameArray(const T* a, const T* b, int n) {
  // An empty range counts as equal before the pointers are touched, since they may be null then.
  // The comparison is bytewise.
  return n <= 0 || std::memcmp(a, b, size_t(n) * sizeof(T)) == 0;
}

// The NURBS definition of g given to obj; obj keeps only its polygons when it
// was not NURBS-backed (the fitting schemes).
void copyBackNurbs(REP3D* obj, REP3D* g) {
  // Read before the status changes below, as it decides whether the definition stays on the
  // object.
  const bool wasNurbs = obj->status & kStatusNurbs;
  // The untyped nurbs pointer holds a different record for curves and for shapes, so each needs
  // its own release and copy call.
  if (geokern::isCurve(obj)) {
    Free_NURBS(static_cast<NURBS*>(obj->nurbs));
    obj->nurbs = g->nurbs ? Copy_NURBS(static_cast<const NURBS*>(g->nurbs)) : nullptr;
  } else {
    Free_Patch_NURBS(static_cast<PATCH_NURBS*>(obj->nurbs));
    obj->nurbs = g->nurbs ? Affecter_Patch_NURBS(static_cast<const PATCH_NURBS*>(g->nurbs)) : nullptr;
  }
  if (wasNurbs) {
    Update_Forme_Topo_Diff(obj);
    return;
  }
  obj->status |= kStatusNurbs;
  // The discretisation must be set before the update that builds the polygons from it.
  if ((obj->status & kCtrlSmoothing) && obj->ctrlInfo) obj->uDisc = static_cast<SMOOTHING*>(obj->ctrlInfo)->levels;
  Update_Forme_Topo_Diff(obj);
  Libere_nurbs(obj);
}

void copyBackNewCounts(REP3D* obj, const REP3D* g) {
  // sizeScreenRecords needs the old and the new point count, so the old one is saved before it is
  // overwritten.
  const int oldPts = obj->numPts;
  obj->numPts = g->numPts;
  obj->numEdges = g->numEdges;
  replaceArray(obj->points, g->points, g->numPts);
  geokern::sizeScreenRecords(obj, oldPts, g->numPts);
  replaceArray(obj->edges, g->edges, g->numEdges);
  // The occurrence arrays are fitted after the counts are set, because they are sized by the new
  // ones.
  geokern::fitOccur(&obj->ptOccur, obj->numPts);
  geokern::fitOccur(&obj->edgeOccur, obj->numEdges);
  if (geokern::isShape(obj)) {
    obj->numFacets = g->numFacets;
    obj->facetLen = g->facetLen;
    replaceArray(obj->facets, g->facets, g->facetLen);
    geokern::fitOccur(&obj->facetOccur, obj->numFacets);
  }
}

// Copies the generated geometry into the object; the mark tells what
// changed beyond the points.
uint8_t copyBack(GEN3D* a, GEN3D* b, void* user) {
  if (!geokern::isRep(a) || !geokern::isRep(b)) return 0;
  REP3D* obj = geokern::asRep(a);
  REP3D* g = geokern::asRep(b);
  int& change = *static_cast<int*>(user);
  // The NURBS branch rebuilds the form itself and leaves the change mark as it was.
  if (b->status & kStatusNurbs) {
    copyBackNurbs(obj, g);
    return 0;
  }
  // Only identical counts and list lengths keep the arrays; any other
  // difference replaces all of them.
  const bool sameCounts = obj->numPts == g->numPts && obj->numEdges == g->numEdges &&
                          obj->numFacets == g->numFacets && obj->facetLen == g->facetLen;
  if (!sameCounts) {
    copyBackNewCounts(obj, g);
    // The topology was derived from the replaced lists and would refer to edges and facets that no
    // longer match.
    FreeTopoGEN3D(obj);
    change = kCopyNewCounts;
    return 0;
  }
  // Equal counts let the points be overwritten in place. The lists are compared before copying,
  // because topology has to be dropped only when one of them differs.
  if (g->numPts > 0) std::memcpy(obj->points, g->points, size_t(g->numPts) * sizeof(POINT3D));
  bool kept = true;
  if (!sameArray(obj->edges, g->edges, g->numEdges)) {
    std::memcpy(obj->edges, g->edges, size_t(g->numEdges) * sizeof(EDGE));
    kept = false;
  }
  if (geokern::isShape(obj) && !sameArray(obj->facets, g->facets, g->facetLen)) {
    std::memcpy(obj->facets, g->facets, size_t(g->facetLen) * sizeof(int));
    kept = false;
  }
  if (!kept) {
    FreeTopoGEN3D(obj);
    // Raises the mark without lowering one left by an earlier leaf.
    if (change < kCopyKeptCounts) change = kCopyKeptCounts;
  }
  return 0;
}

// Gives the control curves as an array, with a single entry when the control object has no members
// to list. The caller frees the array, not the objects in it.
ARRAY partsOf(GEN3D* ctrl) {
  ARRAY parts = Ungroup_GEN3D(ctrl, false);
  return parts ? parts : arrayAddEntry(nullptr, ctrl);
}

// Answers null past the end, so an index need not be checked first.
GEN3D* part(ARRAY parts, int i) { return i < arraySize(parts) ? static_cast<GEN3D*>(parts[i]) : nullptr; }

GEN3D* regenerateGordon(REP3D* obj, GEN3D* ctrl, uint32_t flags) {
  const auto* info = static_cast<const GORDON_INFO*>(obj->ctrlInfo);
  // An open network with unchanged topology has its points updated in place, and null tells
  // regenerate that there is nothing to copy back.
  if (!(flags & kCtrlTopologyChanged) && !info->uClosed && !info->vClosed) {
    UpdateGordonPtsREP3D(obj);
    return nullptr;
  }
  // The control group holds the U curves as its first child and the V curves as its second, so
  // their order must be kept.
  GEN3D* first = geokern::firstChild(ctrl);
  GEN3D* second = first ? first->next : nullptr;
  ARRAY u = Ungroup_GEN3D(first, false);
  ARRAY v = Ungroup_GEN3D(second, false);
  GEN3D* generated = nullptr;
  // The network's counts must not run past the curve arrays.
  if (arraySize(u) >= info->nU && arraySize(v) >= info->nV) {
    GEN3D** cu = reinterpret_cast<GEN3D**>(u);
    GEN3D** cv = reinterpret_cast<GEN3D**>(v);
    GORDON_INTER** report = nullptr;
    // The analysis report feeds the snapping, which runs when the analysis answers false; the form
    // is built after that.
    if (!AnalyseGordonNetwork(cu, info->nU, cv, info->nV, &report, false))
      AutoSnapGordonNetwork(cu, info->nU, cv, info->nV, report, false);
    // The report is a row table over one block, so row 0 is freed before the table.
    if (report) Free(report[0]);
    Free(report);
    // A network that cannot be built answers null: the object stays.
    GORDON_STATUS status;
    generated = Forme_Gordon(u, v, info->modeA, info->modeB, false, nullptr, &status);
  }
  Free(u);
  Free(v);
  return generated;
}

// Schemes other than the NURBS fittings work in place and give nothing.
GEN3D* regenerateSmoothing(REP3D* obj, GEN3D* ctrl, uint32_t flags) {
  // A topology change calls for a full rebuild of the smoothed data, while a plain move of control
  // points needs just the point update. The NURBS schemes skip this choice and build a new object
  // each time.
  const auto* info = static_cast<const SMOOTHING*>(obj->ctrlInfo);
  const bool topology = flags & kCtrlTopologyChanged;
  switch (schemeOf(info)) {
    case kSchemeNurbsInterpolation:
      return Interpol_NURBS_REP3D(ctrl, info->degree, kInterpolationEnds, info->levels);
    case kSchemeNurbsApproximation:
      return GlobalApproximation_NURBS_REP3D(ctrl, info->degree, info->levels, obj->uDisc);
    case kSchemeDooSabin:
    case kSchemeCatmullClark:
    case kSchemeLoop:
    case kSchemeButterfly:
      if (topology) {
        // The blending data and the level cache belong to the old control topology, so both go
        // before the cache is filled again.
        FreeAlphaBlending(ctrl);
        FreeSmoothCacheGEN3D(obj);
        FillSmoothCacheGEN3D(obj);
      } else {
        UpdateSmoothPtsREP3D(obj);
      }
      return nullptr;
    case kSchemeQuad:
      // The quad scheme has one entry point for both cases and takes the topology flag as an
      // argument.
      UpdateQuarnSmoothREP3D(obj, int(flags & kCtrlTopologyChanged));
      return nullptr;
    case kSchemeChaikin:
      if (topology) FreeAlphaBlending(ctrl);
      if (topology) InitChaikinSmoothREP3D(obj);
      else UpdateChaikinPtsREP3D(obj);
      return nullptr;
    case kSchemeCubic:
      if (topology) FreeAlphaBlending(ctrl);
      if (topology) InitCubicSmoothREP3D(obj);
      else UpdateCubicPtsREP3D(obj);
      return nullptr;
    default:
      return nullptr;
  }
}

// Rebuilds from the control curves in group order, which decides the role of each part. Too few
// parts, or a section count that does not match, gives null, and the object keeps its present
// geometry.
GEN3D* regenerateFromParts(REP3D* obj, GEN3D* ctrl) {
  ARRAY parts = partsOf(ctrl);
  const int n = arraySize(parts);
  GEN3D* generated = nullptr;
  switch (obj->status & kCtrlModes) {
    case kCtrlCoons: {
      const auto* info = static_cast<const COONS_INFO*>(obj->ctrlInfo);
      generated = Forme_Coons(reinterpret_cast<GEN3D**>(parts), n, info->blendingU, info->blendingV, false);
      break;
    }
    case kCtrlSweep: {
      const auto* info = static_cast<const SWEEP_INFO*>(obj->ctrlInfo);
      // A double-profile sweep stores its scale mode plus one: 0 is a plain sweep.
      if (info->doubleProfile && n >= 3)
        generated = Double_profile_prepare(part(parts, 0), part(parts, 1), part(parts, 2), info->doubleProfile - 1,
                                           info->flags, info->capMode, false);
      else if (!info->doubleProfile && n >= 2)
        generated = Sweep_GEN3D(part(parts, 0), part(parts, 1), info->flags, info->progressiveScale, info->capMode,
                                kSweepRegenerate);
      break;
    }
    // Needs two parts. The anchor stored in the record is passed when hasAnchor is set; otherwise
    // null is passed.
    case kCtrlExtrusion: {
      const auto* info = static_cast<const EXTRUDE_INFO*>(obj->ctrlInfo);
      if (n >= 2)
        generated = Extrude_GEN3D(part(parts, 0), part(parts, 1), info->hasAnchor ? &info->anchor : nullptr,
                                  info->mode, false);
      break;
    }
    case kCtrlSkinning: {
      const auto* info = static_cast<const GEODE_INFO*>(obj->ctrlInfo);
      // Per-section arrays hold one entry per section curve.
      const bool perSection = info->sectionFlags || info->sectionPoints;
      // A mismatch would make the per-section arrays be read past their end, or pair entries with
      // the wrong sections. Without such arrays, curves may have been added or removed.
      if (!perSection || n == info->sectionCount)
        generated = Construit_geode(parts, info->sectionPoints, info->mode, info->sectionFlags, false);
      break;
    }
    default:
      break;
  }
  Free(parts);
  return generated;
}

// Brings one object up to date with its control object. The control object is updated first when
// it holds controlled or NURBS-backed members, since the geometry generated afterwards is built
// from it.
uint32_t regenerate(REP3D* obj, uint32_t flags) {
  GEN3D* ctrl = obj->ctrl;
  uint32_t r = flags;
  if (((obj->status & kCtrlModes) || (obj->status & kStatusNurbs)) && ctrl &&
      dataGroupHasStatus(ctrl, kCtrlModes | kStatusNurbs))
    r |= UpdateGEN3DByCtrl(ctrl, flags);
  // Without a control object, curves and NURBS-backed shapes still rebuild their form from their
  // own definition. Other shapes have nothing to rebuild from and answer 0.
  if (!ctrl) {
    if (!geokern::isCurve(obj) && !(obj->status & kStatusNurbs)) return 0;
    Update_Forme(obj);
    return kCtrlRegenerated;
  }
  if (!obj->ctrlInfo) return 0;
  GEN3D* generated = nullptr;
  switch (obj->status & kCtrlModes) {
    case kCtrlGordon:
      generated = regenerateGordon(obj, ctrl, flags);
      break;
    case kCtrlSmoothing:
      generated = regenerateSmoothing(obj, ctrl, flags);
      break;
    default:
      generated = regenerateFromParts(obj, ctrl);
      break;
  }
  // Null covers both the methods that worked in place and a form that could not be built; the
  // answer is 0 either way.
  if (!generated) return 0;
  int change = 0;
  // Walks the object and the generated form side by side, with copyBack collecting the strongest
  // change mark in change.
  Search_Group_GEN3D2(obj, generated, copyBack, &change, false);
  // New counts or changed lists are reported upward, so that a caller holding this object learns
  // that its topology moved.
  if (change) r |= kCtrlTopologyChanged;
  Free_GEN3D(generated);
  return r | kCtrlRegenerated;
}

}  // namespace

// ---- Control form and release ---------------------------------------------------------------------

GEN3D* CtrlFormGEN3D(GEN3D* tree) {
  // The result is a new tree that the caller owns; the input is not changed. Groups are handled by
  // recursion, and an object without smoothing is its own control form.
  if (!tree) return nullptr;
  if (geokern::isGroup(tree)) return geokern::groupOfResults(tree, CtrlFormGEN3D);
  if (!geokern::isRep(tree) || !(tree->status & kCtrlSmoothing)) return geokern::detachedCopy(tree);
  GEN3D* form = geokern::detachedCopy(geokern::ctrlOf(tree));
  if (!form) return nullptr;
  // The marks are cleared on the copy, so the control object inside the smoothed one keeps its
  // creases and smoothing marks.
  MarkGEN3D(form, kOccurEdge, kFormEdgeMarks, 0);
  MarkGEN3D(form, kOccurPoint, kFormPointMarks, 0);
  MarkGEN3D(form, kOccurFacet, kFormFacetMarks, 0);
  FreeAlphaBlending(form);
  return form;
}

void FreeCtrlGEN3D(GEN3D* tree) {
  if (!tree) return;
  Search_Group_REP3D(tree, dropControlLink, nullptr, kSearchCtrlInstead);
  // The creation stamp is renewed for the whole tree, whether or not a leaf had a link to drop.
  setNewCreatedTimeToShape(tree);
}

void FreeCtrlOfCtrlGEN3D(GEN3D* tree) {
  // The objects in the tree keep their control objects; what goes is the control those objects
  // have in turn.
  if (tree) Search_Group_REP3D(tree, freeCtrlInsideCtrl, nullptr, kSearchCtrlInstead);
}

void FreeCtrlOfCtrlCurves(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, freeCtrlOfCtrlCurve, nullptr, kSearchCtrlInstead);
}

void FreeSmoothCtrlGEN3D(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, freeSmoothCtrl, nullptr, kSearchCtrlInstead);
}

void CopyCtrlInfos(GEN3D* source, GEN3D* dest) {
  // The destination's mode bits are not set here. Its ctrl and ctrlInfo are overwritten without
  // release, so it must not own a control object when this is called.
  if (!geokern::isRep(source) || !geokern::isRep(dest) || !(source->status & kCtrlModes)) return;
  REP3D* src = geokern::asRep(source);
  REP3D* dst = geokern::asRep(dest);
  geokern::UntrackedScope untracked;
  dst->ctrl = geokern::detachedCopy(src->ctrl);
  // Takes the lowest mode bit, so copyInfo gets a single mode even if two are set: 0110 gives
  // 0010.
  const uint32_t mode = uint32_t(1) << std::countr_zero(source->status & kCtrlModes);
  dst->ctrlInfo = src->ctrlInfo ? copyInfo(mode, src->ctrlInfo, src->ctrl) : nullptr;
}

// Here n is the edge count of the control object, from which the quad arrays are sized. The copy
// owns its own blocks for the arrays and cached levels duplicated below.
SMOOTHING* Copy_SMOOTHING(const SMOOTHING* info, int n) {
  if (!info) return nullptr;
  SMOOTHING* copy = copyRecord(info);
  if (info->scheme & kSchemeQuad) {
    // The record copy brought the source's cache pointer along; it is cleared so that the two
    // records do not share it.
    copy->levelCache = nullptr;
    // For a control object of 12 edges this copies 36 crease bytes, and the tangents below take 12
    // rows of 4 records.
    copy->creases = copyArray(info->creases, kCreaseBytesPerEdge * n);
    copy->poles = info->poles && n > 0 ? AllocPOLES_N_INDEX(n, info->poles) : nullptr;
    copy->tangents = copyRowTable(info->tangents, n, kPolesPerEdge);
    return copy;
  }
  if (info->levelCache) {
    copy->levelCache = static_cast<GEN3D**>(Alloc(kSmoothCacheLevels, sizeof(GEN3D*)));
    for (int i = 0; i < kSmoothCacheLevels; ++i) copy->levelCache[i] = geokern::detachedCopy(info->levelCache[i]);
  }
  return copy;
}

// ---- Control-point mode ------------------------------------------------------------------------------

void SetCtrlModeGEN3D(GEN3D* tree, bool on, uint32_t mode) {
  if (tree) threePasses(tree, switchCtrlMode, ModeRequest{on, mode});
}

// A single pass, so a counted request adds or removes one level per visit, against up to three
// with SetCtrlModeGEN3D.
void SetCtrlModeOneLevelGEN3D(GEN3D* tree, bool on, uint32_t mode) {
  ModeRequest request{on, mode};
  if (tree) Search_Group_GEN3D(tree, switchCtrlMode, &request, kSearchCtrlInstead);
}

// The arguments come as mode, then on, the reverse of SetCtrlModeGEN3D, and are put back in order
// for the request.
void UnSetCtrlModeGEN3D(GEN3D* tree, uint32_t mode, bool on) {
  if (tree) threePasses(tree, parkCtrlMode, ModeRequest{on, mode});
}

void SetBeingModifiedGEN3D(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, markBeingModified, nullptr, kSearchNoCtrl);
}

void UnsetBeingModifiedGEN3D(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, unmarkBeingModified, nullptr, kSearchNoCtrl);
}

// ---- Regeneration ------------------------------------------------------------------------------------

uint32_t UpdateGEN3DByCtrl(GEN3D* tree, uint32_t flags) {
  if (!tree) return 0;
  if (geokern::isGroup(tree)) {
    // The result starts from the caller's flags, so a group reports at least what it was given,
    // even when it is empty.
    uint32_t r = flags;
    // Each child gets the caller's flags, not those gathered from earlier siblings, so a topology
    // change in one does not force a rebuild of the next.
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) r |= UpdateGEN3DByCtrl(c, flags);
    return r;
  }
  // Spots, cameras and other nodes that are neither curve nor shape have no form to regenerate and
  // answer 0.
  return geokern::isRep(tree) ? regenerate(geokern::asRep(tree), flags) : 0;
}
