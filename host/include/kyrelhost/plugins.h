// The stand-in host's plug-in road: tool declarations, loading plug-ins,
// the host-service table it binds, and running a plug-in tool.
//
// A plug-in is a shared library exporting toolSHL and a resource table that
// holds a "VOST" resource "MESSAGES"; its first line declares the tool:
//   #SPEC -name ''19ribfilter'' -realname ''Render Man'' -export -ext ''.rib''
//         -creator ''ttxt'' -type ''TEXT'' -scale 1.0 -X ''X'' -Y ''Y'' -Z ''Z''
// (string values between two doubled single quotes, -scale a bare number,
// the axis words X, Y, Z, notX, notY or notZ).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kyrelhost/host.h"
#include "toolhost/records.h"

namespace kyrelhost {

// ---- Declarations ------------------------------------------------------------

struct ToolDeclaration {
  std::string name;      // -name: the host tool name
  std::string realName;  // -realname: the name shown to the user
  bool importer = false, exporter = false, driver = false, isDefault = false, grab = false;
  std::string extension;  // -ext, with its dot; at most 10 characters
  std::string creator, type;
  double scale = 1.0;  // file units per scene unit, positive
  // File axis k (x, y, z) takes scene axis axis[k] times sign[k]; the axes
  // are a permutation of 0, 1, 2.
  int axis[3] = {0, 1, 2};
  int sign[3] = {1, 1, 1};
};

// Longest declared extension the tool record holds.
constexpr size_t kMaxExtension = 10;

// The declaration on the first line of a "MESSAGES" text (ended by CR, LF
// or the end).  Nullopt, with a reason in *error when given, for a line
// that does not start with "#SPEC", an unknown option, a string without its
// closing quotes, a missing -name, an extension over 10 characters, a scale
// that is not a positive number, or axis words that are not a permutation.
std::optional<ToolDeclaration> parseDeclaration(std::string_view text, std::string* error = nullptr);

// Registers a declared tool (registerTool, then the record's display-name
// message id, a run-time text, and extension; a driver also gets dpi
// kHostPrintDpi, zoom 100, kHostPageMetrics and the colour flag); returns
// its id, or 0 when a tool of that name is already registered.
int registerTool(const ToolDeclaration& declaration, const std::string& path, void* module);
// The declaration of a tool registered with one; null for others.
const ToolDeclaration* findDeclaration(int toolId);
// The id of the tool with that declared name or library name (the file name
// of its path without ".so"); 0 when none.
int findToolByName(std::string_view name);
// The library name of a registered tool.
std::string libraryName(int toolId);
// Ids of the tools registered with a declaration, in registration order.
std::vector<int> declaredTools();
// The exporters whose files hold curves, each as its own answer to the
// holds question says (kToolHolds, from its kFormatHolds), named "DISPLAY
// NAME (.ext)" and joined by ", " in registration order; empty when none.
std::string curveFormats();

// ---- Loading ---------------------------------------------------------------------

// The plug-in directory: the option when given, else $KYREL_PLUGIN_PATH when
// set and not empty, else the build's plug-in directory.
std::string pluginDirectory(const char* option = nullptr);
// Where pluginDirectory(option) took its answer from, as the user gave
// it: "--plugins", "KYREL_PLUGIN_PATH" or "the build".
const char* pluginDirectorySource(const char* option = nullptr);

struct PluginLoad {
  std::string path;
  int toolId = 0;     // 0 when not registered
  std::string error;  // why not
  bool outOfMemory = false;  // not loaded for want of memory: no fault of the file
};

// Loads every "*.so" of the directory (in name order; RTLD_LOCAL) that
// exports toolSHL and declares itself, and registers it.  A file that is
// not a whole ELF shared object of the host's class (truncated, damaged) is
// skipped with the reason before dlopen sees it.  A library already loaded
// from the same path is not loaded again.  Binds the host-service table
// first.  One record per library tried; a directory that cannot be read
// gives one record, its path, with the reason.  A library the loader could
// not map for want of memory is marked so.
std::vector<PluginLoad> loadPlugins(const std::string& directory);

// ---- The host-service table ---------------------------------------------------------

// ToolsImport with the host's services (the tool services, then the
// kernel's); idempotent.
void bindTools();
HOST_IMPORT* toolsImport();

// Render parameters the host keeps per object id (rendu_get_basic_params).
void setRenderParams(int objectId, const RENDU_PARAMS& params);
void clearRenderParams();
// The host's lens: the angle in radians, on the picture's smaller side, that
// a view fitted to its scene sees through and Get_current_view hands out as
// the view's lensAngle; 45 degrees across a 4:3 picture's width (about 34.7 on its smaller
// side) until a file's camera sets its own; and whether it is mirrored
// (lensMirrored in host.h; the view's lensMirrored as Get_current_view
// hands it out).  The lens is the current window's (its lensAngle and
// lensMirrored): a new window, and none, has the host's; setting it with no
// window current does nothing, and an angle that is not positive keeps the
// host's angle.  A stretch (lensStretch) widens what a parallel view sees
// across the picture; 0, and any value not positive and finite, none.
void setLens(double radians, bool mirrored, double stretch = 0);
double lensAngle();

// ---- Running a tool -----------------------------------------------------------------

struct RunOptions {
  // The answer of two-button alerts: "yes" when set, else "no".
  bool answerYes = false;
  // The items hit in a modal dialog (MDLG), in order, before its end
  // (EDLG), which carries the code the tool ended the dialog with, else
  // Cancel.  `kyrel` hits OK: {1}.
  std::vector<int> dialogItems{};
  // For tests: when n > 0, every allocation inside the tool from its n-th
  // attempt on fails (the out-of-memory path); the host's own release of
  // the tool's blocks afterwards allocates normally.
  long failAllocFrom = 0;
  // The print road of a driver: the host tool "print" answers with the flag
  // "printok" unless printOk is false; the "browser" answers "file" with
  // printFile unless it is empty (the user cancelled).  printFile is also
  // where the printer writes its documents during the run.
  bool printOk = true;
  std::string printFile{};
  // The host tool "boolean" answers; when false it never does, and a run
  // waiting for it ends there.
  bool booleanAnswers = true;
  // The picture area "print" answers a driver asking for a user size
  // ("usersize"): corners "topleft" (left, top) and "bottomright" (right,
  // bottom); without it the current view's viewport.
  std::optional<std::array<int, 4>> printArea{};
};

// The page every driver prints on (EXT_TOOL page metrics, device pixels at
// kHostPrintDpi): US Letter with quarter-inch margins.
constexpr float kHostPrintDpi = 72.0f;
constexpr int16_t kHostPageMetrics[8] = {0, 0, 612, 792, 18, 18, 594, 774};

struct Alert {
  int message = 0;   // message id of a kernel alert; 0 for an alert made from texts
  std::string text;  // the text (and its parameter)
};

struct RunReport {
  ToolOutcome outcome = ToolOutcome::Completed;
  int openResult = 0;     // OPEN's result
  bool returned = false;  // the tool called protoReturn
  std::vector<Alert> alerts;       // one-button alerts and kernel alerts, in order
  std::vector<Alert> questions;    // two-button alerts
  std::vector<std::string> sent;   // "tool: command" of each protoSend
  std::string result;              // the tool's result text
  std::string lastError;           // the last error after the run
};

// Runs the tool in a tool context (runTool) with the command text: sends
// OPEN, then delivers the answers the run waits for (RTRN of alerts and of
// sends, EDLG of dialogs) until protoReturn; when OPEN returns non-zero,
// or the tool waits for nothing the host can give, the run ends there.
// EXIT follows, unless a fatal error ended the run (the state then went
// with the tool's garbage set).
RunReport runPlugin(int toolId, const std::string& command, const RunOptions& options = {});

}  // namespace kyrelhost
