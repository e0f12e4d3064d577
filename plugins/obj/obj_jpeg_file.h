// JPEG files read and written row by row through libjpeg, with progress
// after every row and recovery from libjpeg's errors: an error ends the
// routine with the job marked failed instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdio>

// Called after every row: rows done and the image's row count.
typedef void (*JpegProgressFn)(void* context, int rowsDone, int rows);

struct JpegJob {
  unsigned char* pixels;  // RGB rows top first to write; the buffer to fill when reading
  size_t pixelBytes;      // the bytes pixels holds when reading
  int width, height;
  FILE* outputFile;
  FILE* inputFile;
  int arithmeticCoding;  // handed to the compressor as they stand
  int ccir601Sampling;
  int smoothingFactor;
  int quality;
  JpegProgressFn progress;  // null: no progress calls
  void* progressContext;
  int failed;      // 1 when libjpeg reported an error or the image did not fit, else 0
  int components;  // of the JPEG read
};

// width, height and components from the JPEG header on inputFile (the file
// left past what libjpeg read).
void readJpegHeader(JpegJob* job);
// pixels (width x height RGB) as a JPEG on outputFile at the job's quality
// with baseline tables and optimised Huffman codes; a write error (checked
// at the final flush too) fails the job, what was written stays.
void writeJpegFile(JpegJob* job);
// The JPEG on inputFile decoded into pixels, rows of width x components
// bytes back to back.  An image larger than pixelBytes fails before a
// byte is written; a damaged file fails with the rows read so far kept.
void readJpegFile(JpegJob* job);
