// Object queries and element indexing over trees, with the query context
// stack, and the scene lookups by date, by position and of the decor.
#include <cassert>
#include <cstdint>
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/query.h"
#include "geokern/window.h"
#include "model_internal.h"

namespace {

// ---- Query context stack -------------------------------------------------------------
//
// One record per running query.  The stack's block lives outside every
// garbage set (a tool's release must not take it while the kernel points to
// it) and is released with its last record.  Records are reached by index:
// a nested query may move the block.

struct QueryContext {
  // Reset by each new record, so a query that finds nothing returns -1 without a separate flag.
  int local;         // found local index, -1 until found
  // What it counts depends on the query: points, edges or facets of the nodes already passed, or
  // the next free slot of the array being filled.
  int total;         // running total
  void* item;        // found item, or the array being filled
  POINT3D** points;  // point-pointer array being filled
  int* edges;        // edge array being filled
  GEN3D* node;       // found node
};

// Records added each time the stack is full: the sixth nested query grows the block from 5 to 10
// records.
constexpr int kContextGrowth = 5;

QueryContext* gContexts = nullptr;
// Number of live records, and so the index of the next one. It equals gContextCapacity exactly
// when the block must grow, which includes the first query, when both are 0.
int gContextDepth = 0;
int gContextCapacity = 0;

// Pushes a fresh record for the scope of a query and pops it however the
// scope ends, the fatal-error path included.
class ContextScope {
 public:
  ContextScope() {
    // The growth comes before the index is taken, so the new record has room. Records of outer
    // queries keep their indices even when the block itself moves.
    if (gContextDepth == gContextCapacity) {
      const int capacity = gContextCapacity + kContextGrowth;
      gContexts = static_cast<QueryContext*>(ReallocSafe(gContexts, capacity * int(sizeof(QueryContext))));
      gContextCapacity = capacity;
    }
    index_ = gContextDepth++;
    gContexts[index_] = QueryContext{-1, 0, nullptr, nullptr, nullptr, nullptr};
  }
  ~ContextScope() {
    // Scopes must end in the reverse order of their creation, because the pop only lowers the
    // depth and does not look at which record it drops.
    assert(gContextDepth == index_ + 1);
    if (--gContextDepth == 0) {
      FreeSafe(gContexts);
      gContexts = nullptr;
      gContextCapacity = 0;
    }
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  // Looks the record up afresh on each call. A reference kept across a nested query could point
  // into the old block after a reallocation, so callers write ctx() again instead of storing it.
  QueryContext& operator()() const { return gContexts[index_]; }

 private:
  int index_;
};

// ---- Helpers ---------------------------------------------------------------------------

// Sums count(node) over the nodes, or the leaves, of a walk.
enum class Over { Nodes, Leaves };

// The visitor answers false for each node so that the walk runs to its end. Mode decides whether
// control trees are entered, replace their object or are left out, so two sums agree only if they
// use the same mode and the same kind of walk.
template <class Count>
int sumOver(GEN3D* tree, int mode, Over over, Count count) {
  ContextScope ctx;
  auto add = [&](GEN3D* node) {
    ctx().total += count(node);
    return false;
  };
  if (over == Over::Leaves) geokern::walkLeaves(tree, mode, add);
  else geokern::walkNodes(tree, mode, add);
  return ctx().total;
}

int edgeCount(GEN3D* node) { return geokern::isRep(node) ? geokern::asRep(node)->numEdges : 0; }

// Position of address in the edge array, in edges; -1 outside it.
int edgeSlot(REP3D* rep, const void* address) {
  if (!rep->edges || !address) return -1;
  // The comparison is made on integers because the address may belong to an unrelated block, where
  // ordering raw pointers has no defined meaning.
  const auto a = reinterpret_cast<uintptr_t>(address), b = reinterpret_cast<uintptr_t>(rep->edges);
  if (a < b) return -1;
  // The division rounds down, so an address inside an edge, such as that of its second point
  // number, gives the same slot as the edge's start. The test before it keeps the subtraction from
  // wrapping below zero.
  const uintptr_t slot = (a - b) / sizeof(EDGE);
  return slot < uintptr_t(rep->numEdges) ? int(slot) : -1;
}

// Walks the facets of the shapes depth first through groups (control trees
// not entered) with a running global number; fn(shape, global, entry)
// answers true to stop.
template <class Fn>
void walkFacets(GEN3D* tree, Fn fn) {
  ContextScope ctx;
  geokern::walkLeaves(tree, kSearchNoCtrl, [&](GEN3D* leaf) {
    REP3D* rep = geokern::asRep(leaf);
    if (!geokern::isShape(leaf)) return false;
    int pos = 0;
    // Entries have variable length: a corner count followed by that many point numbers. With
    // facets holding 3,0,1,2,4,0,2,3,5 the entries start at 0 and 4. The facetLen test stops the
    // loop when the array ends before numFacets entries were read.
    for (int f = 0; f < rep->numFacets && pos < rep->facetLen; ++f) {
      if (fn(leaf, ctx().total + f, &rep->facets[pos])) return true;
      pos += rep->facets[pos] + 1;
    }
    // Added only after the whole shape, so that inside the loop total + f is the global number:
    // after a shape of 6 facets the next one starts at 6.
    ctx().total += rep->numFacets;
    return false;
  });
}

// The first non-group node (mode 0) that owns the address by belongs(node),
// with the running total of count(node) over the nodes before it.
template <class Belongs, class Count>
int findInNodes(GEN3D* tree, Belongs belongs, Count count, GEN3D** node, int* before) {
  ContextScope ctx;
  geokern::walkNodes(tree, kSearchCtrlInstead, [&](GEN3D* n) {
    if (geokern::isGroup(n)) return false;
    // A negative answer means the node does not own the address. Only then is its count added, so
    // the total never includes the owning node's own elements.
    const int j = belongs(n);
    if (j < 0) {
      ctx().total += count(n);
      return false;
    }
    ctx().local = j;
    ctx().node = n;
    return true;
  });
  // Both outputs are optional. Without a match the node comes back null, the result is -1 and
  // before holds the total of the whole walk, so callers test the result before using it.
  if (node) *node = ctx().node;
  if (before) *before = ctx().total;
  return ctx().local;
}

// Point n counted over the curves and shapes: the leaf and its local index.
GEN3D* vertexLeaf(GEN3D* tree, int n, int* local) {
  ContextScope ctx;
  geokern::walkLeaves(tree, kSearchCtrlInstead, [&](GEN3D* leaf) {
    const int c = occurGetMaxPoint(leaf);
    // With leaves of 8 and 4 points, n = 9 gives 9 in the first leaf, which is outside its range,
    // then 9 - 8 = 1 in the second. A negative n matches no leaf and leaves null and -1.
    const int j = n - ctx().total;
    if (j >= 0 && j < c) {
      ctx().local = j;
      ctx().node = leaf;
      return true;
    }
    ctx().total += c;
    return false;
  });
  *local = ctx().local;
  return ctx().node;
}

// The user pointer is the address of the caller's array variable, not the array, because adding an
// entry yields the array to use from then on and that must reach the caller.
uint8_t collectNode(GEN3D* node, void* user) {
  auto* out = static_cast<ARRAY*>(user);
  *out = arrayAddEntry(*out, node);
  return 0;
}

// Null trees add nothing, so the array versions below may hold empty slots. Successive calls
// append to the same array and keep the order of the trees.
void appendShapes(ARRAY* out, GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, collectNode, out, kSearchCtrlInstead);
}

void appendNodes(ARRAY* out, GEN3D* tree) {
  if (tree) Search_Group_GEN3D(tree, collectNode, out, kSearchCtrlInstead);
}

// Tells whether at least one decor object has the wanted visibility. Null slots count for neither
// answer, and without a window or decor the result is false both ways.
bool someDecor(bool visible) {
  if (!gWindow || !gWindow->decor) return false;
  for (int i = 0; i < gWindow->decorCount; ++i) {
    const GEN3D* d = gWindow->decor[i];
    if (d && ((d->status & kStatusVisible) != 0) == visible) return true;
  }
  return false;
}

}  // namespace

