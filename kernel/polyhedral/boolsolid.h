// Polygon solids: the records the mesh booleans, the punch and the
// hidden-line removal work on, their pools, their geometry on doubles, the
// edge adjacency and the boolean failure exit.
//
// A solid is a list of planar polygons; a polygon is a ring of vertices.
// Vertex, polygon and solid cells come from three module-wide pools that
// live from OpenBoolPools to CloseBoolPools; cells never move and are never
// returned one by one.  Cuts, cut chains, edge tables and pointer blocks are
// heap blocks tracked from OpenBoolPools on, so that CloseBoolPools releases
// whatever a failed operation abandoned.  Everything here is module state on
// the host's single thread: nothing is re-entrant.
//
// All coordinates are doubles compared with the one tolerance EPS: two
// values are equal when their difference is below EPS, two points when every
// coordinate is.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "geokern/types.h"
#include "layer_foundation.h"

// ---- records ----------------------------------------------------------------

struct BOOL_POLYGON;

// Vertex flags: they describe the edge leaving the vertex.
constexpr uint8_t kBoolBridgeEdge = 0x01;  // made by hole bridging or a coplanar merge
constexpr uint8_t kBoolWasCutRing = 0x10;  // on the ring of a cut polygon when the split started

struct BOOL_VERTEX {
  BOOL_VERTEX* next;     // circular in a ring, null-terminated in an open chain
  BOOL_POLYGON* across;  // polygon across the edge to next; null while unlinked or on a border
  double point[3];
  double normal[3];      // all within EPS of 0: still to be interpolated
  uint8_t tag;           // carried by copies, never read here
  uint8_t flags;
  int32_t edgeTag;       // hidden-line code only; copies do not carry it
};

// Polygon flags.
constexpr uint8_t kBoolConvex = 0x01;
constexpr uint8_t kBoolBoxValid = 0x02;
constexpr uint8_t kBoolPlaneSet = 0x04;
constexpr uint8_t kBoolCopyMark = 0x08;  // only while CopyBoolPolygonsLinked runs
constexpr uint8_t kBoolWhole = 0x10;
constexpr uint8_t kBoolKept = 0x20;
constexpr uint8_t kBoolWorkMark = 0x40;
constexpr uint8_t kBoolCoplanar = 0x80;

struct BOOL_POLYGON {
  BOOL_POLYGON* next;
  void* cuts;          // BOOL_CUT list, replacement polygons or CUT_CHAIN list, by phase
  double plane[4];     // a x + b y + c z + d = 0, (a, b, c) the outward unit normal
  double boxMin[3];    // valid while kBoolBoxValid is set
  double boxMax[3];
  BOOL_VERTEX* ring;   // the first vertex
  uint8_t tag;         // carried by copies, never read here
  uint8_t flags;
  GEN3D* source;       // object the polygon came from; copies do not carry it
};

// Solid kinds.
constexpr unsigned kBoolVolume = 0;    // polygons bounding volumes
constexpr unsigned kBoolContours = 1;  // open contours: each ring is a polyline

struct BOOL_SOLID {
  BOOL_SOLID* next;  // hidden-line chain; never read or set by the kernel
  uint8_t refCount;  // 1 when made, never below 1
  unsigned kind : 2;
  BOOL_POLYGON* polygons;
};

// One segment along which a polygon is crossed by a polygon of the other
// solid.  A tracked heap block.
struct BOOL_CUT {
  double a[3];
  double b[3];
  BOOL_VERTEX* edgeA;  // ring vertex whose outgoing edge holds a; null when a is inside
  BOOL_VERTEX* edgeB;
  BOOL_POLYGON* other;
  int32_t plusCount;
  int32_t minusCount;
  BOOL_CUT* next;
};

// A chain of cuts joined end to start.  A tracked heap block.
struct CUT_CHAIN {
  BOOL_CUT* cuts;
  BOOL_CUT* mark;
  CUT_CHAIN* next;
};

// Cells per pool chunk while the pool is small; a pool past a few megabytes
// takes chunks of megabytes, on huge pages where the system has them.
constexpr int kBoolVerticesPerChunk = 400;
constexpr int kBoolPolygonsPerChunk = 100;
constexpr int kBoolSolidsPerChunk = 5;

// ---- pools and tracked blocks ------------------------------------------------

// Creates the three pools and starts a new set of tracked blocks.  Pools
// already open are forgotten, not freed (they may belong to a tool that has
// ended); operations never nest.
void OpenBoolPools();
// Frees the three pools with every cell, and every tracked block still
// alive.  Nothing happens when no pools are open.
void CloseBoolPools();

// The hidden-line piece pool, a fourth pool of cells of cellSize bytes
// (an open one is freed first); CloseBoolPools frees it too.
void OpenBoolPiecePool(size_t cellSize, int cellsPerChunk);
void* BoolPieceCell();
// Frees the piece pool with every cell; nothing happens when none is open.
void CloseBoolPiecePool();

// Blocks from this size on start on a huge page and are advised onto huge
// pages: the first touch of each fresh 4 KiB page costs a fault.
constexpr size_t kBoolHugeBlockBytes = size_t(4) << 20;

