// Bodies from a profile, a section and a contour.
//
// The profile is brought onto the contour's x range, the contour densified
// at the profile's x positions, and a copy of the section placed on each
// contour point: moved so that its reference point stands on the contour
// point, stretched in z up to the profile's level (or symmetrically about
// it when the section straddles that level), and scaled in y on each side
// of the contour point so that its crossing of the level reaches the
// profile.  The sections are skinned into quads; an end where contour and
// profile meet closes on an apex fan, another end of a closed section on a
// facet.  The NURBS variant places control polygons and skins NURBS
// sections into a patch.
//
// Working copies only: the caller's curves never move, and the turns that
// the record asks for apply to the placed sections and the apexes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/geom3d.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_refine.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/patch.h"
#include "geokern/psc.h"
#include "geokern/skin.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace {

// A turn of -90 degrees for Rotation_liste.
constexpr double kTurnSine = -1.0;
constexpr double kTurnCosine = 0.0;
// Profile and contour x extents closer than this are taken as equal.
constexpr double kExtentTolerance = 0.001;
// The NURBS variant compares at the knot tolerance and samples each span so.
constexpr double kNurbsTolerance = 0.001;
constexpr int kNurbsStepsPerSpan = 2;
// Degree across the sections of the NURBS skin.
constexpr int kNurbsSkinDegree = 2;

GEN3D* refused(const char* function, const char* why) {
  geokern::setLastError(function, why);
  return nullptr;
}

using Points = std::vector<POINT3D>;

double squared(const POINT3D& a, const POINT3D& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return dx * dx + dy * dy + dz * dz;
}

struct Span {
  double lo, hi;
  double extent() const { return hi - lo; }
};

Span spanOf(const POINT3D* p, int n, float POINT3D::*axis) {
  Span s{p[0].*axis, p[0].*axis};
  for (int i = 1; i < n; ++i) {
    s.lo = std::min(s.lo, double(p[i].*axis));
    s.hi = std::max(s.hi, double(p[i].*axis));
  }
  return s;
}

bool hasPoints(const REP3D* c, int least) { return geokern::isRep(c) && c->points && c->numPts >= least; }

void freeNodes(PSC_NODE* n) {
  while (n) {
    PSC_NODE* next = n->next;
    Free(n);
    n = next;
  }
}

void freeSections(ARRAY a) {
  for (int i = 0, n = arraySize(a); i < n; ++i) Free_GEN3D(static_cast<GEN3D*>(a[i]));
  Free(a);
}

// The node goes after every node of smaller or equal distance.
void insertSorted(PSC_NODE** head, PSC_NODE* node) {
  PSC_NODE** at = head;
  while (*at && (*at)->distance <= node->distance) at = &(*at)->next;
  node->next = *at;
  *at = node;
}

// The contour densified at the profile's x positions into out; answers the
// list of the inserted points.
PSC_NODE* densify(const POINT3D* prof, int np, const POINT3D* c, int nc, Points* out) {
  PSC_NODE* head = nullptr;
  out->assign(1, c[0]);
  int j = 1;
  for (int s = 0; s + 1 < nc; ++s) {
    const POINT3D p = c[s], q = c[s + 1];
    const double span = std::fabs(double(q.x) - p.x);
    for (; j < np; ++j) {
      const double x = prof[j].x;
      if (std::fabs(x - p.x) <= kEpsilon || std::fabs(x - q.x) <= kEpsilon) continue;
      if (std::fabs(x - p.x) >= span) break;
      const double t = (x - p.x) / (double(q.x) - p.x);
      out->push_back(POINT3D{float(x), float(p.y + t * (double(q.y) - p.y)), float(p.z + t * (double(q.z) - p.z))});
      auto* node = static_cast<PSC_NODE*>(Alloc(1, sizeof(PSC_NODE)));
      node->section = int(out->size()) - 1;
      node->distance = float(std::min(std::fabs(x - p.x), std::fabs(x - q.x)));
      insertSorted(&head, node);
    }
    out->push_back(q);
  }
  return head;
}

