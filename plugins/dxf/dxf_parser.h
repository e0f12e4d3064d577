// The DXF parser: the grammar over the scanner's tokens, and the actions
// that fill one container per layer and per block with entity records.
//
// Containers are reached through the list only: found or added by name
// (the list's factory makes new ones), then fed through the entity sink,
// the block-header group setter, and their name, kind and colour.  The
// parser owns the records it fills; a container copies what it keeps.
//
// Errors in the file are logged and recovered from at fixed points (the
// file level, header variables, classes, tables and table items, the
// entity list right after a 0 group, objects); they never stop the parse by
// themselves.  Module-wide state: one parse at a time, on one thread.
#pragma once

#include <cstdio>
#include <string>

namespace dxfio {

class DXFLayerList;

// What the parse ended with.
enum DxfParseResult : int {
  kParseAccepted = 0,   // the end of input was reached (syntax errors may have been recovered from)
  kParseAborted = 1,    // the end of input met while recovering from an error inside a section
  kParseOverflow = 2,   // the parser's stack went beyond its limit
  kParseFatal = 3,      // the scanner stopped (binary file, over-long line, read error, ...)
};

// Reads the DXF text of file (open, positioned at its start; the caller
// closes it) into the containers of list, which receives the default
// container "~~ Default Layer ~~" first (index 0).  Records handed over
// before an error stay in their containers.  On a fatal scanner error the
// record being filled is freed, the last error names the line and the
// reason, and xavExit(2) is called; when that returns (no exit function
// installed) the answer is kParseFatal.  May throw std::bad_alloc only
// through xavExit's exit function, never out of the parser itself: an
// allocation failure inside it ends the parse as a fatal error whose last
// error is the kernel's "Out of memory.".
//
// A file that ends inside a section (no ENDSEC) without the closing pair
// 0/EOF is cut short: the same fatal path, the last error naming the
// section.
int dxfParseFile(DXFLayerList* list, std::FILE* file);

// The entities the last parse met, each kind with its count in the order
// first met ("3 TEXT, 1 DIMENSION"; vertices and sequence ends are parts
// of their polyline); empty when it met none.  For the reason of an import
// that made nothing.
std::string dxfEntitiesRead();
// Those of them incomplete or out of range (a group missing, a number not
// finite or out of its range, points placed beyond the float range), in
// the same form.
std::string dxfEntitiesRefused();
// Those of them complete but degenerate (points that must differ
// coincide: a 3DFACE without area, a LINE without length; a conic of
// radius 0, a polyline or spline at one place), in the same form.
std::string dxfEntitiesDegenerate();
// Those of them read whole and not imported, by design (points, texts and
// the other annotations), in the same form.
std::string dxfEntitiesLeftOut();

}  // namespace dxfio
