// Release and copy of the topology tables of curves and shapes.
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/pointtab.h"
#include "geokern/topology.h"
#include "model_internal.h"

using namespace geokern;

namespace {

// A jagged table: its row pointers and the one block they point into.
void releaseTable(int**& rows) {
  if (rows) {
    releaseOwned(rows[0]);
    releaseOwned(rows);
  }
  rows = nullptr;
}

void releaseTables(TOPOLOGY& t) {
  releaseTable(t.edgeFacets);
  releaseTable(t.facetEdges);
  releaseTable(t.vertexFacets);
  releaseTable(t.vertexEdges);
  t.status = 0;
  t.flags = 0;
}

// The copy is made in the current garbage set and leaves it once whole, so
// that a fatal error part-way through a tool leaves nothing behind.
int** copyTable(int** rows, int n, int extra) {
  int** copy = rows ? KyrelCopyMatrix(rows, n, extra) : nullptr;
  if (copy) {
    garbyFree(copy[0]);
    garbyFree(copy);
  }
  return copy;
}

uint8_t freeLeafTopology(GEN3D* leaf, void*) {
  releaseTables(asRep(leaf)->topo);
  return 0;
}

// Releases the tables of every curve and shape, groups descended.
void freeTree(GEN3D* node) {
  if (isGroup(node)) {
    for (GEN3D* c = asGroup(node)->child; c; c = c->next) freeTree(c);
  } else if (isRep(node)) {
    freeLeafTopology(node, nullptr);
  }
}

}  // namespace

void FreeTopoGEN3D(GEN3D* tree) {
  if (tree) freeTree(tree);
}

void CopyTopoREP3D(REP3D* dst, const REP3D* src) {
  releaseTables(dst->topo);
  const TOPOLOGY& s = src->topo;
  // The unsigned facet rows end with the position of the facet in the list.
  const int facetExtra = (s.flags & kTopoOrdered) ? 0 : 1;
  dst->topo.edgeFacets = copyTable(s.edgeFacets, src->numEdges, 0);
  dst->topo.facetEdges = copyTable(s.facetEdges, src->numFacets, facetExtra);
  dst->topo.vertexFacets = copyTable(s.vertexFacets, src->numPts, 0);
  dst->topo.vertexEdges = copyTable(s.vertexEdges, src->numPts, 0);
  dst->topo.flags = s.flags;
}
