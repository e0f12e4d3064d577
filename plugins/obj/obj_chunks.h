// Chunk writers of the binary geometry stream that the OBJ plug-in holds
// for the stream's readers; false when a write fell short.
#pragma once

#include <cstdio>

#include "geokern/object.h"

// n index triples, each index a big-endian int32.
bool writeTriangleList(FILE* file, const int* triangles, int n);
// "COLR" and the diffuse red, green and blue (0 to 255, from the render
// parameters, else the object's colour, 0.8 each for black) and 255.
bool writeColourChunk(FILE* file, GEN3D* object);
