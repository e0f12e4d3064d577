// Height-field grids from pictures, and objects bent onto height fields,
// spheres and cylinders or drawn toward a sphere; the hiding of a field's
// facets below a level.  Planes: 4 x-y (height z), 5 x-z (height y), 6 y-z
// (height x).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshtools.h"
#include "geokern/nurbs.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/topology.h"
#include "layer_model.h"

using geokern::asRep;
using geokern::isRep;
using geokern::firstChild;
using geokern::isNurbsBacked;

namespace {

// The in-plane coordinates (u, v) and the height w of a point.
bool uvw(const POINT3D& p, int plane, double& u, double& v, double& w) {
  // Every caller has checked the plane code; any other leaves zeros, never
  // stale values.
  u = v = w = 0;
  // For the point (1, 2, 3) the planes give (u, v, w) as x-y (1, 2, 3), x-z (1, 3, 2) and y-z (3,
  // 2, 1).
  switch (plane) {
    case kPlaneXY: u = p.x, v = p.y, w = p.z; return true;
    case kPlaneXZ: u = p.x, v = p.z, w = p.y; return true;
    case kPlaneYZ: u = p.z, v = p.y, w = p.x; return true;
    default: return false;
  }
}

// Leaves of a tree in walk order: controlled objects (and non-NURBS ones in
// control-point mode) through their control objects.  NURBS-backed objects
// are worked on their control polygon or net, written back afterwards;
// without one they stay.
template <typename Visit>
void walkLeaves(GEN3D* node, Visit&& visit) {
  if (!node) return;
  if (node->status & kKindGroup) {
    for (GEN3D* c = firstChild(node); c; c = c->next) walkLeaves(c, visit);
    return;
  }
  if (!isRep(node)) return;
  const bool nurbs = isNurbsBacked(node);
  // A control mode always leads to the control object when there is one. Control-point mode does
  // so for non-NURBS objects alone, since NURBS ones go through Poly_Ctrl below.
  if (((node->status & kCtrlModes) || ((node->status & kStatusCtrlPoints) && !nurbs)) && asRep(node)->ctrl) {
    walkLeaves(asRep(node)->ctrl, visit);
    return;
  }
  if (!nurbs) {
    visit(asRep(node));
    return;
  }
  GEN3D* net = Poly_Ctrl(node);
  if (!net) return;
  // The visitor edits a temporary object, so the write-back has to come after it and before the
  // release.
  visit(asRep(net));
  Update_NURBS_REP3D(node, net);
  Free_GEN3D(net);
}

// src and dst side by side; a pair whose dst has fewer points is skipped.
template <typename Visit>
void walkPairs(GEN3D* s, GEN3D* d, bool shapesOnly, Visit&& visit) {
  if (!s || !d) return;
  if ((s->status & kKindGroup) && (d->status & kKindGroup)) {
    // The two groups are walked in step and the walk ends with the shorter one; extra children are
    // ignored.
    for (GEN3D *a = firstChild(s), *b = firstChild(d); a && b; a = a->next, b = b->next) walkPairs(a, b, shapesOnly, visit);
    return;
  }
  if (!isRep(s) || !isRep(d)) return;
  if (shapesOnly && !(s->status & kKindShape)) return;
  const bool nurbs = isNurbsBacked(s) || isNurbsBacked(d);
  // The source's mode decides, but both sides need a control object; otherwise the pair is handled
  // through its own points.
  if (((s->status & kCtrlModes) || ((s->status & kStatusCtrlPoints) && !nurbs)) && asRep(s)->ctrl && asRep(d)->ctrl) {
    walkPairs(asRep(s)->ctrl, asRep(d)->ctrl, shapesOnly, visit);
    return;
  }
  if (!nurbs) {
    // The visitors index the destination with the source's point numbers, so a smaller destination
    // would be overrun.
    if (asRep(d)->numPts >= asRep(s)->numPts) visit(asRep(s), asRep(d));
    return;
  }
  if (shapesOnly) return;  // the marks would go to a temporary net
  GEN3D* sn = Poly_Ctrl(s);
  GEN3D* dn = sn ? Poly_Ctrl(d) : nullptr;
  // The source net is read and dropped; the destination net alone is written back to its object.
  if (sn && dn && asRep(dn)->numPts >= asRep(sn)->numPts) {
    visit(asRep(sn), asRep(dn));
    Update_NURBS_REP3D(d, dn);
  }
  Free_GEN3D(sn);
  Free_GEN3D(dn);
}

POINT3D spherised(const POINT3D& p, const POINT3D& c, double radius, double factor) {
  const double dx = double(p.x) - c.x, dy = double(p.y) - c.y, dz = double(p.z) - c.z;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d <= 0) return p;  // no direction: the centre stays
  // The distance to the centre is blended toward the radius: at distance 4, with radius 10 and
  // factor 0.5, the new distance is 7 and the scale 1.75. Factor 1 lands on the sphere, 0 changes
  // nothing.
  const double s = (d + (radius - d) * factor) / d;
  return POINT3D{float(c.x + dx * s), float(c.y + dy * s), float(c.z + dz * s)};
}

