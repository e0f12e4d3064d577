// Polygon-solid utilities: polygons from points, ring normals and planes,
// ring inversion, 4x4 matrices on doubles, the counted pointer block and the
// boolean failure exit.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "boolsolid.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"

int gBoolGuardDepth = 0;

namespace {

// Entries of a pointer block's first allocation; it doubles from there.
constexpr int kFirstPointerCapacity = 8;
// A polygon whose Newell vector is shorter than EPS² has no plane.
double degenerateNewell() { return EPS * EPS; }

}  // namespace

void POINT3D_2_BoolPoint(const POINT3D* p, double out[3]) {
  out[0] = p->x;
  out[1] = p->y;
  out[2] = p->z;
}

void BoolPoint_2_POINT3D(const double in[3], POINT3D* out) {
  out->x = float(in[0]);
  out->y = float(in[1]);
  out->z = float(in[2]);
}

int BoolRingCount(const BOOL_VERTEX* ring) {
  int n = 1;
  for (const BOOL_VERTEX* v = ring->next; v && v != ring; v = v->next) ++n;
  return n;
}

BOOL_POLYGON* BoolPolygonFromPoints(const double pts[][3], int n, BOOL_POLYGON* next, int withPlane) {
  BOOL_VERTEX* first = nullptr;
  BOOL_VERTEX* tail = nullptr;
  for (int i = 0; i < n; ++i) {
    BOOL_VERTEX* v = NewBoolVertex(0, 0, nullptr, nullptr);
    std::memcpy(v->point, pts[i], sizeof v->point);
    if (tail) tail->next = v;
    else first = v;
    tail = v;
  }
  tail->next = first;
  BOOL_POLYGON* p = NewBoolPolygon(0, 0, first, next);
  if (withPlane) SetBoolPolygonPlane(p);
  return p;
}

int BoolRingNormal(const BOOL_VERTEX* ring, double n[3]) {
  if (!ring || !ring->next || !ring->next->next) return 0;
  double s[3] = {0, 0, 0};
  const BOOL_VERTEX* c = ring;
  do {
    const BOOL_VERTEX* d = c->next ? c->next : ring;
    s[0] += (c->point[1] - d->point[1]) * (c->point[2] + d->point[2]);
    s[1] += (c->point[2] - d->point[2]) * (c->point[0] + d->point[0]);
    s[2] += (c->point[0] - d->point[0]) * (c->point[1] + d->point[1]);
    c = c->next;
  } while (c && c != ring);
  if (degenerateNewell() > BoolLength(s)) return 0;
  for (double& x : s)
    if (std::fabs(x) < EPS) x = 0;
  NormalizeBoolVector(s);
  std::memcpy(n, s, sizeof s);
  return 1;
}

BOOL_POLYGON* SetBoolPolygonPlane(BOOL_POLYGON* p) {
  double n[3];
  if (!BoolRingNormal(p->ring, n)) BoolFail(msgGetMessage(kBoolFailMessage));
  std::memcpy(p->plane, n, sizeof n);
  p->plane[3] = -BoolDot(n, p->ring->point);
  p->flags |= kBoolPlaneSet;
  return p;
}

void InvertBoolPolygon(BOOL_POLYGON* p) {
  BOOL_VERTEX* first = p->ring;
  if (!first) return;
  // The old edge u -> v becomes v -> u, which leaves v: v takes u's bytes.
  // One walk along the old ring reverses each link and hands the bytes on.
  BOOL_VERTEX* prev = first;
  uint8_t tag = first->tag, flags = first->flags;
  BOOL_VERTEX* cur = first->next;
  while (cur && cur != first) {
    BOOL_VERTEX* oldNext = cur->next;
    const uint8_t curTag = cur->tag, curFlags = cur->flags;
    cur->tag = tag;
    cur->flags = flags;
    cur->next = prev;
    tag = curTag;
    flags = curFlags;
    prev = cur;
    cur = oldNext;
  }
  if (!cur) {
    // An open chain has no edge leaving its new last vertex.
    first->next = nullptr;
    p->ring = prev;
    return;
  }
  first->tag = tag;
  first->flags = flags;
  first->next = prev;
}

BOOL_POLYGON* LastBoolPolygon(BOOL_POLYGON* list) { return BoolPolygonBefore(list, nullptr); }

