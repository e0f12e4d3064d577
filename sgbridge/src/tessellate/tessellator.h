// The polygon tessellator: one planar polygon in 3D (an outer contour and
// hole contours) into triangle strips, delivered through callbacks.
#pragma once

struct TESS_VERTEX {
  TESS_VERTEX* next;
  TESS_VERTEX* prev;
  float x, y, z;
  void* data;  // the caller's, handed back unchanged
};

struct TESS_CONTOUR {
  TESS_CONTOUR* next;
  TESS_CONTOUR* prev;
  int kind;  // kTessExterior, kTessInterior, 0 after a bad kind
  int orientation;  // kTessClockwise, kTessCounterClockwise, kTessUnknown
  TESS_VERTEX* first;
  TESS_VERTEX* last;
  int count;
};

using TessCallback = void (*)();

// A block of vertex records (capacity of them follow the header); a
// tessellator keeps its blocks from one polygon to the next.
struct TESS_VERTEX_BLOCK {
  TESS_VERTEX_BLOCK* next;
  int capacity;
  int used;
  TESS_VERTEX* vertices() { return reinterpret_cast<TESS_VERTEX*>(this + 1); }
};
static_assert(sizeof(TESS_VERTEX_BLOCK) % alignof(TESS_VERTEX) == 0, "records follow the header aligned");

struct TESS_OBJECT {
  void (*begin)(int);
  TessCallback suppress;  // while set, EndPolygon emits nothing
  void (*vertex)(void*);
  void (*end)();
  TessCallback unused;
  void (*strip)(int length, const int* vertices, void** table);
  TESS_CONTOUR* first;
  TESS_CONTOUR* last;
  int contours;
  int error;  // 0: none; while set, polygon input is ignored
  TESS_VERTEX_BLOCK* blocks;  // all vertex blocks, oldest first
  TESS_VERTEX_BLOCK* filling;  // the block new vertices go to (null: none yet)
};

// Callback ids.
constexpr int kTessBegin = 100;
constexpr int kTessVertex = 101;
constexpr int kTessEnd = 102;
constexpr int kTessUnused = 103;
constexpr int kTessSuppress = 104;
constexpr int kTessStrip = 105;
// Contour kinds and orientations.
constexpr int kTessInterior = 122;
constexpr int kTessExterior = 123;
constexpr int kTessClockwise = 120;
constexpr int kTessCounterClockwise = 121;
constexpr int kTessUnknown = 124;
// Error codes.
constexpr int kTessUnknownError = 1;
constexpr int kTessMissingEnd = 151;
constexpr int kTessMissingBegin = 152;
constexpr int kTessBadValue = 900;
constexpr int kTessNoMemory = 902;

TESS_OBJECT* CreateTessellator();
void DestroyTessellator(TESS_OBJECT* tess);
void SetTessCallback(TESS_OBJECT* tess, int id, TessCallback fn);
void BeginPolygon(TESS_OBJECT* tess);
void StartContour(TESS_OBJECT* tess, int kind);
void AddTessVertex(TESS_OBJECT* tess, const float point[3], void* data);
// Projects, triangulates and emits the strips through the callbacks, then
// frees the contours and clears the error code.  A lone outline that is
// strictly convex comes out as one strip of all its vertices.
void EndPolygon(TESS_OBJECT* tess);
// Tests: whether EndPolygon takes a lone outline that is strictly convex in
// its plane as one strip zigzagging down from its top vertex (the default),
// or sends every polygon through the trapezoidation triangulator.
void SetConvexStrips(bool on);
// Reports an error ("Triangulation") and records it in tess (when given).
void Triangulation(int code, TESS_OBJECT* tess);
