// Hidden lines: the entry, the view-space copies of the objects, and the
// polylines in window or world coordinates.
//
// Each object is projected and copied, and the copy's points are mapped into
// hidden-line view space.  An object holding both shapes and curves gives
// two solids, so that its facets hide and its curves are drawn.  In a
// perspective view w is the clip w of the host's projection: a curve is cut
// where it reaches w = kHiddenMinW (w is affine along a segment in the
// world), and its parts in front become curves of their own.  The results
// map back to the window through the host, or to the world through the
// view's matrix (perspective) or the inverse of the orthographic table.
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/binding.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "hiddenline.h"
#include "layer_model.h"

namespace {

// A homogeneous weight of exactly 0 becomes this.
constexpr double kZeroWeight = 0.0001;

VIEW3D* currentView() { return GET_VIEW(); }

bool perspective() {
  const VIEW3D* v = currentView();
  return v && v->perspective;
}

// ---- curves cut at the eye's depth -------------------------------------------------

// A curve point in the host's clip coordinates: x_c, y_c and w.
struct Clip {
  double x, y, w;
};

Clip clipOf(const POINT3D& p) {
  const POINT3D q = _KRUN_kyrglPersProjectPOINT3D(currentView(), &p);
  const double w = q.z;
  return Clip{double(q.x) * w, double(q.y) * w, w};
}

POINT3D viewOf(const Clip& c) {
  return POINT3D{float(c.x / c.w), float(c.y / c.w), float(kHiddenDepthScale / c.w)};
}

bool inFront(const Clip& c) { return std::isgreater(c.w, kHiddenMinW) && std::isfinite(c.x) && std::isfinite(c.y); }

// The parts of the polyline in front of the guard, in view space.
std::vector<std::vector<POINT3D>> partsInFront(const REP3D* curve) {
  std::vector<Clip> clips;
  for (int i = 0; i < curve->numPts; ++i) clips.push_back(clipOf(curve->points[i]));
  if (!(curve->status & kStatusOpen) && !clips.empty()) clips.push_back(clips.front());
  std::vector<std::vector<POINT3D>> parts(1);
  for (size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    if (i > 0 && inFront(c) != inFront(clips[i - 1])) {
      const Clip& b = clips[i - 1];
      const double t = (b.w - kHiddenMinW) / (b.w - c.w);
      const Clip cut{b.x + t * (c.x - b.x), b.y + t * (c.y - b.y), kHiddenMinW};
      if (std::isfinite(cut.x) && std::isfinite(cut.y)) parts.back().push_back(viewOf(cut));
      if (!inFront(c)) parts.emplace_back();
    }
    if (inFront(c)) parts.back().push_back(viewOf(c));
  }
  std::vector<std::vector<POINT3D>> kept;
  for (auto& part : parts)
    if (part.size() >= 2) kept.push_back(std::move(part));
  return kept;
}

// An open curve of the points, coloured and depth-cued as its source.
GEN3D* partCurve(const std::vector<POINT3D>& pts, const GEN3D* source) {
  GEN3D* c = Cree_forme_courbe(pts.data(), int(pts.size()), 1);
  std::memcpy(c->rgb, source->rgb, sizeof c->rgb);
  c->depthCueStep = source->depthCueStep;
  c->minDepth = source->minDepth;
  return c;
}

// The curve's parts in front of the eye (a group; an empty curve when none)
// in place of the curve, which is freed.
GEN3D* cutCurveAtEye(GEN3D* curve) {
  const auto parts = partsInFront(geokern::asRep(curve));
  GEN3D* out = nullptr;
  if (parts.empty()) {
    out = Init_GEN3D(kKindCurve | kStatusOpen, nullptr);
  } else {
    ARRAY array = nullptr;
    for (const auto& part : parts) array = arrayAddEntry(array, partCurve(part, curve));
    out = Group_GEN3D(array, false);
    Free(array);
  }
  out->next = curve->next;
  curve->next = nullptr;
  Free_GEN3D(curve);
  return out;
}

bool reachesEye(const REP3D* curve) {
  for (int i = 0; i < curve->numPts; ++i)
    if (!inFront(clipOf(curve->points[i]))) return true;
  return false;
}

// ---- solids -----------------------------------------------------------------------

// The copy's solids, chained: one of its shapes and one of its curves when
// it holds both.
BOOL_SOLID* solidsOf(GEN3D* copy) {
  if (dataGroupHasStatus(copy, kKindCurve) && dataGroupHasStatus(copy, kKindShape)) {
    BOOL_SOLID* shapes = HiddenBoolSolid(copy, kKindShape);
    shapes->next = HiddenBoolSolid(copy, kKindCurve);
    return shapes;
  }
  return GEN3D_2_BOOL_SOLID(copy, 1);
}

BOOL_SOLID* lastSolid(BOOL_SOLID* s) {
  while (s->next) s = s->next;
  return s;
}

// ---- records -----------------------------------------------------------------------

int chainLength(const BOOL_VERTEX* v) {
  int n = 0;
  for (; v; v = v->next) ++n;
  return n;
}

void fillRecord(HIDDEN_LINE* r, const BOOL_POLYGON* chain, char toWorld) {
  const GEN3D* source = chain->source;
  if (source) {
    r->depthCueStep = source->depthCueStep;
    r->minDepth = source->minDepth;
    std::memcpy(r->rgb, source->rgb, sizeof r->rgb);
  } else if (gWindow) {
    std::memcpy(r->rgb, gWindow->hiddenLineColour, sizeof r->rgb);
  }
  r->count = chainLength(chain->ring);
  r->points = static_cast<POINT3D*>(Alloc(r->count, sizeof(POINT3D)));
  int k = 0;
  for (const BOOL_VERTEX* v = chain->ring; v; v = v->next, ++k) {
    POINT3D p;
    BoolPoint_2_POINT3D(v->point, &p);
    if (toWorld) HiddenToWorldPOINT3D(&r->points[k], &p);
    else HiddenToScreenPOINT3D(&r->points[k], &p);
  }
}

// ---- the run ------------------------------------------------------------------------

struct Outputs {
  HIDDEN_LINE** visible;
  int* nVisible;
  HIDDEN_LINE** hidden;
  int* nHidden;
  int wantHidden;
};

void clearOutputs(const Outputs& o) {
  *o.visible = nullptr;
  *o.nVisible = 0;
  if (o.wantHidden) {
    *o.hidden = nullptr;
    *o.nHidden = 0;
  }
}

const char* refusal() {
  const VIEW3D* v = currentView();
  if (!v) return "there is no current view";
  if (v->perspective && !(_KRUN_kyrglPersProjectPOINT3D && _KRUN_kyrglViewCoord2ScreenCoord))
    return "the host projects no perspective view";
  if (!v->perspective && !HiddenViewCodeKnown(v->viewCode)) return "the view has no orthographic projection";
  return nullptr;
}

// The copies, freed when the run ends whichever way.
struct Copies {
  std::vector<GEN3D*> trees;
  ~Copies() {
    for (GEN3D* t : trees) Free_GEN3D(t);
  }
};

struct PoolsOpen {
  PoolsOpen() { OpenBoolPools(); }
  ~PoolsOpen() {
    ResetHiddenRows();
    CloseBoolPools();
    EPS = kBoolTolerance;
  }
};

// The objects' solids, chained in object order.
BOOL_SOLID* solidsOfObjects(GEN3D** objects, int n, Copies& copies) {
  BOOL_SOLID* first = nullptr;
  BOOL_SOLID* last = nullptr;
  for (int i = 0; i < n; ++i) {
    if (!objects[i]) continue;
    Project_GEN3D(objects[i]);
    copies.trees.push_back(HiddenViewGEN3D(Copy_GEN3D(objects[i])));
    BOOL_SOLID* s = solidsOf(copies.trees.back());
    if (last) last->next = s;
    else first = s;
    last = lastSolid(s);
  }
  return first;
}

void run(GEN3D** objects, int n, const Outputs& out, unsigned flags) {
  const char drawFacetEdges = (flags & kHiddenCurvesInWorld) ? 0 : 1;
  const char toWorld = (flags & kHiddenCurvesInWorld) ? 1 : 0;
  PoolsOpen pools;
  Copies copies;
  const bool done = BoolGuarded(
      [&] {
        HiddenIntersections(solidsOfObjects(objects, n, copies), drawFacetEdges);
        BOOL_POLYGON *visible = nullptr, *hidden = nullptr;
        SortVisiblePieces(&visible, &hidden, out.wantHidden);
        *out.visible = HiddenPolylines(visible, out.nVisible, toWorld);
        if (out.wantHidden) *out.hidden = HiddenPolylines(hidden, out.nHidden, toWorld);
        return true;
      },
      [] { return false; });
  if (!done) geokern::setLastError("ComputeHiddenLines", "the hidden-line passes failed");
}

}  // namespace

