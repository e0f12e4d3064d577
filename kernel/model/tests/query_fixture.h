// Objects of every addressable kind for the element-query, addressing and
// bounds tests: lights of a chosen host light type, cameras, NURBS curves
// and patches in control-point mode, and controlled objects in control-point
// mode over a control object.
#pragma once

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/binding.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "shapes.h"

namespace querytest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

// Makes the host answer the light type for every light during its scope;
// the control points are still the host's, so that nothing reads them
// unset.
class LightTypeScope {
 public:
  explicit LightTypeScope(int type) {
    saved_ = _KRUN_getLightControlPoints;
    type_ = type;
    _KRUN_getLightControlPoints = [](GEN3D* light, POINT3D* points) {
      if (saved_) saved_(light, points);
      else std::fill(points, points + 4, POINT3D{});
      return type_;
    };
  }
  ~LightTypeScope() { _KRUN_getLightControlPoints = saved_; }
  LightTypeScope(const LightTypeScope&) = delete;
  LightTypeScope& operator=(const LightTypeScope&) = delete;

 private:
  static inline int type_ = 0;
  static inline KRUN_GetLightPoints saved_ = nullptr;
};

// A light whose four slots sit at (100 + i, 0, 0).
inline SPOT3D* light() {
  auto* s = static_cast<SPOT3D*>(Init_GEN3D(kKindSpot, nullptr));
  for (int i = 0; i < 4; ++i) s->ctrlPts[i] = POINT3D{100.0f + i, 0, 0};
  return s;
}

inline CAMERA3D* camera() {
  auto* c = static_cast<CAMERA3D*>(Init_GEN3D(kKindCamera, nullptr));
  c->eye = POINT3D{0, 50, 300};
  c->target = POINT3D{0, 50, -100};
  c->third = POINT3D{200, 50, -100};
  return c;
}

// A shape in control-point mode over a nu x nv patch whose control point
// (i, j) is (i, j, 7); its display mesh is a 1 x 1 grid.
inline GEN3D* nurbsPatch(int nu, int nv) {
  GEN3D* obj = testkit::grid(1, 1);
  auto* patch = Allouer_Patch_NURBS(nu, nv, 1, 1);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) patch->ctrlPts[i][j] = POINT3D{float(i), float(j), 7};
  rep(obj)->nurbs = patch;
  obj->status |= kStatusNurbs | kStatusCtrlPoints;
  return obj;
}

// A curve in control-point mode over n control points (k, 1, 0).
inline GEN3D* nurbsCurve(int n, bool open) {
  std::vector<POINT3D> pts;
  for (int k = 0; k < n; ++k) pts.push_back(POINT3D{float(k), 1, 0});
  GEN3D* obj = Cree_forme_courbe(pts.data(), n, open ? 1 : 2);
  rep(obj)->nurbs = Creer_NURBS(2, pts.data(), n);
  obj->status |= kStatusNurbs | kStatusCtrlPoints;
  return obj;
}

// Owns the trees of a test and the control links it made: at the end the
// links are taken apart (the control objects freed on their own), then the
// trees are freed.
class Keeper {
 public:
  ~Keeper() {
    for (GEN3D* obj : controlled_) {
      Free_GEN3D(rep(obj)->ctrl);
      rep(obj)->ctrl = nullptr;
      obj->status &= ~(kCtrlModes | kStatusCtrlPoints);
    }
    for (GEN3D* tree : trees_) Free_GEN3D(tree);
  }
  template <class T>
  T* keep(T* tree) {
    trees_.push_back(tree);
    return tree;
  }
  // obj becomes a controlled object (smoothing unless told) in control-point
  // mode over ctrl.
  GEN3D* link(GEN3D* obj, GEN3D* ctrl, uint32_t mode = kCtrlSmoothing) {
    obj->status |= mode | kStatusCtrlPoints;
    rep(obj)->ctrl = ctrl;
    controlled_.push_back(obj);
    return obj;
  }

 private:
  std::vector<GEN3D*> trees_;
  std::vector<GEN3D*> controlled_;
};

// A unit cube moved by d along x.
inline GEN3D* cubeAt(float d) {
  GEN3D* c = testkit::unitCube();
  for (int i = 0; i < rep(c)->numPts; ++i) rep(c)->points[i].x += d;
  return c;
}

}  // namespace querytest
