#include "dxf/dxf_log.h"

#include "sgbridge/support.h"

namespace dxfio {
namespace {
int currentLine = 0;
}  // namespace

int dxfLog(int level, const char* text) { return xavLog("L%d: %s\n", level, text); }

int dxfLog(int level, const char* text, const char* text2) { return xavLog("L%d: %s %s\n", level, text, text2); }

int dxfLog(int level, const char* text, int value) { return xavLog("L%d: %s %d\n", level, text, value); }

int dxfLog(int level, const char* text, float value) { return xavLog("L%d: %s %lf\n", level, text, double(value)); }

void dxfSetLine(int line) { currentLine = line; }

int dxfCurrentLine() { return currentLine; }

}  // namespace dxfio
