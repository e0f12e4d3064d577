// The IGES import of one bounded surface whose single boundary loop has n
// edges, from 1,000 to 16,000: a star polygon of the parameter plane that
// crosses itself (each edge a model-space polyline of kSamplesPerEdge
// points on a bicubic patch, with its parameter-space line), written here
// first.  The whole road runs: the reader builds the loop (from the
// parameter-space lines; in the model-space family from the model-space
// curves alone, joined and mapped onto the surface), the bridge meshes what
// the loop bounds.  After the table, each family's growth exponent from
// 1,000 to 16,000 edges (1.0 is linear).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_growth.h"
#include "geokern/object.h"
#include "iges/igesin.h"
#include "import_road.h"

// GCC 12 at -O3 sees an overlap in std::string's own insert for
// "text" + std::string&& (its bug 105329); no string here overlaps another.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

constexpr int kSamplesPerEdge = 17;
// The star's vertex k is the polygon's vertex k x step, step about this
// share of n and prime to it, so that each edge crosses about n / 5 others.
constexpr double kStarStep = 0.3957;
constexpr double kSide = 30;  // the patch's control net spacing, mm

// A line of 80 columns: data, section letter, sequence number.
std::string line(const std::string& data, char letter, int sequence) {
  char tail[16];  // a sequence number past seven digits overruns column 80, not the buffer
  std::snprintf(tail, sizeof tail, "%c%7d", letter, sequence);
  std::string s = data;
  s.resize(72, ' ');
  return s + tail + "\n";
}

std::string field(long value) {
  const std::string s = std::to_string(value);
  return std::string(s.size() < 8 ? 8 - s.size() : 0, ' ') + s;
}

// The bicubic Bezier patch over [0, 1]^2 with a gently bumped net.
void patchPoint(double u, double v, double out[3]) {
  const auto bernstein = [](double t, double b[4]) {
    const double s = 1 - t;
    b[0] = s * s * s, b[1] = 3 * t * s * s, b[2] = 3 * t * t * s, b[3] = t * t * t;
  };
  double bu[4], bv[4];
  bernstein(u, bu);
  bernstein(v, bv);
  out[0] = out[1] = out[2] = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const double w = bu[i] * bv[j], p[3] = {kSide * i, kSide * j, 5.0 * ((i * j) % 3)};
      for (int a = 0; a < 3; ++a) out[a] += w * p[a];
    }
}

std::string number(double x) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", x);
  return s;
}

// The file's text: the bounded surface (143), its patch (128), the
// boundary (141) and a model-space and a parameter-space curve (126) per
// edge.
std::string starFile(int n, bool parameterCurves) {
  int step = int(n * kStarStep) | 1;
  while (std::gcd(step, n) != 1) step += 2;
  std::vector<std::pair<double, double>> star;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * double(k) * step / n;
    star.emplace_back(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
  }
  std::vector<std::string> entities;  // type, then its parameters
  std::vector<int> types;
  const auto add = [&](int type, const std::string& params) {
    types.push_back(type);
    entities.push_back(std::to_string(type) + "," + params + ";");
    return int(2 * entities.size() - 1);
  };
  std::string net;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) net += "," + number(kSide * i) + "," + number(kSide * j) + "," + number(5.0 * ((i * j) % 3));
  add(143, "1,3,1,5");
  add(128, "3,3,3,3,0,0,1,0,0,0,0,0,0,1,1,1,1,0,0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1" + net + ",0,1,0,1");
  std::string boundary = "1,1,3," + std::to_string(n);
  const int boundaryAt = int(entities.size());
  add(141, "");
  for (int k = 0; k < n; ++k) {
    const auto [ua, va] = star[size_t(k)];
    const auto [ub, vb] = star[size_t((k + 1) % n)];
    std::string model = std::to_string(kSamplesPerEdge - 1) + ",1,0,1,0,0,0,0";
    for (int s = 0; s < kSamplesPerEdge; ++s) model += "," + number(double(s) / (kSamplesPerEdge - 1));
    model += ",1";
    for (int s = 0; s < kSamplesPerEdge; ++s) model += ",1";
    for (int s = 0; s < kSamplesPerEdge; ++s) {
      const double t = double(s) / (kSamplesPerEdge - 1);
      double p[3];
      patchPoint(ua + (ub - ua) * t, va + (vb - va) * t, p);
      model += "," + number(p[0]) + "," + number(p[1]) + "," + number(p[2]);
    }
    const int curve = add(126, model + ",0,1,0,0,0");
    if (!parameterCurves) {
      boundary += "," + std::to_string(curve) + ",1,0";
      continue;
    }
    const int onSurface = add(126, "1,1,1,0,1,0,0,0,1,1,1,1," + number(ua) + "," + number(va) + ",0," + number(ub) +
                                       "," + number(vb) + ",0,0,1,0,0,1");
    boundary += "," + std::to_string(curve) + ",1,1," + std::to_string(onSurface);
  }
  entities[size_t(boundaryAt)] = "141," + boundary + ";";
  std::string text = line("star", 'S', 1);
  const std::string global =
      "1H,,1H;,4Hstar,8Hstar.igs,4Hhand,3H1.0,32,38,6,308,15,4Hstar,1.,2,2HMM,1,1.,13H250101.000000,0.001,1000.,"
      "4Hanon,4Hanon,11,0,13H250101.000000;";
  int g = 0;
  for (size_t i = 0; i < global.size(); i += 72) text += line(global.substr(i, 72), 'G', ++g);
  std::string directory, parameters;
  int d = 0, p = 0;
  for (size_t e = 0; e < entities.size(); ++e) {
    const std::string& params = entities[e];
    const int first = p + 1, pointer = int(2 * e + 1);
    for (size_t at = 0; at < params.size();) {
      size_t cut = params.size() - at <= 64 ? params.size() - at : params.rfind(',', at + 63) + 1 - at;
      std::string chunk = params.substr(at, cut);
      chunk.resize(64, ' ');
      parameters += line(chunk + field(pointer), 'P', ++p);
      at += cut;
    }
    const std::string status = types[e] == 143 ? "00000000" : "00010000";
    directory += line(field(types[e]) + field(first) + field(0) + field(0) + field(0) + field(0) + field(0) + field(0) +
                          status,
                      'D', ++d);
    directory += line(field(types[e]) + field(0) + field(0) + field(p - first + 1) + field(0) + std::string(24, ' ') +
                          field(0),
                      'D', ++d);
  }
  char counts[48];
  std::snprintf(counts, sizeof counts, "S%7dG%7dD%7dP%7d", 1, g, d, p);
  return text + directory + parameters + line(counts, 'T', 1);
}

void importStar(benchmark::State& state, bool parameterCurves) {
  const int n = int(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kyrel-iges-star-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".igs"))
                               .string();
  std::ofstream(path, std::ios::binary) << starFile(n, parameterCurves);
  benchimport::setUpHost();
  for (auto _ : state) {
    if (!igesImportFile(path.c_str())) state.SkipWithError("the import failed");
    state.PauseTiming();
    Libere_scene();
    state.ResumeTiming();
  }
  std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (const bool parameterCurves : {true, false})
    benchmark::RegisterBenchmark(parameterCurves ? "IgesImport/star" : "IgesImport/star_model_space", importStar,
                                 parameterCurves)
        ->Arg(1000)
        ->Arg(4000)
        ->Arg(16000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  return benchgrowth::run(argc, argv);
}
