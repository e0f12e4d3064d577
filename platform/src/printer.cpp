// The PostScript file printer and its page set-up dialog.
//
// A page is drawn in the device's own units: after the page's transform
// (points from the bottom-left, as PostScript has them, to device pixels
// from the top-left) every coordinate is written as the caller gave it.
// Pen, colour and dash are written when they change, and the clip as a
// whole (initclip, then the clip rectangle) whenever it changes.
#include "kyrelplatform/printer.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "gdi_internal.h"
#include "kyrelplatform/float_text.h"
#include "kyrelplatform/output_file.h"

namespace kyrelgdi {

namespace {

constexpr int kTenthsMmPerInch = 254;
constexpr int16_t kA4Width = 2100, kA4Length = 2970;  // tenths of a millimetre
constexpr int16_t kLetterWidth = 2159, kLetterLength = 2794;
// The dialog's margins without given ones: 10 mm.
constexpr int kDefaultMarginTenthsMm = 100;
// Text sits on its baseline this fraction of its height below its top.
constexpr double kTextAscent = 0.8;
constexpr const char* kDriverName = "kyrelps";
constexpr const char* kDeviceName = "Kyrel PostScript";
constexpr const char* kPortName = "FILE:";

// Read only by StartDocA, so a new path takes effect with the next document and leaves one already
// open alone. While it is empty no document can start.
std::string gOutputPath;
// The answers PageSetupDlgA gives in place of a user. They stay in force for further calls until
// replaced or reset; with none set, the dialog confirms what it was given.
std::optional<PAGE_SETUP_SCRIPT> gScript;
int gNextJob = 1;

// The paper of a DEVMODE in tenths of a millimetre, sides swapped for
// landscape; A4 when it names none.
void paperOf(const DEVMODEA& mode, int* width, int* length) {
  // A paper name known here wins over explicit sides, and sides count only when both flags are set
  // and both values are positive. Anything else, an unknown name included, falls through to A4.
  int w = kA4Width, l = kA4Length;
  if ((mode.dmFields & DM_PAPERSIZE) && mode.dmPaperSize == DMPAPER_LETTER) w = kLetterWidth, l = kLetterLength;
  else if ((mode.dmFields & DM_PAPERSIZE) && mode.dmPaperSize == DMPAPER_A4) w = kA4Width, l = kA4Length;
  else if ((mode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH) &&
           mode.dmPaperWidth > 0 && mode.dmPaperLength > 0)
    w = mode.dmPaperWidth, l = mode.dmPaperLength;
  // The swap comes last so that it applies to named and explicit papers alike: A4 in landscape
  // comes out as 2970 wide and 2100 long.
  if ((mode.dmFields & DM_ORIENTATION) && mode.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, l);
  *width = w, *length = l;
}

DEVMODEA defaultMode() {
  DEVMODEA m{};
  std::snprintf(m.dmDeviceName, sizeof m.dmDeviceName, "%s", kDeviceName);
  m.dmSize = sizeof(DEVMODEA);
  m.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  m.dmOrientation = DMORIENT_PORTRAIT;
  m.dmPaperSize = DMPAPER_A4;
  return m;
}

// Rounds to the nearest dot by adding half the divisor before dividing; the 64-bit product keeps a
// large paper from overflowing. Letter's 2159 tenths are 8.5 inches, so they give 8.5 times the
// dots per inch.
int tenthsMmToDots(int tenths) { return int((int64_t(tenths) * kPrinterDotsPerInch + kTenthsMmPerInch / 2) / kTenthsMmPerInch); }

// PostScript string contents: parentheses and backslashes escaped, bytes
// outside printable ASCII as octal.
std::string psString(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    // An unescaped parenthesis could end the string early or leave it open, and a backslash would
    // start an escape.
    if (ch == '(' || ch == ')' || ch == '\\') out += '\\', out += char(ch);
    else if (ch < 0x20 || ch > 0x7E) {
      char octal[5];
      // Three digits every time, so that a digit following in the text is not read as part of the
      // escape: byte 0xE9 becomes \351. Five chars hold the backslash, the digits and the
      // terminator.
      std::snprintf(octal, sizeof octal, "\\%03o", ch);
      out += octal;
    } else out += char(ch);
  }
  return out;
}

std::string colourOf(COLORREF c) {
  // Each channel is scaled from 0..255 to PostScript's 0..1 with four significant digits, so 128
  // is written as 0.502 and 255 as 1.
  char s[96];
  std::snprintf(s, sizeof s, "%.4g %.4g %.4g setrgbcolor", GetRValue(c) / 255.0, GetGValue(c) / 255.0,
                GetBValue(c) / 255.0);
  return s;
}

}  // namespace

