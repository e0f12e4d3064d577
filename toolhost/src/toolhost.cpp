// The host-service table: the exported cells and the binding by name.
#include "toolhost/toolhost.h"

#include <cstring>

extern "C" {

// clang-format off
const char* gToolNames[kToolNameCount] = {
    "maintool", "move", "NFFD", "catalog", "placepoint", "selpoint",
    "doublesweep", "BREAK", "TCL", "eval", "main2dtool", "fitview",
    "zoom", "sphere", "pers", "repeat", "dragbbox", "facet",
    "coons", "browser", "circle", "polyline", "bcurve", "arc",
    "rect", "nurbscurve", "nurbsinter", "mirror2d", "binded", "stretch",
    "ruler", "group", "ungroup", "smooth", "smoothshape", "smoothcurve",
    "smoothnurbs", "cube", "grille", "extrude", "filet", "filetshape",
    "filetcurve", "paint", "getcolor", "punch", "hide", "show",
    "hideline", "bye", "thickness", "cap", "cut", "workplane",
    "print", "boolean", "verbose", "kyrrender", "gordon", "orient",
    "snap", "rotate", "layon", "weld", "duplicate", "mirror",
    "unfold", "sweep", "ruledsurf", "hull", "extractcurve", "mold",
    "bend", "delfacet", "scale", "axescale", "view", "measure",
    "shapeinfo", "interact", "choose", "getvalue", "getplane", "setname",
    "kyrshader", "kyrcamera", "kyrlight", "text3d", "filetnurbs", "",
    "about", "traj", "play", "cine", "keys", "camera",
    "bulb", "spot", "shaderslib", "rendernow", "playsc", "offset",
    "utilities", "tesselate", "select", "mcalibr", "mcamera", "mnewcalibration",
    "pvue", "eclairage", "telecom", "sketch", "map", "batchconverter",
    "scenemanager", "viewzoom", "viewturn", "viewpan", "helico", "cylinder",
    "cone", "renderprefs", "animprefs", "1workspaceprefs", "sun", "taper",
    "twister", "bender", "displayprefs", "constraints", "fillet", "extractshape",
    "decimator", "simplify", "deactivateRuler", "openConstraint", "2unitprefs", "3prefsio",
    "4netprefs", "5applprint", "6applprefs", "7calageprefs", "8mscribeprefs", "materialeditor",
    "primitives", "drawpoly",
};
// clang-format on
const char* gIOToolNames[3] = {"applfilter", "12oatlantis", "iatlantis"};
// The array has exactly three slots and no null at the end, so a loop over it has to stop at 3.
// Spelling matters when these strings are compared with gToolNames: "4netprefs" is the same in
// both, but "prefsio" here is "3prefsio" there, so an exact comparison finds the first and not the
// second.
const char* gPrefsToolNames[3] = {"prefs", "prefsio", "4netprefs"};
// The position is the language index: 0 gives "English" and 1 gives "Francais". Any other index
// reads past the array, so a stored language number needs a range check before it is used here.
const char* menuLanguage[2] = {"English", "Francais"};
// This points to a list of names and not to a single name, hence the two stars. It starts null and
// ToolsImport does not set it, so code that walks the list has to test the pointer first. No
// length is kept beside it.
const char** gDriverToolNames = nullptr;
// Has the same shape and the same null start as gDriverToolNames, and carries no length either.
// The two pointers are independent, so one may be set while the other is still null.
const char** gLocalToolNames = nullptr;
int p_landscape = 0;
// Null until something assigns it; ToolsImport has no row for it. Test it before reading through
// it, because the import having run says nothing about this pointer.
PRINTINFO* printInfos = nullptr;
// The devprint pointers from here to devprintrect are separate from the _TRUN_ cells: no row in
// kBindings refers to them, so ToolsImport leaves them as they are. Each one starts null and is
// set on its own, so finding one of them filled does not prove that the next one is.
DEVPRINT_Colour devprintcolor = nullptr;
// The three line pointers share the type DEVPRINT_Line. They can be swapped among themselves
// without a compile error, so the assignment has to match the name by hand.
DEVPRINT_Line devprintline = nullptr;
DEVPRINT_Line devprintdotdotline = nullptr;
DEVPRINT_Line devprintdotlongdotline = nullptr;
DEVPRINT_Text devprinttext = nullptr;
// Shares the type DEVPRINT_FillRect with devprintrect below, although the two are distinct
// pointers. An assignment to the wrong one of the pair compiles, and would show up only in what
// gets drawn.
DEVPRINT_FillRect devprintfrect = nullptr;
DEVPRINT_Shape devprintshape = nullptr;
DEVPRINT_Bitmap devprintbmap = nullptr;
DEVPRINT_FillRect devprintrect = nullptr;
// Goes together with widgetNumClasses. The pointer is untyped, so a reader has to know the element
// type and cast before indexing.
void* widgetClasses = nullptr;
// Zero agrees with the null widgetClasses, so a loop bounded by this count does nothing before
// both are set. Set the pointer before raising the count, or a reader in between would index
// through null.
int widgetNumClasses = 0;
// Held as void*, so the compiler cannot tell this value from hDllInstance below: either can be
// passed where the other is meant, and users cast it back to the real type.
void* hFontKyrel = nullptr;
void* hDllInstance = nullptr;

// From here on each cell holds the address of one host service. The null start is a constant
// initialiser, so the cells are already null before any start-up code runs. ToolsImport later
// overwrites a cell when the host knows its name, and otherwise leaves it alone. A caller
// therefore has to test the cell before calling, since a call through a null pointer is undefined.
// To bind a new service, add its cell here and a row for it in kBindings.
TRUN_protoGetResult _TRUN_protoGetResult = nullptr;
TRUN_protoMatch _TRUN_protoMatch = nullptr;
TRUN_protoMatchOption _TRUN_protoMatchOption = nullptr;
TRUN_protoAppendCmd _TRUN_protoAppendCmd = nullptr;
TRUN_protoAppendVarCmd _TRUN_protoAppendVarCmd = nullptr;
TRUN_protoAppendResult _TRUN_protoAppendResult = nullptr;
TRUN_protoSend _TRUN_protoSend = nullptr;
TRUN_protoReturn _TRUN_protoReturn = nullptr;
TRUN_extFindRealNameById _TRUN_extFindRealNameById = nullptr;
TRUN_extFindToolId _TRUN_extFindToolId = nullptr;
TRUN_alrtMakeAlert1 _TRUN_alrtMakeAlert1 = nullptr;
TRUN_alrtMakeAlert2 _TRUN_alrtMakeAlert2 = nullptr;
TRUN_ctxtTransformIO _TRUN_ctxtTransformIO = nullptr;
TRUN_ctxtOpenDialog _TRUN_ctxtOpenDialog = nullptr;
// Has the same type as _TRUN_ctxtCloseDialog, two lines down, so the compiler accepts either where
// the other is meant.
TRUN_DialogFn _TRUN_ndlgModalDialog = nullptr;
TRUN_ndlgEndModalDialog _TRUN_ndlgEndModalDialog = nullptr;
TRUN_DialogFn _TRUN_ctxtCloseDialog = nullptr;
TRUN_ndlgSetDialogTitle _TRUN_ndlgSetDialogTitle = nullptr;
TRUN_ndlgSetTextItem _TRUN_ndlgSetTextItem = nullptr;
// The six cells from here to _TRUN_ndlgMakeEditTextEdited share one type, and cellOf drops even
// that when the table is built. If the rows "ndlgEnableItem" and "ndlgDisableItem" had their cells
// crossed, everything would still compile and each call would reach the opposite service. Check
// the string against the cell by eye when editing such rows.
TRUN_DialogItemFn _TRUN_ndlgActivateItem = nullptr;
TRUN_DialogItemFn _TRUN_ndlgDeactivateItem = nullptr;
TRUN_DialogItemFn _TRUN_ndlgToggleItem = nullptr;
TRUN_DialogItemFn _TRUN_ndlgEnableItem = nullptr;
TRUN_DialogItemFn _TRUN_ndlgDisableItem = nullptr;
TRUN_DialogItemFn _TRUN_ndlgMakeEditTextEdited = nullptr;
TRUN_ndlgIsActivateItem _TRUN_ndlgIsActivateItem = nullptr;
TRUN_ndlgGetTextItem _TRUN_ndlgGetTextItem = nullptr;
TRUN_ndlgSetTextInteger _TRUN_ndlgSetTextInteger = nullptr;
TRUN_ndlgSetTextWorld _TRUN_ndlgSetTextWorld = nullptr;
TRUN_ndlgVerifyShort _TRUN_ndlgVerifyShort = nullptr;
TRUN_ndlgVerifyWorld _TRUN_ndlgVerifyWorld = nullptr;
TRUN_ndlgSetScrollLimits _TRUN_ndlgSetScrollLimits = nullptr;
TRUN_ndlgSetScrollValue _TRUN_ndlgSetScrollValue = nullptr;
TRUN_ndlgGetScrollValue _TRUN_ndlgGetScrollValue = nullptr;
// The three ctxtPrint cells are looked up one by one, so a host may supply some of them and not
// the others. Code that needs all three should test all three before it starts, and not find a
// null halfway through.
TRUN_Void _TRUN_ctxtPrintBegin = nullptr;
TRUN_Void _TRUN_ctxtPrintDo = nullptr;
TRUN_Void _TRUN_ctxtPrintEnd = nullptr;
TRUN_printSpoolAll _TRUN_printSpoolAll = nullptr;
TRUN_printGetPage _TRUN_printGetPage = nullptr;
// Bound separately from _TRUN_printGetPrivateInfo. That one being filled does not prove that this
// one is, so each needs its own null test.
TRUN_printSetPrivateInfo _TRUN_printSetPrivateInfo = nullptr;
TRUN_printGetPrivateInfo _TRUN_printGetPrivateInfo = nullptr;
TRUN_devPrintScaleLine _TRUN_devPrintScaleLine = nullptr;
TRUN_devGetScreenRow _TRUN_devGetScreenRow = nullptr;
TRUN_rendu_get_basic_params _TRUN_rendu_get_basic_params = nullptr;
// Get_lights and Get_cameras have one pointer type in common, so only the name tells a caller
// which of the two services it will reach.
TRUN_ShapeFilter _TRUN_Get_lights = nullptr;
TRUN_ShapeFilter _TRUN_Get_cameras = nullptr;
// The SPOT3D and CAMERA3D cells share the type TRUN_Get_angle, so the compiler does not notice if
// the one for the other kind of object is called.
TRUN_Get_angle _TRUN_Get_angle_SPOT3D = nullptr;
TRUN_Get_angle _TRUN_Get_angle_CAMERA3D = nullptr;
TRUN_Get_current_view _TRUN_Get_current_view = nullptr;
// Has a type of its own, unlike the single-object cells that follow, which use TRUN_ObjectFn. It
// cannot be exchanged with them without a cast.
TRUN_CheckInQuiet_Array _TRUN_CheckInQuiet_Array = nullptr;
TRUN_ObjectFn _TRUN_CheckInQuiet_GEN3D = nullptr;
TRUN_ObjectFn _TRUN_CheckIn_GEN3D = nullptr;
TRUN_ObjectFn _TRUN_CheckOutQuiet_GEN3D = nullptr;
TRUN_ctxtRefreshScreen _TRUN_ctxtRefreshScreen = nullptr;
TRUN_kyrColorRecToColor _TRUN_kyrColorRecToColor = nullptr;
// Stands in the middle of the cells, yet its row is the last in kBindings. That does no harm,
// because a row names its cell by address and position plays no part. Cells can be reordered here
// without touching the table.
TRUN_ObjectFn _TRUN_initSmoothedShape = nullptr;
TRUN_AttacheMatiereRecurs _TRUN_AttacheMatiereRecurs = nullptr;
// From here on the cells share the single type TRUN_Service, whatever the service. The type thus
// says nothing about the arguments or the result of one service in particular. Where the real
// signature differs, convert the pointer to it before calling, since a call through a mismatched
// function type is undefined. The compiler cannot detect a mix-up between any two of these cells.
TRUN_Service _TRUN_extFindToolByName = nullptr;
TRUN_Service _TRUN_extFindTool = nullptr;
TRUN_Service _TRUN_extSaveIOToolConfig = nullptr;
// Declared with the generic type, while the other three GEN3D check-in and check-out cells use
// TRUN_ObjectFn. Code that picks one of the four at run time needs a conversion for this one.
TRUN_Service _TRUN_CheckOut_GEN3D = nullptr;
TRUN_Service _TRUN_ctxtGetInfos = nullptr;
TRUN_Service _TRUN_protoAppendString = nullptr;
TRUN_Service _TRUN_protoAppendVarString = nullptr;
TRUN_Service _TRUN_protoSetResult = nullptr;
TRUN_Service _TRUN_protoSetCmd = nullptr;
TRUN_Service _TRUN_protoMatchString = nullptr;
TRUN_Service _TRUN_widgetSetClass = nullptr;
TRUN_Service _TRUN_ctxtGrabReturn = nullptr;
TRUN_Service _TRUN_bmapLoad = nullptr;
TRUN_Service _TRUN_bmapSave = nullptr;
TRUN_Service _TRUN_bmapGetFilename = nullptr;
TRUN_Service _TRUN_bmapConvertToDevice = nullptr;
TRUN_Service _TRUN_bmapConvertToType = nullptr;
TRUN_Service _TRUN_bmapGetNewBitmapBuffer = nullptr;
TRUN_Service _TRUN_bmapCreateBitmap = nullptr;
TRUN_Service _TRUN_bmapGetWidth = nullptr;
TRUN_Service _TRUN_bmapGetHeight = nullptr;
TRUN_Service _TRUN_bmapSetPixelLine = nullptr;
TRUN_Service _TRUN_bmapFree = nullptr;
TRUN_Service _TRUN_ndlgNewDialog = nullptr;
TRUN_Service _TRUN_ndlgOpenDialog = nullptr;
// Not the same cell as _TRUN_ctxtOpenDialog, which has its own type and its own row. The host is
// asked for both names, and one may be found without the other.
TRUN_Service _TRUN_ctxtOpenDialogPtr = nullptr;
TRUN_Service _TRUN_ndlgHideItem = nullptr;
TRUN_Service _TRUN_ndlgAddItem = nullptr;
TRUN_Service _TRUN_ndlgSetItemValidMethod = nullptr;
TRUN_Service _TRUN_ndlgIsEnableItem = nullptr;
TRUN_Service _TRUN_ndlgSetOkButton = nullptr;
TRUN_Service _TRUN_ndlgSpecialItem = nullptr;
TRUN_Service _TRUN_ndlgMakeAutoLaunchButton = nullptr;
TRUN_Service _TRUN_ndlgAttachBitmapUserItem = nullptr;
TRUN_Service _TRUN_ndlgAttachCallbackUserItem = nullptr;
TRUN_Service _TRUN_ndlgAttachLazyCallbackUserItem = nullptr;
TRUN_Service _TRUN_ndlgAttachDrawMethodUserItem = nullptr;
TRUN_Service _TRUN_ndlgInvalItem = nullptr;
TRUN_Service _TRUN_ndlgInvalDialogs = nullptr;
TRUN_Service _TRUN_ndlgSetItemBounds = nullptr;
TRUN_Service _TRUN_ndlgGetItemBounds = nullptr;
TRUN_Service _TRUN_ndlgGetPopupChoice = nullptr;
TRUN_Service _TRUN_ndlgSetPopupChoice = nullptr;
TRUN_Service _TRUN_ndlgSetPopupList = nullptr;
TRUN_Service _TRUN_ndlgSetTextFloat = nullptr;
TRUN_Service _TRUN_ndlgSetTextPOINT3D = nullptr;
TRUN_Service _TRUN_ndlgSetTextROT3D = nullptr;
TRUN_Service _TRUN_ndlgSetTextAngle = nullptr;
TRUN_Service _TRUN_ndlgVerifyFloat = nullptr;
TRUN_Service _TRUN_ndlgVerifyInt = nullptr;
TRUN_Service _TRUN_ndlgVerifyAngle = nullptr;
TRUN_Service _TRUN_ndlgVerifyCoordXYZ = nullptr;
TRUN_Service _TRUN_ndlgVerifyRotXYZ = nullptr;
TRUN_Service _TRUN_ndlgGetTreeRoot = nullptr;
TRUN_Service _TRUN_ndlgAddTreeNode = nullptr;
TRUN_Service _TRUN_ndlgDeleteTreeNode = nullptr;
TRUN_Service _TRUN_ndlgDeleteAllTreeNodes = nullptr;
TRUN_Service _TRUN_ndlgSetTreeFeatures = nullptr;
TRUN_Service _TRUN_ndlgTreeAddBitmap = nullptr;
TRUN_Service _TRUN_ndlgTreeInitBitmaps = nullptr;
TRUN_Service _TRUN_ndlgTreeDeleteBitmaps = nullptr;
TRUN_Service _TRUN_ndlgSetValidDropMethod = nullptr;
TRUN_Service _TRUN_ndlgTreeIsChildNodeOf = nullptr;
TRUN_Service _TRUN_ndlgTreeGetSelectedItems = nullptr;
TRUN_Service _TRUN_ndlgTreeSetNodeData = nullptr;
TRUN_Service _TRUN_ndlgTreeGetNodeData = nullptr;
TRUN_Service _TRUN_ndlgTreeGetNodeName = nullptr;
TRUN_Service _TRUN_ndlgTreeSetNodeName = nullptr;
TRUN_Service _TRUN_ndlgTreeFindNodeData = nullptr;
TRUN_Service _TRUN_ndlgUnfoldTree = nullptr;
TRUN_Service _TRUN_ndlgExpandTreeNode = nullptr;
TRUN_Service _TRUN_ndlgTreeSetItemSelectionState = nullptr;
TRUN_Service _TRUN_ndlgTreeIsItemSelected = nullptr;
TRUN_Service _TRUN_ndlgTreeGetNextBrother = nullptr;
TRUN_Service _TRUN_ndlgTreeGetPrevBrother = nullptr;
TRUN_Service _TRUN_ndlgTreeGetParent = nullptr;
TRUN_Service _TRUN_ndlgTreeItemHasChildren = nullptr;
TRUN_Service _TRUN_ndlgTreeSetEditHook = nullptr;
TRUN_Service _TRUN_ndlgTreeSetSelectionHook = nullptr;
TRUN_Service _TRUN_ndlgTreeSetMenuHook = nullptr;
TRUN_Service _TRUN_ndlgAddTabPage = nullptr;
TRUN_Service _TRUN_ndlgGetTabRect = nullptr;
TRUN_Service _TRUN_ndlgSetTabPageNumber = nullptr;
TRUN_Service _TRUN_ndlgGetPort = nullptr;
TRUN_Service _TRUN_ndlgGetUniqueId = nullptr;
TRUN_Service _TRUN_ndlgAddAutomaticButton = nullptr;
TRUN_Service _TRUN_ndlgAddBitmapButton = nullptr;
TRUN_Service _TRUN_ndlgRegisterSquareToolBar = nullptr;
TRUN_Service _TRUN_ndlgSetBackgroundColor = nullptr;
TRUN_Service _TRUN_ndlgSetItemBackgroundColor = nullptr;
TRUN_Service _TRUN_ndlgSetItemTextColor = nullptr;
TRUN_Service _TRUN_Pref_SavePrefs = nullptr;
TRUN_Service _TRUN_kyrColorToColorRec = nullptr;
// The getters for these angles have the specific type TRUN_Get_angle, but the two setters have
// only the generic one. The argument checking that the compiler does for the getters is therefore
// not specific to the service here.
TRUN_Service _TRUN_Set_angle_SPOT3D = nullptr;
TRUN_Service _TRUN_Set_angle_CAMERA3D = nullptr;
TRUN_Service _TRUN_rendu_cherche_matiere = nullptr;
TRUN_Service _TRUN_catFlushTmpDir = nullptr;
TRUN_Service _TRUN_catCreateTmpDir = nullptr;
TRUN_Service _TRUN_menuToggleLang = nullptr;
TRUN_Service _TRUN_colorMakeRGBPreview = nullptr;
TRUN_Service _TRUN_Make_BitMap = nullptr;
TRUN_Service _TRUN_Libere_BitMap = nullptr;
TRUN_Service _TRUN_devDrawBitmap = nullptr;
TRUN_Service _TRUN_devReverseArrayRGB = nullptr;
TRUN_Service _TRUN_Make_scene2D_In = nullptr;
TRUN_Service _TRUN_devCreateToolsPalette = nullptr;
TRUN_Service _TRUN_devCloseToolsPalette = nullptr;
TRUN_Service _TRUN_winChangeDrawingMode = nullptr;
TRUN_Service _TRUN_winGetDrawingMode = nullptr;
TRUN_Service _TRUN_winGetActiveLayer = nullptr;
TRUN_Service _TRUN_evtPostEventNoArgs = nullptr;
TRUN_Service _TRUN_mScribeIsRun = nullptr;
TRUN_Service _TRUN_mScribeActivate = nullptr;
TRUN_Service _TRUN_devMeasureText = nullptr;
TRUN_Service _TRUN_devMeasureHText = nullptr;
TRUN_Service _TRUN_devGetColor = nullptr;
TRUN_Service _TRUN_ShowSouris = nullptr;
TRUN_Service _TRUN_HideSouris = nullptr;
// None of the cells from here to the end of the block has a row in kBindings, so ToolsImport
// leaves them at null even when the host knows the name. Test them before use, whatever the
// outcome of the import. Adding a row such as {"ndlgDestroyItem", cellOf(&_TRUN_ndlgDestroyItem)}
// is what makes ToolsImport ask for one.
TRUN_Service _TRUN_ndlgAddSensitiveButtonZone = nullptr;
TRUN_Service _TRUN_ndlgAttach3DButtonToUserItem = nullptr;
TRUN_Service _TRUN_ndlgAttachAlphaBitmap = nullptr;
TRUN_Service _TRUN_ndlgAttachBackgroundHook = nullptr;
TRUN_Service _TRUN_ndlgAttachDblCallbackUserItem = nullptr;
TRUN_Service _TRUN_ndlgAttachDialogHook = nullptr;
TRUN_Service _TRUN_ndlgAttachEventHook = nullptr;
TRUN_Service _TRUN_ndlgAttachHelpToItem = nullptr;
TRUN_Service _TRUN_ndlgAttachPaletteToDialog = nullptr;
TRUN_Service _TRUN_ndlgAttachPopupUserItem = nullptr;
TRUN_Service _TRUN_ndlgAttachRCallbackUserItem = nullptr;
TRUN_Service _TRUN_ndlgDestroyItem = nullptr;
TRUN_Service _TRUN_ndlgDrawBackground = nullptr;
TRUN_Service _TRUN_ndlgDrawItemBackground = nullptr;
TRUN_Service _TRUN_ndlgEndEditText = nullptr;
TRUN_Service _TRUN_ndlgEndSuperModalDialog = nullptr;
TRUN_Service _TRUN_ndlgGetAttachedPalette = nullptr;
TRUN_Service _TRUN_ndlgGetBarStyle = nullptr;
TRUN_Service _TRUN_ndlgGetDialogCtxtID = nullptr;
TRUN_Service _TRUN_ndlgGetNumItemsOfDialog = nullptr;
TRUN_Service _TRUN_ndlgGetScrollInfinite = nullptr;
TRUN_Service _TRUN_ndlgGetScrollInitialPosition = nullptr;
TRUN_Service _TRUN_ndlgGetScrollStep = nullptr;
TRUN_Service _TRUN_ndlgGetSliderPositionBehaviour = nullptr;
TRUN_Service _TRUN_ndlgGetUsedSensitiveZone = nullptr;
TRUN_Service _TRUN_ndlgGetvolatileDataFlag = nullptr;
TRUN_Service _TRUN_ndlgGiveFocusToFirstEditItem = nullptr;
TRUN_Service _TRUN_ndlgHilightUserItem = nullptr;
// One letter away from _TRUN_ndlgInvalDialogs, which is a separate cell. Only the plural name has
// a row, so after an import the plural may be filled while this one is still null.
TRUN_Service _TRUN_ndlgInvalDialog = nullptr;
TRUN_Service _TRUN_ndlgIsHiddenDialog = nullptr;
TRUN_Service _TRUN_ndlgIsHiddenItem = nullptr;
// Easily confused with _TRUN_ndlgSetItemValidMethod, where the words stand in another order. That
// one is in the binding table and this one is not.
TRUN_Service _TRUN_ndlgItemSetValidMethod = nullptr;
TRUN_Service _TRUN_ndlgLinkEditToSlider = nullptr;
TRUN_Service _TRUN_ndlgLinkSliderToEdit = nullptr;
TRUN_Service _TRUN_ndlgLinkSpinToEdit = nullptr;
TRUN_Service _TRUN_ndlgPrepareUnfoldTree = nullptr;
TRUN_Service _TRUN_ndlgSetBackgroundGradient = nullptr;
TRUN_Service _TRUN_ndlgSetBoldText = nullptr;
TRUN_Service _TRUN_ndlgSetCurrentItemInDialog = nullptr;
TRUN_Service _TRUN_ndlgSetDragItem = nullptr;
TRUN_Service _TRUN_ndlgSetDropItem = nullptr;
TRUN_Service _TRUN_ndlgSetEditBehaviour = nullptr;
TRUN_Service _TRUN_ndlgSetScrollInfinite = nullptr;
TRUN_Service _TRUN_ndlgSetScrollInitialPosition = nullptr;
TRUN_Service _TRUN_ndlgSetScrollStep = nullptr;
TRUN_Service _TRUN_ndlgSetSliderCursor = nullptr;
TRUN_Service _TRUN_ndlgSetSliderPositionBehaviour = nullptr;
TRUN_Service _TRUN_ndlgSetSpecificPropertiesUserItem = nullptr;
TRUN_Service _TRUN_ndlgSetvolatileDataFlag = nullptr;
TRUN_Service _TRUN_ndlgSuperModalDialog = nullptr;
TRUN_Service _TRUN_ndlgTreeDeselectItems = nullptr;
TRUN_Service _TRUN_ndlgTreeEditNodeName = nullptr;
TRUN_Service _TRUN_ndlgTreeFind = nullptr;
TRUN_Service _TRUN_ndlgTreeIsTreeNodeExpanded = nullptr;
TRUN_Service _TRUN_ndlgTreeSetDeleteHook = nullptr;
TRUN_Service _TRUN_bmapAlphaBlend = nullptr;
TRUN_Service _TRUN_bmapBlendWithColor = nullptr;
TRUN_Service _TRUN_bmapConvertFromDevice = nullptr;
TRUN_Service _TRUN_bmapGetAlphaBitmap = nullptr;
TRUN_Service _TRUN_bmapGetRGBALine = nullptr;
TRUN_Service _TRUN_bmapGetRGBLine = nullptr;
TRUN_Service _TRUN_bmapGetType = nullptr;
TRUN_Service _TRUN_bmapResize = nullptr;
TRUN_Service _TRUN_bmapTransparencyBlend = nullptr;
// Distinct from _TRUN_AttacheMatiereRecurs, which has its own type and a row in the table.
// ToolsImport fills that one and does not touch this one.
TRUN_Service _TRUN_AttacheMatiere = nullptr;
TRUN_Service _TRUN_devGetBmapRow = nullptr;
TRUN_Service _TRUN_devGetPaletteDialog = nullptr;
TRUN_Service _TRUN_resizeToolPanels = nullptr;
TRUN_Service _TRUN_setCameraTo = nullptr;
TRUN_Service _TRUN_setCameraToCurrentView = nullptr;
TRUN_Service _TRUN_setCurrentViewToCamera = nullptr;
TRUN_Service _TRUN_setLightTo = nullptr;

}  // extern "C"