// A zero-filled block of count * size bytes (Alloc), tracked until
// BoolFreeBlock or CloseBoolPools.  Null when count or size is 0.
void* BoolAllocBlock(int count, int size);
// Resizes a tracked block (null: a new one); the tail is not cleared.
void* BoolReallocBlock(void* block, int size);
// Releases a tracked block; null is accepted.
void BoolFreeBlock(void* block);
// Tracked blocks alive, for tests.
long BoolTrackedBlocks();

constexpr size_t kBoolHugePage = geokern::kHugePageBytes;

// The allocator of the scratch arrays that span whole solids: large arrays
// are whole huge pages, neither zero-filled nor tracked (their vectors free
// them as a failure unwinds), small ones come from the heap.
template <class T>
struct BoolScratchAllocator {
  using value_type = T;
  BoolScratchAllocator() = default;
  template <class U>
  BoolScratchAllocator(const BoolScratchAllocator<U>&) {}
  static bool large(size_t n) { return n * sizeof(T) >= kBoolHugeBlockBytes; }
  static size_t pages(size_t n) { return (n * sizeof(T) + kBoolHugePage - 1) & ~(kBoolHugePage - 1); }
  T* allocate(size_t n) {
    if (!large(n)) return std::allocator<T>().allocate(n);
    if (n > SIZE_MAX / sizeof(T) - kBoolHugePage) throw std::bad_array_new_length();
    void* p = ::operator new(pages(n), std::align_val_t(kBoolHugePage));
    geokern::adviseHugePages(p, pages(n));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (large(n)) ::operator delete(p, pages(n), std::align_val_t(kBoolHugePage));
    else std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const BoolScratchAllocator&, const BoolScratchAllocator&) { return true; }
};

template <class T>
using BoolScratch = std::vector<T, BoolScratchAllocator<T>>;

// ---- constructors, counts and copies ----------------------------------------

BOOL_VERTEX* NewBoolVertex(uint8_t tag, uint8_t flags, BOOL_POLYGON* across, BOOL_VERTEX* next);
BOOL_POLYGON* NewBoolPolygon(uint8_t tag, uint8_t flags, BOOL_VERTEX* ring, BOOL_POLYGON* next);
BOOL_SOLID* NewBoolSolid();
// A solid of kind 0 holding the list; the second argument is not read.
BOOL_SOLID* BoolSolidFromPolygons(BOOL_POLYGON* list, int ignored = 0);
// Unlink a cell (next = null); nothing goes back to the pool.  Null ignored.
void FreeBoolVertex(BOOL_VERTEX* v);
void FreeBoolPolygon(BOOL_POLYGON* p);
// Gives up the solid's polygon list.
void FreeBoolSolid(BOOL_SOLID* s);
// Decrements a count of 2 or more; at 1 gives up the polygons, count stays 1.
void ReleaseBoolSolid(BOOL_SOLID* s);

// Copy of a ring (stays a ring) or an open chain (stays open): tag, flags,
// point and normal; across null (or copied unchanged for the linked form).
BOOL_VERTEX* CopyBoolRing(const BOOL_VERTEX* v);
BOOL_VERTEX* CopyBoolRingLinked(const BOOL_VERTEX* v);
// Copy of a polygon list: rings, flags (box flag cleared) and plane; no cuts,
// no source.  Null for null.
BOOL_POLYGON* CopyBoolPolygons(const BOOL_POLYGON* list);
// Deep copy of a solid's polygon list whose `across` links point to the
// copies (null where they pointed outside the list); flags, plane, box and
// cuts copied.  Null for a solid without polygons.
BOOL_POLYGON* CopyBoolPolygonsLinked(const BOOL_SOLID* solid);
// Gives `to`, a copy of `from`, a copy of from's cuts with their ring
// vertices moved to the matching vertices of to's ring.
void CopyBoolCuts(const BOOL_POLYGON* from, BOOL_POLYGON* to);
// The copy of `old` in a table of n (old, new) pairs; null when absent.
BOOL_POLYGON* MapBoolPolygon(const BOOL_POLYGON* old, BOOL_POLYGON* const* table, int n);
BOOL_SOLID* DuplicateBoolSolid(const BOOL_SOLID* s);
// dst gets a CopyBoolPolygons copy of src's polygons and src's kind (a new
// solid when dst is null; dst keeps its count).  dst == src: dst at once.
BOOL_SOLID* CopyBoolSolid(BOOL_SOLID* dst, const BOOL_SOLID* src);
BOOL_POLYGON* AppendBoolPolygons(BOOL_POLYGON* first, BOOL_POLYGON* second);

// ---- cuts and chains ---------------------------------------------------------

// Open chain a0, b0, b1, ... through a chain of cuts (n cuts: n + 1 vertices).
BOOL_VERTEX* ChainFromBoolCuts(const BOOL_CUT* cuts);
// Ring through a closed chain of cuts; null under three vertices.
BOOL_VERTEX* RingFromBoolCuts(const BOOL_CUT* cuts);
// Copy in the opposite order, point and normal only.
BOOL_VERTEX* ReverseBoolRing(const BOOL_VERTEX* v);
// Pushes a CUT_CHAIN holding a copy of the cuts (ends, edges, other) onto
// the front of *list.
void SaveBoolChain(const BOOL_CUT* cuts, CUT_CHAIN** list);
void FreeBoolCuts(BOOL_CUT* cuts);
void FreeBoolChains(CUT_CHAIN* list);