// The profile's points brought onto the contour: reversed when the
// contour starts nearer its end, moved so that both start at the same x,
// and scaled in x about its first point to the contour's x extent.
bool prepareProfile(Points* r, const POINT3D* c, int nc) {
  if (squared(c[0], r->back()) < squared(c[0], r->front())) std::reverse(r->begin(), r->end());
  const float dx = c[0].x - r->front().x;
  for (POINT3D& p : *r) p.x += dx;
  const double re = spanOf(r->data(), int(r->size()), &POINT3D::x).extent();
  const double ce = spanOf(c, nc, &POINT3D::x).extent();
  if (std::fabs(re - ce) < kExtentTolerance) return true;
  if (re < kEpsilon) return false;
  const double x0 = r->front().x;
  const float f = float(ce / re);
  for (POINT3D& p : *r) p.x = float(x0 + (p.x - x0) * f);
  return true;
}

// What places every section of one body.
struct Placement {
  const POINT3D* section;  // the section's points (its control polygon for NURBS)
  int n;
  POINT3D ref;             // the section point that stands on the contour
  const Points* profile;   // the prepared profile
  double z0;               // the profile's level
  double base, range;      // the section's z that goes onto the contour, and its signed span
  int straddle;            // 2 when the section straddles the level, else 1
  double width;            // the section's y extent
  double tol;
  bool nurbsRule;          // divisors replaced by the width unless it is exactly 0
};

bool makePlacement(const POINT3D* sec, int n, int ref, const Points& r, const POINT3D* c, int nc, double tol,
                   bool nurbs, Placement* pl) {
  const Span sz = spanOf(sec, n, &POINT3D::z);
  if (sz.extent() < tol) return false;
  const Span cz = spanOf(c, nc, &POINT3D::z);
  const double z0 = r.front().z;
  const bool towardMax = std::fabs(cz.hi - z0) <= std::fabs(cz.lo - z0);
  *pl = Placement{sec,
                  n,
                  sec[ref],
                  &r,
                  z0,
                  towardMax ? sz.lo : sz.hi,
                  towardMax ? sz.extent() : -sz.extent(),
                  sz.lo < z0 && z0 < sz.hi ? 2 : 1,
                  spanOf(sec, n, &POINT3D::y).extent(),
                  tol,
                  nurbs};
  return true;
}

double ratio(const Placement& pl, double num, double div) {
  if (std::fabs(div) < pl.tol) {
    if (pl.nurbsRule ? pl.width == 0 : pl.width < pl.tol) return 0;
    div = pl.width;
  }
  return num / div;
}

// The y scale factors below and above cy from the copy's crossings of the
// level and the profile's y values there; false when no fit exists.
bool fitFactors(const Placement& pl, double cy, const float* cross, int nCross, const float* prof, int nProf,
                double* lower, double* upper) {
  const double a0 = prof[0], a1 = nProf > 1 ? prof[1] : prof[0];
  const double d0 = cross[0] - cy;
  if (nCross < 2) {
    double f;
    if (std::fabs(d0) < pl.tol) {
      if (std::fabs(pl.width) < pl.tol) return false;
      f = std::fabs((a0 - cy) / pl.width + 1);
    } else {
      f = std::fabs((a0 - cy) / d0);
    }
    *lower = *upper = f;
    return true;
  }
  const double d1 = cross[1] - cy;
  if (nProf < 2) {
    const double u = std::fabs(ratio(pl, a0 - cy, d0)), v = std::fabs(ratio(pl, a0 - cy, d1));
    *upper = d0 > 0 ? u : v;
    *lower = d0 > 0 ? v : u;
    return true;
  }
  const bool same = d0 * a0 > 0;
  const double u = std::fabs(ratio(pl, a0 - cy, same ? d0 : d1));
  const double v = std::fabs(ratio(pl, a1 - cy, same ? d1 : d0));
  *upper = a0 >= cy ? u : v;
  *lower = a0 >= cy ? v : u;
  return true;
}