// State of one printer context. The page size is set by CreateDCA and outlives documents; file is
// non-null from StartDocA until EndDoc or drop, and inPage is true only between StartPage and
// EndPage. The drawing functions below rely on these two to know whether output may be written.
struct PrintJob {
  int width = 0, height = 0;  // the page in device pixels
  // The document, from StartDocA to EndDoc.
  kyrelplatform::OutputFile output;
  FILE* file = nullptr;  // output's stream while a document is open
  bool inPage = false;
  int pages = 0;
  std::string penState;  // the pen last written on this page

  bool open() const { return file != nullptr; }
  void write(const std::string& text) {
    // Text outside a page is dropped without an error, so StartPage must set inPage before its
    // first write and EndPage must clear it after its last.
    if (file && inPage) std::fputs(text.c_str(), file);
  }
  void stroke(const Pen& pen) {
    // The whole pen state is built as text and compared with the last one written, so a run of
    // lines with the same pen costs one set-up. A pen without dashes gives an empty array, which
    // PostScript draws solid.
    std::string state = std::to_string(pen.width) + " setlinewidth " + colourOf(pen.colour) + " [";
    for (uint32_t d : pen.dashes) state += std::to_string(d) + " ";
    state += "] 0 setdash\n";
    if (state != penState) write(state);
    // Matches the interpreter's state only because text, fills and images set their colours inside
    // gsave and grestore. Drawing code that changes colour, width or dash outside such a pair must
    // also clear this.
    penState = state;
  }
  void drop() {
    // Abandoning the output ends its stream's use here, so the borrowed pointer is cleared with it
    // and open() turns false.
    output.abandon();
    file = nullptr;
    inPage = false;
  }
};

int printerCaps(const PrintJob& job, int index) {
  // Sizes are in dots, the unit the drawing calls use. Any index not listed answers 0.
  switch (index) {
    case HORZRES: return job.width;
    case VERTRES: return job.height;
    case LOGPIXELSX:
    case LOGPIXELSY: return kPrinterDotsPerInch;
    default: return 0;
  }
}

void printerLine(PrintJob& job, const Context& c, POINT from, POINT to) {
  const Pen& pen = currentPen(c);
  // Leaving before stroke keeps a null pen from changing the remembered pen state.
  if (pen.null || !job.inPage) return;
  job.stroke(pen);
  job.write(std::to_string(from.x) + " " + std::to_string(from.y) + " moveto " + std::to_string(to.x) + " " +
            std::to_string(to.y) + " lineto stroke\n");
}

void printerText(PrintJob& job, const Context& c, int x, int y, const char* text, int length) {
  if (!job.inPage || length == 0) return;
  // The caller's y is the top of the text while PostScript's show starts at the baseline. With a
  // text height of 100 dots the baseline goes 80 dots below y.
  const int ascent = int(textHeight(kPrinterDotsPerInch) * kTextAscent);
  // The page's scale has y pointing down, which would mirror the glyphs, so y is flipped back
  // around the text's origin. In the flipped system down is negative, hence the moveto to minus
  // the ascent. The font is the one StartPage selected.
  job.write("gsave " + colourOf(c.textColour) + " " + std::to_string(x) + " " + std::to_string(y) +
            " translate 1 -1 scale 0 " + std::to_string(-ascent) + " moveto (" + psString(text, size_t(length)) +
            ") show grestore\n");
}

void printerFill(PrintJob& job, const Context&, const RECT& r, COLORREF colour) {
  // Empty and inverted rectangles draw nothing. Without this test rectfill would take a negative
  // width or height and paint on the other side of the corner.
  if (!job.inPage || r.right <= r.left || r.bottom <= r.top) return;
  job.write("gsave " + colourOf(colour) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
            std::to_string(int64_t(r.right) - r.left) + " " + std::to_string(int64_t(r.bottom) - r.top) +
            " rectfill grestore\n");
}

