// Topology of a triangular patch sampled with n steps per side: the square
// index table the caller fills with the three sides is compacted in place
// into the triangular layout (row i holds n + 1 - i positions and starts at
// rowStart(i)), its interior positions are numbered, and the n^2 triangles
// and the interior edges are written over it.
#include "tri_grid.h"

#include "geokern/patch.h"

using geokern::trigrid::rowStart;

void geokern::trigrid::compact(int* grid, int n) {
  // Side C sits in the last column of the square table: bring it to the
  // last position of each row, then pack the rows.
  for (int i = 1; i < n; ++i) grid[i * (n + 1) + n - i] = grid[i * (n + 1) + n];
  for (int i = 2; i <= n; ++i)
    for (int j = 0; j <= n - i; ++j) grid[rowStart(i, n) + j] = grid[i * (n + 1) + j];
}

void TriGridFacets(int* out, const int* grid, int n) {
  for (int r = 0; r < n; ++r) {
    const int* lo = grid + rowStart(r, n);
    const int* hi = grid + rowStart(r + 1, n);
    for (int k = 0; k < n - r; ++k) {
      *out++ = 3;
      *out++ = hi[k];
      *out++ = lo[k];
      *out++ = lo[k + 1];
    }
    for (int k = 0; k < n - 1 - r; ++k) {
      *out++ = 3;
      *out++ = hi[k];
      *out++ = lo[k + 1];
      *out++ = hi[k + 1];
    }
  }
}

void TriGridEdges(int* out, const int* grid, int n) {
  for (int r = 0; r + 1 < n; ++r) {
    const int* lo = grid + rowStart(r, n);
    const int* hi = grid + rowStart(r + 1, n);
    for (int t = 0; t < n - 1 - r; ++t) {
      const int a = lo[1 + t], b = hi[t], c = hi[t + 1];
      *out++ = a;
      *out++ = b;
      *out++ = b;
      *out++ = c;
      *out++ = c;
      *out++ = a;
    }
  }
}

void GenTriBezierSurfTopo(int* grid, int first, int n, int* facets, int* edges) {
  if (!grid || n < 1) return;
  geokern::trigrid::compact(grid, n);
  for (int i = 1; i < n; ++i)
    for (int j = 1; j < n - i; ++j) grid[rowStart(i, n) + j] = first++;
  if (facets) TriGridFacets(facets, grid, n);
  if (edges) TriGridEdges(edges, grid, n);
}