// The section placed on contour point q, written to out (n points).
bool placeOn(const Placement& pl, const POINT3D& q, POINT3D* out) {
  const double dx = double(q.x) - pl.ref.x, dy = double(q.y) - pl.ref.y, dz = double(q.z) - pl.base;
  const float sz = float((pl.z0 - q.z) * pl.straddle / pl.range);
  for (int i = 0; i < pl.n; ++i) {
    const POINT3D& p = pl.section[i];
    const double z = p.z + dz;
    out[i] = POINT3D{float(p.x + dx), float(p.y + dy), float(q.z + (z - q.z) * sz)};
  }
  float cross[2] = {0, 0}, prof[2] = {0, 0};
  const int nCross = Get_Y_zcourbe(pl.z0, out, pl.n, q.y, cross);
  const int nProf = Get_Y_xcourbe(q.x, pl.profile->data(), int(pl.profile->size()), q.y, prof);
  double lower, upper;
  if (nCross < 1 || nProf < 1 || !fitFactors(pl, q.y, cross, nCross, prof, nProf, &lower, &upper)) return false;
  for (int i = 0; i < pl.n; ++i) out[i].y = float(q.y + (out[i].y - q.y) * (out[i].y > q.y ? upper : lower));
  return true;
}

void turn(POINT3D* p, int n, const PSC_INFO& info) {
  static const POINT3D origin{0, 0, 0};
  if (info.turnFirst) Rotation_liste(p, n, &origin, kTurnSine, kTurnCosine, int(info.firstAxis));
  if (info.turnSecond) Rotation_liste(p, n, &origin, kTurnSine, kTurnCosine, int(info.secondAxis));
}

// A copy of the section curve holding the placed points.
GEN3D* sectionCurve(REP3D* section, const POINT3D* pts) {
  GEN3D* copy = geokern::detachedCopy(section);
  Libere_nurbs(copy);
  REP3D* c = geokern::asRep(copy);
  for (int i = 0; i < c->numPts; ++i) c->points[i] = pts[i];
  Update_Box_GEN3D(copy);
  return copy;
}

// ---- Skin and ends -----------------------------------------------------------------------

struct Ends {
  bool startMeets, endMeets;
  POINT3D startApex, endApex;
};

// The skin of copies of the sections, open across; null unless one mesh.
REP3D* skinOf(ARRAY sections, char* orientation) {
  if (arraySize(sections) < 2) return nullptr;
  ARRAY list = arrayCopy(sections);
  GEN3D* group = Group_GEN3D(list, true);
  Free(list);
  GEN3D* skin = Geode_GEN3D(group, kSkinOpenAcross, orientation);
  Free_GEN3D(group);
  if (skin && !geokern::isShape(skin)) {
    Free_GEN3D(skin);
    return nullptr;
  }
  return geokern::asRep(skin);
}