// ---- utilities ---------------------------------------------------------------

void POINT3D_2_BoolPoint(const POINT3D* p, double out[3]);
void BoolPoint_2_POINT3D(const double in[3], POINT3D* out);
// Vertices of a circular ring (at least 1).
int BoolRingCount(const BOOL_VERTEX* ring);
// New polygon whose ring holds the n (>= 1) points in order, in front of
// next; with withPlane, SetBoolPolygonPlane is applied.
BOOL_POLYGON* BoolPolygonFromPoints(const double pts[][3], int n, BOOL_POLYGON* next, int withPlane);
// Unit Newell normal; 0 under three cells or for a degenerate ring.
int BoolRingNormal(const BOOL_VERTEX* ring, double n[3]);
// Plane from the ring, flag kBoolPlaneSet; BoolFail on a degenerate ring.
BOOL_POLYGON* SetBoolPolygonPlane(BOOL_POLYGON* p);
// Reverses the ring in place; each vertex takes the tag and flags of its
// new successor (the bytes describe the leaving edge).
void InvertBoolPolygon(BOOL_POLYGON* p);
BOOL_POLYGON* LastBoolPolygon(BOOL_POLYGON* list);
BOOL_POLYGON* BoolPolygonBefore(BOOL_POLYGON* list, const BOOL_POLYGON* stop);
// Divides v by its length when that is at least EPS.
void NormalizeBoolVector(double v[3]);

// The host's progress display while it lives, when the host has one: a
// temporary message of the text, counted over total steps.
class BoolProgress {
 public:
  BoolProgress(const char* text, int total, int last);
  ~BoolProgress();
  BoolProgress(const BoolProgress&) = delete;
  BoolProgress& operator=(const BoolProgress&) = delete;
  void step(int i) const;

 private:
  bool shown_;
};

// Matrices: 16 doubles, row-major, applied to row vectors (x, y, z, 1) · M.
void BoolIdentityMatrix(double m[16]);
// out = in · m divided by w (w exactly 0 counts as 1e-6); out may be in.
void BoolTransformPoint(double out[3], const double in[3], const double m[16]);
// 1 and the inverse, or 0 for a singular matrix; inv may be m.
int BoolInvertMatrix(const double m[16], double inv[16]);

// Appends to a counted pointer block (null and last index -1 when empty).
// The block grows geometrically, its capacity implied by the last index;
// it is tracked and released with FreeBoolBlock.
void AppendBoolPointer(void* item, void*** block, int* last);
void FreeBoolBlock(void* block);

// ---- the failure exit --------------------------------------------------------

// Message ids of the failure exit: the general one, and coplanar walks that
// cannot be joined.
constexpr int kBoolFailMessage = 48899;
constexpr int kBoolCoplanarFailMessage = 49155;

// What BoolFail throws to the innermost BoolGuarded.  Nothing else catches
// it: the guard is the only place it is thrown to.
struct BoolFailure {
  const char* reason;
};

// Number of BoolGuarded calls running; BoolFail throws only when positive.
extern int gBoolGuardDepth;

// Ends the current operation: inside a BoolGuarded it throws BoolFailure to
// the innermost guard; with no guard running it takes the kernel's fatal
// path (garbyTryToRaise) with the reason, or the text of message 48899 when
// the reason is null.  Never returns.
[[noreturn]] void BoolFail(const char* reason);

// Runs body(); when BoolFail ends it, answers fallback() instead, called
// after the body's frames have unwound.  Only BoolFailure is caught: the
// kernel's fatal error (out of memory) and anything else pass through.
// Blocks the body abandoned stay tracked until CloseBoolPools.
template <class Body, class Fallback>
auto BoolGuarded(Body&& body, Fallback&& fallback) -> decltype(body()) {
  struct Depth {
    Depth() { ++gBoolGuardDepth; }
    ~Depth() { --gBoolGuardDepth; }
  };
  try {
    Depth depth;
    return std::forward<Body>(body)();
  } catch (const BoolFailure&) {
    return std::forward<Fallback>(fallback)();
  }
}

// ---- geometry on doubles -----------------------------------------------------

constexpr double kBoolTolerance = 0.0001;
// The module tolerance; kBoolTolerance unless the hidden-line pass rewrites it.
extern double EPS;
// The looser tolerance of a point's distance to a segment.
constexpr double kBoolOnSegmentTolerance = 0.001;

constexpr double kBoolInfinity = std::numeric_limits<double>::infinity();

double BoolDot(const double u[3], const double v[3]);
double BoolLength(const double v[3]);
void BoolNormalize(double v[3]);
void BoolCross(double out[3], const double u[3], const double v[3]);
double BoolDistance(const double p[3], const double q[3]);

