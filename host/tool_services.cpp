// The stand-in host's tool services: what ToolsImport binds into the
// toolhost cells.  Every service a plug-in calls is answered; those the
// stand-in host cannot give meaningfully answer plainly:
//   - dialogs open, keep their item texts, states and slider values, and a
//     modal dialog ends with Cancel (EDLG 8448) unless the tool ends it first,
//     after the item hits the run was told to make;
//   - a print run is the driver's alone: ctxtPrintBegin, Do and End queue
//     PRST, PRDO and PREN; the eight hook cells are cleared before PRST and
//     after PREN; spooling draws the current window's visible scene on the
//     page of the driver's record (see printSpoolAll);
//   - a command sent to a host tool is kept in the report and answered at
//     once from that tool: "print" with the flag "printok" (and, asked for
//     a user size, the picture area's corners), "browser" with "file" (as
//     the run's options say), "boolean" with the parts of its "groupresult"
//     punch (unless the run's options keep it silent), any other empty;
//   - two-button alerts are answered "yes" or "no" as the run was told.
#include <strings.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/objgeom.h"
#include "geokern/projection.h"
#include "geokern/punch.h"
#include "geokern/query.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "kyrelhost/render.h"
#include "kyrelplatform/bitmap.h"
#include "kyrelplugin/entry.h"
#include "service_table.h"
#include "tool_run.h"
#include "toolhost/toolhost.h"
#include "geokern/vecmath.h"

