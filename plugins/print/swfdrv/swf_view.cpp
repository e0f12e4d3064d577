// Shapes as the current view shows them, in twips of the frame: the part of
// the Flash road that reads the kernel's window and its projection.
#include "swfdrv/swf_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "geokern/binding.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "geokern/window.h"

namespace swfdrv {

using swfkit::DrawOptions;
using swfkit::FlashFile;
using swfkit::kCoordinateLimit;
using swfkit::kCrease;
using swfkit::kInternal;
using swfkit::kSilhouette;
using swfkit::kTwipsPerPixel;
using swfkit::LineKind;
using swfkit::LineStyle;
using swfkit::ShapeDrawing;
using swfkit::TwipPoint;

namespace {

// The projection's clip code of a point nearer than the near plane: its
// screen position means nothing.
constexpr uint8_t kClipNear = 5;
// The farthest facet of a depth-shaded shape keeps this share of its
// colour; the nearest keeps all of it.
constexpr double kFarthestShade = 0.5;
// Crease and internal lines are one pixel wide.
constexpr unsigned kThinLine = kTwipsPerPixel;
constexpr unsigned kMaxLineWidth = 0xFFFF;

// A facet of the shape and what the drawing needs of it.
struct FacetView {
  const int* points;  // count word, then the point indices
  double depth;       // mean projected depth
  double area;        // twice the signed area on screen, y down
  POINT3D normal;     // Newell normal, unnormalised
};

// Screen pixels of the view to twips of the frame.
class Placement {
 public:
  Placement(const VIEW3D& view, int screenSize) {
    const TwipPoint frame = swfkit::frameSize(screenSize);
    const double w = double(frame.x) / kTwipsPerPixel, h = double(frame.y) / kTwipsPerPixel;
    const bool sized = view.viewportWidth > 0 && view.viewportHeight > 0;
    scale_ = sized ? std::min(w / view.viewportWidth, h / view.viewportHeight) : 1.0;
    left_ = view.viewportLeft;
    top_ = view.viewportTop;
    offsetX_ = sized ? (w - view.viewportWidth * scale_) / 2 : 0;
    offsetY_ = sized ? (h - view.viewportHeight * scale_) / 2 : 0;
  }
  TwipPoint operator()(const PROJ_POINT& p) const {
    return {twips((p.x - left_) * scale_ + offsetX_), twips((p.y - top_) * scale_ + offsetY_)};
  }

 private:
  static int32_t twips(double pixels) {
    if (std::isnan(pixels)) return 0;
    const double t = std::clamp(pixels * kTwipsPerPixel, -double(kCoordinateLimit), double(kCoordinateLimit));
    return int32_t(std::lround(t));
  }
  double scale_, left_, top_, offsetX_, offsetY_;
};

// The facets of the list whose indices lie within the points, in list
// order; a list that runs short ends the walk.
std::vector<const int*> validFacets(const REP3D* obj) {
  std::vector<const int*> facets;
  if (!obj->facets) return facets;
  for (int f = 0, at = 0; f < obj->numFacets && at < obj->facetLen; ++f) {
    const int* facet = obj->facets + at;
    const int k = facet[0];
    if (k < 0 || k >= obj->facetLen - at) break;
    at += k + 1;
    if (std::all_of(facet + 1, facet + 1 + k, [&](int i) { return i >= 0 && i < obj->numPts; }))
      facets.push_back(facet);
  }
  return facets;
}

POINT3D newellNormal(const REP3D* obj, const int* facet) {
  double n[3] = {0, 0, 0};
  for (int i = 1; i <= facet[0]; ++i) {
    const POINT3D& a = obj->points[facet[i]];
    const POINT3D& b = obj->points[facet[i == facet[0] ? 1 : i + 1]];
    n[0] += (double(a.y) - b.y) * (double(a.z) + b.z);
    n[1] += (double(a.z) - b.z) * (double(a.x) + b.x);
    n[2] += (double(a.x) - b.x) * (double(a.y) + b.y);
  }
  return POINT3D{float(n[0]), float(n[1]), float(n[2])};
}

double angleBetween(const POINT3D& a, const POINT3D& b) {
  const double la = std::hypot(a.x, a.y, a.z), lb = std::hypot(b.x, b.y, b.z);
  if (!(la > 0) || !(lb > 0)) return 0;
  const double c = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) / (la * lb);
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// A facet wound counter-clockwise about its outward normal shows a
// negative area on the y-down screen when it faces the eye.
bool facesEye(const FacetView& f) { return f.area <= 0; }

// The facets that can be drawn (no point before the near plane), with
// their depth, screen area and normal.
std::vector<FacetView> viewFacets(const REP3D* obj, const std::vector<PROJ_POINT>& proj,
                                  const std::vector<TwipPoint>& at) {
  std::vector<FacetView> out;
  for (const int* facet : validFacets(obj)) {
    const int k = facet[0];
    if (k < 1 || std::any_of(facet + 1, facet + 1 + k, [&](int i) { return proj[i].clip == kClipNear; })) continue;
    double depth = 0, area = 0;
    for (int i = 1; i <= k; ++i) {
      depth += proj[facet[i]].depth;
      const TwipPoint& a = at[facet[i]];
      const TwipPoint& b = at[facet[i == k ? 1 : i + 1]];
      area += double(a.x) * b.y - double(b.x) * a.y;
    }
    out.push_back({facet, depth / k, area, newellNormal(obj, facet)});
  }
  return out;
}

// Farthest first; exact depths order strictly, NaN goes last.
void paintersOrder(std::vector<FacetView>& facets) {
  std::stable_sort(facets.begin(), facets.end(), [](const FacetView& a, const FacetView& b) {
    if (std::isnan(a.depth) || std::isnan(b.depth)) return !std::isnan(a.depth) && std::isnan(b.depth);
    return a.depth > b.depth;
  });
}

void addFills(const REP3D* obj, const std::vector<FacetView>& facets, const std::vector<TwipPoint>& at,
              FlashFile::Mode mode, ShapeDrawing* out) {
  double nearest = std::numeric_limits<double>::infinity(), farthest = -nearest;
  for (const FacetView& f : facets)
    if (std::isfinite(f.depth)) {
      nearest = std::min(nearest, f.depth);
      farthest = std::max(farthest, f.depth);
    }
  for (const FacetView& f : facets) {
    if (f.points[0] < 3 || f.area == 0) continue;
    ShapeDrawing::Fill fill;
    for (int i = 1; i <= f.points[0]; ++i) fill.outline.push_back(at[f.points[i]]);
    // Every outline turns the same way, so that the fill lies on its right.
    if (f.area < 0) std::reverse(fill.outline.begin(), fill.outline.end());
    const double t = mode == FlashFile::kFlat || !(farthest > nearest) || !std::isfinite(f.depth)
                         ? 0
                         : (f.depth - nearest) / (farthest - nearest);
    const double keep = 1 - (1 - kFarthestShade) * t;
    for (int c = 0; c < 3; ++c) fill.rgb[size_t(c)] = uint8_t(std::lround(obj->rgb[c] * keep));
    out->fills.push_back(std::move(fill));
  }
}

uint64_t edgeKey(int a, int b) { return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b)); }

