// The host's render side: each window's render context, the image callback
// that loads texture images for it, and the render material stamp of
// objects.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geokern/types.h"
#include "kyrelrender/camera.h"

struct rt_context;
struct rt_image;
struct rt_material;

namespace kyrelhost {

// Names of the records every window's context starts with.
extern const char* const kDefaultMaterialName;
extern const char* const kDefaultColormapName;

// Gives a material the host makes the finish the exporters give a shape
// without render parameters: lit by nothing, a surface shows kHostAmbient
// of its colour; a light square on it adds kHostDiffuse of the colour.
constexpr float kHostAmbient = 0.4f;
constexpr float kHostDiffuse = 0.6f;
int giveHostFinish(rt_material* material);

// A new render context (calloc) with its default material (of the host's
// finish), its default
// colour map (black at 0 to white at 1) and the image callback installed;
// null when memory runs out.
rt_context* openRenderContext();
// Installs the render library's memory functions (rt_set_memory_functions):
// the standard library's, every allocation that fails counted, so that a
// render that failed can tell whether memory ran out.  Call it before the
// first record is made; functions installed after it (a test's own) keep no
// count.
void countRenderAllocationFailures();
// How many of the render library's allocations have failed in this process
// under the counting functions.
long renderAllocationFailures();
// Frees every render object, style, light, camera, environment, material,
// colour map and image of the context (images unloaded through the
// callback), then the context.  Null: nothing.
void closeRenderContext(rt_context* context);

// The image callback of the host's contexts.  Load (10) reads the image's
// file, a BMP through the kernel's reader or a JPEG through libjpeg, into
// RGB pixels (type 2, palette pictures expanded) that the callback owns;
// free (11) releases them.  A file that cannot be read answers 1 with
// "<file>: <why>" in the context's message; a picture of more than
// kPictureMaxBytes (geokern/picture.h) of RGB pixels is refused.
int imageCallback(rt_context* context, rt_image* image, const char* fileName, float time, int operation,
                  void* user);

// RGB pixels decoded from a JPEG, top row first; free them with std::free.
struct JpegPicture {
  unsigned char* pixels;
  int width;
  int height;
};
// Decodes a baseline or progressive JPEG (grey, RGB or YCbCr) held in
// memory into RGB.  False, with the reason in why and nothing allocated,
// for data libjpeg rejects or warns about (a truncated file among them), an
// other colour space, or a picture of more than kPictureMaxBytes of RGB
// pixels.
bool decodeJpeg(const unsigned char* data, size_t size, JpegPicture* out, char* why, size_t whySize);

// The render stamp ('rnd ', 'shad'): the object's material name, with its
// NUL.  setRenderMaterial replaces any earlier one; renderMaterialOf is
// null when the object has none.
void setRenderMaterial(GEN3D* obj, const char* materialName);
const char* renderMaterialOf(GEN3D* obj);

// ---- Pictures of a window's scene --------------------------------------------

// The host's light types, as a light's type field holds them: a point light
// at its first control point; a point light whose reach ends at its second
// point; a distant light shining from its first point towards its second;
// a spot light at its first point aimed at its second, its cone through the
// circles of radius |P2 - P1| (full strength inside) and |P3 - P1| (edge)
// about the target, in the plane across the beam.  Any other type lights as
// a point light.
enum HostLightType { kLightPoint = 1, kLightPointWithReach = 2, kLightDistant = 3, kLightSpot = 4 };
// The full cone of a spot light whose edge circle has no radius, in degrees.
constexpr double kDefaultSpotConeDegrees = 30.0;

// Limits of a picture: pixels per side (the camera's smallest side up) and
// samples per pixel side.
constexpr int kMinPictureSide = RT_CAMERA_MIN_SIDE;
constexpr int kMaxPictureSide = 16384;
constexpr int kMaxOversample = 8;

struct PictureSettings {
  int width = 640;
  int height = 480;
  int oversample = 1;
  const char* style = nullptr;  // one of renderStyleNames(), or null: none
};

// The render styles a picture may draw every shape with, by name: "outline"
// (box strokes along silhouettes and borders), "spindle" (spindle strokes),
// "sketch" (box strokes with jittered ends), "tubes" (cylinder strokes with
// spheres at the joints), "toon" (two-tone ramp shading with box strokes);
// each keeps the shape's own colour and draws its strokes in black, as wide
// as a share of the scene's diagonal.
const std::vector<std::string>& renderStyleNames();

// Refills the window's render context from its scene: every render object,
// light, camera and environment it held is dropped (materials stay); each
// shape in view becomes a render object from its export mesh (points,
// facets, normals, texture coordinates) casting and receiving shadows, with
// its render material, else a material of its colour and the host's finish,
// or, drawn with the named style when one is given, with the material of its
// colour (a style draws it flat in its own colour); a smoothed shape or NURBS
// surface is shaded with the mesh's vertex normals, any other shape with its
// split normals; each light a render light of its type (HostLightType) and
// colour (a point light at the eye when the scene has none), lighting the
// side of a surface it faces and casting hard traced shadows; the current
// view with the host's lens (lensAngle) the current camera (its angle, or
// a parallel view's height, on the picture's smaller side, near and far
// around the scene); an environment of a mid-grey background of alpha 0.  False with why when a record cannot be made or the style
// is unknown.
bool fillRenderScene(WINDOW3D* window, const PictureSettings& settings, std::string* why);

// The caller's preparation before a render, in the order the renderer
// expects it: the lights, the current environment for the current camera,
// the styled objects (prepareStyles), the materials, the light maps (after
// the lights: they need their map sizes), the ray-tracing triangles and
// grids (after the light maps, which say whether rays are traced).  An
// empty shading light list becomes the context's light list.  0, or -1 at
// the first step that failed (its message in the context).
int prepareRender(rt_context* context);
// The style steps for every object drawn with a style that is on: its
// outline data against the current camera, one stroke width unit by the
// context's mode, the style with the light factors, the strokes rebuilt in
// cleared records 1 to 3, and the range materials.  0, or -1 at the first
// step that failed.
int prepareStyles(rt_context* context);
// prepareRender, then rt_render of the current camera; rt_render's answer
// (0 rendered), or -1 when a preparation step failed.
int prepareAndRender(rt_context* context);

// Why a picture of these settings cannot be rendered: a side or the
// oversampling out of the limits above, more samples than the camera
// counts, or more pixels than a picture file holds; null when it can.
const char* pictureSettingsFault(const PictureSettings& settings);

// Renders the window's scene into a picture file of the format (kPicBMP,
// kPicPICT, kPicTGA or kPicTIFF of geokern/picture.h), written through the
// picture writer's output file: the path is refused as an export's output
// is, and replaced only by the whole picture.  False with why, path
// untouched, for settings with a fault, a scene with no surface in view
// (nothing that renders), a picture in which no pixel shows a surface, a
// render that failed or a file that was refused
// or could not be written.  Memory running out, for the picture's rows or
// (when its allocations are counted) inside the render library while the
// scene is filled or rendered, throws std::bad_alloc, path untouched.
bool renderPicture(WINDOW3D* window, const PictureSettings& settings, const std::string& path, int format,
                   std::string* why);

}  // namespace kyrelhost
