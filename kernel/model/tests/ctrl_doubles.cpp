// Doubles of the generators of the construction modes (see ctrl_doubles.h).
#include "ctrl_doubles.h"

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"

namespace doubles {

std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

std::function<GEN3D*(const std::string&)>& generate() {
  static std::function<GEN3D*(const std::string&)> fn;
  return fn;
}

bool& networkMeets() {
  static bool meets = true;
  return meets;
}

void reset() {
  calls().clear();
  generate() = nullptr;
  networkMeets() = true;
}

}  // namespace doubles

namespace {

GEN3D* generated(const std::string& name, const std::string& detail = {}) {
  doubles::calls().push_back(detail.empty() ? name : name + " " + detail);
  return doubles::generate() ? doubles::generate()(name) : nullptr;
}

void called(const std::string& name, const std::string& detail = {}) {
  doubles::calls().push_back(detail.empty() ? name : name + " " + detail);
}

}  // namespace

GEN3D* Forme_Gordon(ARRAY u, ARRAY v, int, int, bool controlled, GORDON_INTER*** table, void*) {
  return generated("Forme_Gordon", "u=" + std::to_string(arraySize(u)) + " v=" + std::to_string(arraySize(v)) +
                                       " controlled=" + std::to_string(controlled) + " table=" + std::to_string(table != nullptr));
}

bool AnalyseGordonNetwork(GEN3D**, int, GEN3D**, int, GORDON_INTER*** report, int) {
  called("AnalyseGordonNetwork");
  // A report of one row over one record, released by the caller.
  *report = static_cast<GORDON_INTER**>(Alloc(2, sizeof(GORDON_INTER*)));
  (*report)[0] = static_cast<GORDON_INTER*>(Alloc(1, sizeof(GORDON_INTER)));
  (*report)[1] = (*report)[0] + 1;
  return doubles::networkMeets();
}

void AutoSnapGordonNetwork(GEN3D**, int, GEN3D**, int, GORDON_INTER** report, int) {
  called("AutoSnapGordonNetwork", "report=" + std::to_string(report != nullptr));
}

bool UpdateGordonPtsREP3D(GEN3D*) {
  called("UpdateGordonPtsREP3D");
  return true;
}

GEN3D* Interpol_NURBS_REP3D(GEN3D*, int degree, int ends, int steps) {
  return generated("Interpol_NURBS_REP3D", std::to_string(degree) + "," + std::to_string(ends) + "," + std::to_string(steps));
}

GEN3D* GlobalApproximation_NURBS_REP3D(GEN3D*, int degree, int count, int steps) {
  return generated("GlobalApproximation_NURBS_REP3D",
                   std::to_string(degree) + "," + std::to_string(count) + "," + std::to_string(steps));
}

