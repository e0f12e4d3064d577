// Boolean drivers between two polygon solids and the piece table.
//
// Each driver first asks for a trivial answer (an operand of open
// contours), then runs the kernel under the failure guard; a failure gives
// the driver's fallback and raises gBoolFellBack, so that the caller can
// tell a fallback from an answer.  The pieces of each operand on either
// side of the other come from the classifying split: shells no cut reaches
// are kept or dropped by containment.  Polygons that share a plane with a
// polygon of the other solid are left out of the pieces: each such region
// comes once, from BoolCoplanarFaces, for the operation asked.
//
// The piece table keeps, besides its five slots, the coplanar regions of
// the four operations the slot pairs stand for, so that a pair combined
// later gets its regions too.
#include <cstring>
#include <utility>

#include "boolsolid.h"

BOOL_SOLID* gBoolPieces[kBoolPieceSlots] = {};
int gBoolFellBack = 0;

namespace {

// The coplanar regions of the slot pairs: intersection {0, 1}, union
// {2, 3}, A minus B {1, 2}, B minus A {0, 3}.
BOOL_SOLID* gPieceFaces[4] = {};
constexpr int kFacesIntersection = 0;
constexpr int kFacesUnion = 1;
constexpr int kFacesAMinusB = 2;
constexpr int kFacesBMinusA = 3;

// Trivial codes of TrivialBoolResult.
constexpr int kTrivialUnion = 1;
constexpr int kTrivialEmpty = 2;  // intersection, split outside, sections, piece table
constexpr int kTrivialDifference = 3;
constexpr int kTrivialComplement = 4;
constexpr int kTrivialPieces = 5;
constexpr int kTrivialMerge = 6;

BOOL_SOLID* together(BOOL_SOLID* a, BOOL_SOLID* b) {
  if (!a->polygons) return CopyBoolSolid(nullptr, b);
  BOOL_SOLID* c = CopyBoolSolid(nullptr, a);
  AppendBoolPolygons(c->polygons, CopyBoolPolygons(b->polygons));
  return c;
}

BOOL_SOLID* emptySolid() { return BoolSolidFromPolygons(nullptr); }

// Runs a protected driver body: the trivial answer when there is one, the
// body's answer, or the fallback after a kernel failure.
template <class Body, class Fallback>
BOOL_SOLID* protectedDriver(BOOL_SOLID* a, BOOL_SOLID* b, int trivialCode, Body&& body, Fallback&& fallback) {
  if (BOOL_SOLID* t = TrivialBoolResult(a, b, trivialCode)) return t;
  return BoolGuarded(std::forward<Body>(body), [&] {
    gBoolFellBack = 1;
    return fallback();
  });
}

void clearSlots() {
  for (BOOL_SOLID*& s : gBoolPieces) s = nullptr;
  for (BOOL_SOLID*& s : gPieceFaces) s = nullptr;
}

}  // namespace

// ---- trivial answers, merges and complements --------------------------------------

BOOL_SOLID* TrivialBoolResult(BOOL_SOLID* a, BOOL_SOLID* b, int code) {
  if (code == kTrivialUnion && a->kind == kBoolContours && b && b->kind == kBoolContours) return together(a, b);
  if (code < kTrivialUnion || code > kTrivialMerge) BoolFail(nullptr);
  if (a->kind == kBoolContours || (b && b->kind == kBoolContours)) return emptySolid();
  return nullptr;
}

BOOL_SOLID* MergeBoolSolids(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID* c) {
  if (!a) {
    a = b;
    b = c;
    c = nullptr;
  }
  if (!b) {
    b = c;
    c = nullptr;
  }
  for (BOOL_SOLID* s : {a, b, c})
    if (s) CleanBoolRings(&s->polygons);
  for (BOOL_SOLID* s : {b, c}) {
    if (!a || !s) continue;
    a->polygons = AppendBoolPolygons(a->polygons, s->polygons);
    s->polygons = nullptr;
    ReleaseBoolSolid(s);
  }
  return a;
}

