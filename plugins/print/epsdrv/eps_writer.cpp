// The EPS driver: the Illustrator 3 header, one path per line run, facet
// or rectangle, one point text per text, and the trailer.
#include "epsdrv/eps_writer.h"

#include <algorithm>
#include <cstdio>

#include "geokern/group.h"
#include "geokern/object.h"
#include "geokern/projection.h"
#include "kyrelplatform/float_text.h"

namespace epsdrv {

namespace {

// Page points, colours and text positions with as many decimals as keep
// their values (six, or two for colours and texts, at the least).
using kyrelplatform::FixedText;

using printdrv::printOutput;

// The page origin lands on the bounding box's lower-left corner.
constexpr float kOriginX = -339.0f;
constexpr float kOriginY = -245.0f;
constexpr float kPointsPerInch = 72.0f;
constexpr float kFullZoom = 100.0f;
constexpr double kChannelMax = 255.0;

// The lower-left corner in the BoundingBox line, -339 -245, repeats kOriginX and kOriginY; change
// them together or the drawing shifts against its box.
const char* const kHeader[] = {
    "%!PS-Adobe-3.0 ",
    "%%Creator: Kyrel by Vostrel",
    "%%For: (anyone) (who need)",
    "%%Title: (any)",
    "%%CreationDate: (25/08/93) (10:17)",
    "%%BoundingBox: -339 -245 947 1041",
    "%%DocumentProcessColors: Black",
    "%%DocumentNeededResources: procset Adobe_packedarray 2.0 0",
    "%%+ procset Adobe_cmykcolor 1.1 0",
    "%%+ procset Adobe_cshow 1.1 0",
    "%%+ procset Adobe_customcolor 1.0 0",
    "%%+ procset Adobe_IllustratorA_AI3 1.0 1",
    "%AI3_ColorUsage: Black&White",
    "%AI3_TemplateBox: 306 396 306 396",
    "%AI3_TileBox: 30 31 582 759",
    "%AI3_DocumentPreview: None",
    "%%EndComments",
    "%%BeginProlog",
    "%%IncludeResource: procset Adobe_packedarray 2.0 0",
    "Adobe_packedarray /initialize get exec",
    "%%IncludeResource: procset Adobe_cmykcolor 1.1 0",
    "%%IncludeResource: procset Adobe_cshow 1.1 0",
    "%%IncludeResource: procset Adobe_customcolor 1.0 0",
    "%%IncludeResource: procset Adobe_IllustratorA_AI3 1.0 1",
    "%%EndProlog",
    "%%BeginSetup",
    "Adobe_cmykcolor /initialize get exec",
    "Adobe_cshow /initialize get exec",
    "Adobe_customcolor /initialize get exec",
    "Adobe_IllustratorA_AI3 /initialize get exec",
    "%%EndSetup",
    "0 A",
    "0 O",
    "0 g",
    "0 i 0 J 0 j 1 w 4 M []0 d",
    "%AI3_Note:",
    "0 D",
};

// The procsets are terminated in the reverse of the order in which the header initialises them.
const char* const kTrailer[] = {
    "%%PageTrailer",
    "gsave annotatepage grestore showpage",
    "%%Trailer",
    "Adobe_IllustratorA_AI3 /terminate get exec",
    "Adobe_customcolor /terminate get exec",
    "Adobe_cshow /terminate get exec",
    "Adobe_cmykcolor /terminate get exec",
    "Adobe_packedarray /terminate get exec",
    "%%EOF",
};

const unsigned char kWhite[3] = {255, 255, 255};
const unsigned char kBlack[3] = {0, 0, 0};

// The next line starts a new path (m) instead of continuing one (l).
bool gNewPath = true;

void line(const char* text) {
  if (kyrelplugin::OutputFile* out = printOutput()) out->print("%s\n", text);
}

// The page point of a device point, in single precision.
void pagePoint(PRINTINFO* info, int x, int y, float* px, float* py) {
  const printdrv::PRINT_STATE* s = printdrv::printState(info);
  const float dpi = s && s->tool ? s->tool->dpi : kPointsPerInch;
  const float zoom = s && s->tool ? s->tool->zoom : kFullZoom;
  // At 300 dpi and zoom 100 the scale is 0.24, so x = 300 becomes 72 - 339 = -267; zoom 200 halves
  // the scale. Without a tool the defaults give a scale of 1.
  const float scale = kPointsPerInch / dpi * (kFullZoom / zoom);
  const int height = info ? info->pageHeight : 0;
  *px = scale * float(x) + kOriginX;
  *py = scale * float(int64_t(height) - y) + kOriginY;
}

// Writes the operands first and the operator last, as PostScript's postfix order needs: m moves to
// the point, l draws a segment to it.
void point(PRINTINFO* info, int x, int y, const char* op) {
  float px, py;
  pagePoint(info, x, y, &px, &py);
  if (kyrelplugin::OutputFile* out = printOutput()) out->print("%s %s %s\n", FixedText(px).c_str(), FixedText(py).c_str(), op);
}

// C, M, Y, K of the RGB bytes: each of C, M, Y less the smallest of them.
void cmyk(const unsigned char rgb[3], const char* op) {
  double c[3];
  for (int i = 0; i < 3; ++i) c[i] = (kChannelMax - rgb[i]) / kChannelMax;
  const double k = std::min({c[0], c[1], c[2]});
  if (kyrelplugin::OutputFile* out = printOutput())
    out->print("%s %s %s %s %s\n", FixedText(c[0] - k, 2).c_str(), FixedText(c[1] - k, 2).c_str(),
               FixedText(c[2] - k, 2).c_str(), FixedText(k, 2).c_str(), op);
}

bool colourFlag(PRINTINFO* info) {
  const printdrv::PRINT_STATE* s = printdrv::printState(info);
  return s && s->tool && s->tool->colour;
}

// Facets come deepest first and each is filled as well as outlined, so nearer ones cover those
// behind. Without the colour flag the white fill set at the start serves for all facets; with it
// each facet's shade replaces the fill while the outline stays black.
void putMesh(PRINTINFO* info, REP3D* obj) {
  const printdrv::PRINT_STATE* s = printdrv::printState(info);
  // A true flag also proves that s and s->tool are not null, which the facetShade call below
  // relies on.
  const bool colour = colourFlag(info);
  cmyk(kWhite, "k");
  cmyk(kBlack, "K");
  line("u");
  for (const printdrv::PAINTED_FACET& f : printdrv::paintersOrder(obj)) {
    if (colour) {
      unsigned char shade[3];
      printdrv::facetShade(s->tool, obj, f.depth, printdrv::ShadeRounding::kProduct, shade);
      cmyk(shade, "k");
    }
    line("u");
    // facet[0] is the point count and the point indices start at facet[1]. That first index exists
    // because paintersOrder leaves out facets with a count of zero or less.
    PROJ_POINT first, p;
    Project_POINT3D(&first, &obj->points[f.facet[1]]);
    point(info, first.x, first.y, "m");
    for (int i = 2; i <= f.facet[0]; ++i) {
      Project_POINT3D(&p, &obj->points[f.facet[i]]);
      point(info, p.x, p.y, "l");
    }
    // Returns to the first point, so a triangle is one m and three l before b fills and strokes
    // it.
    point(info, first.x, first.y, "l");
    line("b");
    line("U");
  }
  line("U");
}

}  // namespace

std::string postscriptString(const char* text) {
  std::string s;
  for (const char* c = text ? text : ""; *c; ++c) {
    // Taken as unsigned so that bytes above 0x7F are copied unchanged instead of passing the
    // control test as negative values.
    const auto b = static_cast<unsigned char>(*c);
    if (b == '(' || b == ')' || b == '\\') {
      s += '\\';
      s += char(b);
    } else if (b < 0x20 || b == 0x7F) {
      // Room for the backslash, three digits and the terminator. The fixed three digits keep a
      // digit that follows in the text out of the escape: a tab and then 1 gives \0111, read as
      // \011 and 1.
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      s += octal;
    } else {
      s += char(b);
    }
  }
  return s;
}

int epsPRST(void* state) {
  const printdrv::DRIVER_HOOKS hooks{epsColour, epsLine, epsText, epsFillRect, epsShape, epsBitmap};
  if (!printdrv::printBegin(static_cast<printdrv::PRINT_STATE*>(state), hooks)) return 0;
  for (const char* text : kHeader) line(text);
  // Reset for each run, since the flag outlives the previous one and the first line needs an m to
  // have a current point.
  gNewPath = true;
  printdrv::printHeaderWritten();
  return 0;
}

int epsPREN(void*) {
  // The trailer has to go out before printFinish ends the run.
  for (const char* text : kTrailer) line(text);
  return printdrv::printFinish();
}

void epsColour(PRINTINFO*, const unsigned char rgb[3]) { cmyk(rgb, "k"); }

// The first line after the header or after a shape opens a path with m; the lines that follow
// extend it with l until epsShape sets the flag again.
void epsLine(PRINTINFO* info, int x1, int y1, int x2, int y2) {
  point(info, x1, y1, gNewPath ? "m" : "l");
  point(info, x2, y2, "l");
  gNewPath = false;
}

void epsText(PRINTINFO* info, int x, int y, const char* text) {
  float px, py;
  pagePoint(info, x, y, &px, &py);
  kyrelplugin::OutputFile* out = printOutput();
  if (!out) return;
  // The matrix 1 0 0 1 leaves the text unscaled and unrotated, so only the page point places it.
  out->print("0 To\n1 0 0 1 %s %s 0 Tp\nTP\n0 Tr\n", FixedText(px, 2).c_str(), FixedText(py, 2).c_str());
  out->print("(%s) Tx\n(\\r) TX\nTO\n", postscriptString(text).c_str());
}

// rect holds two opposite corners as x, y, x, y. The path visits all four and comes back to the
// first before F fills it without a stroke.
void epsFillRect(PRINTINFO* info, const unsigned char rgb[3], const short rect[4]) {
  cmyk(rgb, "k");
  point(info, rect[0], rect[1], "m");
  point(info, rect[2], rect[1], "l");
  point(info, rect[2], rect[3], "l");
  point(info, rect[0], rect[3], "l");
  point(info, rect[0], rect[1], "l");
  line("F");
}

void epsShape(PRINTINFO* info, GEN3D* shape) {
  if (!shape || printdrv::outsideView(shape) || !(shape->status & (kKindCurve | kKindShape))) return;
  auto* obj = static_cast<REP3D*>(shape);
  // Curves and shapes without a mesh have no facets to paint, so their projected edges are drawn
  // in a group of their own; other shapes go through putMesh.
  if ((shape->status & kKindCurve) || !dataGroupHasMesh(shape)) {
    line("u");
    printdrv::printEdges(info, obj);
    line("F");
    line("U");
  } else {
    putMesh(info, obj);
  }
  // A line drawn after a shape starts its own path.
  gNewPath = true;
}

void epsBitmap(PRINTINFO*, int, int, void*) {}

}  // namespace epsdrv