void BoolFootOnLine(const double p[3], const double o[3], const double d[3], double out[3]);
double BoolDistanceToLine(const double p[3], const double o[3], const double d[3]);
// Line o + t d against a plane: 0 when parallel (out, t untouched), else 1
// with t snapped to 0 or 1 within EPS.
int BoolLinePlane(const double o[3], const double d[3], const double plane[4], double out[3], double* t);
// The same for the segment t in [0, 1], widened by EPS.
int BoolSegmentPlane(const double o[3], const double d[3], const double plane[4], double out[3], double* t);
int BoolClosestPoints(const double p1[3], const double d1[3], const double p2[3], const double d2[3], double out1[3],
                      double* t1, double out2[3], double* t2);
// Frame of a plane of normal n: (p·v, p·u, p·n̂); counter-clockwise about n
// stays counter-clockwise in (x, y).
void BoolPlaneFrame(double m[16], const double n[3]);

// 1 on a, 2 on b, 3 on the inside within 0.001, else 0.
int BoolPointOnSegment(const double p[3], const double a[3], const double b[3]);
// 2 level within EPS on axis k, 1 when p[k] <= q[k], else 3.
int BoolCompareAxis(const double p[3], const double q[3], int k);
int BoolOutsideSpan(const double p[3], const double q[3], const double seg[2][3]);
int BoolRingOnSide(const BOOL_VERTEX* v, const BOOL_POLYGON* polygon, int side);
int BoolRingsDiffer(const BOOL_VERTEX* r1, const BOOL_VERTEX* r2);
// Crossings of the ray from q along axis k (0 or 1) with a ring flat in (x,
// y); a point on the boundary counts.  Odd: inside.
int BoolCrossings(const BOOL_POLYGON* polygon, const double q[3], int k);
int BoolPointCrossings(const BOOL_POLYGON* polygon, const double q[3], int k);
// 0 off the boundary, 1 on one edge, 2 along a straight run of edges.
int BoolLocateOnBoundary(const double p[3], const double q[3], const BOOL_POLYGON* polygon, BOOL_VERTEX** first,
                         BOOL_VERTEX** last);

// ---- boxes, adjacency, clean-up ---------------------------------------------

// The ring's box unless kBoolBoxValid is set; sets it.
void BoolPolygonBox(BOOL_POLYGON* p);
// Sets `across` on every vertex; 1 when every edge found an exact twin.
// Kind 1 solids are left alone and give 1.
int LinkBoolEdges(BOOL_SOLID* s);
// Removes repeated consecutive vertices and drops rings under three.
void CleanBoolRings(BOOL_POLYGON** list);

// ---- warped polygons and vertex normals --------------------------------------

// 1 when some corner of p's ring turns about an axis other than p's plane
// normal or its opposite; 0 for rings of fewer than four vertices.
int IsBoolPolygonWarped(BOOL_POLYGON* p);
// A new list of triangles covering p (the last triangle first), each corner
// with the point and normal of the ring vertex it comes from, tags and flags
// zero.  Null when the triangulation fails: no triangle, or triangles whose
// summed vector area differs from the ring's Newell vector by more than the
// slivers the triangulation drops can account for.
BOOL_POLYGON* TriangulateBoolPolygon(BOOL_POLYGON* p);

// Gives every vertex of the pieces whose normal is still zero a normal
// blended along the source edge it lies on, or the source's plane normal.
void InterpolateBoolNormals(BOOL_POLYGON* pieces, BOOL_POLYGON* source);
void InterpolateVertexNormal(BOOL_VERTEX* v, BOOL_POLYGON* source);
int IsOnBoolSegment(const BOOL_VERTEX* a, const BOOL_VERTEX* p, const BOOL_VERTEX* b);
// Normal of v from a's and b's, the nearer end weighing more.
void BlendVertexNormal(BOOL_VERTEX* v, const BOOL_VERTEX* a, const BOOL_VERTEX* b);
void BlendNormalAt(const double p[3], double out[3], const BOOL_VERTEX* a, const BOOL_VERTEX* b);

// ---- intersection of two solids ----------------------------------------------

// Passes so far; each pass sweeps along axis (counter mod 3) and bumps it.
extern int gBoolSweepCounter;
// Test seam: nonzero makes the intersection scan every polygon of T from
// the first for each polygon of S instead of keeping a window.
extern int gBoolFullScan;

// Puts on every polygon A of s the cuts along which polygons of t cross it
// (A's `cuts`, a BOOL_CUT list) and flags coplanar pairs kBoolCoplanar (the
// flag is cleared on every other polygon of both).  Polygons of either solid
// that are not flat and overlap the other are first replaced by triangles,
// after which s is linked again; a polygon whose triangulation fails is cut
// whole.  Both lists end sorted along the last sweep axis.  Both solids hold
// polygons; t's `cuts` are null or cut lists.  1 when some polygon got a cut.
int IntersectBoolSolids(BOOL_SOLID* s, BOOL_SOLID* t);
// Clears kBoolCoplanar, computes the boxes and sorts by boxMin[axis].
void SortBoolPolygons(BOOL_SOLID* s, int axis);
// Frees the cut lists of the polygon and every one after it.
void ClearBoolCuts(BOOL_POLYGON* list);
// Replaces every polygon whose `cuts` holds a list of polygons by that list.
void ReplaceBoolPolygons(BOOL_SOLID* s);
// Marks a coplanar pair, or adds at most one cut of b to a.
void BoolCutPolygons(BOOL_POLYGON* a, BOOL_POLYGON* b);
// The part inside a of the segment seg where b crosses a's plane, or null.
// Unlinks a from its neighbour across an edge lying along the segment.
BOOL_CUT* BoolClipToPolygon(BOOL_POLYGON* a, BOOL_POLYGON* b, const double seg[2][3]);