BOOL_SOLID* BoolComplement(BOOL_SOLID* s) {
  if (BOOL_SOLID* t = TrivialBoolResult(s, nullptr, kTrivialComplement)) return t;
  BOOL_SOLID* c = CopyBoolSolid(nullptr, s);
  for (BOOL_POLYGON* p = c->polygons; p; p = p->next) {
    for (double& k : p->plane) k = -k;
    p->flags &= uint8_t(~kBoolConvex);
    ForBoolRing(p->ring, [](BOOL_VERTEX* v) {
      for (double& k : v->normal) k = -k;
    });
  }
  return c;
}

void DropCoplanarPolygons(BOOL_SOLID* s) {
  if (!s) return;
  BOOL_POLYGON** link = &s->polygons;
  while (BOOL_POLYGON* p = *link) {
    if (p->flags & kBoolCoplanar) {
      *link = p->next;
      FreeBoolPolygon(p);
    } else {
      link = &p->next;
    }
  }
}

namespace {

// The pieces of s on one side of t, without the polygons lying in a plane of t.
BOOL_SOLID* inside(BOOL_SOLID* s, BOOL_SOLID* t, BOOL_SOLID** sec) {
  BOOL_SOLID* r = BoolSolidInside(s, t, sec);
  DropCoplanarPolygons(r);
  return r;
}

BOOL_SOLID* outside(BOOL_SOLID* s, BOOL_SOLID* t, BOOL_SOLID** sec) {
  BOOL_SOLID* r = BoolSolidOutside(s, t, sec);
  DropCoplanarPolygons(r);
  return r;
}

// The inside pieces turned over, rings too (the faces of the other solid's
// cavity): the objects are built from the rings.
BOOL_SOLID* turned(BOOL_SOLID* s) {
  if (!s) return nullptr;
  BOOL_SOLID* c = BoolComplement(s);
  ReleaseBoolSolid(s);
  for (BOOL_POLYGON* p = c->polygons; p; p = p->next) InvertBoolPolygon(p);
  return c;
}

}  // namespace

// ---- the drivers -------------------------------------------------------------------

BOOL_SOLID* BoolUnion(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec) {
  return protectedDriver(
      a, b, kTrivialUnion,
      [&] {
        BOOL_SOLID* x = outside(a, b, nullptr);
        BOOL_SOLID* y = outside(b, a, sec);
        return MergeBoolSolids(x, y, BoolCoplanarFaces(a, b, kCoplanarFacesUnion));
      },
      [&] { return together(a, b); });
}

BOOL_SOLID* BoolIntersection(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec) {
  return protectedDriver(
      a, b, kTrivialEmpty,
      [&] {
        BOOL_SOLID* x = inside(a, b, nullptr);
        BOOL_SOLID* y = inside(b, a, sec);
        return MergeBoolSolids(x, y, BoolCoplanarFaces(a, b, kCoplanarFacesIntersection));
      },
      emptySolid);
}

BOOL_SOLID* BoolDifference(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec) {
  return protectedDriver(
      a, b, kTrivialDifference,
      [&] {
        BOOL_SOLID* kept = outside(b, a, nullptr);
        BOOL_SOLID* cavity = turned(inside(a, b, sec));
        return MergeBoolSolids(kept, cavity, BoolCoplanarFaces(a, b, kCoplanarFacesBMinusA));
      },
      emptySolid);
}

BOOL_SOLID* BoolInsidePieces(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec) {
  return protectedDriver(a, b, kTrivialPieces, [&] { return BoolSolidInside(a, b, sec); }, emptySolid);
}

BOOL_SOLID* BoolOutsidePieces(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec) {
  return protectedDriver(a, b, kTrivialPieces, [&] { return BoolSolidOutside(a, b, sec); }, emptySolid);
}

BOOL_SOLID* BoolSplitOutside(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec) {
  // Slot 2 of the piece table: A's pieces outside B, unreached shells by
  // containment (A whole when the solids are apart).
  return protectedDriver(a, b, kTrivialEmpty, [&] { return BoolSolidOutside(a, b, sec); }, emptySolid);
}

BOOL_SOLID* BoolSections(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID**) {
  return protectedDriver(
      a, b, kTrivialEmpty,
      [&]() -> BOOL_SOLID* {
        LinkBoolEdges(a);
        if (!a->polygons || !b->polygons || !IntersectBoolSolids(a, b)) return nullptr;
        BOOL_SOLID* s = nullptr;
        ReleaseBoolSolid(SplitBoolSolid(a, 1, 1, &s));
        return s;
      },
      []() -> BOOL_SOLID* { return nullptr; });
}

