// The stand-in host: what the application around the kernel provides, made
// small enough for tests and the `kyrel` command line.
//
// bind() answers the kernel's 25 service names through a HOST_IMPORT record;
// runTool() is the tool-context boundary: it gives the tool a garbage set,
// catches the kernel fatal error, and cleans up what the tool left behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "geokern/binding.h"
#include "geokern/types.h"

namespace kyrelhost {

// Binds geokern's service slots to this host, gives the kernel the host's
// preferences (when it has none) and module handle, registers the host's
// message files as that module's resources and starts the message manager.
// Idempotent.
void bind();

// The record handed to KyrelImport.
HOST_IMPORT* hostImport();

// What the host's services were asked, one line each ("InitWait 0 1 10 0",
// "alert 5635", ...), for tests to read.  Cleared by clearEvents().
const std::vector<std::string>& events();
void clearEvents();

// Registers a tool; returns its id (ids start at 1).
int registerTool(const std::string& name, const std::string& path, void* module);
EXT_TOOL* findTool(int toolId);

enum class ToolOutcome { Completed, FatalError };

// Runs body as tool toolId in a fresh tool context: gGarbage, gPrevContext,
// gTopContext (when outermost) and gTargetContext are set for the run and
// restored after.  A kernel fatal error of the tool branch is caught here,
// and so is std::bad_alloc, which leaves the kernel's out-of-memory text as
// the last error.
// After the tool, whether it succeeded or failed, the blocks of every object
// of the current window's list of all objects are moved out of the tool's
// set (the window keeps them); every block still registered is then
// released and the set disposed of.  After a failed tool that
// gReleaseAfterFailure accepts (declared importers, once a declared tool is
// registered), the objects it created that no scene and no older object's
// tree holds are released first, as trees.
ToolOutcome runTool(int toolId, const std::function<void()>& body);
// Which failed tools leave their new objects to the host; null: none.
extern bool (*gReleaseAfterFailure)(int toolId);

// A kernel fatal error that no tool and no jump target takes (memory ran
// out outside a tool) reaches the host's emergency exit, which ends the
// process with status 70; while this is set it throws std::bad_alloc
// instead, for a caller that reports it and lets what it was writing
// unwind.
extern bool gEmergencyExitThrows;

// Runs body with the host's jump target armed (gVediziUse); true when a
// fatal error reached it.
bool runWithJumpTarget(const std::function<void()>& body);

// The last-error text the kernel left.
std::string lastError();

// ---- Windows ---------------------------------------------------------------

// What a new window is made with.  Palette entry i holds (i, 255 - i, 3i mod
// 256), so every entry differs from its neighbours.
struct WindowSettings {
  int firstColour = 16;
  int colourCount = 4;
  int shadesPerColour = 8;
  std::string activeLayer = "Layer 0";
  // The viewport of the window's first view, in pixels.
  int viewportWidth = 800;
  int viewportHeight = 600;
  // Samples per Bezier span of the window's Bernstein tables.
  int bezierSamples = 8;
  int smoothingSamples = 8;
};

// A new window record (empty scene, list of all objects and layer table,
// active layer, palette and colour cycle, world scale 1, Bezier and
// smoothing tables, symbol shapes of the camera (entry 0) and of the light
// types 0 to 4 (entries 1 to 5), the render context of kyrelhost/render.h),
// made current through gWindow with one view set to the defaults
// (New_view).  The symbol shapes are made before the window is current, so
// they are not scene objects of it.  Installs the layer release hook on
// first use; needs bind().
WINDOW3D* openWindow(const WindowSettings& settings = {});
// Frees the window's scene (its objects included) and the window's own
// records, its render context with every record in it; objects still listed
// but not in the scene are left to their owners.  gWindow becomes null when
// it was this window.
void closeWindow(WINDOW3D* window);
// Fits the window's current view to its scene, as a newly opened document
// is shown: the view keeps its direction; the target moves to the centre of
// the box of the scene's curves and shapes (groups opened, lights and
// cameras left out) and the eye back along the direction until every
// corner of that box lies inside the view, a margin short of its edges,
// through the host's lens (lensAngle, on the viewport's smaller side); the
// view's focal factor becomes focalFactorFor its viewport, so the host's
// projection sees through that lens too, and its near distance is set
// round the scene (nearRoundScene).  The scene's objects are projected again.  False, the
// view untouched, when the window has no view, the scene no curve or
// shape, the view no direction, or the box no finite framing.
bool fitViewToScene(WINDOW3D* window);
// The window's current view kept as it stands, its near distance set round
// the scene (nearRoundScene), as fitViewToScene sets it.  The scene's
// objects are projected again.  Nothing for a window without a view; the
// near distance untouched for a scene without a curve or shape.
void nearBeforeScene(WINDOW3D* window);
// The tangents of half the host's lens (lensAngle) across and down a
// width x height picture: the angle spans the picture's smaller side, as a
// file camera's does, the across widened by the window's lensStretch.
struct ViewTangents {
  double across, down;
};
ViewTangents lensTangents(double width, double height);
// The host's lens mirrored, as a file camera under a mirroring
// transformation shows its scene: every picture of the view (the window's
// projection, the print page, `kyrel render`) turned over left to right.
// Not mirrored until a file's camera says so (setLens).
bool lensMirrored();
// The focal factor a view's projection takes for the host's lens on a
// width x height viewport: twice the tangent of half the lens's angle
// across the viewport's width (x / depth at the viewport's edge is half of
// it).
double focalFactorFor(double width, double height);
// A parallel view drawn along its own direction: the kernel's projection
// of a parallel view looks along the axis nearest to it, so the print road
// hands the kernel the view marked parallelByHost and with perspective set
// (the kernel's perspective road; VIEW3D says what the pair means), which
// the host's projection then draws in parallel, the height
// 2 |target - eye| tan(lensAngle / 2) on the viewport's smaller side as
// the render shows it.  Nothing for a perspective view.  The print road
// puts the view back whole afterwards.
void drawParallelThroughHost(VIEW3D* view);
bool drawnParallelByHost(const VIEW3D& view);
// The way a view looks as the host's projection, its print page and
// `kyrel render` take it: from the eye to the target, or, for an eye on
// its target, a unit along -z.
void viewWay(const VIEW3D& view, double way[3]);
// The depths from a view's eye, along its way (viewWay), that a picture of
// the view shows, around a sphere holding what is drawn: the far plane a
// margin beyond the sphere, the near plane a margin before it, never nearer
// than a small share of the far distance (an eye inside the sphere, or a
// sphere reaching behind it): what lies behind the eye or on its plane is
// never drawn, in a perspective or a parallel view alike.
struct ViewDepths {
  float near, far;
};
ViewDepths depthsAround(const VIEW3D& view, const float centre[3], float radius);
// The depths of the window's current view around the box of the scene's
// curves and shapes (groups opened), as depthsAround gives them for the
// box's centre and half its diagonal (a unit for a box without extent),
// the near plane brought before the nearest corner ahead of the eye of the
// box of any curve or shape that stands nearer (never nearer than a small
// part of the far distance);
// false, nothing set, for a window without a view or a scene without a
// curve or shape.
bool sceneDepths(const WINDOW3D* window, ViewDepths* depths);
// The near distance of the window's current view set to the near depth
// sceneDepths gives, in the coordinate the kernel's near test reads: the
// depth for a view the host draws parallel (drawParallelThroughHost), the
// projection's w (the depth times half the focal factor) otherwise.  The
// one rule for what lies before the near plane: the window's view, the
// render's camera and every print page take it.  Nothing for a window
// without a view or a scene without a curve or shape.
void nearRoundScene(WINDOW3D* window);
// The window's current view made the view of a width x height picture:
// drawn by the host's projection (a parallel view along its own direction,
// drawParallelThroughHost), its viewport the picture, its focal factor the
// host's lens on it (focalFactorFor), and its near distance round the scene
// (nearRoundScene).  The print page and `kyrel render` classify the scene's
// objects through it; the caller puts the view back afterwards.
void viewOnPicture(WINDOW3D* window, int width, int height);
// Turns the window's current view into the frame of the files the import
// tool reads, before it reads one: the view a new window has (its eye above
// and in front of the target, +Y on top) stands as it would in a file of
// that format (+Z on top in the formats whose files stand on their XY
// plane: STL, DXF, IGES; +Y in the others), read into the scene through the
// tool's declared axes.  An import that sets a viewpoint keeps the up;
// one that sets none is framed (fitViewToScene) with the file's own up on
// top.  Leaves the view alone for a tool without a declaration or one
// whose files stand as the scene does.
void turnViewToFile(WINDOW3D* window, int importTool);
// The up of a view as the host's projection stands it: the view's own up,
// or, when the view looks straight along it, the axis the host takes in
// its place (never parallel to the view's direction).  The camera of a
// render and the view the exporters receive take it.
POINT3D viewUp(const VIEW3D& view);
// Appends the object to the window's scene, outside every garbage set.
void addToScene(WINDOW3D* window, GEN3D* obj);
// The name of the document a window shows (kept by the kernel beside the
// record, winGetDocumentName, where tools read it): printed first by the
// print spooler.  Empty until set; dropped by closeWindow.
void setDocumentName(const WINDOW3D* window, const std::string& name);
std::string documentName(const WINDOW3D* window);
// Why the last page the print spooler drew shows nothing of its scene (as
// a picture that shows nothing says why), empty when it showed something
// or none was spooled: no visible curve or shape, none in view, or no
// edge of one in view on the page (no segment reached the driver, nor,
// for a driver filling faces, a shape with facets not wholly beyond the
// view).  The document's name does not count.
std::string printShowedNothing();

// ---- Sample scene ----------------------------------------------------------

// A new group of kernel primitives: a sphere, a box, a grid on the floor, a
// circle curve, a light and a camera, the caller's to free (Free_GEN3D).
// Made in the current window (the grid faces its view's eye, the light and
// camera are framed on its visible scene); not added to the scene.
GEN3D* buildSampleScene();
// A new group of a cube (the sample box's side) Catmull-Clark-smoothed
// twice (96 quads), a light and a camera near it, made as buildSampleScene
// makes its group.
GEN3D* buildSubdivScene();
// The same scene with the cube quad-smoothed at rank 2 (96 quads).
GEN3D* buildQuadSmoothScene();

// The other sample scenes, made the same way: one grid mesh of 90,601
// points and 90,000 facets; boxes whose names are hostile to file names
// and text formats ("../x", "a/b", "a_b", quotes, backslash, line break,
// tab, non-ASCII letters, a name filling the whole name field); one mesh
// of a pentagon, a hexagon, a concave facet and a facet with a hole;
// curves only; an empty group; a bicubic NURBS patch.
GEN3D* buildLargeScene();
GEN3D* buildNamesScene();
GEN3D* buildPolygonsScene();
GEN3D* buildCurvesScene();
GEN3D* buildEmptyScene();
GEN3D* buildNurbsScene();

// A shape of the current window from points and count-prefixed facets (a
// facet with holes is one ring, each loop closed by repeating its first
// point), its edges built from the facets, screen records and box set.
GEN3D* makeMeshShape(const std::vector<POINT3D>& points, const std::vector<int>& facets);
// A NURBS-backed shape: a PATCH_NURBS over 4 x 4 control points
// (side i, h, side j), i along u and j along v, h = side at the four inner
// points and 0 elsewhere, unit weights, clamped knots on [0, 1] (one span
// each way).  Its display mesh is the patch's sample grid at `steps`
// samples per span: steps + 1 rows (row k at v = k / steps) of steps + 1
// points (column c at u = c / steps), quads facing +y, open both ways.
GEN3D* makeBicubicPatch(int steps, float side = 1);

}  // namespace kyrelhost