// ---- Counts and arrays -------------------------------------------------------------

int dataGetNumPoints(GEN3D* tree) { return sumOver(tree, kSearchCtrlInstead, Over::Nodes, occurGetMaxPoint); }

int dataGetNumEdges(GEN3D* tree) { return sumOver(tree, kSearchCtrlInstead, Over::Nodes, edgeCount); }

// Control trees are left out here, as in walkFacets, so this count is the upper limit of the
// global facet numbers that the lookups below use.
int dataGetNumFacets(GEN3D* tree) {
  return sumOver(tree, kSearchNoCtrl, Over::Leaves,
                 [](GEN3D* leaf) { return geokern::isShape(leaf) ? geokern::asRep(leaf)->numFacets : 0; });
}

int dataGetNumShapes(GEN3D* tree) {
  return sumOver(tree, kSearchCtrlInstead, Over::Leaves, [](GEN3D*) { return 1; });
}

// Differs from dataGetNumShapes only in the walk mode. In both, each visited leaf counts as one,
// with no test of its type.
int dataGetNumShapesAndCtrlShapes(GEN3D* tree) {
  return sumOver(tree, kSearchLeafCtrlTree, Over::Leaves, [](GEN3D*) { return 1; });
}

// Returns a newly allocated block that passes to the caller; only the query record is released
// here. The points lie in walk order, node after node.
POINT3D* dataGetAllVertex(GEN3D* tree, int* n) {
  ContextScope ctx;
  const int count = dataGetNumPoints(tree);
  if (n) *n = count;
  // Stored in the record before the walk, which then finds its place as item plus total. A point
  // without an address keeps whatever Alloc left in its slot, so the numbering does not shift.
  ctx().item = Alloc(count, int(sizeof(POINT3D)));
  geokern::walkNodes(tree, kSearchCtrlInstead, [&](GEN3D* node) {
    const int m = occurGetMaxPoint(node);
    if (m <= 0) return false;
    assert(ctx().total + m <= count);
    POINT3D* out = static_cast<POINT3D*>(ctx().item) + ctx().total;
    // A node that shows its own points copies them in one block.
    if (geokern::isRep(node) && occurGetPoint(node, 0) == geokern::asRep(node)->points) {
      std::memcpy(out, geokern::asRep(node)->points, size_t(m) * sizeof(POINT3D));
    } else {
      for (int j = 0; j < m; ++j)
        if (const POINT3D* p = occurGetPoint(node, j)) out[j] = *p;
    }
    ctx().total += m;
    return false;
  });
  return static_cast<POINT3D*>(ctx().item);
}

