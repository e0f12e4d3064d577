// The deformation lattice around a tree and the inversion of the tree's
// points into lattice parameters.
//
// The lattice kind follows the tree's flat coordinates: a volume (PATCH3)
// when none is flat, a planar patch in the flat plane when one is.  Each
// deformable point is inverted once:
//   - planar: the patch is sampled at its knots, the point located in the
//     first grid cell that contains it, and Newton started at that cell's
//     middle refines (u, v) on the cell's spans;
//   - volume: the span in each direction comes from a breakpoint table of
//     the lattice's edge control points, and Newton started at the middle of
//     those spans solves (u, v, w); a point it cannot invert is never moved.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "ffd_internal.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/vecmath.h"

namespace {

// An extent below this is flat (the kernel's coordinate tolerance).
constexpr float kFlatExtent = float(kEpsilon);
// Breakpoint comparisons: coordinates at kEpsilon, the interval test at the
// knot tolerance.
constexpr double kCoordTolerance = kEpsilon;
// The lattice's control points are counted in an int and allocated in one
// block per u row.
constexpr long long kMaxLatticePoints = INT_MAX / int(sizeof(POINT4D));

struct Deformable {
  POINT3D* point;
  uint8_t* tag;
};

bool refuse(const char* why) {
  errSetStrError(why);
  return false;
}

// The host's degrees and counts for the directions the lattice uses.
bool latticeAccepted(int directions, const int degrees[3], const int counts[3], const POINT3D* latticePts,
                     int numLatticePts) {
  long long total = 1;
  for (int d = 0; d < directions; ++d) {
    if (degrees[d] < 1 || degrees[d] > kMaxNurbsDegree)
      return refuse("deformation lattice degree outside 1 .. 9");
    if (counts[d] < 2 || counts[d] < degrees[d] + 1)
      return refuse("deformation lattice needs at least degree + 1 and 2 control points per direction");
    total *= counts[d];
    if (total > kMaxLatticePoints) return refuse("deformation lattice too large");
  }
  if (directions == 3 && latticePts && numLatticePts != total)
    return refuse("deformation lattice points do not match the lattice counts");
  return true;
}

// The tree's deformable points: its selected ones when it has any.
std::vector<Deformable> collectPoints(GEN3D* tree) {
  const bool selectedOnly = dataGroupHasSelectedOccur(tree, kOccurPoint);
  std::vector<Deformable> out;
  geokern::ffd::forEachDeformable(tree, [&](REP3D* rep) {
    const int n = std::min(occurGetMaxPoint(rep), rep->ptOccur.count);
    for (int i = 0; i < n; ++i) {
      uint8_t* tag = &rep->ptOccur.tags[i];
      if (selectedOnly && !(*tag & kTagSelected)) continue;
      if (POINT3D* p = occurGetPoint(rep, i)) out.push_back({p, tag});
    }
  });
  return out;
}

BOX boxOf(GEN3D* tree) {
  BOX b;
  if (dataGroupHasSelectedOccur(tree, kOccurPoint))
    Limites_3D_occur(&b, tree);
  else
    Limit_GEN3D(&b, tree);
  return b;
}

// The box the lattice spans: that of the deformable points, widened by the
// control object of a derived root.
BOX latticeBox(GEN3D* tree) {
  BOX b = boxOf(tree);
  if ((tree->status & kCtrlModes) && geokern::ffd::isRepKind(tree)) {
    if (GEN3D* ctrl = static_cast<REP3D*>(tree)->ctrl) {
      const BOX c = boxOf(ctrl);
      UpdateBOXbyBox(&c, &b);
    }
  }
  return b;
}

float step(float from, float extent, int index, int count) {
  return float(from + index * (double(extent) / (count - 1)));
}

PATCH3* buildVolume(const BOX& b, const POINT3D* latticePts, const int degrees[3], const int counts[3]) {
  PATCH3* vol = geokern::ffd::newVolume(degrees, counts);
  const int cu = counts[0], cv = counts[1], cw = counts[2];
  for (int i = 0; i < cu; ++i)
    for (int j = 0; j < cv; ++j)
      for (int k = 0; k < cw; ++k) {
        POINT4D& P = vol->ctrlPts[i][j][k];
        if (latticePts) {
          const POINT3D& s = latticePts[(i * cv + j) * cw + k];
          P = {s.x, s.y, s.z, 1};
        } else {
          P = {step(b.xmin, b.xmax - b.xmin, i, cu), step(b.ymin, b.ymax - b.ymin, j, cv),
               step(b.zmin, b.zmax - b.zmin, k, cw), 1};
        }
      }
  return vol;
}

PATCH_NURBS* buildPlanar(const BOX& b, int plane, const int degrees[3], const int counts[3]) {
  const int a = counts[0], c = counts[1];
  std::vector<POINT4D> block(static_cast<size_t>(a) * static_cast<size_t>(c));
  std::vector<POINT4D*> rows(static_cast<size_t>(a));
  for (int i = 0; i < a; ++i) {
    rows[static_cast<size_t>(i)] = &block[static_cast<size_t>(i) * static_cast<size_t>(c)];
    for (int j = 0; j < c; ++j) {
      POINT4D& P = rows[static_cast<size_t>(i)][j];
      if (plane == kPlaneYZ)
        P = {b.xmin, step(b.ymin, b.ymax - b.ymin, i, a), step(b.zmin, b.zmax - b.zmin, j, c), 1};
      else if (plane == kPlaneXZ)
        P = {step(b.xmin, b.xmax - b.xmin, i, a), b.ymin, step(b.zmin, b.zmax - b.zmin, j, c), 1};
      else
        P = {step(b.xmin, b.xmax - b.xmin, i, a), step(b.ymin, b.ymax - b.ymin, j, c), b.zmin, 1};
    }
  }
  return Creer_Patch_NURBS(degrees[0], degrees[1], rows.data(), a, c);
}

// The span holding t, kept on an existing span at the ends of the range.
int spanOf(const double* knots, double t, int p, int n) { return std::clamp(Indice_Segment(knots, t, p, n), p, n - 1); }

double spanMiddle(const double* knots, int span) { return (knots[span] + knots[span + 1]) / 2; }

// The distinct knot values from the start to the end of the range.
std::vector<double> breakKnots(const double* knots, int p, int n) {
  std::vector<double> out{knots[p]};
  for (int k = p + 1; k <= n; ++k)
    if (knots[k] - out.back() > kKnotTolerance) out.push_back(knots[k]);
  return out;
}

// Host progress over the inversion loop, when the host supplies it.
class Progress {
 public:
  explicit Progress(int total) {
    if (_KRUN_InitWait) _KRUN_InitWait(msgAddTempMessage("NFFD Init."), 1, total, 0);
  }
  ~Progress() {
    if (_KRUN_CloseWait) _KRUN_CloseWait();
  }
  void step(int index) const {
    if (_KRUN_DoWait) _KRUN_DoWait(index);
  }
};

void parameterisePlanar(const PATCH_NURBS* patch, int plane, const std::vector<Deformable>& pts,
                        NFFD_POINT* records) {
  const std::vector<double> ku = breakKnots(patch->knotsU, patch->degreeU, patch->numPtsU);
  const std::vector<double> kv = breakKnots(patch->knotsV, patch->degreeV, patch->numPtsV);
  const int rows = int(ku.size()), cols = int(kv.size());
  std::vector<POINT3D> grid(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  std::vector<int> spanU(static_cast<size_t>(rows)), spanV(static_cast<size_t>(cols));
  for (int r = 0; r < rows; ++r) spanU[static_cast<size_t>(r)] = spanOf(patch->knotsU, ku[static_cast<size_t>(r)], patch->degreeU, patch->numPtsU);
  for (int c = 0; c < cols; ++c) spanV[static_cast<size_t>(c)] = spanOf(patch->knotsV, kv[static_cast<size_t>(c)], patch->degreeV, patch->numPtsV);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      Calcul_Point_Patch_NURBS(&grid[static_cast<size_t>(r * cols + c)], patch, spanU[static_cast<size_t>(r)], spanV[static_cast<size_t>(c)],
                               ku[static_cast<size_t>(r)], kv[static_cast<size_t>(c)]);
  auto at = [&](int r, int c) { return grid[static_cast<size_t>(r * cols + c)]; };

  Progress progress(int(pts.size()));
  int cellR = 0, cellC = 0;  // a point in no cell keeps the cell of the one before
  for (size_t n = 0; n < pts.size(); ++n) {
    progress.step(int(n));
    NFFD_POINT& rec = records[n];
    rec.point = pts[n].point;
    rec.tag = pts[n].tag;
    bool found = false;
    for (int r = 0; r + 1 < rows && !found; ++r)
      for (int c = 0; c + 1 < cols && !found; ++c) {
        const POINT3D quad[4] = {at(r, c), at(r + 1, c), at(r + 1, c + 1), at(r, c + 1)};
        if (Pt3dInsideConvexFace(rec.point, quad, 4)) {
          cellR = r;
          cellC = c;
          found = true;
        }
      }
    rec.spanU = spanU[static_cast<size_t>(cellR)];
    rec.spanV = spanV[static_cast<size_t>(cellC)];
    rec.spanW = 0;
    rec.u = spanMiddle(patch->knotsU, rec.spanU);
    rec.v = spanMiddle(patch->knotsV, rec.spanV);
    rec.w = -1.0;
    // Newton keeps (u, v) on the cell's spans; its verdict changes nothing.
    NewtonOnPatchPt(patch, rec.point, &rec.u, &rec.v, plane);
  }
}

// Breakpoints along one direction: the first and last edge control points'
// coordinate, the middles of successive ones inside.
std::vector<double> breakpoints(const PATCH3* vol, int axis) {
  const int n = axis == 0 ? vol->numPtsU : axis == 1 ? vol->numPtsV : vol->numPtsW;
  const int p = axis == 0 ? vol->degreeU : axis == 1 ? vol->degreeV : vol->degreeW;
  auto coord = [&](int i) {
    const POINT4D& P = axis == 0 ? vol->ctrlPts[i][0][0] : axis == 1 ? vol->ctrlPts[0][i][0] : vol->ctrlPts[0][0][i];
    return double(axis == 0 ? P.x : axis == 1 ? P.y : P.z);
  };
  const int count = n - p + 1;
  std::vector<double> t(static_cast<size_t>(count));
  t[0] = coord(0);
  for (int i = 1; i < count - 1; ++i) t[static_cast<size_t>(i)] = (coord(i) + coord(i + 1)) / 2;
  t[static_cast<size_t>(count - 1)] = coord(n - 1);
  return t;
}

void parameteriseVolume(const PATCH3* vol, const std::vector<Deformable>& pts, NFFD_POINT* records) {
  const std::vector<double> xs = breakpoints(vol, 0), ys = breakpoints(vol, 1), zs = breakpoints(vol, 2);
  Progress progress(int(pts.size()));
  for (size_t n = 0; n < pts.size(); ++n) {
    progress.step(int(n));
    NFFD_POINT& rec = records[n];
    rec.point = pts[n].point;
    rec.tag = pts[n].tag;
    const POINT3D& p = *rec.point;
    rec.spanU = vol->degreeU + geokern::ffd::breakInterval(xs.data(), int(xs.size()), p.x);
    rec.spanV = vol->degreeV + geokern::ffd::breakInterval(ys.data(), int(ys.size()), p.y);
    rec.spanW = vol->degreeW + geokern::ffd::breakInterval(zs.data(), int(zs.size()), p.z);
    rec.u = spanMiddle(vol->knotsU, rec.spanU);
    rec.v = spanMiddle(vol->knotsV, rec.spanV);
    rec.w = spanMiddle(vol->knotsW, rec.spanW);
    if (!NewtonOnVolumePt(vol, &p, &rec.u, &rec.v, &rec.w)) {
      rec.spanU = -1;
      continue;
    }
    // Newton may leave its starting spans; the point is evaluated on the
    // spans that hold its parameters, or an untouched lattice would move it.
    rec.spanU = spanOf(vol->knotsU, rec.u, vol->degreeU, vol->numPtsU);
    rec.spanV = spanOf(vol->knotsV, rec.v, vol->degreeV, vol->numPtsV);
    rec.spanW = spanOf(vol->knotsW, rec.w, vol->degreeW, vol->numPtsW);
  }
}

void freeLattice(int kind, void* lattice) {
  if (kind == kNffdPlanar)
    Free_Patch_NURBS(static_cast<PATCH_NURBS*>(lattice));
  else if (kind == kNffdVolume)
    geokern::ffd::freeVolume(static_cast<PATCH3*>(lattice));
}

}  // namespace

namespace geokern::ffd {

int breakInterval(const double* t, int count, double x) {
  if (x < t[0] + kCoordTolerance) return 0;
  if (x > t[count - 1] - kCoordTolerance) return count - 2;
  int lo = 0, hi = count - 1, c = (count - 1) / 2;
  for (;;) {
    if (t[c] <= x + kKnotTolerance && x < t[c + 1] - kKnotTolerance) break;
    if (t[c] > x + kKnotTolerance)
      hi = c;
    else
      lo = c + 1;
    if (lo >= hi) {
      c = std::min(lo, count - 2);
      break;
    }
    c = (lo + hi) / 2;
  }
  if (c > 0 && std::fabs(x - t[c]) < kCoordTolerance) --c;
  return c;
}

PATCH3* newVolume(const int degrees[3], const int counts[3]) {
  auto* vol = static_cast<PATCH3*>(Alloc(1, sizeof(PATCH3)));
  vol->degreeU = degrees[0];
  vol->degreeV = degrees[1];
  vol->degreeW = degrees[2];
  vol->numPtsU = counts[0];
  vol->numPtsV = counts[1];
  vol->numPtsW = counts[2];
  vol->numKnotsU = counts[0] + degrees[0] + 1;
  vol->numKnotsV = counts[1] + degrees[1] + 1;
  vol->numKnotsW = counts[2] + degrees[2] + 1;
  vol->knotsU = Noeuds_Quasi_Uniformes(degrees[0], counts[0]);
  vol->knotsV = Noeuds_Quasi_Uniformes(degrees[1], counts[1]);
  vol->knotsW = Noeuds_Quasi_Uniformes(degrees[2], counts[2]);
  vol->ctrlPts = static_cast<POINT4D***>(Alloc(counts[0], sizeof(POINT4D**)));
  for (int i = 0; i < counts[0]; ++i) {
    auto** rows = static_cast<POINT4D**>(Alloc(counts[1] + 1, sizeof(POINT4D*)));
    auto* block = static_cast<POINT4D*>(Alloc(counts[1] * counts[2], sizeof(POINT4D)));
    for (int j = 0; j <= counts[1]; ++j) rows[j] = block + j * counts[2];
    vol->ctrlPts[i] = rows;
  }
  return vol;
}

void freeVolume(PATCH3* vol) {
  if (!vol) return;
  Free(vol->knotsU);
  Free(vol->knotsV);
  Free(vol->knotsW);
  if (vol->ctrlPts) {
    for (int i = 0; i < vol->numPtsU; ++i)
      if (vol->ctrlPts[i]) {
        Free(vol->ctrlPts[i][0]);
        Free(vol->ctrlPts[i]);
      }
    Free(vol->ctrlPts);
  }
  Free(vol);
}

}  // namespace geokern::ffd

int NFFDInit(NFFD_INFO* nffd, const POINT3D* latticePts, int numLatticePts, GEN3D* tree, const int degrees[3],
             const int counts[3]) {
  if (!nffd || !tree || !degrees || !counts) {
    errSetStrError("deformation needs a record, a tree, degrees and counts");
    return 0;
  }
  const BOX& b = tree->box;
  // Quiet comparisons: a box holding NaN counts as flat without trapping.
  const bool flatX = !std::isgreaterequal(b.xmax - b.xmin, kFlatExtent);
  const bool flatY = !std::isgreaterequal(b.ymax - b.ymin, kFlatExtent);
  const bool flatZ = !std::isgreaterequal(b.zmax - b.zmin, kFlatExtent);
  const int flat = int(flatX) + int(flatY) + int(flatZ);
  if (flat == 2) {
    nffd->kind = kNffdNone;
    return 1;
  }
  const int kind = flat == 0 ? kNffdVolume : flat == 1 ? kNffdPlanar : kNffdNone;
  const int plane = flatZ ? kPlaneXY : flatY ? kPlaneXZ : kPlaneYZ;
  const int directions = kind == kNffdVolume ? 3 : kind == kNffdPlanar ? 2 : 0;
  if (!latticeAccepted(directions, degrees, counts, latticePts, numLatticePts)) return 0;

  nffd->kind = kNffdNone;
  nffd->lattice = nullptr;
  nffd->points = nullptr;
  NFFDAllocTags(tree);
  const std::vector<Deformable> pts = collectPoints(tree);
  nffd->numPoints = int(pts.size());
  if (kind == kNffdNone) return 0;

  const BOX B = latticeBox(tree);
  nffd->kind = kind;
  if (kind == kNffdVolume)
    nffd->lattice = buildVolume(B, latticePts, degrees, counts);
  else
    nffd->lattice = buildPlanar(B, plane, degrees, counts);
  if (pts.empty()) return 0;

  nffd->points = static_cast<NFFD_POINT*>(Alloc(int(pts.size()), sizeof(NFFD_POINT)));
  if (kind == kNffdVolume)
    parameteriseVolume(static_cast<PATCH3*>(nffd->lattice), pts, nffd->points);
  else
    parameterisePlanar(static_cast<PATCH_NURBS*>(nffd->lattice), plane, pts, nffd->points);
  return 1;
}

void NFFDFree(NFFD_INFO* nffd) {
  // A lattice built for a tree without deformable points has no point
  // records beside it and is released all the same.
  if (!nffd || (!nffd->points && !nffd->lattice)) return;
  Free(nffd->points);
  freeLattice(nffd->kind, nffd->lattice);
  nffd->points = nullptr;
  nffd->lattice = nullptr;
}

void NFFDAllocTags(GEN3D* tree) {
  geokern::ffd::forEachDeformable(tree, [](REP3D* rep) {
    const int n = occurGetMaxPoint(rep);
    Occur& s = rep->ptOccur;
    if (HasOccur(&s)) {
      // An existing set keeps its marks (hidden, tension, crease, selection).
      if (s.count < n) ReallocOccur(&s, n);
    } else if (n > 0) {
      FreeOccur(&s);
      AllocOccur(&s, n);
    }
  });
}

void NFFDFreeTags(GEN3D* tree) {
  geokern::ffd::forEachDeformable(tree, [](REP3D* rep) {
    Occur& s = rep->ptOccur;
    if (!HasOccur(&s)) return;
    for (int i = 0; i < s.count; ++i) s.tags[i] &= uint8_t(~kNffdMark);
    // The marks were set byte by byte: recount before judging the set.
    ReallocOccur(&s, s.count);
    if (s.tagged == 0) FreeOccur(&s);
  });
}
