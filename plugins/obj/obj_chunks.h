// Chunk writers of the binary geometry stream that the OBJ plug-in holds
// for the stream's readers.
#pragma once

#include <cstddef>
#include <cstdio>

#include "geokern/object.h"

// n index triples, each index a big-endian int32; false when a write fell
// short.
bool writeTriangleList(FILE* file, const int* triangles, int n);
// "COLR" and the diffuse red, green and blue (0 to 255, from the render
// parameters, else the object's colour, 0.8 each for black) and 255; false
// when a write fell short.
bool writeColourChunk(FILE* file, GEN3D* object);

// The texture blocks of the object's render material, its layers in
// order.  An image layer, its picture loaded again, gives a "MAPP" block
// with the picture embedded as a JPEG, and the walk goes on; a picture that
// cannot be compressed gives no block.  A layer with a procedural 2D
// texture gives a "TX2D" block and ends the walk: 1.  A layer whose picture
// has no pixels, or the end of the layers: 0.  -1 when a write fell short.
int writeTextureChunks(FILE* file, GEN3D* object);

// ---- Reading chunk bodies back ----------------------------------------------------------
// Each reader takes a chunk body (its tag already consumed by the caller)
// through a cursor bounded by the bytes the caller holds.  Words and reals
// are big-endian.  1 on success, the cursor just past what was read; 0 on
// a body that is short, holds a count below 0 or more than its bytes, or a
// value the object cannot take: the last error set, the cursor and the
// object as they were, nothing left allocated.

struct ChunkCursor {
  const unsigned char* at;
  size_t left;  // bytes from at to the end of the caller's buffer
};

// "GEOM": the object's points, facets and smoothing levels (in uDisc)
// replaced, its earlier points, facets, edges, NURBS record and screen
// records released, edges rebuilt, screen records sized to the points; a
// non-zero level hands the object to the host's smoothing set-up.  Every
// facet has at least one index, every index is below the point count, the
// facets fill the list exactly and the levels lie in 0 .. kSmoothMaxLevel.
int readMeshChunk(ChunkCursor* cursor, REP3D* object);
// "NURB": the object becomes NURBS-backed by the patch (degrees from the
// knot counts, 1 to kMaxNurbsDegree, the record passing
// Check_PATCH_NURBS), its earlier blocks released and its quad mesh built
// with the steps read (0 becomes kDefaultPatchSteps; above
// kMaxPatchSteps, or a grid above kMaxPatchSamples, refused).
int readPatchChunk(ChunkCursor* cursor, REP3D* object);
constexpr int kDefaultPatchSteps = 5;
constexpr int kMaxPatchSteps = 256;
constexpr long long kMaxPatchSamples = 1 << 22;
// "TX2D" as writeTextureChunks writes it: a new render material named
// after the object (made unique) in the current window's render context,
// a layer after position 1 with an image mapping holding a 2D texture
// whose colour map is exactly the entries read (at most
// RT_COLORMAP_MAX_ENTRIES); the host attaches the material to the object's
// tree.  A failure deletes the material it made.
int readTextureMaterialChunk(ChunkCursor* cursor, GEN3D* object);
// The object's RGB set and its colour marked as given explicitly.
void readObjectColour(GEN3D* object, const unsigned char rgb[3]);
// An animation record (WAIT, SPIN, MOVE, SCAL, FOGA steps up to EANI or an
// unknown step) and a view record skipped; nothing read is kept.  A view
// record's trailing length may not reach past the buffer.
int skipAnimationChunk(ChunkCursor* cursor);
int skipViewChunk(ChunkCursor* cursor);

// The JPEG that starts at the file's position decoded into a new Alloc
// block of width x height 4-byte pixels in *pixels (rows of the image's own
// width back to back): RGB in the first three bytes, grey repeated as RGB,
// four components as they stand; the file left right after the JPEG.  0,
// *pixels null and the file back where the JPEG began, for a picture wider
// or taller than width x height, a damaged or truncated JPEG, or a size
// the allocator cannot hold.
int readEmbeddedJpeg(FILE* file, unsigned char** pixels, int width, int height);