int ctrlPointCount(GEN3D* obj) {
  if (obj->status & kKindCurve) return static_cast<NURBS*>(asRep(obj)->nurbs)->numPts;
  const auto* p = static_cast<PATCH_NURBS*>(asRep(obj)->nurbs);
  return p->numPtsU * p->numPtsV;
}

// Moves points in place, NURBS control points included, without the temporary net used by
// walkLeaves. The selection flag comes from the whole tree, so an object with nothing selected
// stays when another has a selection.
void spheriseTree(GEN3D* node, const POINT3D& c, double radius, double factor, bool selection) {
  if (!node) return;
  if (node->status & kKindGroup) {
    for (GEN3D* ch = firstChild(node); ch; ch = ch->next) spheriseTree(ch, c, radius, factor, selection);
    return;
  }
  if (!isRep(node)) return;
  if ((node->status & kCtrlModes) && asRep(node)->ctrl) {
    spheriseTree(asRep(node)->ctrl, c, radius, factor, selection);
    return;
  }
  if (isNurbsBacked(node)) {
    // Addressed as the object's point elements, never past the control points.
    const int n = std::min(occurGetMax(node, 1), ctrlPointCount(node));
    for (int k = 0; k < n; ++k) {
      if (selection && !HasTagOccurREP3D(asRep(node), 1, k, kTagSelected)) continue;
      POINT3D* p = GetCtrlPtREP3D(node, k);
      if (p) *p = spherised(*p, c, radius, factor);
    }
    return;
  }
  for (int k = 0; k < asRep(node)->numPts; ++k)
    if (!selection || HasTagOccurREP3D(asRep(node), 1, k, kTagSelected))
      asRep(node)->points[k] = spherised(asRep(node)->points[k], c, radius, factor);
}

}  // namespace

// Builds a grid of quads from a picture of three bytes per pixel with unpadded rows; the first
// byte of a pixel, divided by 255, is the height. Returns null after setting an error when the
// picture or the limits are empty.
GEN3D* Bitmap2GridREP3D(const unsigned char* pixels, int width, int height, int maxCols, int maxRows, int plane) {
  if (!pixels || width <= 0 || height <= 0 || maxCols < 1 || maxRows < 1) {
    errSetStrError("Bitmap2GridREP3D: the picture and the grid need at least one pixel and one row and column");
    return nullptr;
  }
  // The grid never has more columns or rows than the picture. A width of 100 with at most 40
  // columns steps by 2.5 and reads pixels 0, 2, 5, 7 and so on.
  const int cols = std::min(width, maxCols), rows = std::min(height, maxRows);
  const double stepX = width > maxCols ? double(width) / maxCols : 1.0;
  const double stepY = height > maxRows ? double(height) / maxRows : 1.0;
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = rows * cols;
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, int(sizeof(POINT3D))));
  // WrapOnHeightFieldGEN3D divides the point count by this row length to recover the number of
  // rows.
  s->gridRow = cols;
  double sumY = 0;
  for (int r = 0; r < rows; ++r, sumY += stepY) {
    // The clamp keeps rounding in the running sum from reaching past the last picture row.
    const int py = std::min(int(sumY), height - 1);
    double sumX = 0;
    for (int c = 0; c < cols; ++c, sumX += stepX) {
      const int px = std::min(int(sumX), width - 1);
      // Computed in 64 bits, as the byte offset of a large picture can exceed an int.
      const int64_t at = (int64_t(py) * width + px) * 3;
      const double h = pixels[at] / 255.0;
      // The first picture row gets v = 1 and later rows go down from there, so the picture stands
      // upright in the x-y and y-z planes.
      const double fu = double(px) / width, fv = double(height - py) / height;
      POINT3D& p = s->points[r * cols + c];
      if (plane == kPlaneXY) p = POINT3D{float(fu), float(fv), float(h)};
      else if (plane == kPlaneXZ) p = POINT3D{float(fu), float(h), float(double(py) / height)};
      else if (plane == kPlaneYZ) p = POINT3D{float(h), float(fv), float(double(width - px) / width)};
    }
  }
  s->numFacets = (rows - 1) * (cols - 1);
  s->facetLen = 5 * s->numFacets;
  s->facets = s->numFacets > 0 ? static_cast<int*>(Alloc(s->facetLen, int(sizeof(int)))) : nullptr;
  int* f = s->facets;
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < cols; ++c) {
      // With 4 columns, row 1 and column 2 give p = 6 and the facet 4, 6, 7, 11, 10. Facets are
      // laid out row by row, an order WrapOnHeightFieldGEN3D depends on to find a cell by its
      // index.
      const int p = r * cols + c;
      *f++ = 4;
      *f++ = p;
      *f++ = p + 1;
      *f++ = p + cols + 1;
      *f++ = p + cols;
    }
  // Has to follow the facets, from which the edges are made.
  Cree_aretes_forme(s);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, int(sizeof(PROJ_POINT))));
  return s;
}