BOOL_POLYGON* BoolPolygonBefore(BOOL_POLYGON* list, const BOOL_POLYGON* stop) {
  if (!list || list == stop) return nullptr;
  for (BOOL_POLYGON* p = list; p; p = p->next)
    if (p->next == stop) return p;
  return nullptr;
}

void NormalizeBoolVector(double v[3]) {
  double len = BoolLength(v);
  if (len >= EPS)
    for (int k = 0; k < 3; ++k) v[k] /= len;
}

// ---- matrices ----------------------------------------------------------------

void BoolIdentityMatrix(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void BoolTransformPoint(double out[3], const double in[3], const double m[16]) {
  // Under a projective matrix w may vanish; a tiny w keeps the division defined.
  constexpr double kZeroW = 1e-6;
  double v[4];
  for (int k = 0; k < 4; ++k) v[k] = m[12 + k] + in[0] * m[k] + in[1] * m[4 + k] + in[2] * m[8 + k];
  if (v[3] == 0) v[3] = kZeroW;
  for (int k = 0; k < 3; ++k) out[k] = v[k] / v[3];
}

int BoolInvertMatrix(const double m[16], double inv[16]) {
  double w[4][4];
  double r[4][4];
  std::memcpy(w, m, sizeof w);
  BoolIdentityMatrix(&r[0][0]);
  for (int p = 0; p < 4; ++p) {
    int pivot = p;
    for (int s = p + 1; s < 4; ++s)
      if (std::fabs(w[s][p]) > std::fabs(w[pivot][p])) pivot = s;
    if (pivot != p)
      for (int k = 0; k < 4; ++k) {
        std::swap(w[p][k], w[pivot][k]);
        std::swap(r[p][k], r[pivot][k]);
      }
    if (w[p][p] == 0) continue;  // singular; found again below
    for (int s = p + 1; s < 4; ++s) {
      double f = w[s][p] / w[p][p];
      for (int k = 0; k < 4; ++k) {
        w[s][k] -= f * w[p][k];
        r[s][k] -= f * r[p][k];
      }
    }
  }
  for (int p = 3; p >= 0; --p) {
    if (w[p][p] == 0) return 0;
    for (int s = 0; s < p; ++s) {
      double f = w[s][p] / w[p][p];
      for (int k = 0; k < 4; ++k) r[s][k] -= f * r[p][k];
    }
  }
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 4; ++k) r[p][k] /= w[p][p];
  std::memcpy(inv, r, sizeof r);
  return 1;
}

// ---- pointer blocks ----------------------------------------------------------

void AppendBoolPointer(void* item, void*** block, int* last) {
  const int count = *last + 1;  // entries before this one
  // The capacity is kFirstPointerCapacity, then the power of two that count
  // reached: it only changes when count fills it.
  if (count == 0) {
    *block = static_cast<void**>(BoolReallocBlock(*block, kFirstPointerCapacity * int(sizeof(void*))));
  } else if (count >= kFirstPointerCapacity && std::has_single_bit(unsigned(count))) {
    *block = static_cast<void**>(BoolReallocBlock(*block, 2 * count * int(sizeof(void*))));
  }
  *last = count;
  (*block)[count] = item;
}

void FreeBoolBlock(void* block) { BoolFreeBlock(block); }

// ---- the failure exit --------------------------------------------------------

void BoolFail(const char* reason) {
  if (!reason) reason = msgGetMessage(kBoolFailMessage);
  if (gBoolGuardDepth > 0) throw BoolFailure{reason};
  // No operation to resume: the failure ends the running tool.
  garbyTryToRaise(reason);
  std::abort();  // only when no host can take the failure over
}

// ---- progress -------------------------------------------------------------------------

BoolProgress::BoolProgress(const char* text, int total, int last) : shown_(_KRUN_InitWait != nullptr) {
  if (shown_) _KRUN_InitWait(msgAddTempMessage(text), 1, total, last);
}

BoolProgress::~BoolProgress() {
  if (shown_ && _KRUN_CloseWait) _KRUN_CloseWait();
}

void BoolProgress::step(int i) const {
  if (shown_ && _KRUN_DoWait) _KRUN_DoWait(i);
}
