// The mesh skinner: a quad mesh through an ordered set of sections of equal
// point counts, point i of each section joined to point i of the next.
//
// Open across, the points are stored section by section and each section's
// edges are joined to the next section's by longitudinal edges; the first
// and last sections may be capped.  Closed across, the points are stored
// point by point, so that every section point owns a ring of edges around
// the sequence, and the skin closes from the last section back to the first.
// One orientation byte, from the first section's normal and the way the
// second section lies from it, decides the winding of every facet.
#include <cmath>
#include <cstdint>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/invert.h"
#include "geokern/normals.h"
#include "geokern/patch.h"
#include "geokern/skin.h"
#include "geokern/vecmath.h"
#include "layer_model.h"
#include "mesh_internal.h"

namespace {

// Degree across the sections that the mesh skinner hands to the patch
// skinner for chains of NURBS curves.
constexpr int kChainPatchDegree = 2;
// A ring closing back to the first section needs three sections: with two,
// the way back would run the same quads again in reverse.
constexpr int kMinClosedAcross = 3;

POINT3D boxCentre(const REP3D* s) {
  POINT3D c;
  Centre_geometrique_liste(&c, s->points, s->numPts);
  return c;
}

// 1 when the facets must run the other way round (see the file comment).
char orientationByte(const REP3D* first, const REP3D* second, bool closedAcross) {
  POINT3D n;
  Normale_liste(&n, first->points, first->numPts);
  if (n.x == kNoNormal || n.y == kNoNormal || n.z == kNoNormal) return 1;
  const POINT3D a = boxCentre(first), b = boxCentre(second);
  const double x = (double(b.x) - a.x) * n.x + (double(b.y) - a.y) * n.y + (double(b.z) - a.z) * n.z;
  return (x < -kEpsilon || (closedAcross && x > kEpsilon)) ? 1 : 0;
}

// The sections of one chain agree when every one has the first one's point
// count, edge count and open bit: each section's edge list is read with the
// first one's count.
bool sectionsAgree(const std::vector<REP3D*>& s) {
  const REP3D* f = s[0];
  if (f->numPts < 2 || f->numEdges < 1 || !f->points || !f->edges) return false;
  for (const REP3D* r : s)
    if (r->numPts != f->numPts || r->numEdges != f->numEdges || ((r->status ^ f->status) & kStatusOpen) ||
        !r->points || !r->edges)
      return false;
  return true;
}

// Room for the skin's arrays stays within the allocator's int sizes.
bool sizesFit(int64_t n, int64_t count, int64_t edges) {
  const int64_t limit = INT32_MAX / int64_t(sizeof(POINT3D)) / 8;
  return n * count < limit && edges * count + n * count < limit && 5 * edges * count + 2 * n + 2 < limit;
}

// Builds the skin as lists, then installs them in a new shape.
class SkinBuilder {
 public:
  SkinBuilder(const std::vector<REP3D*>& s, bool closedAcross)
      : s_(s), count_(int(s.size())), n_(s[0]->numPts), e_(s[0]->numEdges), closed_(closedAcross) {}

  GEN3D* build(int flags, char* orientation) {
    const bool open = s_[0]->status & kStatusOpen;
    byte_ = orientationByte(s_[0], s_[1], closed_);
    if (orientation) *orientation = byte_;
    if (closed_) closedAcross();
    else openAcross(flags, open);
    return install(open);
  }

 private:
  int at(int section, int point) const { return closed_ ? point * count_ + section : section * n_ + point; }

  void edge(int a, int b) { edges_.push_back(EDGE{a, b}); }

  void quad(int a, int b, int c, int d) {
    facets_.insert(facets_.end(), {4, a, b, c, d});
    ++facetCount_;
  }

  void sectionEdges(int j) {
    for (int k = 0; k < e_; ++k) edge(at(j, s_[j]->edges[k].first), at(j, s_[j]->edges[k].second));
  }

  // Longitudinal edges from section j, one per point in the order the
  // section's edge list first meets them.
  void longitudinal(int j, std::vector<char>& seen) {
    seen.assign(size_t(n_), 0);
    for (int k = 0; k < e_; ++k)
      for (int p : {s_[j]->edges[k].first, s_[j]->edges[k].second})
        if (!seen[size_t(p)]) {
          seen[size_t(p)] = 1;
          edge(at(j, p), at(j + 1, p));
        }
  }

  void cap(int j, bool reverse) {
    const size_t start = facets_.size();
    ++facetCount_;
    facets_.push_back(e_);
    for (int k = 0; k < e_; ++k) facets_.push_back(at(j, s_[j]->edges[k].first));
    if (reverse) InvertFacet(&facets_[start]);
  }

  void openAcross(int flags, bool openSections) {
    std::vector<char> seen;
    sectionEdges(0);
    for (int j = 0; j + 1 < count_; ++j) {
      longitudinal(j, seen);
      sectionEdges(j + 1);
    }
    for (int j = 0; j + 1 < count_; ++j)
      for (int k = 0; k < e_; ++k) {
        const int a0 = at(j, s_[j]->edges[k].first), a1 = at(j, s_[j]->edges[k].second);
        const int b0 = at(j + 1, s_[j + 1]->edges[k].first), b1 = at(j + 1, s_[j + 1]->edges[k].second);
        if (byte_) quad(a0, b0, b1, a1);
        else quad(a0, a1, b1, b0);
      }
    if (openSections) return;
    if (flags & kSkinCapFirst) cap(0, byte_ == 0);
    if (flags & kSkinCapLast) cap(count_ - 1, byte_ == 1);
  }

