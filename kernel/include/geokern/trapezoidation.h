// The trapezoidation core shared by the kernel's Seidel triangulator and
// the scene writer's triangulator: Seidel's randomised incremental
// trapezoidation of a polygon with holes, its split into monotone pieces by
// diagonals and their triangulation with a reflex chain.  Each user sizes
// the tables, fills the segments, draws its own insertion order and runs the
// phases; a failure inside throws Failure, which the user turns into its
// own answer.
//
// C++ and not part of geokern's exported C interface: the core is the
// static library kyrel_trapezoidation, linked by the kernel and by the
// scene writer.
//
// Numbering: vertices and segments 1..n (0 and negative numbers mean none
// in every link), trapezoids and query nodes from 1, chain links from
// n + 1.  Every table access is bounds-checked and every loop bounded.
#pragma once

namespace trapcore {

// Every coordinate comparison.
constexpr double kEps = 1e-7;
// Stands for infinity in the bounding trapezoids.
constexpr double kInfinity = 1073741824.0;
// Chains that may pass through one vertex.
constexpr int kVertexSlots = 4;

struct Point {
  double x, y;
};

struct Segment {
  Point start, end;
  int isInserted;
  int root0, root1;  // query nodes from which start and end are located
  int next, prev;    // neighbouring segments of the same contour
  int endTied;       // locating end has met a point or segment it lies on
};

enum TrapState { kValid = 1, kInvalid = 2 };
enum Side { kLeft = 1, kRight = 2 };

// Vertex numbers of the points at infinity that bound the first
// trapezoids above and below.
constexpr int kTopVertex = -1;
constexpr int kBottomVertex = -2;

// Vertices are named by number (vertex i is where segment i starts), so a
// trapezoid takes 48 bytes: the tables are walked in random order and their
// size is what the trapezoidation spends its time on.
struct Trapezoid {
  int lseg, rseg;  // bounding segments, -1 none
  int hi, lo;      // vertices at its top and bottom
  int u0, u1, d0, d1;
  int sink;
  int usave, uside;  // an upper neighbour set aside while a segment is threaded
  int state;
};

enum NodeType { kXNode = 1, kYNode = 2, kSinkNode = 3 };

// 32 bytes: the compared point stays inline, so a location step reads one
// node (and for an x node its segment).
struct QNode {
  Point yval;  // y node: the height compared with
  int nodetype;
  int key;          // x node: its segment; sink: its trapezoid
  int left, right;  // x and y nodes: the children; a sink keeps its parent in left
};

struct ChainElement {
  int vnum, next, prev, marked;
};

struct VertexChains {
  Point pt;
  int vnext[kVertexSlots];
  int vpos[kVertexSlots];
  int nextfree;
};

// Internal failure: the polygon is given up.
struct Failure {};
// A work table (query nodes, trapezoids, chain links, monotone pieces) ran
// out.  A user that can grow its tables may start the polygon again; to any
// other it is a Failure like the rest.
struct TableFull : Failure {};

[[noreturn]] inline void fail() { throw Failure{}; }
[[noreturn]] inline void full() { throw TableFull{}; }


// The tables (owned by the user, which sizes them: segSize = n + 1 or more,
// 8 query nodes and 4 trapezoids, chain links and visited flags per
// segment) and the counters of the current polygon.
struct Tables {
  int segSize = 0, qSize = 0, trSize = 0;
  Segment* seg = nullptr;
  Trapezoid* tr = nullptr;
  QNode* qs = nullptr;
  ChainElement* chain = nullptr;
  VertexChains* vert = nullptr;
  int* permute = nullptr;  // the insertion order, 1..n
  int* mon = nullptr;
  int* visited = nullptr;
  int capacity = 0;  // triangles the output holds
  int monSize = 0;   // monotone pieces the mon table holds; 0: segSize
  int qIdx = 1, trIdx = 1, chainIdx = 0, monIdx = 0, opIdx = 0, chooseIdx = 1;
};
extern Tables g;

// What the user wants on the way: a reporter of errors (where, what), and
// whether a segment that crosses the polygon gives it up or only stops its
// own insertion.
struct Hooks {
  void (*report)(const char* where, const char* what) = nullptr;
  bool continueAfterCrossing = false;
};
extern Hooks hooks;

Segment& seg(int i);
// The point of vertex v (kTopVertex and kBottomVertex included).
const Point& vertexPoint(int v);
Trapezoid& tr(int i);
bool above(const Point& a, const Point& b);
bool aboveOrEqual(const Point& a, const Point& b);

// The root of the query structure after inserting segment s first.
int FirstSegment(int s);
void DoIt(int s);
// Locates both ends of a segment not yet inserted again from their roots.
void RelocateRoots(int s);
// The same for segments 1..n, which must be closed contours (the
// predecessor of a segment ends where it starts): where a vertex was
// located as the end of the segment before without meeting anything it
// lies on, its place holds for the segment after, and the second location
// is spared.  Roots and triangles are those of RelocateRoots, 1 to n.
void RelocateAllRoots(int n);
// The trapezoid holding v (vo settles the side when v is in the structure).
int GetEndPoint(const Point& v, const Point& vo, int root);
// The monotone pieces (0 when no trapezoid is an inside triangle).
int SplitMonotone(int n);
// Writes the pieces' triangles, up to g.capacity; returns their count.
int TriangulatePieces(int pieces, int (*out)[3]);

}  // namespace trapcore