namespace kyrelhost {
namespace detail {

ToolRun* gRun = nullptr;

// Host tools are numbered after every tool a run can register.
constexpr int kHostToolIdBase = 0x10000;

int hostToolId(int index) { return kHostToolIdBase + index; }

}  // namespace detail

namespace {

using detail::gRun;

constexpr float kDefaultSpotAngle = float(kDefaultSpotConeDegrees * kRadiansPerDegree);
// A host colour record: three 16-bit channels; a byte b becomes b * 257.
constexpr int kColourChannelScale = 257;

std::map<int, RENDU_PARAMS> gRenderParams;

// ---- Command protocol ------------------------------------------------------------

const char* protoGetResult(TOOLEVENT* event) {
  return gRun && event == &gRun->event ? gRun->eventText.c_str() : "";
}

// The object of the current window with the id; null when none.
GEN3D* objectById(int id) {
  ARRAY all = gWindow ? gWindow->allObjects : nullptr;
  for (int i = 0, n = arraySize(all); i < n; ++i)
    if (static_cast<GEN3D*>(all[i])->id == id) return static_cast<GEN3D*>(all[i]);
  return nullptr;
}

// The objects of the current window with the ids, in their order; false
// when an id names none.  One pass over the window's list answers them all,
// the first object listed with an id winning as in objectById.
bool objectsByIds(const std::vector<int>& ids, std::vector<GEN3D*>* objects) {
  std::unordered_map<int, GEN3D*> byId;
  byId.reserve(ids.size());
  for (int id : ids) byId.emplace(id, nullptr);
  ARRAY all = gWindow ? gWindow->allObjects : nullptr;
  for (int i = 0, n = arraySize(all); i < n; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(all[i]);
    const auto it = byId.find(obj->id);
    if (it != byId.end() && !it->second) it->second = obj;
  }
  objects->clear();
  objects->reserve(ids.size());
  for (int id : ids) {
    GEN3D* obj = byId[id];
    if (!obj) return false;
    objects->push_back(obj);
  }
  return true;
}

// Copies a value out for the tool.  Strings and arrays come from Alloc:
// the tool frees them.  An id no object of the window has fails the match.
bool storeValue(const CommandItem& item, void* out) {
  switch (item.kind) {
    case protoFlag: return true;
    case protoPoint:
      if (out) std::memcpy(out, item.point, sizeof item.point);
      return true;
    case protoShape: {
      GEN3D* obj = objectById(item.ids[0]);
      if (!obj) return false;
      if (out) *static_cast<GEN3D**>(out) = obj;
      return true;
    }
    case protoShapes: {
      std::vector<GEN3D*> objects;
      if (!objectsByIds(item.ids, &objects)) return false;
      ARRAY array = ListToArray(int(objects.size()), reinterpret_cast<void**>(objects.data()));
      if (out) *static_cast<ARRAY*>(out) = array;
      else Free(array);
      return true;
    }
    case protoString: {
      auto* copy = static_cast<char*>(Alloc(int(item.text.size() + 1), 1));
      std::memcpy(copy, item.text.data(), item.text.size());
      if (out) *static_cast<char**>(out) = copy;
      else Free(copy);
      return true;
    }
    default: return false;
  }
}

bool protoMatch(const char* text, const char* key, int kind, void* out) {
  const auto items = parseCommand(text ? text : "");
  if (!items) return false;
  const CommandItem* item = findItem(*items, key, kind);
  return item && storeValue(*item, out);
}

bool protoMatchOption(const char* text, const char* option) {
  const auto items = parseCommand(text ? text : "");
  return items && option && *option && findItem(*items, option, protoFlag);
}

// Appends one (key, kind, value) of an argument list; false for a kind
// whose value cannot be read (the rest of the list is then unreadable).
bool appendItem(CommandText& out, const char* key, int kind, va_list* args) {
  const std::string_view k = key ? key : "";
  switch (kind) {
    case protoFlag:
      va_arg(*args, int);
      out.addFlag(k);
      return true;
    case protoPoint: {
      const int* p = va_arg(*args, const int*);
      if (p) out.addPoint(k, p[0], p[1]);
      return true;
    }
    case protoShape: {
      const GEN3D* obj = va_arg(*args, const GEN3D*);
      if (obj) out.addShape(k, obj->id);
      return true;
    }
    case protoShapes: {
      ARRAY shapes = va_arg(*args, ARRAY);
      std::vector<int> ids;
      for (int i = 0, n = arraySize(shapes); i < n; ++i) ids.push_back(static_cast<GEN3D*>(shapes[i])->id);
      out.addShapes(k, ids);
      return true;
    }
    case protoString: {
      const char* s = va_arg(*args, const char*);
      out.addString(k, s ? s : "");
      return true;
    }
    default: return false;
  }
}

void protoAppendCmd(const char* key, int kind, ...) {
  if (!gRun) return;
  va_list args;
  va_start(args, kind);
  appendItem(gRun->outgoing, key, kind, &args);
  va_end(args);
}

void protoAppendVarCmd(const char* key, int kind, ...) {
  if (!gRun) return;
  va_list args;
  va_start(args, kind);
  for (bool more = appendItem(gRun->outgoing, key, kind, &args); more;) {
    key = va_arg(args, const char*);
    if (!key) break;
    kind = va_arg(args, int);
    more = appendItem(gRun->outgoing, key, kind, &args);
  }
  va_end(args);
}

void protoAppendResult(const char* key, int kind, ...) {
  if (!gRun) return;
  va_list args;
  va_start(args, kind);
  appendItem(gRun->result, key, kind, &args);
  va_end(args);
}

int extFindToolId(const char* name) {
  if (!name) return 0;
  if (const int id = findToolByName(name)) return id;
  for (int i = 0; i < kToolNameCount; ++i)
    if (std::strcmp(gToolNames[i], name) == 0 && *name) return detail::hostToolId(i);
  return 0;
}

void checkIn(GEN3D* obj);

// The boolean tool's "groupresult": the parts of the shape punched by the
// curve, checked in, as one array; no array when the punch gives none.
void punchGroup(const std::string& command, CommandText* answer) {
  const auto items = parseCommand(command);
  const CommandItem* shape = items ? findItem(*items, "shape", protoShape) : nullptr;
  const CommandItem* curve = items ? findItem(*items, "curve", protoShape) : nullptr;
  GEN3D* target = shape && !shape->ids.empty() ? objectById(shape->ids[0]) : nullptr;
  GEN3D* tool = curve && !curve->ids.empty() ? objectById(curve->ids[0]) : nullptr;
  if (!target || !tool || !findItem(*items, "groupresult", protoFlag)) return;
  ARRAY parts = BoolPunch2REP3D(target, tool);
  std::vector<int> ids;
  for (int i = 0, n = arraySize(parts); i < n; ++i) {
    checkIn(static_cast<GEN3D*>(parts[i]));
    ids.push_back(static_cast<GEN3D*>(parts[i])->id);
  }
  Free(parts);
  if (!ids.empty()) answer->addShapes("result", ids);
}


// The picture area of a driver asking "print" for a user size: the run's,
// else the current view's viewport.
std::array<int, 4> printArea() {
  if (gRun->options.printArea) return *gRun->options.printArea;
  const VIEW3D* v = gWindow ? GET_VIEW() : nullptr;
  if (!v) return {0, 0, 0, 0};
  return {int(v->viewportLeft), int(v->viewportTop), int(v->viewportRight), int(v->viewportBottom)};
}

// The answer of a host tool to a command: the print dialog's (with the
// picture area when the command asks for a user size) and the file
// browser's as the run's options say, the boolean tool's punch; empty from
// the others.
std::string hostToolAnswer(const std::string& tool, const std::string& command) {
  CommandText answer;
  if (tool == gToolNames[kToolPrint] && gRun->options.printOk) {
    answer.addFlag("printok");
    const auto items = parseCommand(command);
    if (items && findItem(*items, "usersize", protoFlag)) {
      const std::array<int, 4> area = printArea();
      answer.addPoint("topleft", area[0], area[1]);
      answer.addPoint("bottomright", area[2], area[3]);
    }
  }
  if (tool == gToolNames[kToolBrowser] && !gRun->options.printFile.empty())
    answer.addString("file", gRun->options.printFile);
  if (tool == gToolNames[kToolBoolean]) punchGroup(command, &answer);
  return answer.text();
}

void protoSend(const char* tool) {
  if (!gRun) return;
  const std::string name = tool ? tool : "";
  const std::string command = gRun->outgoing.text();
  gRun->report->sent.push_back(name + ": " + command);
  gRun->outgoing.clear();
  if (name == gToolNames[kToolBoolean] && !gRun->options.booleanAnswers) return;
  gRun->pending.push_back({kToolReturn, extFindToolId(name.c_str()), 0, 0, hostToolAnswer(name, command)});
}

void protoReturn() {
  if (gRun) gRun->returned = true;
}

const char* extFindRealNameById(int toolId) {
  const ToolDeclaration* d = findDeclaration(toolId);
  return d ? d->realName.c_str() : "";
}

// ---- Alerts -----------------------------------------------------------------------

std::string alertText(const char* text, const char* param) {
  std::string s = text ? text : "";
  if (param && *param) s += std::string(s.empty() ? "" : " ") + param;
  return s;
}

void alrtMakeAlert1(const char* text, const char* param, const char*) {
  if (gRun) gRun->report->alerts.push_back({0, alertText(text, param)});
}

void alrtMakeAlert2(const char* text, const char* param, const char*, const char*) {
  if (!gRun) return;
  gRun->report->questions.push_back({0, alertText(text, param)});
  gRun->pending.push_back({kToolReturn, 0, 0, 0, gRun->options.answerYes ? "yes" : "no"});
}

// ---- Points -------------------------------------------------------------------------

// Mode 1: file axis k = sign k * scene axis (axis k) * scale; mode 2 the
// inverse.  Without a declared running tool the point is left as it is.
void ctxtTransformIO(POINT3D* p, int mode) {
  const ToolDeclaration* d = gTargetContext ? findDeclaration(gTargetContext->toolId) : nullptr;
  if (!d || !p || (mode != 1 && mode != 2)) return;
  const float in[3] = {p->x, p->y, p->z};
  float out[3];
  for (int k = 0; k < 3; ++k) {
    if (mode == 1) out[k] = float(d->sign[k] * double(in[d->axis[k]]) * d->scale);
    else out[d->axis[k]] = float(d->sign[k] * double(in[k]) / d->scale);
  }
  *p = POINT3D{out[0], out[1], out[2]};
}

// ---- Dialogs ----------------------------------------------------------------------------

struct Dialog {
  std::map<int, std::string> texts;
  std::map<int, bool> active;
  std::map<int, int> scroll;
};
std::map<int, Dialog> gDialogs;
int gLastDialog = 0;

Dialog& dialog(int d) { return gDialogs[d]; }

int ctxtOpenDialog(int, int) {
  gDialogs[++gLastDialog] = Dialog{};
  return gLastDialog;
}

void ctxtCloseDialog(int d) { gDialogs.erase(d); }

// The dialog's answers follow OPEN: the item hits the run was told to
// make, then its end, whose code the tool may change by ending the dialog.
void ndlgModalDialog(int d) {
  if (!gRun) return;
  for (int item : gRun->options.dialogItems) gRun->pending.push_back({kToolDialogHit, 0, item, d, ""});
  gRun->pending.push_back({kToolDialogEnd, 0, kDialogCancelled, d, ""});
}

void ndlgEndModalDialog(int d, int code) {
  if (!gRun) return;
  for (auto& m : gRun->pending)
    if (m.message == kToolDialogEnd && m.dialog == d) {
      m.item = code;
      return;
    }
  gRun->pending.push_back({kToolDialogEnd, 0, code, d, ""});
}

void ndlgSetDialogTitle(int, const char*) {}
void ndlgSetTextItem(int d, int item, const char* text) { dialog(d).texts[item] = text ? text : ""; }
const char* ndlgGetTextItem(int d, int item) { return dialog(d).texts[item].c_str(); }
void ndlgActivateItem(int d, int item) { dialog(d).active[item] = true; }
void ndlgDeactivateItem(int d, int item) { dialog(d).active[item] = false; }
void ndlgToggleItem(int d, int item) { dialog(d).active[item] = !dialog(d).active[item]; }
bool ndlgIsActivateItem(int d, int item) { return dialog(d).active[item]; }
void ndlgItemNoEffect(int, int) {}

void ndlgSetTextInteger(int d, int item, float value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", double(value));
  dialog(d).texts[item] = buf;
}

void ndlgSetTextWorld(int d, int item, double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  dialog(d).texts[item] = buf;
}

bool ndlgVerifyShort(const char* text, short* out, int, int, int, int) {
  if (!text || !out) return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < SHRT_MIN || v > SHRT_MAX) return false;
  *out = short(v);
  return true;
}

bool ndlgVerifyWorld(const char* text, float* out, int, int, int, int, int, int) {
  if (!text || !out) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
  *out = float(v);
  return true;
}

void ndlgSetScrollLimits(int, int, int, int) {}
void ndlgSetScrollValue(int d, int item, int value) { dialog(d).scroll[item] = value; }
int ndlgGetScrollValue(int d, int item) { return dialog(d).scroll[item]; }

// ---- Printing ------------------------------------------------------------------------

std::vector<unsigned char> gPrivateInfo;
bool gHasPrivateInfo = false;
PRINTINFO gPrintInfo{};

// What the spooler's page holds of its scene: visible segments handed on,
// the curves and shapes not wholly beyond the view, and the shapes in view
// a driver filling faces was given.
struct PageContent {
  bool spooled = false;
  bool anyObject = false;
  bool anyInView = false;
  long segments = 0;
  bool filledShapeInView = false;
};

// The drivers whose shape hook fills a shape's faces (PICT, Illustrator,
// Flash), by their extensions: a face in view may cover their page with
// none of its edges on it.  Every other driver's page holds only lines.
constexpr const char* kFillingFaces[] = {".PCT", ".ai", ".swf"};

bool fillsFaces(const EXT_TOOL* tool) {
  return tool && std::any_of(std::begin(kFillingFaces), std::end(kFillingFaces),
                             [&](const char* ext) { return strcasecmp(tool->extension, ext) == 0; });
}
PageContent gPage;

void clearPrintHooks() {
  devprintcolor = nullptr;
  devprintline = devprintdotdotline = devprintdotlongdotline = nullptr;
  devprinttext = nullptr;
  devprintfrect = nullptr;
  devprintshape = nullptr;
  devprintbmap = nullptr;
}

void queuePrintMessage(int message) {
  if (gRun) gRun->pending.push_back({message, 0, 0, 0, ""});
}

// A new print run of the running tool on its page: clean hook cells, a
// fresh print record, then PRST.
void ctxtPrintBegin() {
  if (!gRun) return;
  clearPrintHooks();
  EXT_TOOL* tool = findTool(gRun->toolId);
  gPrintInfo = PRINTINFO{nullptr, tool, 0, tool ? tool->pageMetrics[3] : 0};
  printInfos = &gPrintInfo;
  gPage = PageContent{};
  queuePrintMessage(kToolPrintStart);
}

void ctxtPrintDo() { queuePrintMessage(kToolPrintDo); }
void ctxtPrintEnd() { queuePrintMessage(kToolPrintEnd); }

// Depth cueing of the host's lines: the edge's mean depth past the shape's
// nearest, in steps, darkens each channel by one shade a step, at most to
// the last shade; only for a driver that asks for it in a view on the
// perspective road, whose points carry depths (perspective set: a parallel
// view the host draws for a print, parallelByHost, takes that road too).
void depthCued(const EXT_TOOL* tool, double depth, double minDepth, double step, const unsigned char rgb[3],
               unsigned char out[3]) {
  const VIEW3D* view = GET_VIEW();
  const int shades = gWindow && gWindow->shadesPerColour > 1 ? gWindow->shadesPerColour : 1;
  const double steps = step > 0 ? (depth - minDepth) / step : 0;
  const bool cued = tool && tool->depthCue && view && view->perspective && steps > 0;
  const int k = cued ? int(std::min(steps, double(shades - 1))) : 0;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(rgb[c] - rgb[c] * k / shades);
}

void devPrintScaleLine(PRINTINFO* info, PROJ_POINT* a, PROJ_POINT* b, double minDepth, double step,
                       const unsigned char* rgb) {
  if (!a || !b) return;
  ++gPage.segments;
  if (devprintcolor && rgb) {
    unsigned char colour[3];
    depthCued(info ? info->tool : nullptr, (double(a->depth) + b->depth) / 2, minDepth, step, rgb, colour);
    devprintcolor(info, colour);
  }
  if (devprintline) devprintline(info, a->x, a->y, b->x, b->y);
}

// Where the document's name is printed: inside the printable area's
// top-left corner, one text line down.
constexpr int kNameLineHeight = 12;

// The view drawn on the page: the viewport becomes the page (device
// pixels), the view's angle, or a parallel view's height, spanning the
// page's smaller side as it spans a picture's, the near plane round the
// scene as `kyrel render` takes it (viewOnPicture); the far plane lies
// past every curve and shape, so nothing is cut there.
void projectScene() {
  for (int i = 0, n = arraySize(gWindow->scene); i < n; ++i) Project_GEN3D(static_cast<GEN3D*>(gWindow->scene[i]));
}

// Draws the current window's visible scene through the hook cells, on the
// page of the print record's tool: the document's name as one text, then
// each visible curve and shape (groups opened) through the shape hook, or
// without one its visible edges.  The view and the screen records are put
// back afterwards; what the page showed of the scene is kept
// (printShowedNothing).
void printSpoolAll(PRINTINFO* info) {
  VIEW3D* view = gWindow ? GET_VIEW() : nullptr;
  if (!info || !info->tool || !view) return;
  const VIEW3D saved = *view;
  const int16_t* page = info->tool->pageMetrics;
  viewOnPicture(gWindow, page[2], page[3]);
  projectScene();
  const std::string name = documentName(gWindow);
  if (devprinttext && !name.empty()) devprinttext(info, page[4], page[5] + kNameLineHeight, name.c_str());
  gPage = PageContent{.spooled = true};
  ARRAY leaves = dataGetShapesArray(winGetScene(1));
  for (int i = 0, n = arraySize(leaves); i < n; ++i) {
    auto* obj = static_cast<REP3D*>(leaves[i]);
    if (!(obj->status & kStatusVisible) || !(obj->status & (kKindCurve | kKindShape))) continue;
    gPage.anyObject = true;
    const bool inView = !(obj->status & kStatusViewBeyond);
    gPage.anyInView = gPage.anyInView || inView;
    if (devprintshape) {
      // A driver filling faces may fill facets whose edges all fall off
      // the page.
      gPage.filledShapeInView = gPage.filledShapeInView || (inView && (obj->status & kKindShape) &&
                                                            obj->numFacets > 0 && fillsFaces(info->tool));
      devprintshape(info, obj);
    } else if (inView) {
      ForEachProjectedEdge(obj, devPrintScaleLine, info);
    }
  }
  Free(leaves);
  *view = saved;
  projectScene();
}

void printGetPage(PRINTINFO* info, short rect[4]) {
  const EXT_TOOL* tool = info ? info->tool : nullptr;
  rect[0] = rect[1] = 0;
  rect[2] = tool ? tool->pageMetrics[2] : 0;
  rect[3] = tool ? tool->pageMetrics[3] : 0;
}

void printSetPrivateInfo(const void* record, int size) {
  gHasPrivateInfo = record && size > 0;
  gPrivateInfo.clear();
  if (gHasPrivateInfo) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    gPrivateInfo.assign(bytes, bytes + size);
  }
}

