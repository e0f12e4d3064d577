// The DXF reader's read log: one line per call through the bridge's log
// (xavLog, which writes only where the host pointed it), "L<level>: " and
// the text.  Levels: 0 the read summary, 1 sections and blocks, 2 entities,
// 3 header variables, tables and skipped pairs; nothing filters by level.
#pragma once

namespace dxfio {

// "L%d: %s\n".  Each returns what xavLog returns.
int dxfLog(int level, const char* text);
// "L%d: %s %s\n".
int dxfLog(int level, const char* text, const char* text2);
// "L%d: %s %d\n": the parser's lines end with the scanner's line number.
int dxfLog(int level, const char* text, int value);
// "L%d: %s %lf\n".
int dxfLog(int level, const char* text, float value);

// The line of the entity the containers are handling, for their own log
// lines.  Module-wide, 0 at load; kept across imports.
void dxfSetLine(int line);
int dxfCurrentLine();

}  // namespace dxfio
