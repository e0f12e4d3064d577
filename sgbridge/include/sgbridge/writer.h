// The scene writer: importers describe the geometry they read through these
// calls and get back an Open Inventor 2.x ASCII scene held in memory.
//
// One scene, one product and one sub-part are open at a time; parts nest.
// The order an importer follows: wrBeginScene; wrBeginProduct(path); parts
// (wrBeginPart, sub-parts wrBegin(type) ... data calls ... wrEnd(type), tags,
// transforms, uses, nested parts, wrEndPart); wrEndProduct; wrEndScene, and
// wrReleaseScene once the text has been read.
//
// A refused call prints one line "Error in <call>: <message> <word>" on the
// standard error stream, changes nothing and returns 0 (or null).  No error
// stops an import; the caller decides.  Memory running out is the exception:
// it loses the scene, silently (wrOutOfMemory says so, and the import says
// it once), and every call after it is refused without a word until the
// scene is released.
//
// Data calls copy count items from the caller's array (items the source gap
// of wrPadding apart).  A negative count, a null array with a positive count
// and an item holding a NaN or an infinity are refused (-4): Open Inventor
// has no text for non-finite numbers and would reject the whole scene.
//
// All state is module-wide and lives as long as the library; one scene is
// written at a time in a process.  Numbers are written in the C locale
// whatever the process's locale.
#pragma once

#include "sgbridge/export.h"

// Sub-part types (every one has the bit 0x100).
#define WR_POLYGONS 257
#define WR_FACESET 258
#define WR_LINESET 259
#define WR_POINTSET 260
#define WR_TRIANGLESTRIPSET 261
#define WR_TRIANGLES 262
#define WR_INDEXEDFACESET 273
#define WR_INDEXEDLINESET 274
#define WR_CONE 288
#define WR_CYLINDER 289
#define WR_SPHERE 290
#define WR_NURBSCURVE 304
#define WR_NURBSSURFACE 305
#define WR_TAGS 417

// Index kinds of wrIndices.
#define WR_SETS 513
#define WR_VERTEX 514
#define WR_NORMAL 515
#define WR_MATERIAL 516
#define WR_TEXTURE 517

// Light and camera kinds.
#define WR_DIRECTIONALLIGHT 1025
#define WR_POINTLIGHT 1026
#define WR_PERSPECTIVECAMERA 1027
#define WR_ORTHOGRAPHICCAMERA 1028

// Contour and profile linkages.
#define WR_START_NEW 2048
#define WR_ADD_TO_CURRENT 2049

SGBRIDGE_BEGIN_C

// Starts a scene: applies TRANSLATOR_MODE, frees the previous text and
// writes the header.  Returns 1; 0 when a scene is open (-6) or the text
// buffer cannot be allocated (-2).
SGBRIDGE_API int wrBeginScene(void);
// Closes the scene and returns its text, owned by the writer until
// wrReleaseScene or the next wrBeginScene.  An open product or part is not
// closed.  Null without a scene (-7) or when memory ran out in the scene.
SGBRIDGE_API const char *wrEndScene(void);
// Non-zero when memory ran out since wrBeginScene (in the writer, its
// triangulation or the support layer's builders): the scene is lost.  Stays
// until wrReleaseScene or the next wrBeginScene, so that the importer's frame
// can tell a lost scene from a refused file.
SGBRIDGE_API int wrOutOfMemory(void);
// Frees the scene text and discards whatever is still open (an abandoned
// import's scene, product, parts and sub-part), restoring the DEF-depth
// counter and the indentation, so that the next scene is written as in a
// fresh process.  Harmless when there is nothing to release.
SGBRIDGE_API void wrReleaseScene(void);

// The product: one per scene, named after the imported file.
SGBRIDGE_API void wrBeginProduct(const char *name);
// Writes the product's closing; tags kept with the product are dropped.
SGBRIDGE_API void wrEndProduct(void);
// Opens a part inside the current one (or at the top of the product).  Its
// name stays beside the text (wrNamesBeside): no USE can name it.
SGBRIDGE_API void wrBeginPart(const char *name);
// As wrBeginPart, for a part that wrUsePart may name once it is closed: its
// name is written as the DEF of its Separator.
SGBRIDGE_API void wrBeginSharedPart(const char *name);
// Writes the part's sub-parts and its closing, and frees them.
SGBRIDGE_API void wrEndPart(void);
// Writes "USE <identifier>" of a part whose DEF this scene wrote (a shared
// part) and that is closed; returns the number of characters written.  A name without such a
// DEF, or naming the open product or an open part, is refused (-4): the
// parser would reject the scene, or recurse through it.
SGBRIDGE_API int wrUsePart(const char *name);