// The source rectangle as an RGB image, rows top first, filling the
// destination rectangle.
void printerImage(PrintJob& job, const Context&, const RECT& to, const PixelView& in, const RECT& from) {
  if (!job.inPage) return;
  const int w = from.right - from.left, h = from.bottom - from.top;
  // The unit square is scaled to the destination and the matrix maps it to w by h samples. Its
  // height entry is positive because y already points down on the page, so the first row lands at
  // the top. The operands false and 3 announce a single data source with three interleaved
  // components.
  job.write("gsave " + std::to_string(to.left) + " " + std::to_string(to.top) + " translate " +
            std::to_string(int64_t(to.right) - to.left) + " " + std::to_string(int64_t(to.bottom) - to.top) +
            " scale\n" + std::to_string(w) + " " + std::to_string(h) + " 8 [" + std::to_string(w) + " 0 0 " +
            std::to_string(h) + " 0 0] currentfile /ASCIIHexDecode filter false 3 colorimage\n");
  static const char kHex[] = "0123456789abcdef";
  std::string row;
  for (int y = from.top; y < from.bottom; ++y) {
    row.clear();
    for (int x = from.left; x < from.right; ++x) {
      const RGBQUAD q = in.rgbAt(x, y);
      // Six hex digits a pixel, high nibble first: red 0x1F is written as 1f. The order must stay
      // red, green, blue to match colorimage.
      for (uint8_t v : {q.rgbRed, q.rgbGreen, q.rgbBlue}) row += kHex[v >> 4], row += kHex[v & 0xF];
    }
    // The hex filter skips white space, so the line break only limits the line length to one row.
    row += '\n';
    job.write(row);
  }
  // The > is the hex filter's end-of-data mark. Without it the filter would go on reading the
  // page's next commands as image data.
  job.write(">\ngrestore\n");
}

void printerClip(PrintJob& job, const Context& c) {
  // rectclip can only narrow the current clip, so the old one is undone first; otherwise a larger
  // new rectangle would stay cut to the previous one. Outside a page nothing is written, and
  // StartPage sends the clip in force then.
  std::string clip = "initclip\n";
  if (c.clipped)
    clip += std::to_string(c.clip.left) + " " + std::to_string(c.clip.top) + " " +
            std::to_string(int64_t(c.clip.right) - c.clip.left) + " " +
            std::to_string(int64_t(c.clip.bottom) - c.clip.top) + " rectclip\n";
  job.write(clip);
}

void printerDropped(PrintJob& job) { job.drop(); }

}  // namespace kyrelgdi

using namespace kyrelgdi;

namespace {

// Null for an unknown handle and for a context that is no printer, which lets each document call
// reject both with one test. The context keeps ownership.
PrintJob* jobOf(HDC dc) {
  Context* c = findContext(dc);
  return c && c->printer ? c->printer.get() : nullptr;
}

// Block helpers of the dialog: a block at least this large, locked.
template <typename T>
T* lockAtLeast(HGLOBAL block, size_t bytes) {
  // The size is checked before locking, so a null result for a short block leaves no lock behind.
  // After a non-null result the caller must unlock.
  if (GlobalSize(block) < bytes) return nullptr;
  return static_cast<T*>(GlobalLock(block));
}

HGLOBAL newDevNames() {
  // The three names stand one after another, each with its own terminator, directly behind the
  // structure.
  const std::string names = std::string(kDriverName) + '\0' + kDeviceName + '\0' + kPortName + '\0';
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DEVNAMES) + names.size());
  auto* d = static_cast<DEVNAMES*>(GlobalLock(block));
  if (!d) return nullptr;
  d->wDriverOffset = sizeof(DEVNAMES);
  // Offsets count from the start of the block, and each passes the previous name and its
  // terminator. With 7 and 16 characters in the first two names, the device name starts 8 bytes
  // and the port 25 bytes after the structure.
  d->wDeviceOffset = uint16_t(d->wDriverOffset + std::strlen(kDriverName) + 1);
  d->wOutputOffset = uint16_t(d->wDeviceOffset + std::strlen(kDeviceName) + 1);
  d->wDefault = 1;
  std::memcpy(reinterpret_cast<char*>(d) + sizeof(DEVNAMES), names.data(), names.size());
  GlobalUnlock(block);
  return block;
}