// The kind of an edge of a mesh from the facets around it; false when it
// is hidden or not drawn.
bool edgeKind(const std::vector<const FacetView*>& around, const DrawOptions& o, LineKind* kind) {
  if (around.size() < 2) *kind = kSilhouette;
  else if (around.size() > 2) *kind = kCrease;
  else if (facesEye(*around[0]) != facesEye(*around[1])) *kind = kSilhouette;
  else if (!facesEye(*around[0])) return false;
  else if (angleBetween(around[0]->normal, around[1]->normal) > o.creaseAngle) *kind = kCrease;
  else if (o.internalEdges) *kind = kInternal;
  else return false;
  return true;
}

void addLines(const REP3D* obj, const std::vector<FacetView>& facets, const std::vector<PROJ_POINT>& proj,
              const std::vector<TwipPoint>& at, const DrawOptions& o, ShapeDrawing* out) {
  std::map<uint64_t, std::vector<const FacetView*>> around;
  for (const FacetView& f : facets)
    for (int i = 1; i <= f.points[0]; ++i) {
      const int a = f.points[i], b = f.points[i == f.points[0] ? 1 : i + 1];
      if (a != b) around[edgeKey(a, b)].push_back(&f);
    }
  const bool curve = obj->status & kKindCurve;
  for (int e = 0; obj->edges && e < obj->numEdges; ++e) {
    const EDGE& edge = obj->edges[e];
    if (edge.first < 0 || edge.second < 0 || edge.first >= obj->numPts || edge.second >= obj->numPts) continue;
    if (proj[edge.first].clip == kClipNear || proj[edge.second].clip == kClipNear) continue;
    LineKind kind = kSilhouette;
    if (!curve) {
      const auto it = around.find(edgeKey(edge.first, edge.second));
      if (!edgeKind(it == around.end() ? std::vector<const FacetView*>{} : it->second, o, &kind)) continue;
    }
    out->lines.push_back({at[edge.first], at[edge.second], kind});
  }
}

}  // namespace

bool drawShape(REP3D* obj, const DrawOptions& o, ShapeDrawing* out) {
  const VIEW3D* view = gWindow ? GET_VIEW() : nullptr;
  if (!view || !obj || obj->numPts <= 0 || !obj->points) return false;
  std::vector<PROJ_POINT> proj(size_t(obj->numPts));
  float minDepth = 0, maxDepth = 0;
  Project_POINT3DArray(obj->points, proj.data(), obj->numPts, &minDepth, &maxDepth);
  const Placement place(*view, o.screenSize);
  std::vector<TwipPoint> at(proj.size());
  double depth = 0;
  int counted = 0;
  for (size_t i = 0; i < proj.size(); ++i) {
    at[i] = place(proj[i]);
    if (proj[i].clip != kClipNear && std::isfinite(proj[i].depth)) {
      depth += proj[i].depth;
      ++counted;
    }
  }
  std::vector<FacetView> facets = viewFacets(obj, proj, at);
  paintersOrder(facets);
  *out = ShapeDrawing{};
  out->lineStyles = {LineStyle{unsigned(std::clamp(o.silhouetteSize, 0.0, double(kMaxLineWidth))), {0, 0, 0}},
                     LineStyle{kThinLine, {0, 0, 0}},
                     LineStyle{kThinLine, {uint8_t(obj->rgb[0] / 2), uint8_t(obj->rgb[1] / 2), uint8_t(obj->rgb[2] / 2)}}};
  addFills(obj, facets, at, o.mode, out);
  addLines(obj, facets, proj, at, o, out);
  out->depth = counted ? depth / counted : 0;
  return !out->fills.empty() || !out->lines.empty();
}

bool writeShape(swfkit::FlashWriter* writer, REP3D* shape) {
  ShapeDrawing drawing;
  if (shape && (shape->status & (kKindCurve | kKindShape)) && !(shape->status & kStatusViewBeyond))
    drawShape(shape, writer->drawOptions(), &drawing);
  drawing.name = shape ? shape->name : "(null)";
  return writer->writeShape(drawing);
}

}  // namespace swfdrv