void* printGetPrivateInfo() { return gHasPrivateInfo ? gPrivateInfo.data() : nullptr; }

// A row of a host bitmap's DIB (24 or 32 bits a pixel, rows bottom first
// when its height is positive) as red, green, blue; null past the last row
// or for a bitmap without such a DIB.
void* devGetScreenRow(void* bitmap, int row) {
  const auto* b = static_cast<const HOST_BITMAP*>(bitmap);
  if (!b || row < 0 || row >= b->height || b->width <= 0 || !b->dib) return nullptr;
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(b->dib));
  if (!header) return nullptr;
  void* out = nullptr;
  const int bytesPerPixel = header->biBitCount / 8;
  const int64_t rows = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
  const size_t stride = (size_t(header->biWidth) * header->biBitCount + 31) / 32 * 4;
  const int64_t stored = header->biHeight > 0 ? rows - 1 - row : row;
  const size_t need = header->biSize + stride * size_t(rows);
  if ((bytesPerPixel == 3 || bytesPerPixel == 4) && header->biCompression == 0 && header->biWidth >= b->width &&
      rows > row && GlobalSize(b->dib) >= need) {
    const auto* bits = reinterpret_cast<const unsigned char*>(header) + header->biSize + stride * size_t(stored);
    auto* rgb = static_cast<unsigned char*>(Alloc(b->width, 3));
    for (int x = 0; x < b->width; ++x) {
      const unsigned char* bgr = bits + size_t(x) * bytesPerPixel;
      rgb[3 * x] = bgr[2];
      rgb[3 * x + 1] = bgr[1];
      rgb[3 * x + 2] = bgr[0];
    }
    out = rgb;
  }
  GlobalUnlock(b->dib);
  return out;
}

