// What the file drivers share: the print road (the driver asks the host's
// "print" tool, then its "browser" for a file, then draws during the host's
// print run), the output file of the run, and the projection, painter's
// order and depth-cue shading of whole shapes.
//
// A run: OPEN -> RTRN ("print", then "browser") -> PRST -> PRDO -> PREN ->
// EXIT.  The state (PRINT_STATE, Alloc) lives from OPEN to EXIT; the output
// file from PRST to PREN.  One run at a time: the hook cells and the output
// are module-wide, as the host's print spooler is.
//
// The output is written beside its path and takes the path only at PREN,
// once every write, the flush and the close succeeded; a failed run leaves
// no file and whatever the path held before.
#pragma once

#include <vector>

#include "geokern/types.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/records.h"
#include "toolhost/toolhost.h"

namespace printdrv {

// The driver's output cannot be opened (alert).
constexpr int kMsgOutputNotOpened = 46595;

// Owned by the run; path is Alloc'd (null until the browser answers).
struct PRINT_STATE {
  char* path;
  EXT_TOOL* tool;
};

// The hooks a driver writes into the cells in PRST; null leaves a cell
// clear.
struct DRIVER_HOOKS {
  DEVPRINT_Colour colour;
  DEVPRINT_Line line;
  DEVPRINT_Text text;
  DEVPRINT_FillRect fillRect;
  DEVPRINT_Shape shape;
  DEVPRINT_Bitmap bitmap;
};

// ---- The road ---------------------------------------------------------------

// OPEN: a new state with the running tool's record, then asks the host's
// "print" tool ("driver" = the tool's name); 0.
int printOPEN(void** slot, TOOLEVENT* event);
// RTRN: from "print", with "printok" asks the "browser" for a file of the
// tool's extension, else ends the run; from the browser, with "file" keeps
// the path and starts the print run (PRST follows), else ends the run; 0.
int printRTRN(void* state, TOOLEVENT* event);
// RTRN's answer of the browser: with "file" the path (Alloc'd, the one
// before freed) and the print run starts (PRST follows); else *path is
// null and the run ends.
void printFileAnswer(char** path, const char* answer);
// PRDO: the host draws the view through the hooks, then PREN is asked
// for; 0.
int printPRDO(void* state);
// EXIT: an output still open is abandoned; the path and the state are
// freed and the slot cleared; 0.
int printEXIT(void** slot);

// PRST's common part: writes the hooks, stores the state in printInfos and
// opens the output at the state's path.  False when the tool's dpi or zoom
// is not a positive finite number (nothing is created) or the file cannot
// be made: alert kMsgOutputNotOpened and PREN is asked for.  The caller
// then writes its header and calls printHeaderWritten.
bool printBegin(PRINT_STATE* state, const DRIVER_HOOKS& hooks);
// Asks the host to draw (PRDO follows).
void printHeaderWritten();
// The output of the run; null outside PRST to PREN or when it failed to
// open.
kyrelplugin::OutputFile* printOutput();
// PREN's common part, after the caller wrote its trailer: the output, when
// open, is committed (alert kMsgExportFailed, the temporary removed and
// the path untouched, when any write, the flush or the close failed); the
// run ends with _TRUN_protoReturn; 0.
int printFinish();

// The driver's state as a hook receives it.
PRINT_STATE* printState(PRINTINFO* info);

// ---- Whole shapes -----------------------------------------------------------

// The projection put the object wholly outside the view.
bool outsideView(const GEN3D* obj);
// Each edge clipped to the view (a mesh without edges: its facet sides,
// each once); the visible ones through _TRUN_devPrintScaleLine with the
// object's depth and colour (which calls back the colour and line hooks).
void printEdges(PRINTINFO* info, REP3D* obj);

// A facet of a mesh (its count word, then the point indices) and the mean
// depth of its points' screen records.
struct PAINTED_FACET {
  const int* facet;
  double depth;
};
// The facets that have points, farthest first (exact mean depths; a NaN
// depth last).  Facets at equal depth keep no particular order.
std::vector<PAINTED_FACET> paintersOrder(REP3D* obj);

// How a shaded channel is rounded: c - c k / shades truncated as a whole,
// or c less the truncated product.
enum class ShadeRounding { kWhole, kProduct };
// The facet's colour: the object's, darkened by k shades of the window's
// shades per colour (fewer than one counts as one), k the facet's depth
// past the object's nearest in depth-cue steps, truncated and at most
// shades - 1; k is 0 unless the view is in perspective and the tool asks
// for depth cueing, and for a step that is not positive.
void facetShade(const EXT_TOOL* tool, const REP3D* obj, double depth, ShadeRounding rounding, unsigned char out[3]);

}  // namespace printdrv
