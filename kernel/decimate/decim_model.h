// The decimator's mesh: vertex, edge and triangle records linked by
// pointers, a quadric per vertex, a cost per edge and the edge heap.  The
// model simplifies by repeated collapse of the cheapest edge into its first
// end, which moves to the position of least quadric error, until the live
// triangle count reaches the target.  Colours, normals and data channels
// follow the collapses by interpolation.
//
// A collapse that would fold the mesh is refused: one that turns a
// triangle's normal over, or breaks the link condition (the ends sharing a
// neighbour that no triangle of the edge names, which would leave an edge on
// three triangles), or leaves two triangles on the same three corners.  A
// refused edge is parked and comes back to the heap once a collapse changes
// the neighbourhood of one of its ends.
#pragma once

#include <cstdint>

#include "decim_algebra.h"
#include "decim_containers.h"

namespace decim {

struct DecimColor {
  uint8_t b[4];  // byte 0 is the packed value's most significant
};

struct DecimVertex {
  POINT3D position;
  DecimEdgeSet edges;
  DecimQuadric quadric;
  // Position in the vertex array; -1 once collapsed away.  Bit kMark is a
  // scratch mark inside a collapse.
  int index = -1;

  static constexpr int kMark = 0x40000000;
  static constexpr int kIndexMask = 0x0FFFFFFF;

  DecimVertex();
  bool alive() const { return index >= 0; }
  void kill() { index = -1; }
  void mark() { index |= kMark; }
  bool marked() const { return (index & kMark) != 0; }
  void unmark() { index &= kIndexMask; }
  DecimEdge* findEdge(const DecimVertex* other) const;
};

struct DecimTriangle {
  DecimVertex* corner[3];

  bool alive() const { return corner[0] != nullptr; }
  void kill() { corner[0] = nullptr; }
  void replaceCorner(DecimVertex* old, DecimVertex* fresh);
  DecimVertex* thirdCorner(const DecimVertex* a, const DecimVertex* b) const;
  void otherTwo(const DecimVertex* v, DecimVertex** a, DecimVertex** b) const;
};

struct DecimEdge {
  DecimVertex* first = nullptr;  // null once dead
  DecimVertex* second = nullptr;
  DecimSet<DecimTriangle*, kEdgeTrianglesInline> triangles;
  float cost = 0;
  DecimVec3 candidate{};
  // Position in the model's parked list while a refused collapse waits.
  int parked = -1;

  static constexpr float kStale = 1e20f;

  DecimVertex* otherEnd(const DecimVertex* v) const { return v == first ? second : first; }
  void replaceEnd(DecimVertex* old, DecimVertex* fresh);
  bool isBoundary() const { return triangles.count() == 1; }
  bool alive() const { return first != nullptr; }
  void kill() { first = nullptr; }
  void markStale() { candidate.x = kStale; }
  bool isStale() const { return candidate.x == kStale; }
  void replaceTriangle(DecimTriangle* old, DecimTriangle* fresh);
};

class DecimModel {
 public:
  DecimModel();
  ~DecimModel();
  DecimModel(const DecimModel&) = delete;
  DecimModel& operator=(const DecimModel&) = delete;

  // Appends n vertices; answers the index of the first.
  int addPoints(int n, const POINT3D* points);
  // A triangle on vertex positions i, j, k (in range); nothing when two are
  // equal.
  void addTriangle(int i, int j, int k);
  void setVerbose(int flag);

  void prepare();
  // Collapses down to the target live triangle count (or until no edge is
  // left), then compacts; answers the live count.
  int decimate();
  int compact();
  // Area-weighted (flag != 0) or uniform sums of triangle normals.
  void computeNormals(int flag);

  // Diagnostics.
  void printStats() const;
  // The four census counters: edges on 0, 1, 2 and more triangles.
  void edgeCensus(int counts[4]) const;
  int dumpModel(const char* path) const;
  int dumpVertex(const char* path, const DecimVertex* v) const;
  int checkVertex(DecimVertex* v) const;
  int checkEdge(const DecimEdge* e, const DecimVertex* a, const DecimVertex* b) const;
  int checkTriangle(const DecimTriangle* t, const DecimVertex* a, const DecimVertex* b, const DecimVertex* c) const;

  // Public state, as the front object and the diagnostics read it.
  int verbose = 0;
  DecimArray<DecimVertex*> vertices;
  DecimEdgeHeap heap;
  DecimArray<DecimTriangle*> triangles;
  int liveTriangles = 0;
  int initialTriangles = 0;
  int targetTriangles = 0;
  DecimArray<DecimColor> colors;
  int hasColors = 0;
  DecimArray<DecimVec3> normals;
  int hasNormals = 0;
  DecimSet<DecimArray<float>*> data;
  int hasData = 0;
  float boundaryWeight = 10.0f;
  float colorWeight = 1.0f;
  int boundaryConstraint = 0;
  int colorConstraint = 0;
  int hasAttributes = 0;

  // Edge cost and candidate from the sum of the ends' quadrics.
  void computeCost(DecimEdge* e);
  // Unconditional collapse of e into its first end.
  void collapse(DecimEdge* e);
  // Whether collapsing e to its candidate keeps the mesh unfolded.
  bool collapseAllowed(const DecimEdge* e) const;

 private:
  DecimEdge* findOrAddEdge(DecimVertex* a, DecimVertex* b);
  void addPlaneConstraint();
  void addBoundaryConstraint();
  void interpolateAttributes(const DecimVertex* p, const DecimVertex* q, const DecimVec3& candidate);
  void park(DecimEdge* e);
  void unpark(DecimEdge* e);
  void releaseEdge(DecimEdge* e);

  // Edges whose collapse was refused, out of the heap until their
  // neighbourhood changes.
  DecimArray<DecimEdge*> parked_;
  // The edge taken from the heap and not yet put anywhere: released by the
  // destructor when the free store fails before it is placed.
  DecimEdge* inHand_ = nullptr;
  // Every vertex, edge and triangle record; the destructor releases the
  // records (their sets) before the pools free the blocks.
  DecimPool<DecimVertex> vertexPool_;
  DecimPool<DecimEdge> edgePool_;
  DecimPool<DecimTriangle> trianglePool_;
};

}  // namespace decim
