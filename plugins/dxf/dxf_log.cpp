/*
 * Formats the reader's log lines for xavLog, each led by its level, and keeps the reading position
 * together with the progress meter's state. That state is shared by the whole file, not held per
 * meter. Each dxfSetLine moves the position and drives the active meter, which passes the line to
 * the host's wait display through hooks that may be null.
 */
#include "dxf/dxf_log.h"

#include "geokern/binding.h"
#include "sgbridge/support.h"

namespace dxfio {
namespace {
int currentLine = 0;
// The meter cells with their values at load.
DXFProgress* activeMeter = nullptr;
int meterTotal = 100;
int meterStep = 5;
bool meterStarted = false;
}  // namespace

int dxfLog(int level, const char* text) { return xavLog("L%d: %s\n", level, text); }

int dxfLog(int level, const char* text, const char* text2) { return xavLog("L%d: %s %s\n", level, text, text2); }

int dxfLog(int level, const char* text, int value) { return xavLog("L%d: %s %d\n", level, text, value); }

int dxfLog(int level, const char* text, float value) { return xavLog("L%d: %s %lf\n", level, text, double(value)); }

void dxfSetLine(int line) {
  // Stored before the meter advances, because the host meter's advance reads currentLine.
  currentLine = line;
  if (activeMeter) activeMeter->advance();
}

int dxfCurrentLine() { return currentLine; }

DXFProgress::DXFProgress(int total, int percent) {
  if (!meterStarted) start(total, percent, 0);
}

DXFProgress::~DXFProgress() {
  DXFProgress::finish();
  // Otherwise the next dxfSetLine would call a destroyed meter.
  if (activeMeter == this) activeMeter = nullptr;
}

void DXFProgress::setTotal(int total) {
  meterTotal = total;
  meterStarted = true;
}

// Uses the total already set, so setTotal comes first: 2000 at 5 percent gives 100, and 19 gives
// 0. The product is widened so that a large total cannot overflow int.
void DXFProgress::setStep(int percent) { meterStep = int(static_cast<long long>(meterTotal) * percent / 100); }

void DXFProgress::start(int total, int percent, int line) {
  setTotal(total);
  setStep(percent);
  dxfSetLine(line);
}

int DXFProgress::finish() {
  meterStarted = false;
  return currentLine;
}

int DXFProgress::total() { return meterTotal; }
int DXFProgress::step() { return meterStep; }
bool DXFProgress::started() { return meterStarted; }
void DXFProgress::activate(DXFProgress* meter) { activeMeter = meter; }

DXFHostProgress::DXFHostProgress(int total) : DXFProgress(total, meterStep) {
  activate(this);
  setTotal(total);
}

DXFHostProgress::~DXFHostProgress() { finish(); }

void DXFHostProgress::setTotal(int total) {
  // A display already shown is closed before another opens.
  if (shown_ && _KRUN_CloseWait) _KRUN_CloseWait();
  DXFProgress::setTotal(total);
  if (_KRUN_InitWait) _KRUN_InitWait(kMsgImportProgress, 1, total, 0);
  shown_ = true;
}

int DXFHostProgress::finish() {
  if (shown_ && _KRUN_CloseWait) _KRUN_CloseWait();
  // Cleared so that the destructor's finish, after an explicit one, does not close the display
  // twice.
  shown_ = false;
  return DXFProgress::finish();
}

void DXFHostProgress::advance() {
  if (shown_ && _KRUN_DoWait) _KRUN_DoWait(currentLine);
}

}  // namespace dxfio
