// Breadth-first walks over the facets of a shape across shared edges,
// consistent facet orientation built on them, and the point-in-volume test
// that decides which way is outward.
//
// Not re-entrant: nextVoisin keeps its place in module state, so walks must
// not be nested.  Single-threaded use only.
#pragma once

#include <cstdint>

#include "geokern/containers.h"
#include "geokern/export.h"
#include "geokern/object.h"

// Traversal tables of one shape, made by prepareTablesParcours in the
// current garbage set and released by libereTablesParcours.  The facet
// pointers stay valid while the facet list does not move (facets may be
// reversed in place).
struct TABLES_PARCOURS {
  int numFacets;
  int numEdges;
  int** facets;      // per facet, its count word in the facet list
  int** facetEdges;  // signed rows per facet: [n, e + 1 along edge e, ~e against it, 0 no edge]
  int* edgeFacets;   // two per edge: the facets on its sides, -1 when absent
  int* parent;       // per facet: the facet the walk came from, -1 for a seed
  int* parentPos;    // per facet: 0-based entry of the crossed edge in the parent's row, -1 for a seed
  int* crossEdge;    // per facet: the edge crossed to reach it
};

// Called with phase 0 before and phase 1 after each facet reversal.
typedef void (*ORIENT_FN)(GEN3D* shape, int* facet, int phase);
// Whether the walk takes facet (reached from tables->parent[facet] across
// tables->crossEdge[facet], or a seed); a zero answer leaves it out: it is
// not counted and its neighbours are not queued.
typedef char (*WALK_ACCEPT)(GEN3D* shape, int facet, TABLES_PARCOURS* tables, ORIENT_FN userFn);

// Walk state values of one facet (one int per facet, the caller's): 0 not
// met, kWalkQueued queued, a positive number its place in the order of
// acceptance (1 for the first); values below kWalkQueued are the caller's
// marks.
constexpr int kWalkQueued = -1;

GEOKERN_BEGIN_C

// New traversal tables of the shape (from its vertex-to-edges table, which
// stays with the shape); null for an object that is not a shape or has no
// facets.
GEOKERN_API TABLES_PARCOURS* prepareTablesParcours(GEN3D* shape);
// Releases tables made for the shape; null does nothing.
GEOKERN_API void libereTablesParcours(TABLES_PARCOURS* tables, GEN3D* shape);
// The next neighbour of facet across an edge that is not blocked (blocked:
// one byte per edge, 1 blocks it; null blocks none) and has a facet on its
// other side, with *position the 0-based entry in the facet's row and
// *edge the edge; -1 when none is left.  previous -1 starts at the facet's
// first entry, any other value continues after the entry returned last.
GEOKERN_API int nextVoisin(int facet, int previous, int* position, int* edge, TABLES_PARCOURS* tables,
                           const uint8_t* blocked);
// Breadth-first walk from the seed facet; fifo must hold the facet count.
// A neighbour is queued when its state is 0, or below kWalkQueued and other
// than -2 - tag; it then records its parent, the parent's entry and the
// edge crossed.  Shows the host's uncounted progress.  Returns the number
// of facets accepted.
GEOKERN_API int ExplorerConnexe(GEN3D* shape, int seed, WALK_ACCEPT accept, ORIENT_FN userFn, FIFO* fifo,
                                int* state, TABLES_PARCOURS* tables, int tag, const uint8_t* blocked);
// Makes the facets of each connected piece of the shape holding global
// facet seed of the tree (facet 0 for seed -1) consistently oriented with
// the piece's first facet walked, starting at that facet and going round
// the others.  With seed -1 each piece's first facet is first turned
// outward: reversed when the centre of its box plus its unit normal lies
// inside the shape (PtInsideVolume).  fn, when not null, is told of every
// reversal.  Nothing happens when the tree has no such facet.
GEOKERN_API void Orient_Facets_GEN3D(GEN3D* tree, int seed, ORIENT_FN fn);
// Whether the point lies inside the closed shape: the distinct points where
// the ray from it along +x meets the facets' outlines (boundary included
// within kEpsilon) are counted, and an odd count is inside.
GEOKERN_API bool PtInsideVolume(const POINT3D* point, GEN3D* shape);

GEOKERN_END_C