namespace {

// One row pairs the question put to the host with the place where the answer goes. The cells have
// many different pointer types, so the row keeps the place as void* to let one array hold them
// all. The price is that nothing checks the string against the cell.
struct Binding {
  // For _TRUN_protoSend this is "protoSend": the prefix _TRUN_ is dropped, and the rest, including
  // case and underscores, is kept as in "Get_angle_SPOT3D". The strings are literals, so they live
  // as long as the program and are not freed.
  const char* name;  // the cell's name without its prefix
  // It is the address of the variable and not its present value, which is still null when the
  // table is built. Writing through it changes the global itself, so code that reads the cell
  // afterwards sees the service address.
  void* cell;        // address of the cell
};

// Fn is deduced from the argument: for &_TRUN_ctxtPrintBegin it is TRUN_Void. This is the last
// point at which the cell's real type is known, so the size check has to be made here, before the
// type is dropped. The function is not constexpr, so the language does not promise that kBindings
// is filled before start-up code in other source files runs.
template <class Fn>
void* cellOf(Fn* cell) {
  // ToolsImport copies an address into the cell without knowing its type, so the size is settled
  // at compile time. On a platform with 8-byte pointers, passing the address of a 4-byte int such
  // as p_landscape stops the build here; without the check, the copy would run over the next 4
  // bytes.
  static_assert(sizeof(Fn) == sizeof(void*), "a cell holds one code address");
  // The cell is an ordinary variable, so its address converts to void* without trouble; the code
  // address stored inside it is not converted here. A static_cast cannot remove const, so a cell
  // declared const is rejected at compile time and not written to later.
  return static_cast<void*>(cell);
}

// The names ToolsImport asks for, in the host's order.
// clang-format off
const Binding kBindings[] = {
    {"alrtMakeAlert1", cellOf(&_TRUN_alrtMakeAlert1)},
    {"alrtMakeAlert2", cellOf(&_TRUN_alrtMakeAlert2)},
    {"extFindRealNameById", cellOf(&_TRUN_extFindRealNameById)},
    {"extFindToolId", cellOf(&_TRUN_extFindToolId)},
    {"extFindToolByName", cellOf(&_TRUN_extFindToolByName)},
    {"extFindTool", cellOf(&_TRUN_extFindTool)},
    {"extSaveIOToolConfig", cellOf(&_TRUN_extSaveIOToolConfig)},
    {"CheckInQuiet_Array", cellOf(&_TRUN_CheckInQuiet_Array)},
    {"CheckInQuiet_GEN3D", cellOf(&_TRUN_CheckInQuiet_GEN3D)},
    {"CheckIn_GEN3D", cellOf(&_TRUN_CheckIn_GEN3D)},
    {"CheckOut_GEN3D", cellOf(&_TRUN_CheckOut_GEN3D)},
    {"CheckOutQuiet_GEN3D", cellOf(&_TRUN_CheckOutQuiet_GEN3D)},
    {"ctxtTransformIO", cellOf(&_TRUN_ctxtTransformIO)},
    {"ctxtPrintBegin", cellOf(&_TRUN_ctxtPrintBegin)},
    {"ctxtPrintDo", cellOf(&_TRUN_ctxtPrintDo)},
    {"ctxtPrintEnd", cellOf(&_TRUN_ctxtPrintEnd)},
    {"ctxtRefreshScreen", cellOf(&_TRUN_ctxtRefreshScreen)},
    {"ctxtGetInfos", cellOf(&_TRUN_ctxtGetInfos)},
    {"protoGetResult", cellOf(&_TRUN_protoGetResult)},
    {"protoAppendResult", cellOf(&_TRUN_protoAppendResult)},
    {"protoReturn", cellOf(&_TRUN_protoReturn)},
    {"protoMatch", cellOf(&_TRUN_protoMatch)},
    {"protoAppendCmd", cellOf(&_TRUN_protoAppendCmd)},
    {"protoAppendString", cellOf(&_TRUN_protoAppendString)},
    {"protoAppendVarString", cellOf(&_TRUN_protoAppendVarString)},
    {"protoAppendVarCmd", cellOf(&_TRUN_protoAppendVarCmd)},
    {"protoSetResult", cellOf(&_TRUN_protoSetResult)},
    {"protoSetCmd", cellOf(&_TRUN_protoSetCmd)},
    {"protoMatchOption", cellOf(&_TRUN_protoMatchOption)},
    {"protoMatchString", cellOf(&_TRUN_protoMatchString)},
    {"protoSend", cellOf(&_TRUN_protoSend)},
    {"widgetSetClass", cellOf(&_TRUN_widgetSetClass)},
    {"ctxtGrabReturn", cellOf(&_TRUN_ctxtGrabReturn)},
    {"bmapLoad", cellOf(&_TRUN_bmapLoad)},
    {"bmapSave", cellOf(&_TRUN_bmapSave)},
    {"bmapGetFilename", cellOf(&_TRUN_bmapGetFilename)},
    {"bmapConvertToDevice", cellOf(&_TRUN_bmapConvertToDevice)},
    {"bmapConvertToType", cellOf(&_TRUN_bmapConvertToType)},
    {"bmapGetNewBitmapBuffer", cellOf(&_TRUN_bmapGetNewBitmapBuffer)},
    {"bmapCreateBitmap", cellOf(&_TRUN_bmapCreateBitmap)},
    {"bmapGetWidth", cellOf(&_TRUN_bmapGetWidth)},
    {"bmapGetHeight", cellOf(&_TRUN_bmapGetHeight)},
    {"bmapSetPixelLine", cellOf(&_TRUN_bmapSetPixelLine)},
    {"bmapFree", cellOf(&_TRUN_bmapFree)},
    {"ndlgNewDialog", cellOf(&_TRUN_ndlgNewDialog)},
    {"ndlgOpenDialog", cellOf(&_TRUN_ndlgOpenDialog)},
    {"ctxtOpenDialogPtr", cellOf(&_TRUN_ctxtOpenDialogPtr)},
    {"ctxtOpenDialog", cellOf(&_TRUN_ctxtOpenDialog)},
    {"ctxtCloseDialog", cellOf(&_TRUN_ctxtCloseDialog)},
    {"ndlgEndModalDialog", cellOf(&_TRUN_ndlgEndModalDialog)},
    {"ndlgModalDialog", cellOf(&_TRUN_ndlgModalDialog)},
    {"ndlgHideItem", cellOf(&_TRUN_ndlgHideItem)},
    {"ndlgActivateItem", cellOf(&_TRUN_ndlgActivateItem)},
    {"ndlgIsActivateItem", cellOf(&_TRUN_ndlgIsActivateItem)},
    {"ndlgSetDialogTitle", cellOf(&_TRUN_ndlgSetDialogTitle)},
    {"ndlgSetTextItem", cellOf(&_TRUN_ndlgSetTextItem)},
    {"ndlgToggleItem", cellOf(&_TRUN_ndlgToggleItem)},
    {"ndlgAddItem", cellOf(&_TRUN_ndlgAddItem)},
    {"ndlgSetItemValidMethod", cellOf(&_TRUN_ndlgSetItemValidMethod)},
    {"ndlgMakeEditTextEdited", cellOf(&_TRUN_ndlgMakeEditTextEdited)},
    {"ndlgDeactivateItem", cellOf(&_TRUN_ndlgDeactivateItem)},
    {"ndlgIsEnableItem", cellOf(&_TRUN_ndlgIsEnableItem)},
    {"ndlgEnableItem", cellOf(&_TRUN_ndlgEnableItem)},
    {"ndlgDisableItem", cellOf(&_TRUN_ndlgDisableItem)},
    {"ndlgSetOkButton", cellOf(&_TRUN_ndlgSetOkButton)},
    {"ndlgGetTextItem", cellOf(&_TRUN_ndlgGetTextItem)},
    {"ndlgSpecialItem", cellOf(&_TRUN_ndlgSpecialItem)},
    {"ndlgMakeAutoLaunchButton", cellOf(&_TRUN_ndlgMakeAutoLaunchButton)},
    {"ndlgAttachBitmapUserItem", cellOf(&_TRUN_ndlgAttachBitmapUserItem)},
    {"ndlgAttachCallbackUserItem", cellOf(&_TRUN_ndlgAttachCallbackUserItem)},
    {"ndlgAttachLazyCallbackUserItem", cellOf(&_TRUN_ndlgAttachLazyCallbackUserItem)},
    {"ndlgAttachDrawMethodUserItem", cellOf(&_TRUN_ndlgAttachDrawMethodUserItem)},
    {"ndlgInvalItem", cellOf(&_TRUN_ndlgInvalItem)},
    {"ndlgInvalDialogs", cellOf(&_TRUN_ndlgInvalDialogs)},
    {"ndlgSetItemBounds", cellOf(&_TRUN_ndlgSetItemBounds)},
    {"ndlgGetItemBounds", cellOf(&_TRUN_ndlgGetItemBounds)},
    {"ndlgSetScrollValue", cellOf(&_TRUN_ndlgSetScrollValue)},
    {"ndlgSetScrollLimits", cellOf(&_TRUN_ndlgSetScrollLimits)},
    {"ndlgGetScrollValue", cellOf(&_TRUN_ndlgGetScrollValue)},
    {"ndlgGetPopupChoice", cellOf(&_TRUN_ndlgGetPopupChoice)},
    {"ndlgSetPopupChoice", cellOf(&_TRUN_ndlgSetPopupChoice)},
    {"ndlgSetPopupList", cellOf(&_TRUN_ndlgSetPopupList)},
    {"ndlgSetTextFloat", cellOf(&_TRUN_ndlgSetTextFloat)},
    {"ndlgSetTextInteger", cellOf(&_TRUN_ndlgSetTextInteger)},
    {"ndlgSetTextWorld", cellOf(&_TRUN_ndlgSetTextWorld)},
    {"ndlgSetTextPOINT3D", cellOf(&_TRUN_ndlgSetTextPOINT3D)},
    {"ndlgSetTextROT3D", cellOf(&_TRUN_ndlgSetTextROT3D)},
    {"ndlgSetTextAngle", cellOf(&_TRUN_ndlgSetTextAngle)},
    {"ndlgVerifyFloat", cellOf(&_TRUN_ndlgVerifyFloat)},
    {"ndlgVerifyWorld", cellOf(&_TRUN_ndlgVerifyWorld)},
    {"ndlgVerifyShort", cellOf(&_TRUN_ndlgVerifyShort)},
    {"ndlgVerifyInt", cellOf(&_TRUN_ndlgVerifyInt)},
    {"ndlgVerifyAngle", cellOf(&_TRUN_ndlgVerifyAngle)},
    {"ndlgVerifyCoordXYZ", cellOf(&_TRUN_ndlgVerifyCoordXYZ)},
    {"ndlgVerifyRotXYZ", cellOf(&_TRUN_ndlgVerifyRotXYZ)},
    {"ndlgGetTreeRoot", cellOf(&_TRUN_ndlgGetTreeRoot)},
    {"ndlgAddTreeNode", cellOf(&_TRUN_ndlgAddTreeNode)},
    {"ndlgDeleteTreeNode", cellOf(&_TRUN_ndlgDeleteTreeNode)},
    {"ndlgDeleteAllTreeNodes", cellOf(&_TRUN_ndlgDeleteAllTreeNodes)},
    {"ndlgSetTreeFeatures", cellOf(&_TRUN_ndlgSetTreeFeatures)},
    {"ndlgTreeAddBitmap", cellOf(&_TRUN_ndlgTreeAddBitmap)},
    {"ndlgTreeInitBitmaps", cellOf(&_TRUN_ndlgTreeInitBitmaps)},
    {"ndlgTreeDeleteBitmaps", cellOf(&_TRUN_ndlgTreeDeleteBitmaps)},
    {"ndlgSetValidDropMethod", cellOf(&_TRUN_ndlgSetValidDropMethod)},
    {"ndlgTreeIsChildNodeOf", cellOf(&_TRUN_ndlgTreeIsChildNodeOf)},
    {"ndlgTreeGetSelectedItems", cellOf(&_TRUN_ndlgTreeGetSelectedItems)},
    {"ndlgTreeSetNodeData", cellOf(&_TRUN_ndlgTreeSetNodeData)},
    {"ndlgTreeGetNodeData", cellOf(&_TRUN_ndlgTreeGetNodeData)},
    {"ndlgTreeGetNodeName", cellOf(&_TRUN_ndlgTreeGetNodeName)},
    {"ndlgTreeSetNodeName", cellOf(&_TRUN_ndlgTreeSetNodeName)},
    {"ndlgTreeFindNodeData", cellOf(&_TRUN_ndlgTreeFindNodeData)},
    {"ndlgUnfoldTree", cellOf(&_TRUN_ndlgUnfoldTree)},
    {"ndlgExpandTreeNode", cellOf(&_TRUN_ndlgExpandTreeNode)},
    {"ndlgTreeSetItemSelectionState", cellOf(&_TRUN_ndlgTreeSetItemSelectionState)},
    {"ndlgTreeIsItemSelected", cellOf(&_TRUN_ndlgTreeIsItemSelected)},
    {"ndlgTreeGetNextBrother", cellOf(&_TRUN_ndlgTreeGetNextBrother)},
    {"ndlgTreeGetPrevBrother", cellOf(&_TRUN_ndlgTreeGetPrevBrother)},
    {"ndlgTreeGetParent", cellOf(&_TRUN_ndlgTreeGetParent)},
    {"ndlgTreeItemHasChildren", cellOf(&_TRUN_ndlgTreeItemHasChildren)},
    {"ndlgTreeSetEditHook", cellOf(&_TRUN_ndlgTreeSetEditHook)},
    {"ndlgTreeSetSelectionHook", cellOf(&_TRUN_ndlgTreeSetSelectionHook)},
    {"ndlgTreeSetMenuHook", cellOf(&_TRUN_ndlgTreeSetMenuHook)},
    {"ndlgAddTabPage", cellOf(&_TRUN_ndlgAddTabPage)},
    {"ndlgGetTabRect", cellOf(&_TRUN_ndlgGetTabRect)},
    {"ndlgSetTabPageNumber", cellOf(&_TRUN_ndlgSetTabPageNumber)},
    {"ndlgGetPort", cellOf(&_TRUN_ndlgGetPort)},
    {"ndlgGetUniqueId", cellOf(&_TRUN_ndlgGetUniqueId)},
    {"ndlgAddAutomaticButton", cellOf(&_TRUN_ndlgAddAutomaticButton)},
    {"ndlgAddBitmapButton", cellOf(&_TRUN_ndlgAddBitmapButton)},
    {"ndlgRegisterSquareToolBar", cellOf(&_TRUN_ndlgRegisterSquareToolBar)},
    {"ndlgSetBackgroundColor", cellOf(&_TRUN_ndlgSetBackgroundColor)},
    {"ndlgSetItemBackgroundColor", cellOf(&_TRUN_ndlgSetItemBackgroundColor)},
    {"ndlgSetItemTextColor", cellOf(&_TRUN_ndlgSetItemTextColor)},
    {"Pref_SavePrefs", cellOf(&_TRUN_Pref_SavePrefs)},
    {"kyrColorRecToColor", cellOf(&_TRUN_kyrColorRecToColor)},
    {"kyrColorToColorRec", cellOf(&_TRUN_kyrColorToColorRec)},
    {"Get_angle_SPOT3D", cellOf(&_TRUN_Get_angle_SPOT3D)},
    {"Get_lights", cellOf(&_TRUN_Get_lights)},
    {"Get_angle_CAMERA3D", cellOf(&_TRUN_Get_angle_CAMERA3D)},
    {"Get_current_view", cellOf(&_TRUN_Get_current_view)},
    {"Get_cameras", cellOf(&_TRUN_Get_cameras)},
    {"Set_angle_SPOT3D", cellOf(&_TRUN_Set_angle_SPOT3D)},
    {"Set_angle_CAMERA3D", cellOf(&_TRUN_Set_angle_CAMERA3D)},
    {"rendu_cherche_matiere", cellOf(&_TRUN_rendu_cherche_matiere)},
    {"rendu_get_basic_params", cellOf(&_TRUN_rendu_get_basic_params)},
    {"AttacheMatiereRecurs", cellOf(&_TRUN_AttacheMatiereRecurs)},
    {"devPrintScaleLine", cellOf(&_TRUN_devPrintScaleLine)},
    {"printSpoolAll", cellOf(&_TRUN_printSpoolAll)},
    {"printGetPage", cellOf(&_TRUN_printGetPage)},
    {"printSetPrivateInfo", cellOf(&_TRUN_printSetPrivateInfo)},
    {"printGetPrivateInfo", cellOf(&_TRUN_printGetPrivateInfo)},
    {"catFlushTmpDir", cellOf(&_TRUN_catFlushTmpDir)},
    {"catCreateTmpDir", cellOf(&_TRUN_catCreateTmpDir)},
    {"menuToggleLang", cellOf(&_TRUN_menuToggleLang)},
    {"colorMakeRGBPreview", cellOf(&_TRUN_colorMakeRGBPreview)},
    {"devGetScreenRow", cellOf(&_TRUN_devGetScreenRow)},
    {"Make_BitMap", cellOf(&_TRUN_Make_BitMap)},
    {"Libere_BitMap", cellOf(&_TRUN_Libere_BitMap)},
    {"devDrawBitmap", cellOf(&_TRUN_devDrawBitmap)},
    {"devReverseArrayRGB", cellOf(&_TRUN_devReverseArrayRGB)},
    {"Make_scene2D_In", cellOf(&_TRUN_Make_scene2D_In)},
    {"devCreateToolsPalette", cellOf(&_TRUN_devCreateToolsPalette)},
    {"devCloseToolsPalette", cellOf(&_TRUN_devCloseToolsPalette)},
    {"winChangeDrawingMode", cellOf(&_TRUN_winChangeDrawingMode)},
    {"winGetDrawingMode", cellOf(&_TRUN_winGetDrawingMode)},
    {"winGetActiveLayer", cellOf(&_TRUN_winGetActiveLayer)},
    {"evtPostEventNoArgs", cellOf(&_TRUN_evtPostEventNoArgs)},
    {"mScribeIsRun", cellOf(&_TRUN_mScribeIsRun)},
    {"mScribeActivate", cellOf(&_TRUN_mScribeActivate)},
    {"devMeasureText", cellOf(&_TRUN_devMeasureText)},
    {"devMeasureHText", cellOf(&_TRUN_devMeasureHText)},
    {"devGetColor", cellOf(&_TRUN_devGetColor)},
    {"ShowSouris", cellOf(&_TRUN_ShowSouris)},
    {"HideSouris", cellOf(&_TRUN_HideSouris)},
    {"initSmoothedShape", cellOf(&_TRUN_initSmoothedShape)},
};
// clang-format on

}  // namespace

