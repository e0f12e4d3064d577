// Translation of point lists, boxes, object trees, selected points and
// screen records.
//
// Displacements are added in double precision and stored back as floats.
// The runs of moved and rotated copies (Move_Rotate) are in rotate.h.
#pragma once

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Adds delta to both bounds of each axis; returns box.
GEOKERN_API BOX* Deplace_boite(BOX* box, POINT3D* delta);

// Translates a whole tree.  Nodes are visited as Search_Group_GEN3D does
// with mode 0 (a controlled object in control-point mode through its control
// tree).  A controlled node first moves its control object (this whole
// operation) and the extra geometry of its control record (extrusion
// anchor, skin section points, quad-smoothing poles); then a plain curve or
// shape moves all its points, and any other node (NURBS-backed objects,
// lights, cameras) its addressable points, its status word left as it was.
// Every curve and shape of the tree (controlled ones themselves) moves its
// local frame's origin, not its axes.  Then the NURBS objects are
// re-evaluated (Update_Forme; a failure there is left in the last error)
// and the boxes updated.  Screen records are not refreshed.
GEOKERN_API void Move_GEN3D(GEN3D* tree, POINT3D* delta);
// Translates only the selected addressable points (kTagSelected) of the nodes
// visited as by Move_GEN3D; curves and shapes without a selected point are
// left alone; no control record or frame moves.  Then Update_Forme and the
// boxes.
GEOKERN_API void Move_Occur(GEN3D* tree, POINT3D* delta);
// Move_Occur when a curve or shape of the tree has selected points,
// otherwise Move_GEN3D.
GEOKERN_API void Offset_GEN3D(GEN3D* tree, POINT3D* delta);
// Adds (dx, dy) to the screen x and y of every screen record of a curve or
// shape (one per point); depth, w and clip code stay.
GEOKERN_API void Move_2D_REP3D(REP3D* obj, int dx, int dy);

GEOKERN_END_C
