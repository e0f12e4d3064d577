// The HP-GL driver: the initialisation line, PU/PD pairs, labels.
#include "hpgldrv/hpgl_writer.h"

#include <string>

namespace hpgldrv {

namespace {

using printdrv::printOutput;

// IN leaves no pen in the holder: every stroke would be drawn pen up, and
// a plotter (or hp2xx) would draw nothing.  The drawing has one pen.
constexpr int kPen = 1;
// The label terminator of IN's default (DT).
constexpr char kEtx = '\x03';
// Character size of labels in centimetres.
constexpr double kCharWidth = 0.25;
constexpr double kCharHeight = 0.25;

// y upward: the negated device y, wide enough for any int.
long long up(int y) { return -static_cast<long long>(y); }

}  // namespace

int hpglPRST(void* state) {
  const printdrv::DRIVER_HOOKS hooks{hpglColour, hpglLine, hpglText, nullptr, nullptr, nullptr};
  if (!printdrv::printBegin(static_cast<printdrv::PRINT_STATE*>(state), hooks)) return 0;
  printOutput()->print("DF;IN;LT;SI%.2f,%.2f;PA;\nSP%d;\n", kCharWidth, kCharHeight, kPen);
  printdrv::printHeaderWritten();
  return 0;
}

int hpglPREN(void*) { return printdrv::printFinish(); }

void hpglColour(PRINTINFO*, const unsigned char*) {}

void hpglLine(PRINTINFO*, int x1, int y1, int x2, int y2) {
  if (kyrelplugin::OutputFile* out = printOutput())
    out->print("PU%d,%lld;PD%d,%lld;\n", x1, up(y1), x2, up(y2));
}

void hpglText(PRINTINFO*, int x, int y, const char* text) {
  std::string label;
  for (const char* c = text ? text : ""; *c; ++c)
    if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F) label += *c;
  if (kyrelplugin::OutputFile* out = printOutput()) out->print("PU%d,%lld;LB%s%c\n", x, up(y), label.c_str(), kEtx);
}

}  // namespace hpgldrv
