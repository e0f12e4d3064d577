// Output helpers of the writers of big-endian binary streams and of JPEG
// pictures: byte-reversed writes, face lists as big-endian words, and
// images compressed to JPEG in memory.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Writes count items of size bytes, each with its bytes reversed (the
// caller's data is unchanged): size 4 writes big-endian words on this
// little-endian machine, size 1 bytes and tags as they are.  False when the
// block cannot be allocated or the write fell short.
bool Reverse_fwrite(FILE* file, const void* data, unsigned count, unsigned size);

// Ints in a face list (faces back to back, each a count n and n indices):
// the sum of n + 1 over the faces.
int faceListLength(const int* faces, int numFaces);
// Every count and index of the face list as a big-endian int32; false when
// a write fell short.
bool writeFaceList(FILE* file, const int* faces, int numFaces);

// Compresses the image (rows top first, width x components bytes each) to
// a baseline JPEG at the quality (truncated, 1 to 100) into out: RGB for 3
// components, grey for 1, and the components as they come (no colour
// space) for any other count.  False, out empty and the reason in the last
// error, when libjpeg refuses (a size of 0, too large a picture).
bool jpegCompress(const unsigned char* pixels, int width, int height, int components, float quality,
                  std::string* out);
// jpegCompress to the open file: 1 when the whole JPEG was written, else 0
// (nothing written when the compression failed).
int jpegWriteBuffer(FILE* file, const unsigned char* pixels, int width, int height, int components, float quality);
// The image as a JPEG at quality 100 into the chunk stream: its length as a
// big-endian int32, then its bytes.  0, nothing written, when it cannot be
// compressed; 0 also when a write fell short; else 1.
int writeEmbeddedJpeg(FILE* stream, const unsigned char* pixels, int width, int height, int components);
// JPEG bytes already made, the same way: their length, then the bytes; 1,
// or 0 when a write fell short.
int writeEmbeddedJpeg(FILE* stream, std::string_view jpeg);

// fopen(path, "wb") into *file; true when it opened.
bool openOutputFile(FILE** file, const char* path);
// fclose(*file), *file null; fclose's answer (0 when every byte reached the
// file).
int closeOutputFile(FILE** file);
