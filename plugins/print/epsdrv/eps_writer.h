// The EPS driver's core: PRST and PREN of its print run and the hooks that
// write the view as an Illustrator 3 document, one operator a line.
//
// A device point (x, y) is written as (s x - 339, s (page height - y) -
// 245) with s = 72 / dpi x 100 / zoom, so y grows upward.  Strings are
// PostScript literals: parentheses and backslashes escaped, control
// characters as three-digit octal escapes.
#pragma once

#include <string>

#include "print/common/print_driver.h"

namespace epsdrv {

int epsPRST(void* state);
int epsPREN(void* state);

void epsColour(PRINTINFO* info, const unsigned char rgb[3]);
void epsLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void epsText(PRINTINFO* info, int x, int y, const char* text);
void epsFillRect(PRINTINFO* info, const unsigned char rgb[3], const short rect[4]);
void epsShape(PRINTINFO* info, GEN3D* shape);
// Writes nothing: the dialect holds no images.
void epsBitmap(PRINTINFO* info, int x, int y, void* bitmap);

// The text as the inside of a PostScript string literal.
std::string postscriptString(const char* text);

}  // namespace epsdrv