// ---- view space ----------------------------------------------------------------------

GEN3D* HiddenViewGEN3D(GEN3D* tree) {
  if (geokern::isGroup(tree)) {
    GEN3D** link = &geokern::asGroup(tree)->child;
    while (GEN3D* c = *link) {
      *link = HiddenViewGEN3D(c);
      link = &(*link)->next;
    }
    return tree;
  }
  if (!geokern::isRep(tree)) return tree;
  REP3D* r = geokern::asRep(tree);
  if (!r->points) return tree;
  if (geokern::isCurve(tree) && perspective() && reachesEye(r)) return cutCurveAtEye(tree);
  for (int i = 0; i < r->numPts; ++i) HiddenViewPOINT3D(&r->points[i], &r->points[i]);
  return tree;
}

HIDDEN_LINE* HiddenPolylines(BOOL_POLYGON* list, int* count, char toWorld) {
  *count = 0;
  for (const BOOL_POLYGON* p = list; p; p = p->next) ++*count;
  if (!*count) return nullptr;
  auto* out = static_cast<HIDDEN_LINE*>(Alloc(*count, sizeof(HIDDEN_LINE)));
  int k = 0;
  for (const BOOL_POLYGON* p = list; p; p = p->next) fillRecord(&out[k++], p, toWorld);
  return out;
}

