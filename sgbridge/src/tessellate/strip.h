// Triangle strips: joining triangles that share edges, and welding separate
// triangles' corners first.
#pragma once

struct ArrayList;

// Joins t triangles (three vertex numbers each) into strips.  On success
// returns 1 with *lengths (t + 1 ints: each strip's vertex count, then 0)
// and *indices (3t ints: the strips' vertices back to back), both for the
// caller to free with SgFree.  Triangles with a repeated vertex are dropped.
// With perTriangle (12-byte elements, one per triangle), each placed
// triangle's element is appended to perTriangleOut in strip order.
// Returns 0 (reported, nothing to free) without memory.
int GetTriangleStrip(int t, const int* triangles, int** lengths, int** indices,
                     const void* perTriangle = nullptr, ArrayList* perTriangleOut = nullptr);

// Releases the large working tables GetTriangleStrip keeps between calls
// (the scene writer does when a scene ends); small ones stay for the next.
void ReleaseStripTables();

// Strips of separate triangles: every three consecutive points of
// coordinates are one triangle; bit-identical points are welded.  On success
// returns 1 with new lists: the strips' points (12 bytes, strip after
// strip), their lengths (one int per strip) and, when perTriangle holds one
// 12-byte element per triangle, those elements in strip order (else null).
// Returns 0 with all three null on failure.
int GetTriStri(ArrayList* coordinates, ArrayList* perTriangle, ArrayList** outCoordinates, ArrayList** outLengths,
               ArrayList** outPerTriangle);