// ---- Render parameters, lights, cameras and the view ---------------------------------

bool renduGetBasicParams(GEN3D* obj, RENDU_PARAMS* out) {
  if (!obj || !out) return false;
  const auto it = gRenderParams.find(obj->id);
  if (it == gRenderParams.end()) return false;
  *out = it->second;
  return true;
}

// Adds the objects of the kind among the trees, group members included.
void collectKind(GEN3D* obj, uint32_t kind, ARRAY* out) {
  for (; obj; obj = obj->next) {
    if (obj->status & kind) *out = arrayAddEntry(*out, obj);
    if (obj->status & kKindGroup) collectKind(static_cast<GROUP3D*>(obj)->child, kind, out);
  }
}

ARRAY objectsOfKind(ARRAY shapes, uint32_t kind) {
  ARRAY out = nullptr;
  for (int i = 0, n = arraySize(shapes); i < n; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(shapes[i]);
    if (obj->status & kind) out = arrayAddEntry(out, obj);
    if (obj->status & kKindGroup) collectKind(static_cast<GROUP3D*>(obj)->child, kind, &out);
  }
  return out;
}

ARRAY getLights(ARRAY shapes) { return objectsOfKind(shapes, kKindSpot); }
ARRAY getCameras(ARRAY shapes) { return objectsOfKind(shapes, kKindCamera); }

