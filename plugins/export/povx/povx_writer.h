// The POV-Ray writer: a POV-Ray 3 scene that names its language version
// and working gamma (POV-Ray warns of a scene naming neither), a camera
// from the current view, the lights of the exported shapes (or one white
// light at the eye), and one "mesh" block of triangles per shape with its
// texture.
#pragma once

#include <string>

#include "geokern/exportmesh.h"
#include "geokern/types.h"
#include "kyrelplugin/output_file.h"

namespace povx {

// Request bits of the export meshes: smoothed objects themselves, normals
// split at the crease angle, facets of more than four corners triangulated.
constexpr int kMeshFlags = kExportSmoothed | kExportCreaseAngle | kExportWriterMark | kExportSplitNormals | kExportTriLarge;

// The exporter's tool state: the shapes and the path of the run (owned,
// freed by EXIT).
struct POV_STATE {
  ARRAY shapes;
  char* path;
};

// The colours of a shape's texture, components from 0 to 1.
struct POV_SURFACE {
  float diffuse[3];
  float ambient[3];
  float diffuseCoef;
};

// Writes the scene of shapes to path, in the frame frameScale gives.  The output lives on the writer's
// stack, never in the slot's state, so a fatal error that unwinds the
// writer leaves nothing dangling there.  False when the file cannot be
// written (path left as it was, last error set) or an export mesh cannot
// be made.
bool writePov(POV_STATE* state, ARRAY shapes, const char* path);

// The camera block of the view: eye and target through the point
// transform, the view's up through its linear part only as the sky (the
// camera's own up stays +y, keeping its hand).  The view's angle lies
// across the picture's smaller side whatever size POV-Ray draws: the
// angle is written as an expression of image_width and image_height (none
// for a view without an angle strictly between 0 and 180 degrees); a
// parallel view is orthographic, its right and up vectors as long as it
// shows across the picture's width and height.  A mirrored view takes a
// right along +x, turning the camera's hand over.  Lengths (eye, target, a
// parallel view's extent) are written times scale.
void writeCamera(kyrelplugin::OutputFile& out, const VIEW3D& view, double scale = 1);

// The factor the scene is written at: 1 when the size of the shapes' box
// with the eye (file space) lies in the range POV-Ray draws as it comes,
// else the power of ten that brings that size to between 1 and 10.  A
// uniform scale of the whole world, camera and lights included, leaves the
// picture as it is.
double frameScale(ARRAY shapes, const POINT3D& eye);

// The texture of a shape: from its render parameters (colours 0 to 255
// divided by 255, the diffuse coefficient clamped to 0..1), else its
// colour, a 0.4 grey ambient and a diffuse coefficient of 0.6.
POV_SURFACE surfaceOf(GEN3D* shape);

// True when the mesh yields a triangle that is not degenerate at the
// precision written (four decimals).
bool hasTriangle(const EXPORT_MESH& mesh);

// The "mesh" block of one shape: triangles of the facets (a quadrangle
// gives two, a larger facet its first), "smooth_triangle" items when the
// mesh carries split normals (each corner's normal through its per-corner
// index) unless one of the three normals is zero, then the texture.
// Nothing when the mesh has no triangle (POV-Ray refuses an empty mesh).
void writeMesh(kyrelplugin::OutputFile& out, const EXPORT_MESH& mesh, const char* name,
               const POV_SURFACE& surface);

// The name for a "//" comment: control characters left out.
std::string commentText(const char* name);

}  // namespace povx