void applyScript(const PAGE_SETUP_SCRIPT& s, DEVMODEA* m) {
  // A positive paper is a name, zero means explicit sides, and a negative value leaves the paper
  // as it was. Each case clears the other's flags, since paperOf would otherwise prefer a leftover
  // name to the new sides.
  if (s.paper > 0) {
    m->dmFields = (m->dmFields | DM_PAPERSIZE) & ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
    m->dmPaperSize = s.paper;
  } else if (s.paper == 0) {
    m->dmFields = (m->dmFields & ~DM_PAPERSIZE) | DM_PAPERWIDTH | DM_PAPERLENGTH;
    m->dmPaperSize = 0;
    m->dmPaperWidth = s.paperWidth;
    m->dmPaperLength = s.paperLength;
  }
  if (s.orientation) {
    m->dmFields |= DM_ORIENTATION;
    m->dmOrientation = s.orientation;
  }
}

// Tenths of a millimetre in the dialog's unit.
int inUnit(int tenths, bool inches) {
  // Thousandths of an inch are rounded to the nearest, hundredths of a millimetre are exact. The
  // default margin of 100 tenths gives (100000 + 127) / 254 = 394 thousandths, or 1000 hundredths.
  constexpr int kThousandths = 1000, kHundredthsPerTenth = 10;
  return inches ? int((int64_t(tenths) * kThousandths + kTenthsMmPerInch / 2) / kTenthsMmPerInch)
                : tenths * kHundredthsPerTenth;
}

}  // namespace

HDC CreateDCA(const char* driver, const char* device, const char*, const DEVMODEA* mode) {
  // The names only have to be present; they are not compared with this driver's own. A null mode
  // means portrait A4.
  if (!driver || !*driver || !device || !*device) return nullptr;
  int width = 0, length = 0;
  paperOf(mode ? *mode : defaultMode(), &width, &length);
  HDC dc = newContext(false);
  auto job = std::make_shared<PrintJob>();
  job->width = tenthsMmToDots(width);
  job->height = tenthsMmToDots(length);
  findContext(dc)->printer = std::move(job);
  return dc;
}

int StartDocA(HDC dc, const DOCINFOA*) {
  PrintJob* job = jobOf(dc);
  // The tests run in this order so that the output is opened only for a printer context with no
  // open document and a path set. The DOCINFOA is not consulted.
  if (!job || job->open() || gOutputPath.empty() || !job->output.open(gOutputPath.c_str())) return -1;
  job->file = job->output.stream();
  job->pages = 0;
  // Rounded up to whole points, so that the bounding box never cuts off a fraction of a point at
  // the page's edge.
  const int widthPt = (job->width * kPointsPerInch + kPrinterDotsPerInch - 1) / kPrinterDotsPerInch;
  const int heightPt = (job->height * kPointsPerInch + kPrinterDotsPerInch - 1) / kPrinterDotsPerInch;
  // The page count is not known yet, so the header defers it with (atend) and EndDoc writes it in
  // the trailer. The format doubles each percent sign that is to appear in the file.
  std::fprintf(job->file, "%%!PS-Adobe-3.0\n%%%%Creator: Kyrel\n%%%%BoundingBox: 0 0 %d %d\n%%%%Pages: (atend)\n"
                          "%%%%EndComments\n",
               widthPt, heightPt);
  return gNextJob++;
}

int StartPage(HDC dc) {
  PrintJob* job = jobOf(dc);
  if (!job || !job->open() || job->inPage) return 0;
  // Counted from 1 in each document; the number serves as both label and ordinal in the %%Page
  // comment and as the total in EndDoc.
  ++job->pages;
  job->inPage = true;
  // EndPage's grestore undid the last page's pen, so the first line on this page must write its
  // pen again even if it is the same.
  job->penState.clear();
  const double scale = double(kPointsPerInch) / kPrinterDotsPerInch;
  const double heightPt = job->height * scale;
  // Page sizes and the dot's scale with four decimals where those keep
  // the double, more where they would not.
  const auto real = [](double v) { return std::string(kyrelplatform::FixedText(v, 4, kyrelplatform::Real::kDouble).c_str()); };
  const std::string page = std::to_string(job->pages);
  // The gsave is paired with EndPage's grestore. Moving the origin up by the page height and
  // scaling y by a negative factor puts dot row 0 at the top edge and row height at 0 points, the
  // bottom.
  job->write("%%Page: " + page + " " + page + "\n<< /PageSize [" + real(job->width * scale) + " " + real(heightPt) +
             "] >> setpagedevice\ngsave 0 " + real(heightPt) + " translate " + real(scale) + " " + real(-scale) +
             " scale\n/Helvetica findfont " + std::to_string(textHeight(kPrinterDotsPerInch)) +
             " scalefont setfont 0 setlinecap\n");
  // Follows the transform because the clip rectangle is in dots.
  printerClip(*job, *findContext(dc));
  return 1;
}