float getAngleSpot(GEN3D*) { return kDefaultSpotAngle; }

// Twice the angle under which the lens half-width (third point to target)
// is seen from the eye; 0 for a camera whose eye is on its target.
float getAngleCamera(GEN3D* camera) {
  if (!camera || !_KRUN_getCameraControlPoints) return 0;
  POINT3D eye{}, target{}, third{};
  _KRUN_getCameraControlPoints(camera, &eye, &target, &third);
  const double d = std::hypot(eye.x - target.x, eye.y - target.y, eye.z - target.z);
  const double w = std::hypot(third.x - target.x, third.y - target.y, third.z - target.z);
  return d > 0 ? float(2 * std::atan(w / d)) : 0.0f;
}

void getCurrentView(VIEW3D* out) {
  if (!out) return;
  if (gWindow && gWindow->views && gWindow->viewDepth > 0) {
    *out = gWindow->views[gWindow->viewDepth - 1];
    out->up = viewUp(*out);
  } else {
    std::memset(static_cast<void*>(out), 0, sizeof *out);
  }
  out->lensAngle = lensAngle();
  out->lensMirrored = lensMirrored();
}

// ---- Objects handed to the scene -------------------------------------------------------

void checkIn(GEN3D* obj) {
  if (obj && gWindow) addToScene(gWindow, obj);
}

