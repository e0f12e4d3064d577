// The direct IGES reader: kernel objects straight from an IGES file,
// without the scene-graph bridge.  Curves, copious data and lines become
// open curves, arcs 8-point arcs (a full circle a closed curve), composite
// curves and associativity groups of curves welded chains (a closed one a
// one-facet mesh), groups of meshes one welded mesh, rational B-splines
// NURBS-backed curves and patches (degree 3 or less; higher degrees their
// cleaned polygons), ruled surfaces, tabulated cylinders, revolutions,
// extrusions and the solid primitives meshes.  Transformation matrices
// are applied.  Entities another entity consumes are no top-level object.
// Points stay in the file's axes and unit: the plug-in's declared axes and
// scale take them into the scene when they are checked in, as they take
// the reader's.
//
// No caller in the product: the plug-in's import road goes through the
// scene-graph bridge; this serves callers that want kernel objects.  It needs the current window (objects are made
// there) and writes no file.
#pragma once

#include "geokern/types.h"

// The top-level objects of the IGES file at path, in a new array the
// caller owns with its objects (Free_GEN3D each, then Free); null when the
// file gives no object, cannot be read, is not an IGES file (no Start
// record first, no Directory Entry or Parameter Data; last error set).
// A progress step answering non-zero during the index pass stops the read
// (null, nothing left).  An entity that cannot be built is skipped.
ARRAY igesDirectRead(const char* path);
