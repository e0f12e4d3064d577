// The scene writer's triangulation road on arbitrary input.  The first byte
// picks the road: even bytes feed contours to the polygon tessellator, odd
// ones a triangle soup to the strip builder.  Coordinates are the input's raw
// float bits (NaN, infinities, -0.0 and values beyond 2^30 all occur); a
// point's control byte may repeat an earlier point instead.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "write/setlist.h"
#include "tessellate/strip.h"
#include "tessellate/tessellator.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  float number() {
    float f = 0;
    uint8_t b[4] = {byte(), byte(), byte(), byte()};
    std::memcpy(&f, b, sizeof f);
    return f;
  }
};

constexpr int kMaxContours = 8;
constexpr int kMaxContourPoints = 300;
constexpr int kMaxTriangles = 2000;

void noBegin(int) {}
void noVertex(void*) {}
void noEnd() {}

void tessellate(Reader& in) {
  TESS_OBJECT* tess = CreateTessellator();
  if (!tess) return;
  SetTessCallback(tess, kTessBegin, reinterpret_cast<TessCallback>(noBegin));
  SetTessCallback(tess, kTessVertex, reinterpret_cast<TessCallback>(noVertex));
  SetTessCallback(tess, kTessEnd, noEnd);
  std::vector<float> points;
  const int contours = 1 + in.byte() % kMaxContours;
  BeginPolygon(tess);
  for (int c = 0; c < contours && in.at < in.size; ++c) {
    if (c > 0) StartContour(tess, in.byte() % 3 ? 122 : 123);
    const int count = in.byte() % kMaxContourPoints;
    for (int k = 0; k < count && in.at < in.size; ++k) {
      const uint8_t control = in.byte();
      float p[3];
      if ((control & 3) == 0 && !points.empty()) {
        std::memcpy(p, &points[(control >> 2) % (points.size() / 3) * 3], sizeof p);
      } else if ((control & 3) == 1) {  // small whole numbers: shared heights and crossings
        for (float& v : p) v = static_cast<float>(in.byte() % 16);
      } else {
        for (float& v : p) v = in.number();
      }
      points.insert(points.end(), p, p + 3);
      AddTessVertex(tess, p, nullptr);
    }
  }
  EndPolygon(tess);
  DestroyTessellator(tess);
}

void strip(Reader& in) {
  ArrayList* coordinates = CreateArrayList(12, 0);
  ArrayList* perTriangle = CreateArrayList(12, 0);
  if (!coordinates || !perTriangle) return;
  std::vector<float> points;
  const int triangles = in.byte() % kMaxTriangles;
  for (int i = 0; i < 3 * triangles && in.at < in.size; ++i) {
    const uint8_t control = in.byte();
    float p[3];
    if ((control & 1) == 0 && !points.empty()) {
      std::memcpy(p, &points[(control >> 1) % (points.size() / 3) * 3], sizeof p);
    } else {
      for (float& v : p) v = in.number();
    }
    points.insert(points.end(), p, p + 3);
  }
  InsertOneSet(coordinates, static_cast<int>(points.size() / 3), points.data());
  const int elements = static_cast<int>(points.size() / 9) + in.byte() % 3 - 1;
  std::vector<float> normals(3 * static_cast<size_t>(elements > 0 ? elements : 0), 1.0f);
  InsertOneSet(perTriangle, elements > 0 ? elements : 0, normals.data());
  ArrayList *outPoints = nullptr, *outLengths = nullptr, *outPer = nullptr;
  if (GetTriStri(coordinates, perTriangle, &outPoints, &outLengths, &outPer)) {
    // Every strip point is one of the input's; the lengths cover them.
    int64_t total = 0;
    if (CountArraySets(outLengths) && MakeGlobalList(outLengths, 1)) {
      const int* lengths = reinterpret_cast<const int*>(outLengths->array);
      for (int64_t s = 0; s < outLengths->items; ++s) total += lengths[s];
    }
    if (total != CountArrayItems(outPoints)) __builtin_trap();
    for (ArrayList* l : {outPoints, outLengths, outPer})
      if (l) DestroyArrayList(l);
  }
  DestroyArrayList(coordinates);
  DestroyArrayList(perTriangle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Reader in{data, size, 1};
  if (data[0] % 2 == 0) tessellate(in);
  else strip(in);
  return 0;
}
