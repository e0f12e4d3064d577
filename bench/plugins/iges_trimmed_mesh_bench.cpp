// The trimmed-surface mesher on the bearing's faces (the corpus's
// bearing.iges: 213 trimmed B-spline faces), the road of this release
// (TrimmedPatchMesh) beside the release before's (trimmed_mesh_before.cpp),
// both given the same patches and loops: the IGES reader's scene text read
// by Coin, each trimmed NURBS surface taken with its profiles sampled as
// the bridge samples them.  The whole import of the file is timed too.
// After the table, in processor time: the mesher's time now over before,
// and the import's, the release before's import taken as this one with
// its mesher's time exchanged for the reference's (the figure; 1 is the
// same cost).
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/elements/SoProfileCoordinateElement.h>
#include <Inventor/nodes/SoNurbsProfile.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoProfile.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "geokern/nurbs.h"
#include "iges/igesin.h"
#include "import_road.h"
#include "nurbs/nurbs_roads.h"
#include "nurbs/trimmed_mesh.h"
#include "trimmed_mesh_before.h"

namespace {

const char* const kBearing = IGES_CORPUS "/large/bearing.iges";

struct Face {
  std::unique_ptr<PATCH_NURBS, void (*)(PATCH_NURBS*)> patch{nullptr, Free_Patch_NURBS};
  std::vector<TrimLoop> loops;
};

std::vector<float> floats(const SoMFFloat& f) {
  return std::vector<float>(f.getValues(0), f.getValues(0) + f.getNum());
}

// The loops of the profiles in force: a NURBS profile sampled, a linear
// one taken point by point, a profile added to the current loop joined to
// it.
std::vector<TrimLoop> loopsOf(SoCallbackAction* action) {
  std::vector<TrimLoop> loops;
  const SoProfileCoordinateElement* pc = SoProfileCoordinateElement::getInstance(action->getState());
  const SoNodeList& profiles = action->getProfile();
  for (int k = 0; k < profiles.getLength(); ++k) {
    const auto* profile = static_cast<const SoProfile*>(profiles[k]);
    std::vector<SbVec3f> hom;
    for (int i = 0; i < profile->index.getNum(); ++i) {
      const int at = profile->index[i];
      hom.push_back(pc->is2D() ? SbVec3f(pc->get2(at)[0], pc->get2(at)[1], 1) : pc->get3(at));
    }
    TrimLoop piece;
    if (profile->isOfType(SoNurbsProfile::getClassTypeId())) {
      const std::vector<float> knots = floats(static_cast<const SoNurbsProfile*>(profile)->knotVector);
      piece = SampleProfileCurve(int(knots.size() - hom.size()) - 1, hom, knots);
    } else {
      for (const SbVec3f& h : hom) piece.emplace_back(h[0] / h[2], h[1] / h[2]);
    }
    if (profile->linkage.getValue() != SoProfile::ADD_TO_CURRENT || loops.empty()) loops.emplace_back();
    loops.back().insert(loops.back().end(), piece.begin(), piece.end());
  }
  return loops;
}

SoCallbackAction::Response takeFace(void* faces, SoCallbackAction* action, const SoNode* node) {
  const auto* s = static_cast<const SoNurbsSurface*>(node);
  const int nu = s->numUControlPoints.getValue(), nv = s->numVControlPoints.getValue();
  const int du = s->uKnotVector.getNum() - nu - 1, dv = s->vKnotVector.getNum() - nv - 1;
  const SoCoordinateElement* e = SoCoordinateElement::getInstance(action->getState());
  if (action->getProfile().getLength() == 0 || du < 1 || dv < 1 || e->getNum() < nu * nv)
    return SoCallbackAction::CONTINUE;
  Face face;
  face.patch.reset(Allouer_Patch_NURBS(nu, nv, du, dv));
  PATCH_NURBS* p = face.patch.get();
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const SbVec4f h = e->is3D() ? SbVec4f(e->get3(i + j * nu)[0], e->get3(i + j * nu)[1], e->get3(i + j * nu)[2], 1)
                                  : e->get4(i + j * nu);
      p->ctrlPts[i][j] = POINT3D{h[0] / h[3], h[1] / h[3], h[2] / h[3]};
      p->weights[i][j] = h[3];
    }
  std::copy(s->uKnotVector.getValues(0), s->uKnotVector.getValues(0) + s->uKnotVector.getNum(), p->knotsU);
  std::copy(s->vKnotVector.getValues(0), s->vKnotVector.getValues(0) + s->vKnotVector.getNum(), p->knotsV);
  if (!Check_PATCH_NURBS(p)) return SoCallbackAction::CONTINUE;
  face.loops = loopsOf(action);
  static_cast<std::vector<Face>*>(faces)->push_back(std::move(face));
  return SoCallbackAction::CONTINUE;
}

class TextImport : public IgesImport {
 public:
  using IgesImport::translateFile;
};

// The bearing's trimmed faces, read once.
const std::vector<Face>& bearingFaces() {
  static const std::vector<Face> faces = [] {
    benchimport::setUpHost();
    sgbridgeInitCoin();
    std::vector<Face> out;
    TextImport importer;
    const char* text = importer.translateFile(kBearing);
    if (!text) return out;
    SoInput input;
    input.setBuffer(text, std::strlen(text));
    SoSeparator* root = SoDB::readAll(&input);
    if (!root) return out;
    root->ref();
    SoCallbackAction action;
    action.addPreCallback(SoNurbsSurface::getClassTypeId(), takeFace, &out);
    action.apply(root);
    root->unref();
    return out;
  }();
  return faces;
}

template <bool (*Mesh)(const PATCH_NURBS*, const std::vector<TrimLoop>&, TrimmedMesh*)>
void meshFaces(benchmark::State& state) {
  const std::vector<Face>& faces = bearingFaces();
  if (faces.empty()) state.SkipWithError("the bearing gave no trimmed face");
  size_t triangles = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const Face& f : faces) {
      TrimmedMesh mesh;
      Mesh(f.patch.get(), f.loops, &mesh);
      triangles += mesh.triangles.size() / 3;
    }
  }
  state.counters["faces"] = double(faces.size());
  state.counters["triangles"] = double(triangles);
}

void importBearing(benchmark::State& state) {
  benchimport::setUpHost();
  for (auto _ : state) {
    if (!igesImportFile(kBearing)) state.SkipWithError("the import failed");
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
}

// The processor time per iteration of each run, and the ratios after the
// table.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        cpu_[run.run_name.function_name] = run.cpu_accumulated_time / double(run.iterations);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double now = cpu_["TrimmedMesh/now/bearing"], before = cpu_["TrimmedMesh/before/bearing"];
    const double import = cpu_["IgesImport/now/bearing"];
    if (!(now > 0 && before > 0)) return;
    std::printf("\nmesher, processor time now / before   %6.2f\n", now / before);
    if (import > now) std::printf("import, processor time now / before   %6.2f\n", import / (import - now + before));
  }

 private:
  std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("TrimmedMesh/before/bearing", meshFaces<trimmed_before::TrimmedPatchMeshBefore>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TrimmedMesh/now/bearing", meshFaces<TrimmedPatchMesh>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("IgesImport/now/bearing", importBearing)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