POINT3D* HiddenToScreenPOINT3D(POINT3D* out, const POINT3D* p) {
  VIEW3D* v = currentView();
  if (!v->perspective) {
    *out = POINT3D{float(v->viewportWidth / 2 * p->x + v->centreX), float(v->viewportHeight / 2 * p->y + v->centreY),
                   p->z};
    return out;
  }
  const POINT3D q = _KRUN_kyrglViewCoord2ScreenCoord(v, p);
  *out = POINT3D{q.x, q.y, p->z > 0 ? float(kHiddenDepthScale / p->z) : 0.0f};
  return out;
}

void MulVec4Mat4(const double m[16], const double v[4], double out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i] + v[3] * m[12 + i];
}

POINT3D* HiddenToWorldPOINT3D(POINT3D* out, const POINT3D* p) {
  const VIEW3D* v = currentView();
  if (v->perspective) {
    // The clip coordinates the host divided: x_c = x' w, y_c = y' w, and w
    // from the depth; the view's matrix takes them back to the world.
    const double w = p->z > 0 ? kHiddenDepthScale / p->z : kHiddenDepthScale / kZeroWeight;
    const double clip[4] = {p->x * w, p->y * w, w, 1};
    double r[4];
    MulVec4Mat4(v->hiddenToWorld, clip, r);
    if (r[3] == 0) r[3] = kZeroWeight;
    *out = POINT3D{float(r[0] / r[3]), float(r[1] / r[3]), float(r[2] / r[3])};
    return out;
  }
  // The orthographic table run backwards: offsets from the target across
  // the view, the depth from the eye.
  const double u = v->scaleRatio != 0 ? p->x * v->viewportWidth / (2 * v->scaleRatio) : 0;
  const double s = v->scaleRatio != 0 ? p->y * v->viewportHeight / (2 * v->scaleRatio) : 0;
  const double z = p->z;
  const POINT3D& t = v->target;
  const POINT3D& e = v->eye;
  double x = t.x, y = t.y, zz = t.z;
  switch (v->viewCode) {
    case 1: x = t.x + u, y = t.y - s, zz = e.z + z; break;
    case 2: zz = t.z + u, y = t.y - s, x = e.x - z; break;
    case 3: x = t.x - u, y = t.y - s, zz = e.z - z; break;
    case 4: zz = t.z - u, y = t.y - s, x = e.x + z; break;
    case 11: x = t.x + u, zz = t.z + s, y = e.y + z; break;
    case 12: zz = t.z + u, x = t.x - s, y = e.y + z; break;
    case 13: x = t.x - u, zz = t.z - s, y = e.y + z; break;
    case 14: zz = t.z - u, x = t.x + s, y = e.y + z; break;
    default: break;
  }
  *out = POINT3D{float(x), float(y), float(zz)};
  return out;
}

// ---- entry ---------------------------------------------------------------------------

void ComputeHiddenLines(GEN3D** objects, int n, HIDDEN_LINE** visible, int* nVisible, HIDDEN_LINE** hidden,
                        int* nHidden, int wantHidden, unsigned flags) {
  if (n <= 0 || !objects || !visible || !nVisible || (wantHidden && (!hidden || !nHidden))) return;
  const Outputs out{visible, nVisible, hidden, nHidden, wantHidden};
  clearOutputs(out);
  if (const char* why = refusal()) {
    geokern::setLastError("ComputeHiddenLines", why);
    return;
  }
  run(objects, n, out, flags);
}
