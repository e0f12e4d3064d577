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
// lines.  Module-wide, 0 at load; kept across imports.  While a meter is
// active (DXFHostProgress) each call also advances it.
void dxfSetLine(int line);
int dxfCurrentLine();

// A progress meter of a read, in module-wide cells (total 100, step 5 and
// not started at load): the import road makes none.
class DXFProgress {
 public:
  // start(total, percent, 0) unless a meter is started already.
  DXFProgress(int total, int percent);
  DXFProgress(const DXFProgress&) = delete;
  DXFProgress& operator=(const DXFProgress&) = delete;
  // finish(); the active meter becomes none when it was this one.
  virtual ~DXFProgress();

  // The meter total, and started.
  virtual void setTotal(int total);
  // The meter step: that percentage of the total, truncated.
  virtual void setStep(int percent);
  // setTotal, setStep, then dxfSetLine(line).
  virtual void start(int total, int percent, int line);
  // Not started any more; answers the current line.
  virtual int finish();
  // What dxfSetLine calls while this meter is active: nothing here.
  virtual void advance() {}

  static int total();
  static int step();
  static bool started();

 protected:
  // dxfSetLine passes its lines on to meter (null: to none).
  static void activate(DXFProgress* meter);
};

// The tool's message that captions the host's progress display of a read.
inline constexpr int kMsgImportProgress = 519;

// A meter shown by the host: the display opens with the meter (total steps
// of the caller's choosing, e.g. the file's lines), moves to each line
// dxfSetLine records and closes with the meter.  The display slots of the
// binding table may be null (nothing is shown then).
class DXFHostProgress : public DXFProgress {
 public:
  explicit DXFHostProgress(int total);
  ~DXFHostProgress() override;

  // Opens the display (closing one this meter still holds open).
  void setTotal(int total) override;
  // Closes the display once; answers the current line.
  int finish() override;
  void advance() override;

 private:
  bool shown_ = false;
};

}  // namespace dxfio
