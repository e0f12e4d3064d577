// The numeric core shared by every Coons construction of the patch family
// (Coons shapes, Gordon cells, fillet corners): the blending pairs chosen by
// a small integer code, the four cubic Hermite functions, the interior
// parameter walk of the grid routines.  Grids are row tables
// (allocRows / freeRows of layer_foundation.h).
//
// Internal to the kernel; the exported grid routines are in geokern/patch.h.
#pragma once

#include "geokern/patch.h"

namespace geokern::coons {

// ---- Blending pairs ---------------------------------------------------------------------
//
// A pair weights the start boundary (start(t)) and the end boundary (end(t))
// of one direction; start(0) = end(1) = 1 and start(1) = end(0) = 0, so each
// boundary is met exactly.

// The codes (kLinearBlending and the others) are geokern/patch.h's.

struct BlendPair {
  COONS_BLEND start;
  COONS_BLEND end;
};

inline double hermite0(double t) { return 2 * t * t * t - 3 * t * t + 1; }  // start value
inline double hermite1(double t) { return t * (1 - t) * (1 - t); }            // start tangent
inline double hermite2(double t) { return t * t * (t - 1); }                  // end tangent
inline double hermite3(double t) { return 3 * t * t - 2 * t * t * t; }        // end value

inline double linearStart(double t) { return 1 - t; }
inline double linearEnd(double t) { return t; }
// Not symmetric: the end weight grows faster than the start weight falls.
inline double quadraticStart(double t) { return (1 - t) * (1 - t); }
inline double quadraticEnd(double t) { return 2 * t - t * t; }

inline BlendPair blendPair(int code) {
  switch (code) {
    case kLinearBlending:
      return {linearStart, linearEnd};
    case kQuadraticBlending:
      return {quadraticStart, quadraticEnd};
    default:
      return {hermite0, hermite3};
  }
}

// ---- Interior parameters ----------------------------------------------------------------

// The parameters of the interior rows (or columns) 1 .. n - 2 of n: the
// first at 1 / (n - 1), each next one step further, accumulated in doubles.
// The step is taken only when there is an interior, so counts below 3
// divide by nothing.
class InteriorParams {
 public:
  explicit InteriorParams(int n) : step_(n > 2 ? 1.0 / (n - 1) : 0.0), value_(step_) {}
  double value() const { return value_; }
  void next() { value_ += step_; }

 private:
  double step_;
  double value_;
};

}  // namespace geokern::coons
