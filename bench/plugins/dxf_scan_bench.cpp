// The DXF scanner beside dime's dimeInput on the same generated 50 MB R12
// file (LINE, 3DFACE and POLYLINE entities), with LF and with CR LF line
// ends: both read every group code and its value, typed by the code; the
// ratio is the figure (MB/s of each in the table).  Then welding 10^4 to
// 10^6 edge points into a sorted array beside a std::set of the same points
// ordered by the same comparison: its growth exponent shows that an insert
// stays logarithmic.
#include <dime/Input.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_growth.h"
#include "dxf/dxf_scanner.h"
#include "dxf/sorted_array.h"

namespace {

constexpr long kFileBytes = 50L << 20;

void pair(std::FILE* f, const char* eol, int code, const char* value) {
  std::fprintf(f, "%3d%s%s%s", code, eol, value, eol);
}

void point(std::FILE* f, const char* eol, int first, double x, double y, double z) {
  std::fprintf(f, "%3d%s%.6f%s%3d%s%.6f%s%3d%s%.6f%s", first, eol, x, eol, first + 10, eol, y, eol, first + 20, eol, z,
               eol);
}

// The R12 entities section of about kFileBytes bytes.
void writeDrawing(const std::string& path, const char* eol) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  pair(f, eol, 0, "SECTION");
  pair(f, eol, 2, "ENTITIES");
  for (long i = 0; std::ftell(f) < kFileBytes; ++i) {
    const double x = double(i % 1000), y = double(i / 1000 % 1000), z = double(i % 7) * 0.25;
    pair(f, eol, 0, "LINE");
    pair(f, eol, 8, "Walls");
    pair(f, eol, 62, "1");
    point(f, eol, 10, x, y, z);
    point(f, eol, 11, x + 1, y, z);
    pair(f, eol, 0, "3DFACE");
    pair(f, eol, 8, "Faces");
    for (int corner = 0; corner < 4; ++corner) point(f, eol, 10 + corner, x + corner % 2, y + corner / 2, z);
    pair(f, eol, 0, "POLYLINE");
    pair(f, eol, 8, "Level1");
    pair(f, eol, 66, "1");
    pair(f, eol, 70, "8");
    for (int v = 0; v < 3; ++v) {
      pair(f, eol, 0, "VERTEX");
      pair(f, eol, 8, "Level1");
      pair(f, eol, 70, "32");
      point(f, eol, 10, x + v, y - v, z);
    }
    pair(f, eol, 0, "SEQEND");
  }
  pair(f, eol, 0, "ENDSEC");
  pair(f, eol, 0, "EOF");
  std::fclose(f);
}

struct Drawing {
  const char* name;
  std::string path;
  long bytes = 0;
};

std::vector<Drawing>& drawings() {
  static std::vector<Drawing> list;
  return list;
}

// Group-code tokens seen (each followed by its value token).
long scanOurs(const std::string& path, double* sum) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  long pairs = 0;
  {
    dxfio::DxfScanner scanner(f);
    dxfio::DxfValue value;
    for (int token; (token = scanner.next(&value)) != 0;) {
      if (token < dxfio::V_INTEGER) ++pairs;
      else if (token == dxfio::V_REAL) *sum += value.real;
      std::free(value.text);
    }
    if (scanner.failed()) pairs = -1;
  }
  std::fclose(f);
  return pairs;
}

// dime's reading of the same pairs, each value read as its code's type.
long scanDime(const std::string& path, double* sum) {
  dimeInput in;
  if (!in.setFile(path.c_str())) return -1;
  long pairs = 0;
  int32 code = 0;
  while (in.readGroupCode(code)) {
    ++pairs;
    if (code < 10) {
      const char* text = in.readString();
      if (!text) return -1;
      if (code == 0 && std::strcmp(text, "EOF") == 0) break;
    } else if (code < 60) {
      dxfdouble d = 0;
      if (!in.readDouble(d)) return -1;
      *sum += d;
    } else {
      int16 i = 0;
      if (!in.readInt16(i)) return -1;
    }
  }
  return pairs;
}

void Scan(benchmark::State& state, const Drawing* drawing, long (*scan)(const std::string&, double*)) {
  long pairs = 0;
  double sum = 0;
  for (auto _ : state) {
    pairs = scan(drawing->path, &sum);
    benchmark::DoNotOptimize(sum);
  }
  if (pairs <= 0) state.SkipWithError("the drawing did not read");
  state.counters["pairs"] = double(pairs);
  state.counters["MB/s"] = benchmark::Counter(double(drawing->bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// n inserts of (n + 1) / 2 points, each point twice (the shared ends of
// edges), in a fixed shuffled order.
std::vector<POINT3D> weldInput(long n) {
  std::vector<POINT3D> points;
  points.reserve(size_t(n));
  for (long i = 0; i < n; ++i) {
    const long p = i / 2;
    points.push_back({float(p % 1000), float(p / 1000 % 1000), float(p / 1000000)});
  }
  std::shuffle(points.begin(), points.end(), std::mt19937(72));
  return points;
}

void WeldSortedArray(benchmark::State& state) {
  const std::vector<POINT3D> points = weldInput(state.range(0));
  for (auto _ : state) {
    dxfio::SortedArray<POINT3D> welded(10000, dxfio::dxfComparePoints);
    for (const POINT3D& p : points) benchmark::DoNotOptimize(welded.insert(p));
    if (welded.count() != int((points.size() + 1) / 2)) state.SkipWithError("weld count");
  }
}

struct Before {
  bool operator()(const POINT3D& a, const POINT3D& b) const { return dxfio::dxfComparePoints(&a, &b) > 0; }
};

void WeldStdSet(benchmark::State& state) {
  const std::vector<POINT3D> points = weldInput(state.range(0));
  for (auto _ : state) {
    std::set<POINT3D, Before> welded;
    for (const POINT3D& p : points) benchmark::DoNotOptimize(welded.insert(p));
    if (welded.size() != (points.size() + 1) / 2) state.SkipWithError("weld count");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(getpid());
  drawings() = {{"lf", (dir / ("kyrel-dxfscan-lf-" + tag + ".dxf")).string()},
                {"crlf", (dir / ("kyrel-dxfscan-crlf-" + tag + ".dxf")).string()}};
  for (Drawing& d : drawings()) {
    writeDrawing(d.path, std::strcmp(d.name, "lf") == 0 ? "\n" : "\r\n");
    std::error_code ec;
    d.bytes = long(std::filesystem::file_size(d.path, ec));
    const std::string ours = std::string("DxfScan/ours/") + d.name, peer = std::string("DxfScan/dime/") + d.name;
    benchmark::RegisterBenchmark(ours.c_str(), Scan, &d, scanOurs)->Arg(d.bytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(peer.c_str(), Scan, &d, scanDime)->Arg(d.bytes)->Unit(benchmark::kMillisecond);
    benchgrowth::compare(ours, peer);
  }
  benchgrowth::halfDecades(benchmark::RegisterBenchmark("Weld/sorted_array", WeldSortedArray), 10000, 1000000)
      ->Unit(benchmark::kMillisecond);
  benchgrowth::halfDecades(benchmark::RegisterBenchmark("Weld/std_set", WeldStdSet), 10000, 1000000)
      ->Unit(benchmark::kMillisecond);
  benchgrowth::compare("Weld/sorted_array", "Weld/std_set");
  const int status = benchgrowth::run(argc, argv);
  for (const Drawing& d : drawings()) std::remove(d.path.c_str());
  return status;
}