// ---- cut chains ---------------------------------------------------------------

// One end of an open chain, keyed by its position along the boundary.
struct CHAIN_END {
  double key;
  CUT_CHAIN* chain;
  CHAIN_END* next;
};

// Edge relations of a cut to a polygon's edge (BoolCutOnEdge).
constexpr int kCutInsideEdge = 0;
constexpr int kCutIsEdge = 1;
constexpr int kCutIsEdgeReversed = 2;
constexpr int kCutFromStartOrToEnd = 4;
constexpr int kCutFromEndOrToStart = 8;

// Takes p's cuts (p's `cuts` becomes null) and joins them into closed and
// open chains, after removing the cuts that run along p's boundary.
void ChainBoolCuts(BOOL_POLYGON* p, CUT_CHAIN** closed, CUT_CHAIN** open);
// Drops the open chains that do not divide p, runs the others along p's
// boundary and puts them in nesting order.
void OrderBoolChains(BOOL_POLYGON* p, CUT_CHAIN** open);
int BoolCutOnEdge(const double a[3], const double b[3], const BOOL_POLYGON* p, int* kind);
int BoolCutsOnEdges(const BOOL_CUT* cuts, const BOOL_POLYGON* p, int* exact);
int DropEdgeCuts(CUT_CHAIN* chain, const BOOL_POLYGON* p, int mask);
void ReverseCut(BOOL_CUT* c);
void ReverseBoolChain(CUT_CHAIN* chain);
BOOL_CUT* TakeCutAt(const double point[3], BOOL_CUT** list);
void UnlinkCut(BOOL_CUT* c, BOOL_CUT** list);
void PushChain(CUT_CHAIN* chain, CUT_CHAIN** list);
void MergeCollinearCuts(CUT_CHAIN* chain);
// The end's key (ring index of edge v plus the fraction along it); inserts
// the end into *ends, kept in descending key order.
double BoolBoundaryKey(CHAIN_END** ends, CHAIN_END* end, const double point[3], const BOOL_VERTEX* v,
                       const BOOL_POLYGON* p);

// ---- ring helpers of the splitting code --------------------------------------------

// Equal within EPS in every coordinate.
inline bool BoolSamePoint(const double a[3], const double b[3]) {
  for (int k = 0; k < 3; ++k)
    if (!(a[k] - b[k] < EPS && b[k] - a[k] < EPS)) return false;
  return true;
}

// Calls fn on every vertex of a ring (or open chain) from `ring`, reading
// each next link before the call, so that fn may relink the vertex.
template <class Fn>
void ForBoolRing(BOOL_VERTEX* ring, Fn&& fn) {
  BOOL_VERTEX* v = ring;
  if (v) do {
      BOOL_VERTEX* next = v->next;
      fn(v);
      v = next;
    } while (v && v != ring);
}

// The last vertex of an open chain.
inline BOOL_VERTEX* BoolChainEnd(BOOL_VERTEX* v) {
  while (v->next) v = v->next;
  return v;
}

// ---- holes and islands ----------------------------------------------------------

// A closed chain of a piece and the box, in the piece's plane frame, of the
// `a` ends of its cuts.
struct HOLE_BOX {
  CUT_CHAIN* chain;
  double boxMin[3];
  double boxMax[3];
};

// A node of the nesting tree of closed chains; the root (no chain, no box)
// stands for the piece itself.  `children` is a tracked block of `count`
// nodes.
struct HOLE_NODE {
  CUT_CHAIN* chain;
  HOLE_BOX* box;
  int32_t count;
  HOLE_NODE* children;
};

// Turns piece Q and its closed chains `holes` into polygons: on side 1 the
// top-level loops become holes of Q bridged into its ring, on side 0 they
// become polygons of their own; nested loops alternate.  Answers how many
// polygons, from Q (from the one after Q when Q is marked kBoolWorkMark,
// rejected), hold the result; each holds a ring, is kept (kBoolKept) and
// lies back in Q's plane.  The chains are freed.  BoolFail when the plane's
// frame cannot be inverted.
int BoolMakeHoles(BOOL_POLYGON* q, CUT_CHAIN* holes, int side);
void InsertHoleTree(HOLE_NODE* node, CUT_CHAIN* chain, HOLE_BOX* box);
// The loops below `node` become polygons (each with its child loops bridged
// in as holes), inserted after *current (or taken by *current while it has
// no ring); *count grows by one per polygon.
void MarkHoleTree(HOLE_NODE* node, BOOL_POLYGON** current, int* count);
// Joins hole ring h into ring o (both flat in x and y) by two bridge edges
// flagged kBoolBridgeEdge, or splices it where they touch.  1, or 0 when h
// is o reversed or no point of o lies along +x from h's rightmost vertex.
int BridgeHole(BOOL_VERTEX* h, BOOL_VERTEX* o);
// The vertex of o from which a bridge to p leaves: the nearest point of o
// along +x from p, made a vertex of its own (o gains one or two vertices).
// Null when the ray meets nothing.
BOOL_VERTEX* BridgeTarget(BOOL_VERTEX* o, const double p[3]);
void FreeHoleTree(HOLE_NODE* node);

