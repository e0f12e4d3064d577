// Chunk writers of the binary geometry stream that the OBJ plug-in holds
// for the stream's readers.
#pragma once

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