int dataGetNumPointsOccur(GEN3D* tree) {
  // One selected point anywhere in the tree switches the count to selected points only. With no
  // selection all points count, so a caller can treat "nothing selected" as "everything".
  if (!dataGroupHasSelectedOccur(tree, kOccurPoint)) return dataGetNumPoints(tree);
  return sumOver(tree, kSearchCtrlInstead, Over::Nodes, [](GEN3D* node) {
    int selected = 0;
    for (int j = 0, m = occurGetMaxPoint(node); j < m; ++j) selected += occurIsPtOccur(node, j) ? 1 : 0;
    return selected;
  });
}

// Returns pointers to the live points, so writing through them changes the objects. The optional
// copies hold the same points by value in the same order. Both blocks pass to the caller.
POINT3D** dataGetAllVertexOccur(GEN3D* tree, POINT3D** copies, int* n) {
  ContextScope ctx;
  const int count = dataGetNumPointsOccur(tree);
  // Must be the same test as in dataGetNumPointsOccur, since that count sized both blocks and the
  // loop below fills them without any other limit than the assert.
  const bool selectedOnly = dataGroupHasSelectedOccur(tree, kOccurPoint);
  if (n) *n = count;
  ctx().points = static_cast<POINT3D**>(Alloc(count, int(sizeof(POINT3D*))));
  if (copies) *copies = nullptr;
  if (copies) ctx().item = *copies = static_cast<POINT3D*>(Alloc(count, int(sizeof(POINT3D))));
  geokern::walkNodes(tree, kSearchCtrlInstead, [&](GEN3D* node) {
    for (int j = 0, m = occurGetMaxPoint(node); j < m; ++j) {
      if (selectedOnly && !occurIsPtOccur(node, j)) continue;
      POINT3D* p = occurGetPoint(node, j);
      QueryContext& c = ctx();
      assert(c.total < count);
      c.points[c.total] = p;
      if (c.item && p) static_cast<POINT3D*>(c.item)[c.total] = *p;
      ++c.total;
    }
    return false;
  });
  return ctx().points;
}