// ---- splitting and classification ---------------------------------------------

// S's pieces on one side of the solid whose cuts S's polygons carry (side 0
// inside, side 1 outside), as a new solid owning S's kept polygon cells and
// the new pieces.  S's list reads as an uncut copy of itself (what
// CopyBoolPolygons makes of it): the polygons the result owns, and those
// that were cut, are copies, and the other cells stay in S, their flags
// restored and their links cleared.  With wantSections, *sections receives
// a solid of kind 1 holding each cut chain as an open contour.  BoolFail
// when a chain has no start or end on its polygon; S is then as after a
// split that kept nothing.
BOOL_SOLID* SplitBoolSolid(BOOL_SOLID* s, int side, int wantSections, BOOL_SOLID** sections);
// S's pieces inside / outside T.  S is linked, intersected with T and split.
// Shells of S that no cut reaches are kept whole on the side where a point
// of theirs lies when T is closed (every edge linked; T's links are set
// when such a shell exists), or, when T is one flat sheet (a cutting plane),
// on the side of its plane where such a point lies (inside: behind the
// normal).  With any other open T they are dropped, and when nothing crosses
// at all the inside is null and the outside a copy of S.
// Null for an empty side when nothing crosses; sections as SplitBoolSolid
// (null when nothing crosses).
BOOL_SOLID* BoolSolidInside(BOOL_SOLID* s, BOOL_SOLID* t, BOOL_SOLID** sections);
BOOL_SOLID* BoolSolidOutside(BOOL_SOLID* s, BOOL_SOLID* t, BOOL_SOLID** sections);
// Cuts p along its first open chain c (cuts freed): p keeps the part of its
// ring from the chain's end on to its start, and the other part is answered
// as a new polygon when it lies on the wanted side of the crossing polygon.
// *status is 1 when the chain lies on p's own edges.
BOOL_POLYGON* SplitBoolPolygon(BOOL_POLYGON* p, CUT_CHAIN* c, int side, int* status);
// A solid of kind 1 with one open contour per chain; frees the chains.
BOOL_SOLID* BoolSectionsSolid(CUT_CHAIN* saved);
// Pushes the `across` polygon of every vertex of q carrying kBoolWasCutRing.
void PushAcross(BOOL_POLYGON* q, BOOL_POLYGON*** stack, int* top);
void ClearAcross(BOOL_VERTEX* ring);
// Parity of the crossings of a ray from p with the polygons of s: 1 when p
// lies inside a closed s.
int BoolSolidContains(const BOOL_SOLID* s, const double p[3]);
// A point inside p: the centroid of its first corner that turns with its
// plane.
void BoolPolygonInnerPoint(const BOOL_POLYGON* p, double out[3]);

// ---- coplanar polygons -----------------------------------------------------------

// One crossing of an edge of P with an edge of Q.  A tracked heap block.
struct BOOL_CROSSING {
  BOOL_CROSSING* next;
  BOOL_VERTEX* vertexP;  // start of P's edge
  BOOL_VERTEX* vertexQ;
  double posP;           // edge index from P's first vertex plus the fraction along it
  double posQ;
  double point[3];
  double normal[3];
};

// Operations of BoolCoplanarPolygons.
constexpr int kCoplanarUnion = 1;
constexpr int kCoplanarIntersection = 2;
constexpr int kCoplanarDifference = 3;  // P minus Q

// Union, intersection or difference of two polygons flat in x and y and
// counter-clockwise there, as a list of new closed polygons; null for an
// empty answer, and for every op when P and Q neither cross nor nest.
// BoolFail for an unknown op, for crossings that yield no walk and for
// walks that cannot be closed (message 49155).
BOOL_POLYGON* BoolCoplanarPolygons(BOOL_POLYGON* p, BOOL_POLYGON* q, int op);
// Crossings of P's edges with Q's; null when there are fewer than two.
BOOL_CROSSING* BoolCrossingsOf(BOOL_POLYGON* p, BOOL_POLYGON* q);
void SortCrossings(BOOL_CROSSING** list, int byP);
// The stretches of A's boundary between consecutive crossings that run
// outside (outside 1) or inside the other polygon, as open walks.
BOOL_POLYGON* WalkCoplanar(BOOL_POLYGON* a, BOOL_CROSSING** crossings, int alongP, int outside);
BOOL_POLYGON* JoinWalks(BOOL_POLYGON* first, BOOL_POLYGON* second);
BOOL_POLYGON* ReverseWalks(BOOL_POLYGON* list);
// Makes Q (reversed) a hole of P through two bridge edges between their
// rightmost vertices; Q gives up its ring.  Answers P.
BOOL_POLYGON* MergeCoplanarHole(BOOL_POLYGON* p, BOOL_POLYGON* q);

// ---- coplanar intersection through the contour booleans --------------------------