// Apex fans over the ends that meet the profile, facets over the closed
// ends that do not.
void closeEnds(REP3D* skin, int n, bool closed, char orientation, const Ends& e) {
  std::vector<POINT3D> pts(skin->points, skin->points + skin->numPts);
  std::vector<int> facets(skin->facets, skin->facets + skin->facetLen);
  std::vector<EDGE> edges(skin->edges, skin->edges + skin->numEdges);
  int facetCount = skin->numFacets;
  const int sides = closed ? n : n - 1;
  const int last = skin->numPts - n;
  const bool one = orientation == 1;
  auto fan = [&](int first, bool forward, const POINT3D& apex) {
    const int a = int(pts.size());
    pts.push_back(apex);
    for (int i = 0; i < sides; ++i) {
      const int i0 = first + i, i1 = first + (i + 1) % n;
      facets.insert(facets.end(), {4, forward ? i0 : i1, forward ? i1 : i0, a, a});
      edges.push_back(EDGE{i0, a});
    }
    if (!closed) edges.push_back(EDGE{first + n - 1, a});
    facetCount += sides;
  };
  auto cap = [&](int first, bool inOrder) {
    facets.push_back(n);
    for (int i = 0; i < n; ++i) facets.push_back(first + (inOrder ? i : n - 1 - i));
    ++facetCount;
  };
  if (e.startMeets) fan(0, one, e.startApex);
  else if (closed) cap(0, one);
  if (e.endMeets) fan(last, !one, e.endApex);
  else if (closed) cap(last, !one);

  const int oldPts = skin->numPts;
  Free(skin->points);
  Free(skin->facets);
  Free(skin->edges);
  skin->numPts = int(pts.size());
  skin->points = static_cast<POINT3D*>(Alloc(skin->numPts, sizeof(POINT3D)));
  std::copy(pts.begin(), pts.end(), skin->points);
  skin->facetLen = int(facets.size());
  skin->facets = static_cast<int*>(Alloc(skin->facetLen, sizeof(int)));
  std::copy(facets.begin(), facets.end(), skin->facets);
  skin->numEdges = int(edges.size());
  skin->edges = static_cast<EDGE*>(Alloc(skin->numEdges, sizeof(EDGE)));
  std::copy(edges.begin(), edges.end(), skin->edges);
  skin->numFacets = facetCount;
  geokern::sizeScreenRecords(skin, oldPts, skin->numPts);
  geokern::fitOccur(&skin->ptOccur, skin->numPts);
  geokern::fitOccur(&skin->edgeOccur, skin->numEdges);
  geokern::fitOccur(&skin->facetOccur, skin->numFacets);
  FreeTopoGEN3D(skin);
}

GEN3D* skinWithEnds(ARRAY sections, const REP3D* section, const Ends& e, char* orientation) {
  REP3D* skin = skinOf(sections, orientation);
  if (!skin) return nullptr;
  closeEnds(skin, section->numPts, !(section->status & kStatusOpen), *orientation, e);
  Update_Box_GEN3D(skin);
  return skin;
}

Ends endsOf(const PSC_INFO& info, bool startMeets, bool endMeets, const REP3D* contour) {
  Ends e{startMeets, endMeets, contour->points[0], contour->points[contour->numPts - 1]};
  turn(&e.startApex, 1, info);
  turn(&e.endApex, 1, info);
  return e;
}

bool meets(const POINT3D& c, const POINT3D& r, double tol) {
  return squared(c, r) < tol || std::fabs(double(c.z) - r.z) < tol;
}

bool checkCurves(const char* fn, PSC_INFO* info, REP3D* profile, REP3D* section, REP3D* contour) {
  if (!info) return refused(fn, "no record"), false;
  if (!hasPoints(profile, 2) || !hasPoints(contour, 2))
    return refused(fn, "the profile and the contour need two points each"), false;
  if (!hasPoints(section, 2)) return refused(fn, "the section needs two points"), false;
  if (info->sectionRef < 0 || info->sectionRef >= section->numPts)
    return refused(fn, "the reference point is not one of the section's"), false;
  return true;
}

// ---- NURBS variant ---------------------------------------------------------------------------

bool isNurbsCurve(const REP3D* c) {
  return geokern::isCurve(c) && (c->status & kStatusNurbs) && c->nurbs && c->points && c->numPts >= 2;
}

// A NURBS curve object of the section's structure over the placed control
// points.
GEN3D* nurbsSection(REP3D* section, const POINT3D* ctrl) {
  const NURBS* src = static_cast<const NURBS*>(section->nurbs);
  GEN3D* obj = Init_GEN3D(kKindCurve, section);
  REP3D* c = geokern::asRep(obj);
  c->status = (c->status & ~kStatusOpen) | (section->status & kStatusOpen) | kStatusNurbs;
  NURBS* rec = New_NURBS(src->degree);
  rec->numPts = src->numPts;
  rec->numKnots = src->numPts + src->degree + 1;
  Free(rec->knots);
  rec->knots = static_cast<double*>(Alloc(rec->numKnots, sizeof(double)));
  std::copy(src->knots, src->knots + rec->numKnots, rec->knots);
  rec->weights = static_cast<double*>(Alloc(rec->numPts, sizeof(double)));
  std::copy(src->weights, src->weights + rec->numPts, rec->weights);
  rec->ctrlPts = static_cast<POINT3D*>(Alloc(rec->numPts, sizeof(POINT3D)));
  std::copy(ctrl, ctrl + rec->numPts, rec->ctrlPts);
  rec->knotPts = static_cast<POINT3D*>(Alloc(rec->numKnots, sizeof(POINT3D)));
  c->nurbs = rec;
  c->uDisc = section->uDisc;
  Update_Forme_Topo_Diff(obj);
  Update_Box_GEN3D(obj);
  return obj;
}

