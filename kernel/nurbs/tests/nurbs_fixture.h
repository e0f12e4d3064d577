// Readers of a NURBS curve record shared by the NURBS tests.
#pragma once

#include <vector>

#include "geokern/nurbs.h"

namespace nurbstest {

inline std::vector<double> knotsOf(const NURBS* c) { return {c->knots, c->knots + c->numKnots}; }
inline std::vector<double> weightsOf(const NURBS* c) { return {c->weights, c->weights + c->numPts}; }
// The ends of the curve's parameter range.
inline double first(const NURBS* c) { return c->knots[c->degree]; }
inline double last(const NURBS* c) { return c->knots[c->numPts]; }

}  // namespace nurbstest