struct POLYAREA;
// The intersection of two coplanar polygons computed by the contour
// booleans in their plane's frame, as new polygons (p's plane) back in
// place; null when empty, and null with the last error set when the
// polygons have no plane or their frame is degenerate.  Every area made on
// the way is released; p and q are not changed.
BOOL_POLYGON* ClipCoplanarBoolPolygons(BOOL_POLYGON* p, BOOL_POLYGON* q);
// A contour area through p's ring, walked once round; null when invalid in
// x and y.
POLYAREA* BoolPolygon_2_POLYAREA(BOOL_POLYGON* p);
// A contour area through the points in order (x and y; z is not read);
// null when invalid.
POLYAREA* BoolPoints_2_POLYAREA(std::vector<POINT3D>& pts);
BOOL_VERTEX* BoolPolygonRing(BOOL_POLYGON* p);
BOOL_VERTEX* BoolVertexNext(BOOL_VERTEX* v);
POINT3D* BoolVertex_2_POINT3D(POINT3D* out, const BOOL_VERTEX* v);

// ---- convexification ----------------------------------------------------------------

// Replaces every polygon of s that is not convex by convex pieces (kind 1
// solids are left alone), with progress.  The solid is linked once; pieces
// keep mutual `across` links with each other and with the polygons around,
// which gain a vertex where a cut ends inside a shared edge.  Cut edges
// carry kBoolBridgeEdge.
void ConvexifyBoolSolid(BOOL_SOLID* s);
// 1 (flag kBoolConvex set) when no corner turns against the others about the
// plane's normal; a ring turning against the normal is then reversed.  0
// (flag cleared) otherwise.
int BoolIsConvex(BOOL_POLYGON* p);
// The convex pieces of p (a new list, each flagged convex); p's neighbours
// link to the pieces, p keeps its ring.
BOOL_POLYGON* BoolSplitConcave(BOOL_POLYGON* p);
// Splits q along the extension of v's edge beyond the reflex corner v->next
// into *a and *b (q gives up its ring); 0 when the extension meets no edge.
int BoolSplitAt(BOOL_POLYGON* q, BOOL_VERTEX* v, BOOL_POLYGON** a, BOOL_POLYGON** b);
// The first edge of q the ray from r along d meets (hit: the point on it);
// null for none.
BOOL_VERTEX* BoolRayHit(BOOL_POLYGON* q, BOOL_VERTEX* r, const double d[3], double hit[3]);
// Makes p's ring turn positively about its plane's normal; the plane stays,
// and tags, flags and links move with their edges.
void BoolOrientRing(BOOL_POLYGON* p);
// 1 when v's point equals a vertex of p's ring within EPS.
int BoolPointInRing(const BOOL_VERTEX* v, const BOOL_POLYGON* p);
void CopyPoint3D(POINT3D* dst, const POINT3D* src);

// ---- objects to solids and back ---------------------------------------------------

// The view's eye in hidden-line view space, set by each hidden-line conversion.
extern POINT3D gHiddenEye;

// A new solid with the polygons of every shape (one per facet, in front of
// the list: the last facet first) and the open contours of every curve of
// the tree (a closed curve repeats its first point; then the solid is of
// kind 1).  hiddenMode 0, the booleans and the punch: each object's working
// copy is cleaned and its facets made convex; a tree holding both curves and
// shapes is refused (null, last error set); curves of under two points give
// nothing.  hiddenMode 1: the objects hold view-space points and are copied
// as they are, a closed shape loses its facets turned away from the eye,
// and every vertex carries the tag of the object's edge leaving it.
// Polygons carry the leaf object they came from in `source`.
BOOL_SOLID* GEN3D_2_BOOL_SOLID(GEN3D* tree, int hiddenMode);
void AddTreeToBoolSolid(GEN3D* tree, BOOL_SOLID* s, int hiddenMode);
void AddREP3DToBoolSolid(GEN3D* obj, BOOL_SOLID* s, int hiddenMode);
// A polygon through the facet's points in front of next; null for a facet of
// under three points, without a plane, or culled.  With tagsOf, each vertex
// gets the tag of the edge of edgeRow (facet-to-edge row) leaving it.
BOOL_POLYGON* BoolPolygonFromFacet(const int* facet, const POINT3D* points, const REP3D* tagsOf, const int* edgeRow,
                                   BOOL_POLYGON* next, bool cull);
// Whether a facet of view-space normal n is turned away from the eye: view
// space looks along -z in both kinds of view.
bool IsCulledFacet(const POINT3D* points, const int* facet, const POINT3D& n);

// Perspective view depth: z' = kHiddenDepthScale / w for a clip w above
// kHiddenMinW; a point at or behind that guard maps to (0, 0, 0).
constexpr double kHiddenDepthScale = 100000;
constexpr double kHiddenMinW = 0.0001;
// A world point in hidden-line view space under the current view: x and y
// -1..1 across the viewport, x right and y down the window, z growing
// towards the eye (a mirror of space in both kinds of view).  Orthographic
// codes outside 1-4 and 11-14 leave the point as it is (callers refuse such
// views first).
POINT3D* HiddenViewPOINT3D(POINT3D* out, const POINT3D* p);
// In a perspective view: whether the mapped point lay at or behind the
// eye's depth guard.
bool HiddenBehindEye(const POINT3D& p);
bool HiddenViewCodeKnown(int code);
// A solid (kind 1 once it holds a contour) of the leaves of the given kinds
// (kKindShape, kKindCurve or both) converted in hidden-line mode.
BOOL_SOLID* HiddenBoolSolid(GEN3D* tree, uint32_t kinds);
// A new object from the solid, owned by the caller; null for a null or empty
// solid.  Contours give welded curves (a group when several remain), polygons
// one shape, welded, and with clean snapped, cleaned and oriented outward.
GEN3D* BOOL_SOLID_2_GEN3D(BOOL_SOLID* s, char clean);

