// Diagnostics of the decimator: statistics on the standard output, text
// dumps of the model or of one vertex's neighbourhood, and consistency
// checks answering the code of the first fault found.
#include <cstdio>
#include <memory>
#include <string>

#include "decim_model.h"
#include "kyrelplatform/float_text.h"
#include "mesh_decimator.h"

namespace decim {

namespace {

// Three numbers with six decimals where those keep their floats, more
// where they would not: the dump shows the points the model holds.
std::string triple(double x, double y, double z) {
  using kyrelplatform::FixedText;
  // The leading std::string makes each + a string concatenation, and the copy is complete before
  // the FixedText temporaries die at the end of the statement.
  return std::string(FixedText(x).c_str()) + " " + FixedText(y).c_str() + " " + FixedText(z).c_str();
}

// Census slots: edges on no triangle, one (boundary), two (manifold), more.
constexpr int kCensusSlots = 4;
// Start of the running minimum in printHashStats; a bucket has to hold fewer vertices than this to
// replace it.
constexpr int kHashSizeStart = 100000;

// Covers the ways out that skip finish, such as std::bad_alloc while a line's text is built.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Closes the file; 0 on success, EOF when a write or the close failed.
int finish(File file) {
  // Ownership leaves the unique_ptr first, so its deleter cannot close the stream a second time.
  FILE* f = file.release();
  // The error flag has to be read while the stream is still open. fclose writes out what is still
  // buffered, so its own result counts as well.
  const bool wrote = !std::ferror(f);
  const int closed = std::fclose(f);
  return wrote ? closed : EOF;
}

void printCensus(FILE* out, const int counts[kCensusSlots]) {
  std::fprintf(out, "\n");
  std::fprintf(out, "alones:      %d\n", counts[0]);
  std::fprintf(out, "boundaries:  %d\n", counts[1]);
  std::fprintf(out, "manifold:    %d\n", counts[2]);
  std::fprintf(out, "nonmanifold: %d\n", counts[3]);
  std::fprintf(out, "\n");
}

// Vertices and triangles show as used/allocated slots. The edge figure is what the heap holds:
// parked edges are left out, and dead ones not yet popped are included.
void printCounts(FILE* out, const DecimModel& m) {
  std::fprintf(out, "VERTICES:  %d/%d\n", m.vertices.count(), m.vertices.capacity());
  std::fprintf(out, "TRIANGLES: %d/%d\n", m.triangles.count(), m.triangles.capacity());
  std::fprintf(out, "EDGES:     %d\n", m.heap.count());
}

// %p takes a void pointer, and a variadic call converts nothing by itself; a null pointer passes
// through unchanged.
const void* orNull(const void* p) { return p; }

}  // namespace

// Counts the edges the heap holds, so parked edges are missing here too. The order does not
// matter, which spares the sort that visit may need.
void DecimModel::edgeCensus(int counts[4]) const {
  for (int i = 0; i < kCensusSlots; ++i) counts[i] = 0;
  heap.visitUnordered(
      [](DecimEdge* e, void* user) {
        const int n = e->triangles.count();
        // The last slot collects everything from three triangles up: an edge with five goes to
        // slot 3, one with two to slot 2.
        static_cast<int*>(user)[n < kCensusSlots - 1 ? n : kCensusSlots - 1]++;
      },
      counts);
}

void DecimModel::printStats() const {
  int counts[kCensusSlots];
  edgeCensus(counts);
  std::printf("\n");
  printCounts(stdout, *this);
  printCensus(stdout, counts);
}

// Records are identified by address, so the corners, ends and edges printed in one section can be
// looked up in the others.
int DecimModel::dumpModel(const char* path) const {
  File file(std::fopen(path, "w"));
  if (!file) return EOF;
  FILE* f = file.get();
  int counts[kCensusSlots];
  edgeCensus(counts);
  printCounts(f, *this);
  printCensus(f, counts);
  for (int i = 0; i < vertices.count(); ++i) {
    const DecimVertex* v = vertices[i];
    std::fprintf(f, "\nvertex[%d](%p)=%s\n", i, orNull(v), triple(v->position.x, v->position.y, v->position.z).c_str());
    if (hasColors) {
      // Attributes run parallel to the vertex array, so they are read by the position i and not
      // through the vertex's own index field.
      const DecimColor& c = colors[i];
      std::fprintf(f, "color= %d %d %d %d\n", c.b[0], c.b[1], c.b[2], c.b[3]);
    }
    if (hasNormals) std::fprintf(f, "normal= %s\n", triple(normals[i].x, normals[i].y, normals[i].z).c_str());
    if (hasData) {
      std::fprintf(f, "data=");
      for (int c = 0; c < data.count(); ++c) std::fprintf(f, " %s", kyrelplatform::FixedText((*data[c])[i]).c_str());
      std::fprintf(f, "\n");
    }
    const float* q = v->quadric.q;
    // Ten coefficients of a symmetric 4x4 matrix, printed as its upper triangle in rows of four,
    // three, two and one.
    std::fprintf(f, " Q: %5.1f %5.1f %5.1f %5.1f\n", q[0], q[1], q[2], q[3]);
    std::fprintf(f, "          %5.1f %5.1f %5.1f\n", q[4], q[5], q[6]);
    std::fprintf(f, "                %5.1f %5.1f\n", q[7], q[8]);
    std::fprintf(f, "                      %5.1f\n", q[9]);
    for (int k = 0; k < v->edges.count(); ++k) std::fprintf(f, " edge[%d]=%p\n", k, orNull(v->edges[k]));
  }
  std::fprintf(f, "\n");
  for (int i = 0; i < triangles.count(); ++i) {
    const DecimTriangle* t = triangles[i];
    std::fprintf(f, "triangle[%d](%p) -> %p %p %p\n", i, orNull(t), orNull(t->corner[0]), orNull(t->corner[1]),
                 orNull(t->corner[2]));
  }
  std::fprintf(f, "\n");
  // The ordered visit lists the edges by ascending cost once the heap is built, the order in which
  // the collapse loop would meet them.
  heap.visit(
      [](DecimEdge* e, void* user) {
        FILE* out = static_cast<FILE*>(user);
        std::fprintf(out, "edge(%p) -> V(%p,%p), cost=%g, candidat=%s, T:", orNull(e), orNull(e->first),
                     orNull(e->second), double(e->cost), triple(e->candidate.x, e->candidate.y, e->candidate.z).c_str());
        for (int k = 0; k < e->triangles.count(); ++k) std::fprintf(out, "%p ", orNull(e->triangles[k]));
        std::fprintf(out, "\n");
      },
      f);
  return finish(std::move(file));
}

int DecimModel::dumpVertex(const char* path, const DecimVertex* v) const {
  File file(std::fopen(path, "w"));
  if (!file) return EOF;
  FILE* f = file.get();
  std::fprintf(f, "V: %p\n", orNull(v));
  for (int i = 0; i < v->edges.count(); ++i) {
    const DecimEdge* e = v->edges[i];
    const DecimVertex* o = e->otherEnd(v);
    std::fprintf(f, "edges %d (%p) vertex(%p,%p)\n", i, orNull(e), orNull(v), orNull(o));
    for (int j = 0; j < e->triangles.count(); ++j) {
      const DecimTriangle* t = e->triangles[j];
      const DecimVertex* w = t->thirdCorner(v, o);
      std::fprintf(f, "  triangles %d (%p) vertex(%p,%p,%p)\n", j, orNull(t), orNull(v), orNull(o), orNull(w));
      // findEdge answers the first match, so an e0 that differs from e reveals two edges between v
      // and o. A null e1 or e2 means that side of the triangle has no edge.
      std::fprintf(f, "    e0=e=%p, e1=%p, e2=%p\n", orNull(v->findEdge(o)), orNull(v->findEdge(w)),
                   orNull(o->findEdge(w)));
    }
  }
  return finish(std::move(file));
}

// Answers 0 or a code from 101 to 108. Null ends are ruled out before anything is read through
// them, and a and b may be given in either order.
int DecimModel::checkEdge(const DecimEdge* e, const DecimVertex* a, const DecimVertex* b) const {
  if (!a) return 101;
  if (!b) return 102;
  if (!a->alive()) return 103;
  if (!b->alive()) return 104;
  if (e->first != a && e->second != a) return 105;
  if (e->first != b && e->second != b) return 106;
  // indexOf takes a non-const pointer by value; the cast only fits that type and nothing is
  // modified.
  if (a->edges.indexOf(const_cast<DecimEdge*>(e)) < 0) return 107;
  if (b->edges.indexOf(const_cast<DecimEdge*>(e)) < 0) return 108;
  return 0;
}

// The a-b edge is not looked up here: checkNeighbourhood reaches t through that edge and has
// checked it already. Only the two edges meeting at c remain.
int DecimModel::checkTriangle(const DecimTriangle* t, const DecimVertex* a, const DecimVertex* b,
                              const DecimVertex* c) const {
  const DecimVertex* corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    if (!corners[i]) return 201 + i;
  for (int i = 0; i < 3; ++i)
    if (!corners[i]->alive()) return 204 + i;
  for (int i = 0; i < 3; ++i) {
    const DecimVertex* v = corners[i];
    if (t->corner[0] != v && t->corner[1] != v && t->corner[2] != v) return 207 + i;
  }
  const DecimEdge* e1 = a->findEdge(c);
  const DecimEdge* e2 = b->findEdge(c);
  if (!e1) return 210;
  if (!e2) return 211;
  if (!e1->alive()) return 212;
  if (!e2->alive()) return 213;
  // The shift keeps these codes apart from those of the edge the walk came through: 108, c not
  // listing the edge, comes back as 308.
  if (int code = checkEdge(e1, a, c)) return code + 200;
  if (int code = checkEdge(e2, b, c)) return code + 200;
  if (e1->triangles.indexOf(const_cast<DecimTriangle*>(t)) < 0) return 214;
  if (e2->triangles.indexOf(const_cast<DecimTriangle*>(t)) < 0) return 215;
  return 0;
}

namespace {

// The structural checks of a vertex's edges and triangles, without the
// neighbour marks.
int checkNeighbourhood(const DecimModel& m, const DecimVertex* v) {
  for (int i = 0; i < v->edges.count(); ++i) {
    const DecimEdge* e = v->edges[i];
    if (!e) return 3;
    if (!e->alive()) return 4;
    const DecimVertex* o = e->otherEnd(v);
    // Runs before the triangles, because checkTriangle relies on this edge and on both its ends
    // being sound.
    if (int code = m.checkEdge(e, v, o)) return code;
    for (int j = 0; j < e->triangles.count(); ++j) {
      const DecimTriangle* t = e->triangles[j];
      if (!t) return 5;
      if (!t->alive()) return 6;
      // thirdCorner still answers some corner when t does not hold o; the membership test in
      // checkTriangle then reports 208.
      if (int code = m.checkTriangle(t, v, o, t->thirdCorner(v, o))) return code;
    }
  }
  return 0;
}

}  // namespace

int DecimModel::checkVertex(DecimVertex* v) const {
  if (!v) return 1;
  if (!v->alive()) return 2;
  // Has to pass before the marking below, which follows every edge to its other end without
  // testing for null.
  if (int code = checkNeighbourhood(*this, v)) return code;
  // Each neighbour once: v and the other ends are marked in turn, and the
  // marks are cleared whatever the answer.
  int code = 0;
  v->mark();
  int marked = 0;
  // On a repeat, marked stops at the number of ends marked here, so the clearing loop undoes
  // exactly those. With ends A, B, A it stops at 2, answers 7 and clears A and B.
  for (; marked < v->edges.count(); ++marked) {
    DecimVertex* o = v->edges[marked]->otherEnd(v);
    if (o->marked()) {
      code = 7;
      break;
    }
    o->mark();
  }
  for (int i = 0; i < marked; ++i) v->edges[i]->otherEnd(v)->unmark();
  v->unmark();
  if (code) return code;
  // computeCost turns negative errors into 0, so a cost below zero did not come from it.
  for (int i = 0; i < v->edges.count(); ++i)
    if (v->edges[i]->cost < 0) return 8;
  return 0;
}

// ---- hash statistics ---------------------------------------------------------------------

void MeshDecimator::printHashStats() const {
  if (!hash_) return;
  int found = 0, total = 0, smallest = kHashSizeStart, largest = 0;
  for (int i = 0; i < DecimVertexHash::kBuckets; ++i) {
    const DecimSet<int>* b = hash_->bucketAt(i);
    // Buckets are created on first use; unused ones stay out of the average and the minimum.
    if (!b) continue;
    ++found;
    total += b->count();
    // Two separate tests, not an else: the first bucket found usually has to set both the minimum
    // and the maximum.
    if (b->count() < smallest) smallest = b->count();
    if (b->count() > largest) largest = b->count();
  }
  std::printf("HASH Vertices:\n");
  std::printf("  num entries found: %d / %d\n", found, DecimVertexHash::kBuckets);
  // Whole-number division: 10 vertices in 4 buckets print as 2. With no bucket in use the average
  // is 0 rather than a division by zero.
  std::printf("  average vertices per entry: %d\n", found ? total / found : 0);
  std::printf("  min max: %d %d\n", smallest, largest);
  std::printf("\n");
}

}  // namespace decim
