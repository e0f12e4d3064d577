// Axis-aligned boxes: widening, tolerant inclusion and overlap, corners,
// and the constant edge and face tables of a box.
//
// The empty box holds kFloatBig in the minima and -kFloatBig in the maxima;
// widening it by a point makes it that point, and widening any box by an
// empty box leaves it as it is.  No operation tests for emptiness.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// Makes the box empty; returns it.
GEOKERN_API BOX* InitBOX(BOX* box);
GEOKERN_API void UpdateBOXbyPOINT3D(const POINT3D* p, BOX* box);
// Widens dst to contain src.
GEOKERN_API void UpdateBOXbyBox(const BOX* src, BOX* dst);
// The box of n points (empty for n <= 0), written to out; returns out.
GEOKERN_API BOX* Limites_3D_liste(BOX* out, const POINT3D* points, int n);
// The centre of the box of n points (the origin for n <= 0).
GEOKERN_API void Centre_geometrique_liste(POINT3D* out, const POINT3D* points, int n);
// inner lies in outer, each side allowed to stick out by less than kEpsilon.
GEOKERN_API unsigned char IncludeBox(const BOX* outer, const BOX* inner);
// inner lies in outer with a margin of more than kEpsilon on every side.
GEOKERN_API unsigned char StrictIncludeBox(const BOX* outer, const BOX* inner);
// Overlap or touch on all three axes, with a gap below kEpsilon allowed.
GEOKERN_API unsigned char IntersectBox(const BOX* a, const BOX* b);
// The eight corners: 0 (xmin,ymax,zmax) 1 (xmax,ymax,zmax) 2 (xmax,ymax,zmin)
// 3 (xmin,ymax,zmin) 4 (xmin,ymin,zmax) 5 (xmax,ymin,zmax) 6 (xmax,ymin,zmin)
// 7 (xmin,ymin,zmin).
GEOKERN_API void BOXtoPOINT3D(const BOX* box, POINT3D corners[8]);
// Reads each bound from a fixed corner (7 for the minima, 6 xmax, 3 ymax,
// 5 zmax): the inverse of BOXtoPOINT3D, not the bounds of moved corners.
GEOKERN_API void POINT3DtoBOX(const POINT3D corners[8], BOX* box);
// The 12 edges as corner pairs: the ymax square, the four verticals, the ymin
// square.  Constant data of the kernel; never freed.
GEOKERN_API const EDGE* BOXtoEDGES(void);
// The 6 faces as a facet list (count 4 and four corners each, 30 ints), each
// counter-clockwise seen from outside.  Constant data; never freed.
GEOKERN_API const int* BOXtoFACES(void);

GEOKERN_END_C