// ---- drivers and the piece table ------------------------------------------------------

// Slots of the piece table: 0 A's pieces inside B, 1 B's inside A, 2 A's
// outside B, 3 B's outside A, 4 the section contours.  Shells no cut reaches
// go by containment: A inside B gives slot 0 = A, slot 3 = B; apart, slot 2
// = A, slot 3 = B.
constexpr int kBoolPieceSlots = 5;
extern BOOL_SOLID* gBoolPieces[kBoolPieceSlots];
// Raised by a driver that answered its fallback after a kernel failure;
// the callers clear it before they run one.
extern int gBoolFellBack;

// Operation codes of the drivers.
constexpr int kBoolOpUnion = 0;
constexpr int kBoolOpIntersection = 1;
constexpr int kBoolOpDifference = 2;  // B minus A
constexpr int kBoolOpInsidePieces = 3;
constexpr int kBoolOpMerge = 4;
constexpr int kBoolOpOutsidePieces = 5;
constexpr int kBoolOpSplitOutside = 6;
constexpr int kBoolOpSections = 7;
constexpr int kBoolDriverCount = 8;

// Fills the table from A and B (both linked, intersected and split both
// ways) and answers it; null after a kernel failure (every slot empty).  An
// operand of open contours gives an empty solid in slot 0 alone.
BOOL_SOLID** FillBoolPieces(BOOL_SOLID* a, BOOL_SOLID* b);
// A trivial answer: code 1 (union) of two contour solids concatenates them;
// codes 1 to 6 give an empty solid when either operand (b may be null) is of
// open contours; otherwise null.  BoolFail for any other code.
BOOL_SOLID* TrivialBoolResult(BOOL_SOLID* a, BOOL_SOLID* b, int code);
// Slots i and j combined and taken out of the table (-1 or an empty slot:
// none; 4 alone adds nothing): {0, 1} intersection, {2, 3} union, {1, 2} A
// minus B, {0, 3} B minus A, either order, each with its coplanar regions;
// *sections receives slot 4, which stays in the table.
BOOL_SOLID* CombineBoolPieces(int i, int j, BOOL_SOLID** sections);
// The drivers: the answer of the operation, an empty solid for an empty
// answer, and after a kernel failure the fallback (union: A and B side by
// side; sections: null; the others: an empty solid) with gBoolFellBack set.
// sec, when given, receives the section contours of the split that makes
// them.  The operands are linked, intersected and split in place.
BOOL_SOLID* BoolUnion(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
BOOL_SOLID* BoolIntersection(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
BOOL_SOLID* BoolDifference(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
BOOL_SOLID* BoolInsidePieces(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
BOOL_SOLID* BoolMerge(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
BOOL_SOLID* BoolOutsidePieces(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
// A's pieces outside B as the piece table's slot 2 holds them.
BOOL_SOLID* BoolSplitOutside(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
// The section contours of A with B (kind 1); null when nothing crosses.
BOOL_SOLID* BoolSections(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
// The driver of op (0..7); null for any other op.
BOOL_SOLID* RunBoolDriver(int op, BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID** sec);
// A new solid with planes and vertex normals turned over (rings unchanged);
// an empty solid for open contours.
BOOL_SOLID* BoolComplement(BOOL_SOLID* s);
// One solid of the polygons of all three (any may be null), their rings
// cleaned; the others' lists move into it and they are released.
BOOL_SOLID* MergeBoolSolids(BOOL_SOLID* a, BOOL_SOLID* b, BOOL_SOLID* c);
// Removes the polygons flagged kBoolCoplanar; null accepted.
void DropCoplanarPolygons(BOOL_SOLID* s);

// ---- coplanar faces ----------------------------------------------------------------------

// Modes of BoolCoplanarFaces.
constexpr int kCoplanarFacesUnion = 1;
constexpr int kCoplanarFacesIntersection = 2;
constexpr int kCoplanarFacesBMinusA = 3;

// The faces of the answer that lie where flagged polygons of A and B share a
// plane, each region once (see bool_coplanar_faces.cpp), as a new solid
// (possibly without polygons).  Inside a BoolGuarded only: BoolFail for an
// unknown mode, a frame that cannot be inverted or a refused area.
BOOL_SOLID* BoolCoplanarFaces(BOOL_SOLID* a, BOOL_SOLID* b, int mode);

// ---- booleans on objects ---------------------------------------------------------

// Tags kBoolSectionTag on every edge of result equal (end points within
// 0.0001, either way) to an edge of the curve; other leaves add nothing.
// Always 0, so that a group walk visits every leaf.
char MarkSectionEdges(GEN3D* curve, GEN3D* result);
