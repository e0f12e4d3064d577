// Growable point tables of the curve and surface code: TAB (points with
// their curve parameter), MAT (rows of surface points), MAT_MAT (a grid of
// MAT), and jagged integer tables.  Every block comes from Alloc/Realloc and
// is released with Free; out of memory takes the fatal-error path.  Indices
// and counts are not checked: callers pass them within the table.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

// Points with the curve parameter t of each in w.  Empty at length 0; the
// buffer may then be null or still allocated.  Used by value or through a
// pointer from New_TAB.
struct TAB {
  int length;
  POINT4D* points;
};

// rowCount rows of rowLength surface points each, one block per row.
struct MAT {
  int rowLength;
  int rowCount;
  POINT5D** rows;
};

// rows x columns MAT records in one block; grid[i] is the first record of row
// i and grid[rows] points just past the block.
struct MAT_MAT {
  int rows;
  int columns;
  MAT** grid;
};

GEOKERN_BEGIN_C

// A new record holding n and the buffer, which it takes over.
GEOKERN_API TAB* New_TAB(int n, POINT4D* points);
// Length 0, buffer null (a previous buffer is not released).
GEOKERN_API void Init_TAB(TAB* tab);
// dst gets src's length and, when src is not empty, a copy of its points in
// dst's resized buffer; an empty src leaves dst's buffer as it was.
GEOKERN_API void Affecter_TAB(TAB* dst, const TAB* src);
// Appends a copy of *p (which may lie in tab); a full buffer doubles.
GEOKERN_API void Ajouter_TAB(const POINT4D* p, TAB* tab);
// Appends (p, t), t stored as float.
GEOKERN_API void Ajouter_POINT3D_TAB(const POINT3D* p, double t, TAB* tab);
// Drops the last point; the buffer shrinks while the length stays above 0.
// An empty table is left as it is.
GEOKERN_API void Retirer_TAB(TAB* tab);
// dst = a followed by b; dst may be a (b is appended in place) or b.
GEOKERN_API void Concat_TAB(TAB* dst, const TAB* a, const TAB* b);
// Releases the buffer of a table held by value and empties it.
GEOKERN_API void Free_Tab_TAB(TAB* tab);
// Releases the buffer and the record; null does nothing.
GEOKERN_API void Free_TAB(TAB* tab);
// New tables of the first / last n points (empty when n <= 0).
GEOKERN_API TAB* Debut_TAB(const TAB* tab, int n);
GEOKERN_API TAB* Queue_TAB(const TAB* tab, int n);
// tab becomes its first a points, then sub's points, then its points after b.
GEOKERN_API void Remplacer_Tab_Ds_TAB(const TAB* sub, TAB* tab, int a, int b);
// Index of the first point whose parameter is not below t; the last index
// when t is above all; -1 for an empty table.
GEOKERN_API int Indice_Pt_Au_Tps(double t, const TAB* tab);
// For each of the n tables of subs in order, replaces the points of tab
// between the parameters of its first and last points by it; x is not read.
GEOKERN_API void Remplacer_Intervalles_Tab_Ds_TAB(const TAB* subs, int x, int n, TAB* tab);
// Parameter of the first point closer than kPlanarEpsilon to p on each axis;
// -1 when none.
GEOKERN_API double Tps_TAB(const POINT3D* p, const TAB* tab);
// Appends to *ts (resized per hit; null to start) the parameters of all such
// points; returns their number.
GEOKERN_API int All_Tps_TAB(const POINT3D* p, const TAB* tab, double** ts);
// Resizes *points to the length and copies x, y, z of every point; *n = length.
GEOKERN_API void TAB_To_Float(const TAB* tab, int* n, POINT3D** points);

// All fields 0 / null.
GEOKERN_API void Init_MAT(MAT* mat);
// Appends a copy of row (rowLength points).  allocated is the number of row
// slots the caller knows to exist; the row-pointer array grows past it.
GEOKERN_API void Ajouter_Ligne_MAT(const POINT5D* row, MAT* mat, int allocated);
// Releases the rows and the row array (not the record) and empties it.
GEOKERN_API void Free_Matrice_MAT(MAT* mat);
GEOKERN_API MAT_MAT* New_MAT_MAT(int rows, int columns, MAT** grid);
// A grid of rows x columns empty MAT records.
GEOKERN_API MAT_MAT* Creer_MAT_MAT(int rows, int columns);
GEOKERN_API void Free_MAT_MAT(MAT_MAT* mm);
// *a = sum of the row counts along the first grid row, *b = sum of the row
// lengths down the first grid column.
GEOKERN_API void Col_Lig(const MAT_MAT* mm, int* a, int* b);
GEOKERN_API void POINT5D_To_POINT3D(const POINT5D* p, POINT3D* out);

// Deep copy of a jagged table of n rows laid out back to back from rows[0],
// each [count, count ints, k extra ints]: a new row-pointer array into one
// new data block (null for n <= 0).
GEOKERN_API int** KyrelCopyMatrix(int** rows, int n, int k);

GEOKERN_END_C