struct NurbsWork {
  GEN3D* poly = nullptr;     // the section's control polygon
  GEN3D* profile = nullptr;  // working copies
  GEN3D* contour = nullptr;
  ~NurbsWork() {
    Free_GEN3D(poly);
    Free_GEN3D(profile);
    Free_GEN3D(contour);
  }
};

}  // namespace

PSC_NODE* Interpole_X_courbe(REP3D* profile, REP3D* contour, REP3D* out) {
  const char* fn = "Interpole_X_courbe";
  if (!hasPoints(profile, 1) || !hasPoints(contour, 1) || !geokern::isRep(out))
    return refused(fn, "a curve is missing or empty"), nullptr;
  Points o;
  PSC_NODE* list = densify(profile->points, profile->numPts, contour->points, contour->numPts, &o);
  const int old = out->numPts;
  Free(out->points);
  out->numPts = int(o.size());
  out->points = static_cast<POINT3D*>(Alloc(out->numPts, sizeof(POINT3D)));
  std::copy(o.begin(), o.end(), out->points);
  if (out->proj) geokern::sizeScreenRecords(out, old, out->numPts);
  geokern::fitOccur(&out->ptOccur, out->numPts);
  FreeTopoGEN3D(out);
  return list;
}

GEN3D* Make_forme_psc(PSC_INFO* info, REP3D* profile, REP3D* section, REP3D* contour) {
  const char* fn = "Make_forme_psc";
  if (!checkCurves(fn, info, profile, section, contour)) return nullptr;
  const POINT3D* c = contour->points;
  const int nc = contour->numPts, n = section->numPts;
  Points r(profile->points, profile->points + profile->numPts);
  if (!prepareProfile(&r, c, nc)) return refused(fn, "the profile has no x extent");
  Placement pl;
  if (!makePlacement(section->points, n, info->sectionRef, r, c, nc, kEpsilon, false, &pl))
    return refused(fn, "the section has no z extent");

  Points o;
  PSC_NODE* list = densify(r.data(), int(r.size()), c, nc, &o);
  const bool startMeets = meets(c[0], r.front(), kEpsilon);
  const bool endMeets = meets(c[nc - 1], r.back(), kEpsilon);
  const int first = startMeets ? 1 : 0;
  const int end = int(o.size()) - (endMeets ? 1 : 0);
  if (end - first < 2) {
    freeNodes(list);
    return refused(fn, "fewer than two sections stand on the contour");
  }

  ARRAY sections = nullptr;
  Points placed(size_t(n), POINT3D{});
  for (int k = first; k < end; ++k) {
    if (!placeOn(pl, o[size_t(k)], placed.data())) {
      freeNodes(list);
      freeSections(sections);
      return refused(fn, "the section cannot be fitted to the profile");
    }
    turn(placed.data(), n, *info);
    sections = arrayAddEntry(sections, sectionCurve(section, placed.data()));
  }
  char orientation = 0;
  GEN3D* body = skinWithEnds(sections, section, endsOf(*info, startMeets, endMeets, contour), &orientation);
  if (!body) {
    freeNodes(list);
    freeSections(sections);
    return refused(fn, "the sections cannot be skinned");
  }
  if (startMeets)
    for (PSC_NODE* node = list; node; node = node->next) --node->section;
  info->insertedList = list;
  info->sections = sections;
  info->startMeets = startMeets;
  info->endMeets = endMeets;
  info->orientation = uint8_t(orientation);
  return body;
}