// Fills the bound cells from the host. The pointer is used without a test, so host has to be valid
// and its lookup callable. Call it once start-up initialisation is over, because it relies on
// kBindings being built, and before the first use of any service. It returns nothing, so a caller
// learns which services exist only by testing the cells. On a second call, names that are found
// are overwritten, while names that are not found keep the address from the earlier call.
void ToolsImport(HOST_IMPORT* host) {
  // The rows are independent: a name that the host does not know does not end the loop, and the
  // remaining rows are still tried. If two rows pointed to one cell, the later successful one
  // would win.
  for (const Binding& b : kBindings) {
    // The host is passed to its own lookup explicitly. A null answer means that the name is
    // unknown, and the cell then keeps its value, which on a first import is null. Otherwise the
    // address is copied out at once and the symbol pointer is not kept. The copy is made byte by
    // byte with memcpy because the cell's type is no longer known, which avoids both a cast from
    // data pointer to function pointer and a store through the wrong type. If the address 0x1000
    // comes back for "protoSend", _TRUN_protoSend then holds 0x1000.
    const HOST_SYMBOL* symbol = host->lookup(host, b.name);
    // The host answers a data address; the cells hold code addresses of the
    // same width.
    if (symbol) std::memcpy(b.cell, &symbol->address, sizeof symbol->address);
  }
}
