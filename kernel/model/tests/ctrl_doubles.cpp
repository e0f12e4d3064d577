// Doubles of the generators of the construction modes (see ctrl_doubles.h).
#include "ctrl_doubles.h"

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"

namespace doubles {

// The log is built on first use and handed out by reference, so it keeps growing across tests
// until reset() empties it.
std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

std::function<GEN3D*(const std::string&)>& generate() {
  static std::function<GEN3D*(const std::string&)> fn;
  return fn;
}

// Assigning null leaves the function empty, which generated() tests for before calling.
void reset() {
  calls().clear();
  generate() = nullptr;
}

}  // namespace doubles

namespace {

// The call is logged before the arranged function runs, so that function already finds its own
// entry last in calls(); calling an empty std::function would throw, hence the test.
GEN3D* generated(const std::string& name, const std::string& detail = {}) {
  doubles::calls().push_back(detail.empty() ? name : name + " " + detail);
  return doubles::generate() ? doubles::generate()(name) : nullptr;
}

}  // namespace

GEN3D* Interpol_NURBS_REP3D(GEN3D*, int degree, int ends, int steps) {
  return generated("Interpol_NURBS_REP3D", std::to_string(degree) + "," + std::to_string(ends) + "," + std::to_string(steps));
}

// The source object is neither logged nor passed on; degree 3, count 5, steps 8 logs
// "GlobalApproximation_NURBS_REP3D 3,5,8".
GEN3D* GlobalApproximation_NURBS_REP3D(GEN3D*, int degree, int count, int steps) {
  return generated("GlobalApproximation_NURBS_REP3D",
                   std::to_string(degree) + "," + std::to_string(count) + "," + std::to_string(steps));
}

