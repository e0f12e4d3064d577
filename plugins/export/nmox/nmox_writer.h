// The Virtools writer: the scene handed to the scene-object layer
// (kyrelck/ck.h) as one mesh with one material per shape, one 3D object per
// mesh, one group per group of the scene, and a target light and a target
// camera at the current view, then saved through the layer's file object.
#pragma once

#include "geokern/exportmesh.h"
#include "geokern/types.h"
#include "kyrelck/ck.h"

namespace nmox {

// Request bits of the export meshes: smoothed objects themselves, split
// normals, facets of four and more corners triangulated.
constexpr int kMeshFlags = kExportSmoothed | kExportTriQuads | kExportWriterMark | kExportSplitNormals | kExportTriLarge;

// The exporter's tool state: the path and the shapes of the run (owned,
// freed by the entry) and the five object lists of the layer (made and
// deleted by the entry around the writer).
struct NMO_STATE {
  char* path;
  ARRAY shapes;
  kyrelck::CKObjectArray* meshes;
  kyrelck::CKObjectArray* objects;
  kyrelck::CKObjectArray* lights;
  kyrelck::CKObjectArray* cameras;
  kyrelck::CKObjectArray* groups;
};

// Hands the shapes to the layer and saves them to path.  Top-level curves,
// lights and cameras are left out; a group becomes a layer group holding
// the meshes of its curves and shapes and the groups of its groups (its
// lights and cameras are left out).  Meshes are named "KyrelNemo<n>" and
// groups "KyrelGroup<n>" by two counters of the module that keep running
// from one export to the next.  Needs the layer initialised and the five
// lists of state made.  False, with the last error set, when an export mesh
// cannot be made or a call of the layer fails (path then left as it was).
bool writeNmo(NMO_STATE* state, ARRAY shapes, const char* path);

// Sets mesh's vertices to the export mesh's points and its faces to the
// facets of at least three corners, each as its first three corners in
// reverse order (a facet of fewer corners has no face to give).  False when
// the layer refuses a call.
bool fillMesh(kyrelck::CKMesh* mesh, const EXPORT_MESH& source);

// The extent of the current window's scene seen from the view: the box of
// the classification boxes of the visible objects of the window's decor and
// scene arrays, the eye and the target; the largest maximum minus the
// smallest minimum, each within the float range, as an absolute value.
double sceneExtent(const POINT3D& eye, const POINT3D& target);

}  // namespace nmox