GEN3D* Regler_maillage(PSC_INFO* info, int count, REP3D* section, REP3D* contour) {
  const char* fn = "Regler_maillage";
  if (!info || !hasPoints(section, 2) || !hasPoints(contour, 2))
    return refused(fn, "a record, a section and a contour are needed");
  const int total = arraySize(info->sections);
  std::vector<bool> dropped(size_t(std::max(total, 0)), false);
  int k = 0;
  for (const PSC_NODE* node = info->insertedList; node && k < count; node = node->next, ++k)
    if (node->section >= 0 && node->section < total) dropped[size_t(node->section)] = true;
  ARRAY kept = nullptr;
  for (int i = 0; i < total; ++i)
    if (!dropped[size_t(i)]) kept = arrayAddEntry(kept, info->sections[i]);
  for (int i = 0, m = arraySize(kept); i < m; ++i)
    if (geokern::asRep(static_cast<GEN3D*>(kept[i]))->numPts != section->numPts) {
      Free(kept);
      return refused(fn, "the record's sections do not match the section");
    }
  char orientation = 0;
  GEN3D* body = skinWithEnds(kept, section, endsOf(*info, info->startMeets, info->endMeets, contour), &orientation);
  Free(kept);
  if (!body) return refused(fn, "fewer than two sections remain");
  return body;
}

GEN3D* Make_Forme_Psc_NURBS(PSC_INFO* info, REP3D* profile, REP3D* section, REP3D* contour) {
  const char* fn = "Make_Forme_Psc_NURBS";
  if (!info) return refused(fn, "no record");
  if (!isNurbsCurve(profile) || !isNurbsCurve(section) || !isNurbsCurve(contour))
    return refused(fn, "the profile, the section and the contour must be NURBS curves");
  NurbsWork w;
  w.poly = Poly_Ctrl(section);
  if (!w.poly || !hasPoints(geokern::asRep(w.poly), 2)) return nullptr;
  const int n = geokern::asRep(w.poly)->numPts;
  if (info->sectionRef < 0 || info->sectionRef >= n)
    return refused(fn, "the reference point is not one of the section's");
  if (static_cast<const NURBS*>(section->nurbs)->numPts != n)
    return refused(fn, "the section's control polygon does not match its curve");
  w.profile = geokern::detachedCopy(profile);
  w.contour = geokern::detachedCopy(contour);
  Equilibrer_Noeuds(static_cast<NURBS*>(geokern::asRep(w.profile)->nurbs), static_cast<NURBS*>(geokern::asRep(w.contour)->nurbs));
  Discretise_NURBS_REP3D(w.profile, kNurbsStepsPerSpan);
  Discretise_NURBS_REP3D(w.contour, kNurbsStepsPerSpan);
  const REP3D* k = geokern::asRep(w.contour);
  if (!hasPoints(geokern::asRep(w.profile), 2) || !hasPoints(k, 2)) return refused(fn, "a curve gives fewer than two points");
  Points r(geokern::asRep(w.profile)->points, geokern::asRep(w.profile)->points + geokern::asRep(w.profile)->numPts);
  if (!prepareProfile(&r, k->points, k->numPts)) return refused(fn, "the profile has no x extent");
  Placement pl;
  if (!makePlacement(geokern::asRep(w.poly)->points, n, info->sectionRef, r, k->points, k->numPts, kNurbsTolerance, true, &pl))
    return refused(fn, "the section has no z extent");

  ARRAY sections = nullptr;
  Points placed(size_t(n), POINT3D{});
  for (int i = 0; i < k->numPts; ++i) {
    if (!placeOn(pl, k->points[i], placed.data())) {
      freeSections(sections);
      return refused(fn, "the section cannot be fitted to the profile");
    }
    turn(placed.data(), n, *info);
    sections = arrayAddEntry(sections, nurbsSection(section, placed.data()));
  }
  const int count = arraySize(sections);
  GEN3D* body = Geode2_Patch_REP3D(reinterpret_cast<REP3D**>(sections), count, nullptr, kNurbsSkinDegree);
  if (!body) {
    freeSections(sections);
    return nullptr;
  }
  Update_Box_GEN3D(body);
  info->sections = sections;
  return body;
}