// Opens a sub-part of the given type in the current part; returns 1.
SGBRIDGE_API int wrBegin(int type);
// Closes the open sub-part when type is its type; returns the type.
SGBRIDGE_API int wrEnd(int type);

SGBRIDGE_API void wrVertices3(int count, const float *xyz);
SGBRIDGE_API void wrVertices4(int count, const float *xyzw);
SGBRIDGE_API void wrColors(int count, const float *rgb);
SGBRIDGE_API void wrNormals(int count, const float *xyz);
SGBRIDGE_API void wrTextureUVs(int count, const float *uv);
// The image file the open sub-part's texture coordinates map, written as a
// Texture2 node ahead of its geometry; a later call replaces it.  A null or
// empty name, or one holding a control character, is refused (-4).
SGBRIDGE_API void wrTextureFile(const char *file);
// Whether the open sub-part's texture shows the image once along s and t,
// the material's own colour at coordinates outside 0 .. 1 (non-zero, as
// MTL's "-clamp on"), or repeats the image there (0, the default).  Written
// as Texture2's CLAMP, which the import reads with this meaning.
SGBRIDGE_API void wrTextureClamp(int clampS, int clampT);
SGBRIDGE_API void wrIndices(int kind, int count, const int *indices);
SGBRIDGE_API void wrKnotVector(int count, const float *knots);
SGBRIDGE_API int wrSurface(int numU, int numV, int numUKnots, const float *uKnots, int numVKnots,
                           const float *vKnots);
// A contour of a polygon (points x, y, z) or a trimming profile of a NURBS
// surface (points x, y, w, with its knots).  A profile without points, or a
// surface profile without knots, is refused (-4).
SGBRIDGE_API void wrProfile(int linkage, int numPoints, const float *points, int numKnots, const float *knots);
// Points (NURBS control points, contour and profile points too) and
// facets (faces, line segments, strip triangles) the data calls have filed
// since wrBeginScene, 0 after wrReleaseScene: an importer that makes its
// own copies of geometry measures them against the instanced-geometry
// budget as it goes, as the import's traversal measures what it files.
SGBRIDGE_API long long wrGeometryCount(void);
// Name/value strings, copied.  Inside a part they are written as comment
// lines in the order of the calls; outside a part they stay with the product
// and are not written.
SGBRIDGE_API void wrTags(int count, const char *const *names, const char *const *values);
// Stores m with an open cone, cylinder or sphere; otherwise writes a
// MatrixTransform at once.
SGBRIDGE_API int wrTransform(const float m[16]);
// Radius a and height b of a cone or cylinder, with its parts (0 all,
// 1 sides, 2 bottom, 3 top; other values refused); radius a of a sphere.
SGBRIDGE_API int wrSize(float a, float b, int parts);
// A directional (vector = direction) or point (vector = location) light,
// white, written at once; other kinds are refused (-4).
SGBRIDGE_API void wrLight(int kind, float intensity, int unused, const float *vector);
// A perspective or orthographic camera, written at once; other kinds are
// refused (-4).
SGBRIDGE_API int wrCamera(int kind, const float *position, const float *axis, float a, float b);
// Bytes between the items of the caller's arrays for lists created from now
// on; returns gap.  A negative gap is refused (-4) and returns 0.
SGBRIDGE_API int wrPadding(int gap);

// Matrices of 16 floats, row-major for row vectors (translation in 12..14).
SGBRIDGE_API void wrUnit(float m[16]);
// m = T x m.
SGBRIDGE_API void wrTranslate(float m[16], float x, float y, float z);
// m = R x m, R the rotation by angle degrees about (ax, ay, az).
SGBRIDGE_API void wrRotate(float m[16], float angle, float ax, float ay, float az);
// m = S x m, S the uniform scale by s.
SGBRIDGE_API void wrScale(float m[16], float s);

// Sets one option by number (see TRANSLATOR_MODE); other values do nothing.
// Under the clockwise shape hints (4 and 6) every face, given
// counter-clockwise about its front as always, is written turned round
// with what runs with its corners, so that a reader heeding the ordering
// sees the front given; but for a strip of an even number of corners and
// the surfaces a reader generates itself (cones, cylinders, spheres, NURBS
// surfaces), written as given.
SGBRIDGE_API void wrHint(int hint);
// Non-zero when code is one of the writer's error codes (-1 to -7); any
// other code reports -4 and returns 0.  Further arguments are ignored.
SGBRIDGE_API int wrPrintErrorMsg(int code, ...);
// No message texts are registered: always null.
SGBRIDGE_API const char *wrGetMsg(int number);
// Accepts any path and registers nothing; returns 1.
SGBRIDGE_API int wrRegisterErrorMsg(const char *path);

SGBRIDGE_END_C
