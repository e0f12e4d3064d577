// The HP-GL driver's core: PRST and PREN of its print run and the line and
// text hooks, device coordinates with y negated, one command group a line.
// The initialisation line is followed by the selection of pen 1.
// A label ends with ETX (the label terminator); control characters of the
// text are dropped so that none ends it early or reaches the plotter.
#pragma once

#include "print/common/print_driver.h"

namespace hpgldrv {

int hpglPRST(void* state);
int hpglPREN(void* state);

// Writes nothing: the drawing has one pen, selected after the header.
void hpglColour(PRINTINFO* info, const unsigned char rgb[3]);
void hpglLine(PRINTINFO* info, int x1, int y1, int x2, int y2);
void hpglText(PRINTINFO* info, int x, int y, const char* text);

}  // namespace hpgldrv