int EndPage(HDC dc) {
  PrintJob* job = jobOf(dc);
  if (!job || !job->inPage) return 0;
  job->write("grestore showpage\n");
  job->inPage = false;
  // The stream's error flag stays set, so this also reports a write that failed earlier in the
  // document.
  return std::ferror(job->file) ? -1 : 1;
}

int EndDoc(HDC dc) {
  PrintJob* job = jobOf(dc);
  if (!job || !job->open()) return -1;
  // A page left open is finished first; its grestore and showpage must come before the trailer.
  if (job->inPage) EndPage(dc);
  std::fprintf(job->file, "%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n", job->pages);
  // Cleared before the commit, so the document counts as closed whether or not the commit succeeds
  // and StartDocA can be called again.
  job->file = nullptr;
  return job->output.commit() ? 1 : -1;
}

// Succeeds on a printer context even when no document is open. A later EndDoc then returns -1.
int AbortDoc(HDC dc) {
  PrintJob* job = jobOf(dc);
  if (!job) return -1;
  job->drop();
  return 1;
}

int PageSetupDlgA(PAGESETUPDLGA* d) {
  if (!d || d->lStructSize != sizeof(PAGESETUPDLGA)) return 0;
  // Starts from the defaults, works on a copy and touches neither the caller's structure nor its
  // blocks until everything that can fail has succeeded.
  DEVMODEA mode = defaultMode();
  if (d->hDevMode) {
    const auto* given = lockAtLeast<DEVMODEA>(d->hDevMode, sizeof(DEVMODEA));
    if (!given) return 0;
    mode = *given;
    GlobalUnlock(d->hDevMode);
  }
  if (d->hDevNames && GlobalSize(d->hDevNames) < sizeof(DEVNAMES)) return 0;
  // A script that does not confirm acts as a cancelled dialog: the result is 0 and the caller's
  // settings stay as they were.
  if (gScript && !gScript->confirm) return 0;
  if (gScript) applyScript(*gScript, &mode);

  HGLOBAL modeBlock = d->hDevMode ? d->hDevMode : GlobalAlloc(GHND, sizeof(DEVMODEA));
  HGLOBAL namesBlock = d->hDevNames ? d->hDevNames : newDevNames();
  auto* out = static_cast<DEVMODEA*>(GlobalLock(modeBlock));
  // Only blocks allocated in this call are freed; those the caller passed in remain the caller's.
  if (!out || !namesBlock) {
    if (out) GlobalUnlock(modeBlock);
    if (modeBlock != d->hDevMode) GlobalFree(modeBlock);
    if (namesBlock != d->hDevNames) GlobalFree(namesBlock);
    return 0;
  }
  *out = mode;
  GlobalUnlock(modeBlock);
  d->hDevMode = modeBlock;
  d->hDevNames = namesBlock;

  const bool inches = d->Flags & PSD_INTHOUSANDTHSOFINCHES;
  // Exactly one unit flag is set on return, hundredths of a millimetre unless inches were asked
  // for, so the caller can tell how to read the sizes.
  d->Flags = (d->Flags & ~(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS)) |
             (inches ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS);
  int width = 0, length = 0;
  paperOf(mode, &width, &length);
  // Taken after the orientation swap: landscape A4 is reported as 29700 by 21000 hundredths of a
  // millimetre.
  d->ptPaperSize = POINT{inUnit(width, inches), inUnit(length, inches)};
  if (!(d->Flags & PSD_MARGINS)) {
    const int m = inUnit(kDefaultMarginTenthsMm, inches);
    d->rtMargin = RECT{m, m, m, m};
  }
  return 1;
}

void platformSetPrinterOutput(const char* path) { gOutputPath = path ? path : ""; }

void platformScriptPageSetup(const PAGE_SETUP_SCRIPT* script) {
  if (script) gScript = *script;
  else gScript.reset();
}