// The reading transform of the running importer (the inverse of its
// declared scale and axes, as ctxtTransformIO mode 2) as one matrix; false
// when the running tool is no declared importer.
bool readingMatrix(MAT4x4* m) {
  const ToolDeclaration* d = gTargetContext ? findDeclaration(gTargetContext->toolId) : nullptr;
  if (!d || !d->importer) return false;
  *m = MAT4x4{};
  m->m[3][3] = 1;
  for (int k = 0; k < 3; ++k) m->m[d->axis[k]][k] = d->sign[k] / d->scale;
  return true;
}

// Objects an importer checks in come from file space: they take the
// reading transform first (their NURBS displays and boxes updated after
// it), so that a file written and read again gives the same coordinates.
void toSceneSpace(ARRAY shapes) {
  MAT4x4 m;
  if (!readingMatrix(&m)) return;
  for (int i = 0, n = arraySize(shapes); i < n; ++i) {
    auto* obj = static_cast<GEN3D*>(shapes[i]);
    if (!obj) continue;
    ApplyMatrix2GEN3D(obj, &m);
    Update_Forme(obj);
    Update_Box_GEN3D(obj);
  }
}

// All or nothing: the grown scene is one new block, so running out of
// memory leaves the scene as it was and the objects with the caller.
void checkInArray(ARRAY shapes) {
  const int add = arraySize(shapes);
  if (!gWindow || add == 0) return;
  toSceneSpace(shapes);
  const int have = arraySize(gWindow->scene);
  auto scene = static_cast<ARRAY>(AllocSafe(have + add + 1, sizeof(void*)));
  int n = 0;
  for (int i = 0; i < have; ++i) scene[n++] = gWindow->scene[i];
  for (int i = 0; i < add; ++i)
    if (shapes[i]) scene[n++] = shapes[i];
  FreeSafe(gWindow->scene);
  gWindow->scene = scene;
}