// Lays the target on the field: each point inside the field's rectangle finds its cell, takes a
// weighted mean of the cell's corners and is lifted along its own normal by its former height. The
// grid itself is not changed.
void WrapOnHeightFieldGEN3D(REP3D* grid, GEN3D* target, const POINT3D* origin, double sizeU, double sizeV, double sizeW,
                            int plane) {
  if (!grid || !target || !origin || plane < kPlaneXY || plane > kPlaneYZ) return;
  const int cols = grid->gridRow;
  const int rows = cols > 0 ? grid->numPts / cols : 0;
  if (cols < 2 || rows < 2 || sizeU < 1e-4 || sizeV < 1e-4 || sizeW < 1e-4 || grid->numFacets < 1) {
    errSetStrError("WrapOnHeightFieldGEN3D: the field needs 2 x 2 points and sizes of at least 0.0001");
    return;
  }
  // The field scaled about the world origin.
  const double scale[3] = {plane == kPlaneYZ ? sizeW : sizeU, plane == kPlaneXZ ? sizeW : sizeV,
                           plane == kPlaneXY ? sizeW : plane == kPlaneXZ ? sizeV : sizeU};
  std::vector<POINT3D> field(static_cast<size_t>(grid->numPts));
  for (int i = 0; i < grid->numPts; ++i)
    field[size_t(i)] = POINT3D{float(grid->points[i].x * scale[0]), float(grid->points[i].y * scale[1]),
                               float(grid->points[i].z * scale[2])};
  std::vector<const int*> facetAt;
  // Facets are packed as a count followed by the indices, so a table of starts is built to reach
  // one by number.
  for (const int* f = grid->facets; int(facetAt.size()) < grid->numFacets; f += f[0] + 1) facetAt.push_back(f);
  const double stepU = sizeU / (cols - 1), stepV = sizeV / (rows - 1);
  walkLeaves(target, [&](REP3D* obj) {
    // Taken before any point moves, as the loop below overwrites the positions these normals
    // depend on.
    POINT3D* normals = dataComputeVertexNormals(obj, kNormalsAverage, nullptr);
    for (int i = 0; i < obj->numPts; ++i) {
      POINT3D rel{float(obj->points[i].x - origin->x), float(obj->points[i].y - origin->y),
                  float(obj->points[i].z - origin->z)};
      double u, v, w;
      uvw(rel, plane, u, v, w);
      // Outside the field the point stays.
      if (!(u >= 0 && u <= sizeU && v >= 0 && v <= sizeV)) continue;
      // Rows count down from the top of v, matching the grid's row order. With 4 rows and sizeV =
      // 3, v = 2.5 gives row 0, while v = 0 gives 3 and is pulled back to row 2, the last cell.
      int iu = int(u / stepU), iv = int((sizeV - v) / stepV);
      if (iu >= cols - 1) iu = cols - 2;
      if (iv >= rows - 1) iv = rows - 2;
      const int g = (cols - 1) * iv + iu;
      if (g < 0 || g >= grid->numFacets || facetAt[size_t(g)][0] != 4) continue;
      const int* f = facetAt[size_t(g)] + 1;
      double T[4];
      for (int k = 0; k < 4; ++k) {
        const POINT3D& a = field[size_t(f[k])];
        const POINT3D& b = field[size_t(f[(k + 1) % 4])];
        const double e[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double q[3] = {double(rel.x) - a.x, double(rel.y) - a.y, double(rel.z) - a.z};
        const double cx = e[1] * q[2] - e[2] * q[1], cy = e[2] * q[0] - e[0] * q[2], cz = e[0] * q[1] - e[1] * q[0];
        // Area of the triangle between the point and the edge from corner k to corner k + 1, half
        // the length of the cross product.
        T[k] = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
      }
      double S[4], total = 0;
      for (int k = 0; k < 4; ++k) {
        // A corner is weighted by the triangles on the two edges that do not touch it, so its
        // weight grows as the point nears it. At the centre of a flat square the four weights are
        // one quarter each.
        S[k] = 0;
        for (int j = 0; j < 4; ++j)
          if (j != k && j != (k + 3) % 4) S[k] += T[j];
        total += S[k];
      }
      if (total <= 0) continue;
      double out[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const POINT3D& c = field[size_t(f[k])];
        out[0] += S[k] / total * c.x;
        out[1] += S[k] / total * c.y;
        out[2] += S[k] / total * c.z;
      }
      // Without normals the former height is dropped and the point ends on the blended field.
      const POINT3D n = normals ? normals[i] : POINT3D{0, 0, 0};
      obj->points[i] = POINT3D{float(out[0] + n.x * w + origin->x), float(out[1] + n.y * w + origin->y),
                               float(out[2] + n.z * w + origin->z)};
    }
    Free(normals);
  });
}

void WrapOnSphereGEN3D(GEN3D* src, GEN3D* dst, const POINT3D* corner, double lonStart, double lonEnd,
                       double polarStart, double polarEnd, double radius, double depth, char mercator, int plane) {
  if (!corner || plane < kPlaneXY || plane > kPlaneYZ) return;
  // The corner belongs to the box around the sphere, so the centre lies one radius further along
  // the two axes of the plane; the third coordinate is kept.
  const POINT3D c{float(corner->x + (plane != kPlaneYZ ? radius : 0)), float(corner->y + (plane != kPlaneXZ ? radius : 0)),
                  float(corner->z + (plane != kPlaneXY ? radius : 0))};
  const double span = polarEnd - polarStart;
  walkPairs(src, dst, false, [&](REP3D* s, REP3D* d) {
    for (int i = 0; i < s->numPts; ++i) {
      double u, v, w;
      uvw(s->points[i], plane, u, v, w);
      const double lon = lonStart + u * (lonEnd - lonStart);
      // The polar angle runs against v: v = 0 gives polarEnd and v = 1 gives polarStart.
      double phi = polarEnd - v * span;
      if (mercator) {
        // The two ends are pinned to the given limits; between them v = 0.5 gives half the span,
        // as sinh and atan are then zero.
        if (std::fabs(v - 1) < 1e-4) phi = polarStart;
        else if (std::fabs(v) < 1e-4) phi = polarEnd;
        else phi = std::atan(std::sinh((0.5 - v) * span)) + span / 2;
      }
      const double theta = plane == kPlaneYZ ? lon - std::numbers::pi : -lon - std::numbers::pi / 2;
      // Source height becomes relief: with radius 10 and depth 2, a height of 0.5 puts the point
      // at distance 11.
      const double r = radius + depth * w, sr = r * std::sin(phi);
      d->points[i] = plane == kPlaneXZ
                         ? POINT3D{float(c.x + sr * std::cos(theta)), float(c.y + sr * std::sin(theta)), float(c.z + r * std::cos(phi))}
                         : POINT3D{float(c.x + sr * std::cos(theta)), float(c.y + r * std::cos(phi)), float(c.z + sr * std::sin(theta))};
    }
  });
}

void WrapOnCylinderGEN3D(GEN3D* src, GEN3D* dst, const POINT3D* corner, double angStart, double angEnd,
                         double heightStart, double heightEnd, double height, double radius, double depth, int plane) {
  if (!corner || plane < kPlaneXY || plane > kPlaneYZ) return;
  POINT3D c = *corner;
  // The centre lies one radius in from the corner and half the height along the axis, which is z
  // for the x-z plane and y for the others.
  if (plane == kPlaneXY) c = POINT3D{float(c.x + radius), float(c.y + height / 2), c.z};
  else if (plane == kPlaneXZ) c = POINT3D{float(c.x + radius), c.y, float(c.z + height / 2)};
  else c = POINT3D{c.x, float(c.y + height / 2), float(c.z + radius)};
  walkPairs(src, dst, false, [&](REP3D* s, REP3D* d) {
    for (int i = 0; i < s->numPts; ++i) {
      double u, v, w;
      uvw(s->points[i], plane, u, v, w);
      const double lon = angStart + u * (angEnd - angStart), t = v * (heightEnd - heightStart);
      // Same angle convention as the sphere: in the x-y plane a longitude of 0 gives -pi / 2, on
      // the low z side of the axis.
      const double theta = plane == kPlaneYZ ? lon - std::numbers::pi : -lon - std::numbers::pi / 2;
      const double r = radius + depth * w;
      d->points[i] = plane == kPlaneXZ
                         ? POINT3D{float(c.x + r * std::cos(theta)), float(c.y + r * std::sin(theta)), float(c.z + height * t)}
                         : POINT3D{float(c.x + r * std::cos(theta)), float(c.y + height * t), float(c.z + r * std::sin(theta))};
    }
  });
}

// Returns n in all cases, even when a null argument means that nothing was moved.
int Spherise_POINT3D(POINT3D* pts, int n, const POINT3D* centre, double radius, double factor) {
  if (!pts || !centre) return n;
  for (int i = 0; i < n; ++i) pts[i] = spherised(pts[i], *centre, radius, factor);
  return n;
}

uint32_t Spherise_GEN3D(GEN3D* obj, const POINT3D* centre, double radius, double factor) {
  if (!obj || !centre) return 0;
  spheriseTree(obj, *centre, radius, factor, dataGroupHasSelectedOccur(obj, 1));
  return UpdateGEN3DByCtrl(obj, 0);
}

void MarkUnderHeightVtxGEN3D(GEN3D* src, GEN3D* dst, float level, int plane) {
  walkPairs(src, dst, true, [&](REP3D* s, REP3D* t) {
    UnmarkAllOccurREP3D(t, kOccurPoint, kTagWork);
    // A level of 0.0001 or less marks no point, so the facets are all shown again. Heights come
    // from the source, marks go to the destination.
    if (level > 1e-4f)
      for (int i = 0; i < s->numPts; ++i) {
        double u, v, w;
        if (uvw(s->points[i], plane, u, v, w) && level - w > 1e-4) MarkOccurREP3D(t, kOccurPoint, i, kTagWork);
      }
    // Everything is hidden first and then revealed facet by facet, so an edge shared by a hidden
    // and a visible facet ends up visible whatever their order.
    MarkAllOccurREP3D(t, kOccurEdge | kOccurFacet, kTagHidden);
    TOPOLOGY* topo = GetTopologyREP3D(t, kTopoEdgeFacets);
    const int* f = t->facets;
    for (int k = 0; topo && topo->facetEdges && k < t->numFacets; f += f[0] + 1, ++k) {
      bool visible = false;
      // One corner not under the level is enough to keep a facet: a quad with three corners below
      // still shows.
      for (int i = 1; i <= f[0] && !visible; ++i) visible = !HasTagOccurREP3D(t, kOccurPoint, f[i], kTagWork);
      if (!visible) continue;
      UnmarkOccurREP3D(t, kOccurFacet, k, kTagHidden);
      const int* row = topo->facetEdges[k];
      for (int j = 1; j <= row[0]; ++j)
        if (row[j] >= 0) UnmarkOccurREP3D(t, kOccurEdge, row[j], kTagHidden);
    }
    // The work tag is scratch for this pass and is removed again so that later users find it
    // clear.
    UnmarkAllOccurREP3D(t, kOccurPoint, kTagWork);
  });
}