  void ring(int p, std::vector<char>& ringed) {
    if (ringed[size_t(p)]) return;
    ringed[size_t(p)] = 1;
    for (int b = 0; b < count_; ++b) edge(at(b, p), at((b + 1) % count_, p));
  }

  // Rings of the points and the edges along the sections, walking the first
  // section's edges: a point's ring comes with the first edge leaving it, or
  // with the edge that ends an open run at it.
  void closedAcross() {
    const EDGE* se = s_[0]->edges;
    std::vector<char> ringed(size_t(n_), 0);
    for (int k = 0; k < e_; ++k) {
      ring(se[k].first, ringed);
      for (int b = 0; b < count_; ++b) edge(at(b, se[k].first), at(b, se[k].second));
      const bool runGoesOn = k + 1 < e_ && se[k + 1].first == se[k].second;
      if (!runGoesOn) ring(se[k].second, ringed);
    }
    for (int k = 0; k < e_; ++k)
      for (int b = 0; b < count_; ++b) {
        const int g0 = at(b, se[k].first), g1 = at((b + 1) % count_, se[k].first);
        const int m0 = at(b, se[k].second), m1 = at((b + 1) % count_, se[k].second);
        if (byte_) quad(g0, m0, m1, g1);
        else quad(g0, g1, m1, m0);
      }
  }

  GEN3D* install(bool openSections) {
    auto* r = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
    r->status &= ~(kStatusOpenGridU | kStatusOpenGridV | kStatusOpen);
    if (closed_) {
      if (openSections) r->status |= kStatusOpenGridV;
      r->gridRow = count_;
    } else {
      r->status |= kStatusOpenGridV | (openSections ? kStatusOpenGridU | kStatusOpen : 0);
      r->gridRow = n_;
    }
    r->numPts = n_ * count_;
    r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
    for (int j = 0; j < count_; ++j)
      for (int i = 0; i < n_; ++i) r->points[at(j, i)] = s_[j]->points[i];
    r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
    r->numEdges = int(edges_.size());
    r->edges = static_cast<EDGE*>(Alloc(r->numEdges, sizeof(EDGE)));
    std::copy(edges_.begin(), edges_.end(), r->edges);
    r->facetLen = int(facets_.size());
    r->facets = static_cast<int*>(Alloc(r->facetLen, sizeof(int)));
    std::copy(facets_.begin(), facets_.end(), r->facets);
    r->numFacets = facetCount_;
    Update_Box_GEN3D(r);
    return r;
  }

  const std::vector<REP3D*>& s_;
  const int count_, n_, e_;
  const bool closed_;
  char byte_ = 0;
  std::vector<EDGE> edges_;
  std::vector<int> facets_;
  int facetCount_ = 0;
};

GEN3D* skinChain(const std::vector<REP3D*>& s, int flags, char* orientation) {
  if (s.size() < 2) return nullptr;
  const bool closedAcross = !(flags & kSkinOpenAcross);
  if (geokern::isNurbsCurve(s[0])) {
    std::vector<REP3D*> members(s);
    if (closedAcross) members.push_back(s[0]);
    return Geode2_Patch_REP3D(members.data(), int(members.size()), nullptr, kChainPatchDegree);
  }
  if (!sectionsAgree(s) || (closedAcross && int(s.size()) < kMinClosedAcross)) return nullptr;
  if (!sizesFit(s[0]->numPts, int64_t(s.size()), s[0]->numEdges)) return nullptr;
  return SkinBuilder(s, closedAcross).build(flags, orientation);
}

// A chain of siblings made only of curves and shapes is one set of
// sections; otherwise the groups of the chain are visited in turn.
void visitChain(GEN3D* first, int flags, char* orientation, ARRAY& skins) {
  std::vector<REP3D*> sections;
  bool allSections = true;
  for (GEN3D* c = first; c; c = c->next) {
    if (!geokern::isRep(c)) {
      allSections = false;
      break;
    }
    sections.push_back(geokern::asRep(c));
  }
  if (allSections) {
    if (GEN3D* skin = skinChain(sections, flags, orientation)) skins = arrayAddEntry(skins, skin);
    return;
  }
  for (GEN3D* c = first; c; c = c->next)
    if (geokern::isGroup(c)) visitChain(geokern::asGroup(c)->child, flags, orientation, skins);
}

}  // namespace

GEN3D* Geode_GEN3D(GEN3D* sections, int flags, char* orientation) {
  if (!geokern::isGroup(sections)) return nullptr;
  ARRAY skins = nullptr;
  visitChain(geokern::asGroup(sections)->child, flags, orientation, skins);
  if (!skins) return nullptr;
  GEN3D* result = Group_GEN3D(skins, false);
  Free(skins);
  return result;
}
