// Small helpers of the mesh-editing tests.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/object.h"
#include "geokern/objnormals.h"
#include "geokern/smooth.h"
#include "shapes.h"
#include "testkit.h"

namespace meshtest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline std::vector<POINT3D> pointsOf(GEN3D* obj) { return {rep(obj)->points, rep(obj)->points + rep(obj)->numPts}; }

// The count word of facet i.
inline int* facetAt(GEN3D* obj, int i) {
  int* f = rep(obj)->facets;
  while (i-- > 0) f += f[0] + 1;
  return f;
}

inline void expectPoint(const POINT3D& p, const POINT3D& q, double tol = 1e-5) {
  EXPECT_NEAR(p.x, q.x, tol);
  EXPECT_NEAR(p.y, q.y, tol);
  EXPECT_NEAR(p.z, q.z, tol);
}

inline void expectBox(const BOX& b, const BOX& e, double tol = 1e-5) {
  EXPECT_NEAR(b.xmin, e.xmin, tol);
  EXPECT_NEAR(b.xmax, e.xmax, tol);
  EXPECT_NEAR(b.ymin, e.ymin, tol);
  EXPECT_NEAR(b.ymax, e.ymax, tol);
  EXPECT_NEAR(b.zmin, e.zmin, tol);
  EXPECT_NEAR(b.zmax, e.zmax, tol);
}

// A shape under a control mode over a control curve, with the record of
// the mode holding a few extra points (extrusion anchor, skin section
// points, quad-smoothing poles of the control curve's two edges, the
// second without a curve).  The record and control object are the
// fixture's: it detaches and frees them itself.
class Controlled {
 public:
  Controlled(uint32_t mode, bool ctrlPoints) : mode_(mode) {
    obj = testkit::unitCube();
    ctrl = testkit::polyline(3);
    obj->status |= mode | (ctrlPoints ? kStatusCtrlPoints : 0);
    rep(obj)->ctrl = ctrl;
    if (mode == kCtrlExtrusion) {
      auto* info = static_cast<EXTRUDE_INFO*>(Alloc(1, sizeof(EXTRUDE_INFO)));
      info->hasAnchor = 1;
      info->anchor = POINT3D{1, 2, 3};
      rep(obj)->ctrlInfo = info;
      extra = &info->anchor;
      extraCount = 1;
    } else if (mode == kCtrlSkinning) {
      auto* info = static_cast<GEODE_INFO*>(Alloc(1, sizeof(GEODE_INFO)));
      info->sectionCount = 2;
      info->sectionPoints = static_cast<POINT3D*>(Alloc(2, sizeof(POINT3D)));
      info->sectionPoints[0] = POINT3D{1, 0, 0};
      info->sectionPoints[1] = POINT3D{0, 1, 0};
      rep(obj)->ctrlInfo = info;
      extra = info->sectionPoints;
      extraCount = 2;
    } else {
      auto* info = static_cast<SMOOTHING*>(Alloc(1, sizeof(SMOOTHING)));
      info->scheme = kSchemeQuad;
      info->poles = static_cast<POLES_N_INDEX*>(Alloc(2, sizeof(POLES_N_INDEX)));
      POINT3D* block = static_cast<POINT3D*>(Alloc(8, sizeof(POINT3D)));
      for (int i = 0; i < 8; ++i) block[i] = POINT3D{float(i), 1, 2};
      info->poles[0] = POLES_N_INDEX{block, 0};
      info->poles[1] = POLES_N_INDEX{block + 4, kNoPoleIndex};
      rep(obj)->ctrlInfo = info;
      extra = block;
      extraCount = 4;
      unmoved = block + 4;
    }
  }
  ~Controlled() {
    void* info = rep(obj)->ctrlInfo;
    if (mode_ == kCtrlSkinning) Free(static_cast<GEODE_INFO*>(info)->sectionPoints);
    if (mode_ == kCtrlSmoothing) {
      Free(static_cast<SMOOTHING*>(info)->poles[0].poles);
      Free(static_cast<SMOOTHING*>(info)->poles);
    }
    Free(info);
    rep(obj)->ctrlInfo = nullptr;
    rep(obj)->ctrl = nullptr;
    obj->status &= ~(kCtrlModes | kStatusCtrlPoints);
    Free_GEN3D(obj);
    Free_GEN3D(ctrl);
  }
  Controlled(const Controlled&) = delete;
  Controlled& operator=(const Controlled&) = delete;

  GEN3D* obj;
  GEN3D* ctrl;
  POINT3D* extra = nullptr;    // the record's points that follow the object
  int extraCount = 0;
  POINT3D* unmoved = nullptr;  // poles of an edge without a curve

 private:
  uint32_t mode_;
};

}  // namespace meshtest