// Gives two point numbers per edge, renumbered for the point order of dataGetAllVertex. If the
// first node has 4 points and 3 edges, edge (0,1) of the second becomes (4,5) and lands in ints 6
// and 7.
int* dataGetAllEdges(GEN3D* tree, int* n) {
  ContextScope ctx;
  const int count = dataGetNumEdges(tree);
  if (n) *n = count;
  ctx().edges = static_cast<int*>(Alloc(2 * count, int(sizeof(int))));
  // Counted apart from the record's total, which holds points here and not edges.
  int written = 0;
  geokern::walkNodes(tree, kSearchCtrlInstead, [&](GEN3D* node) {
    if (geokern::isRep(node) && geokern::asRep(node)->numEdges > 0) {
      REP3D* rep = geokern::asRep(node);
      int* out = ctx().edges + 2 * written;
      for (int e = 0; e < rep->numEdges; ++e) {
        out[2 * e] = rep->edges[e].first + ctx().total;
        out[2 * e + 1] = rep->edges[e].second + ctx().total;
      }
      written += rep->numEdges;
    }
    // Offset by the node's addressable points, as the point numbering does.
    ctx().total += occurGetMaxPoint(node);
    return false;
  });
  return ctx().edges;
}

ARRAY dataGetAllShapes(GEN3D* tree) {
  ARRAY out = nullptr;
  appendShapes(&out, tree);
  return out;
}

ARRAY dataGetAllGEN3D(GEN3D* tree) {
  ARRAY out = nullptr;
  appendNodes(&out, tree);
  return out;
}

ARRAY dataGetShapesArray(ARRAY trees) {
  ARRAY out = nullptr;
  for (int i = 0, n = arraySize(trees); i < n; ++i) appendShapes(&out, static_cast<GEN3D*>(trees[i]));
  return out;
}

ARRAY dataGetGEN3DArray(ARRAY trees) {
  ARRAY out = nullptr;
  for (int i = 0, n = arraySize(trees); i < n; ++i) appendNodes(&out, static_cast<GEN3D*>(trees[i]));
  return out;
}

// ---- Numbers and addresses ------------------------------------------------------------

int dataGetVertexIndex(GEN3D* tree, const POINT3D* address) {
  int before = 0;
  const int local = findInNodes(
      tree, [address](GEN3D* n) { return occurPointBelongs(n, address); }, occurGetMaxPoint, nullptr, &before);
  return local < 0 ? -1 : before + local;
}

int dataGetVertexLocalIndex(GEN3D* tree, const POINT3D* address, GEN3D** node) {
  return findInNodes(
      tree, [address](GEN3D* n) { return occurPointBelongs(n, address); }, occurGetMaxPoint, node, nullptr);
}

POINT3D* dataGetVertexPoint(GEN3D* tree, int n) {
  int local = -1;
  // vertexLeaf hands back the leaf with the local index that belongs to it; a number out of range
  // gives no leaf and so a null point.
  GEN3D* leaf = vertexLeaf(tree, n, &local);
  return leaf ? occurGetPoint(leaf, local) : nullptr;
}

uint8_t dataGetVertexTag(GEN3D* tree, int n) {
  int local = -1;
  GEN3D* leaf = vertexLeaf(tree, n, &local);
  const int tag = leaf ? occurGetPointTag(leaf, local) : 0;
  // A negative tag and a missing point both come out as 0, so the result alone does not tell an
  // untagged point from an invalid number.
  return tag > 0 ? uint8_t(tag) : 0;
}

int dataGetEdgeIndex(GEN3D* tree, const int* address) {
  int before = 0;
  const int local = findInNodes(
      tree, [address](GEN3D* n) { return geokern::isShape(n) ? edgeSlot(geokern::asRep(n), address) : -1; }, edgeCount, nullptr,
      &before);
  return local < 0 ? -1 : before + local;
}