void checkOut(GEN3D* obj) {
  if (!obj || !gWindow) return;
  garbyEnterSafe();
  gWindow->scene = arraySubEntry(gWindow->scene, obj);
  garbyGoOutSafe();
}

void refreshScreen(int) {}

void colourRecToColour(const unsigned char* rgb, void* out) {
  if (!rgb || !out) return;
  const unsigned short colour[3] = {static_cast<unsigned short>(rgb[0] * kColourChannelScale),
                                    static_cast<unsigned short>(rgb[1] * kColourChannelScale),
                                    static_cast<unsigned short>(rgb[2] * kColourChannelScale)};
  std::memcpy(out, colour, sizeof colour);
}

void objectNoEffect(GEN3D*) {}
// The render stamp on the object and every member of a group below it.
void attachMaterial(GEN3D* obj, const char* material) {
  if (!obj || !material) return;
  setRenderMaterial(obj, material);
  if (obj->status & kKindGroup)
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) attachMaterial(child, material);
}

// ---- The lookup record ------------------------------------------------------------------

using detail::addr;

const detail::Service kToolServices[] = {
    {"protoGetResult", addr(protoGetResult)},
    {"protoMatch", addr(protoMatch)},
    {"protoMatchOption", addr(protoMatchOption)},
    {"protoAppendCmd", addr(protoAppendCmd)},
    {"protoAppendVarCmd", addr(protoAppendVarCmd)},
    {"protoAppendResult", addr(protoAppendResult)},
    {"protoSend", addr(protoSend)},
    {"protoReturn", addr(protoReturn)},
    {"extFindRealNameById", addr(extFindRealNameById)},
    {"extFindToolId", addr(extFindToolId)},
    {"alrtMakeAlert1", addr(alrtMakeAlert1)},
    {"alrtMakeAlert2", addr(alrtMakeAlert2)},
    {"ctxtTransformIO", addr(ctxtTransformIO)},
    {"ctxtOpenDialog", addr(ctxtOpenDialog)},
    {"ndlgModalDialog", addr(ndlgModalDialog)},
    {"ndlgEndModalDialog", addr(ndlgEndModalDialog)},
    {"ctxtCloseDialog", addr(ctxtCloseDialog)},
    {"ndlgSetDialogTitle", addr(ndlgSetDialogTitle)},
    {"ndlgSetTextItem", addr(ndlgSetTextItem)},
    {"ndlgActivateItem", addr(ndlgActivateItem)},
    {"ndlgDeactivateItem", addr(ndlgDeactivateItem)},
    {"ndlgToggleItem", addr(ndlgToggleItem)},
    {"ndlgEnableItem", addr(ndlgItemNoEffect)},
    {"ndlgDisableItem", addr(ndlgItemNoEffect)},
    {"ndlgMakeEditTextEdited", addr(ndlgItemNoEffect)},
    {"ndlgIsActivateItem", addr(ndlgIsActivateItem)},
    {"ndlgGetTextItem", addr(ndlgGetTextItem)},
    {"ndlgSetTextInteger", addr(ndlgSetTextInteger)},
    {"ndlgSetTextWorld", addr(ndlgSetTextWorld)},
    {"ndlgVerifyShort", addr(ndlgVerifyShort)},
    {"ndlgVerifyWorld", addr(ndlgVerifyWorld)},
    {"ndlgSetScrollLimits", addr(ndlgSetScrollLimits)},
    {"ndlgSetScrollValue", addr(ndlgSetScrollValue)},
    {"ndlgGetScrollValue", addr(ndlgGetScrollValue)},
    {"ctxtPrintBegin", addr(ctxtPrintBegin)},
    {"ctxtPrintDo", addr(ctxtPrintDo)},
    {"ctxtPrintEnd", addr(ctxtPrintEnd)},
    {"printSpoolAll", addr(printSpoolAll)},
    {"printGetPage", addr(printGetPage)},
    {"printSetPrivateInfo", addr(printSetPrivateInfo)},
    {"printGetPrivateInfo", addr(printGetPrivateInfo)},
    {"devPrintScaleLine", addr(devPrintScaleLine)},
    {"devGetScreenRow", addr(devGetScreenRow)},
    {"rendu_get_basic_params", addr(renduGetBasicParams)},
    {"Get_lights", addr(getLights)},
    {"Get_cameras", addr(getCameras)},
    {"Get_angle_SPOT3D", addr(getAngleSpot)},
    {"Get_angle_CAMERA3D", addr(getAngleCamera)},
    {"Get_current_view", addr(getCurrentView)},
    {"CheckInQuiet_Array", addr(checkInArray)},
    {"CheckInQuiet_GEN3D", addr(checkIn)},
    {"CheckIn_GEN3D", addr(checkIn)},
    {"CheckOutQuiet_GEN3D", addr(checkOut)},
    {"ctxtRefreshScreen", addr(refreshScreen)},
    {"kyrColorRecToColor", addr(colourRecToColour)},
    {"initSmoothedShape", addr(objectNoEffect)},
    {"AttacheMatiereRecurs", addr(attachMaterial)},
};