BOOL_SOLID* BoolMerge(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID**) {
  if (BOOL_SOLID* t = TrivialBoolResult(a, b, kTrivialMerge)) return t;
  return together(a, b);
}

BOOL_SOLID* RunBoolDriver(int op, BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec) {
  using Driver = BOOL_SOLID* (*)(BOOL_SOLID*, BOOL_SOLID*, BOOL_SOLID**);
  static const Driver kDrivers[kBoolDriverCount] = {BoolUnion,        BoolIntersection,  BoolDifference,
                                                    BoolInsidePieces, BoolMerge,         BoolOutsidePieces,
                                                    BoolSplitOutside, BoolSections};
  if (op < 0 || op >= kBoolDriverCount) return nullptr;
  return kDrivers[op](a, b, sec);
}

// ---- the piece table ----------------------------------------------------------------

BOOL_SOLID** FillBoolPieces(BOOL_SOLID* a, BOOL_SOLID* b) {
  clearSlots();
  if (BOOL_SOLID* t = TrivialBoolResult(a, b, kTrivialEmpty)) {
    gBoolPieces[0] = t;
    return gBoolPieces;
  }
  return BoolGuarded(
      [&]() -> BOOL_SOLID** {
        gBoolPieces[0] = inside(a, b, nullptr);
        gBoolPieces[2] = outside(a, b, nullptr);
        gBoolPieces[1] = inside(b, a, nullptr);
        gBoolPieces[3] = outside(b, a, &gBoolPieces[4]);
        gPieceFaces[kFacesIntersection] = BoolCoplanarFaces(a, b, kCoplanarFacesIntersection);
        gPieceFaces[kFacesUnion] = BoolCoplanarFaces(a, b, kCoplanarFacesUnion);
        gPieceFaces[kFacesAMinusB] = BoolCoplanarFaces(b, a, kCoplanarFacesBMinusA);
        gPieceFaces[kFacesBMinusA] = BoolCoplanarFaces(a, b, kCoplanarFacesBMinusA);
        return gBoolPieces;
      },
      []() -> BOOL_SOLID** {
        clearSlots();
        return nullptr;
      });
}

BOOL_SOLID* CombineBoolPieces(int i, int j, BOOL_SOLID** sections) {
  auto slot = [](int k) { return k >= 0 && k < kBoolPieceSlots ? gBoolPieces[k] : nullptr; };
  if (sections) *sections = gBoolPieces[4];
  if (!slot(i)) i = -1;
  if (!slot(j)) j = -1;
  // Regions and slots are taken: the table gives each solid once.
  auto take = [](BOOL_SOLID*& s) {
    BOOL_SOLID* t = s;
    s = nullptr;
    return t;
  };
  if (i > j) std::swap(i, j);
  if (i == -1 || j == 4) {
    const int k = i == -1 ? j : i;
    return k >= 0 && k <= 3 ? take(gBoolPieces[k]) : nullptr;
  }
  // Both in 0..3.  The regions of the operation the pair stands for.
  BOOL_SOLID* faces = nullptr;
  if (i == 0 && j == 1) faces = take(gPieceFaces[kFacesIntersection]);
  else if (i == 2 && j == 3) faces = take(gPieceFaces[kFacesUnion]);
  else if (i == 1 && j == 2) faces = take(gPieceFaces[kFacesAMinusB]);
  else if (i == 0 && j == 3) faces = take(gPieceFaces[kFacesBMinusA]);
  if (i + j == 3) {
    // {1, 2}: A's pieces outside B with B's pieces inside A turned over;
    // {0, 3}: B's outside with A's inside turned over.
    BOOL_SOLID* cavity = turned(take(gBoolPieces[i]));
    return MergeBoolSolids(take(gBoolPieces[j]), cavity, faces);
  }
  BOOL_SOLID* first = take(gBoolPieces[i]);
  return MergeBoolSolids(first, take(gBoolPieces[j]), faces);
}