// Here n counts ints in the layout of dataGetAllEdges, two per edge, so 6 and 7 both give edge 3.
// The result is the start of that edge in its node's own array, with local point numbers.
int* dataGetEdge(GEN3D* tree, int n) {
  if (n < 0) return nullptr;
  const int wanted = n / 2;
  ContextScope ctx;
  geokern::walkNodes(tree, kSearchCtrlInstead, [&](GEN3D* node) {
    const int c = edgeCount(node);
    // Cannot go negative: the walk stops at the first node whose edges reach past wanted. A node
    // without edges has c = 0 and is passed over.
    const int j = wanted - ctx().total;
    if (j < c) {
      ctx().item = &geokern::asRep(node)->edges[j];
      return true;
    }
    ctx().total += c;
    return false;
  });
  return static_cast<int*>(ctx().item);
}

int dataGetEdgeLocalIndex(GEN3D* tree, const int* address, GEN3D** node) {
  return findInNodes(
      tree, [address](GEN3D* n) { return occurObjBelongs(n, address, kOccurEdge); },
      [](GEN3D* n) { return occurGetMax(n, kOccurEdge); }, node, nullptr);
}

// The address must be the start of a facet entry, its corner count. Unlike an edge address, one
// that points further into the entry gives -1.
int dataGetFacetIndex(GEN3D* tree, const int* address) {
  int found = -1;
  walkFacets(tree, [&](GEN3D*, int global, const int* entry) {
    if (entry == address) found = global;
    return found >= 0;
  });
  return found;
}

int dataGetFacetLocalIndex(GEN3D* tree, const int* address, GEN3D** node) {
  return findInNodes(
      tree, [address](GEN3D* n) { return occurObjBelongs(n, address, kOccurFacet); },
      [](GEN3D* n) { return occurGetMax(n, kOccurFacet); }, node, nullptr);
}

int* dataGetFacet(GEN3D* tree, int n) {
  int* found = nullptr;
  walkFacets(tree, [&](GEN3D*, int global, int* entry) {
    if (global == n) found = entry;
    return found != nullptr;
  });
  return found;
}

GEN3D* dataGetFacetShape(GEN3D* tree, int n) {
  GEN3D* found = nullptr;
  walkFacets(tree, [&](GEN3D* shape, int global, int*) {
    if (global == n) found = shape;
    return found != nullptr;
  });
  return found;
}

// ---- Scene lookups ---------------------------------------------------------------------

GEN3D* dataGetShapeByDate(uint32_t created, ARRAY trees) {
  // Without a list the current window's scene is searched.
  if (!trees) trees = gWindow ? gWindow->scene : nullptr;
  GEN3D* found = nullptr;
  for (int i = 0, n = arraySize(trees); i < n && !found; ++i) {
    geokern::walkNodes(static_cast<GEN3D*>(trees[i]), kSearchCtrlInstead, [&](GEN3D* node) {
      // The first match in tree and walk order wins; the flag ends the walk inside a tree and the
      // loop over the trees.
      if (node->created == created) found = node;
      return found != nullptr;
    });
  }
  return found;
}

GEN3D* NextOrPrevGEN3D(bool next) {
  if (!gWindow) return nullptr;
  ARRAY scene = winGetScene(1);
  const int size = arraySize(scene);
  const int start = arrayGetIndex(scene, gWindow->currentObject);
  if (start < 0) return nullptr;
  // Stepping back is done as size - 1 steps forward, which avoids a negative remainder. With 4
  // objects and start 1 the order is 0, 3, 2. Returning to start ends the search, so a scene of
  // one object gives null.
  const int step = next ? 1 : size - 1;
  for (int at = (start + step) % size; at != start; at = (at + step) % size) {
    auto* obj = static_cast<GEN3D*>(scene[at]);
    if (!(obj->status & kStatusLocked)) return obj;
  }
  return nullptr;
}

bool dataDecorIsVisible(void) { return someDecor(true); }

// Not the opposite of dataDecorIsVisible: a mixed decor makes both true, and an empty one makes
// both false.
bool dataDecorIsNotVisible(void) { return someDecor(false); }