constexpr size_t kToolServiceCount = sizeof kToolServices / sizeof kToolServices[0];
HOST_SYMBOL gToolSymbols[kToolServiceCount];

// The tool services first, then the kernel's services of the same host.
HOST_SYMBOL* lookupTools(HOST_IMPORT*, const char* name) {
  if (HOST_SYMBOL* symbol = detail::findService(kToolServices, gToolSymbols, name)) return symbol;
  return hostImport()->lookup(hostImport(), name);
}

HOST_IMPORT gToolsImport = {{}, lookupTools};

}  // namespace

HOST_IMPORT* toolsImport() { return &gToolsImport; }

std::string printShowedNothing() {
  if (!gPage.spooled || gPage.segments > 0 || gPage.filledShapeInView) return {};
  if (!gPage.anyObject) return "nothing of the scene shows on the page: it holds no visible curve or shape";
  return gPage.anyInView ? "nothing of the scene shows on the page: no edge of a curve or shape in the view lies on it"
                         : "nothing of the scene shows on the page: no curve or shape lies in the view";
}

namespace detail {

void endPrintRun() {
  clearPrintHooks();
  printInfos = nullptr;
}

}  // namespace detail

void bindTools() { ToolsImport(&gToolsImport); }

void setRenderParams(int objectId, const RENDU_PARAMS& params) { gRenderParams[objectId] = params; }
void clearRenderParams() { gRenderParams.clear(); }

}  // namespace kyrelhost
