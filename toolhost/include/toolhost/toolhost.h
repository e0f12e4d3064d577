// The host-service table: one exported function-pointer cell per host
// service (_TRUN_ and the host's name of the service) and the data cells
// the host and the plug-ins share.
//
// The host loads toolhost before any plug-in runs and calls ToolsImport,
// which asks the host's lookup callback for 175 service names and stores the
// addresses it answers.  Every cell is null at load; a name the host does
// not know leaves its cell as it was, and no plug-in tests a cell before
// calling it, so the host supplies every service a plug-in calls.  Services
// use the C calling convention and take their own arguments only.  Cells are
// written at start-up (and the print cells during a print run) and read on
// the host's single thread.
#pragma once

#include "geokern/binding.h"
#include "geokern/types.h"
#include "toolhost/export.h"
#include "toolhost/records.h"

// ---- Services the plug-ins call ----------------------------------------------

// The command of OPEN or the answer of RTRN, owned by the host, valid until
// the handler returns.
typedef const char* (*TRUN_protoGetResult)(TOOLEVENT* event);
// Finds key (null: the first value of the kind) with a value of that kind
// (protoKind) and stores a copy through out; false when there is none.
typedef bool (*TRUN_protoMatch)(const char* text, const char* key, int kind, void* out);
// True when the bare option word is in the command.
typedef bool (*TRUN_protoMatchOption)(const char* text, const char* option);
// (key, kind, value): one item appended to the command of the next
// _TRUN_protoSend; the host copies the value.
typedef void (*TRUN_protoAppendCmd)(const char* key, int kind, ...);
// (key, kind, value, key, kind, value, ..., null): several items.
typedef void (*TRUN_protoAppendVarCmd)(const char* key, int kind, ...);
// (key or null, kind, value): a value appended to this tool's result.
typedef void (*TRUN_protoAppendResult)(const char* key, int kind, ...);
// Sends the built command to a host tool; the answer comes later as RTRN.
typedef void (*TRUN_protoSend)(const char* toolName);
// Ends this tool's run and hands its result to the caller.
typedef void (*TRUN_protoReturn)(void);
// The tool's display name (its -realname).
typedef const char* (*TRUN_extFindRealNameById)(int toolId);
// The id an RTRN from that tool carries as sender.
typedef int (*TRUN_extFindToolId)(const char* toolName);
typedef void (*TRUN_alrtMakeAlert1)(const char* text, const char* param, const char* button1);
// Returns at once; the answer text comes later as RTRN.
typedef void (*TRUN_alrtMakeAlert2)(const char* text, const char* param, const char* button1,
                                    const char* button2);
// Moves one point in place: mode 1 scene to file, mode 2 file to scene.
typedef void (*TRUN_ctxtTransformIO)(POINT3D* point, int mode);
typedef int (*TRUN_ctxtOpenDialog)(int resourceId, int flags);
typedef void (*TRUN_DialogFn)(int dialog);
typedef void (*TRUN_ndlgEndModalDialog)(int dialog, int code);
typedef void (*TRUN_ndlgSetDialogTitle)(int dialog, const char* text);
typedef void (*TRUN_ndlgSetTextItem)(int dialog, int item, const char* text);
typedef void (*TRUN_DialogItemFn)(int dialog, int item);
typedef bool (*TRUN_ndlgIsActivateItem)(int dialog, int item);
typedef const char* (*TRUN_ndlgGetTextItem)(int dialog, int item);
// A whole number passed as a float.
typedef void (*TRUN_ndlgSetTextInteger)(int dialog, int item, float value);
// A length shown in the user unit.
typedef void (*TRUN_ndlgSetTextWorld)(int dialog, int item, double value);
typedef bool (*TRUN_ndlgVerifyShort)(const char* text, short* out, int a, int b, int c, int d);
typedef bool (*TRUN_ndlgVerifyWorld)(const char* text, float* out, int a, int b, int c, int d, int e, int f);
typedef void (*TRUN_ndlgSetScrollLimits)(int dialog, int item, int min, int max);
typedef void (*TRUN_ndlgSetScrollValue)(int dialog, int item, int value);
typedef int (*TRUN_ndlgGetScrollValue)(int dialog, int item);
typedef void (*TRUN_Void)(void);
typedef void (*TRUN_printSpoolAll)(PRINTINFO* info);
// The page frame in device units: left, top, right, bottom.
typedef void (*TRUN_printGetPage)(PRINTINFO* info, short rect[4]);
typedef void (*TRUN_printSetPrivateInfo)(const void* record, int size);
typedef void* (*TRUN_printGetPrivateInfo)(void);
typedef void (*TRUN_devPrintScaleLine)(PRINTINFO* info, PROJ_POINT* a, PROJ_POINT* b, double zmin, double zscale,
                                       const unsigned char rgb[3]);
// One pixel row of a host bitmap (the caller frees it with Free), or null.
typedef void* (*TRUN_devGetScreenRow)(void* bitmap, int row);
// True when the object carries render parameters and out was filled.
typedef bool (*TRUN_rendu_get_basic_params)(GEN3D* obj, RENDU_PARAMS* out);
// The lights (or cameras) among the shapes: a new array (the caller frees it
// with Free), or null when there is none.
typedef ARRAY (*TRUN_ShapeFilter)(ARRAY shapes);
typedef float (*TRUN_Get_angle)(GEN3D* obj);
// A copy of the current view, its lensAngle and lensMirrored the host's
// lens (a file camera under a mirroring transformation mirrors it).
typedef void (*TRUN_Get_current_view)(VIEW3D* out);
typedef void (*TRUN_CheckInQuiet_Array)(ARRAY shapes);
typedef void (*TRUN_ObjectFn)(GEN3D* obj);
typedef void (*TRUN_ctxtRefreshScreen)(int flag);
typedef void (*TRUN_kyrColorRecToColor)(const unsigned char* rgb, void* out);
typedef void (*TRUN_AttacheMatiereRecurs)(GEN3D* obj, const char* material);

// The cells of services no plug-in calls: filled or left null all the same,
// never called through this type.
typedef void (*TRUN_Service)(void);

// ---- Print hooks, set by an output driver in PRST ---------------------------------

typedef void (*DEVPRINT_Colour)(PRINTINFO* info, const unsigned char rgb[3]);
typedef void (*DEVPRINT_Line)(PRINTINFO* info, int x1, int y1, int x2, int y2);
typedef void (*DEVPRINT_Text)(PRINTINFO* info, int x, int y, const char* text);
// rect: left, top, right, bottom.
typedef void (*DEVPRINT_FillRect)(PRINTINFO* info, const unsigned char rgb[3], const short rect[4]);
typedef void (*DEVPRINT_Shape)(PRINTINFO* info, GEN3D* shape);
typedef void (*DEVPRINT_Bitmap)(PRINTINFO* info, int x, int y, void* bitmap);

constexpr int kToolNameCount = 146;
// Indices of gToolNames that plug-ins address.
constexpr int kToolBrowser = 19;
constexpr int kToolPrint = 54;
constexpr int kToolBoolean = 55;

extern "C" {

// Binds the 175 service cells by name through host->lookup, in a fixed
// order; a name answered null leaves its cell as it was.  May be called
// again to rebind.  No result, no other check.
TOOLHOST_API void ToolsImport(HOST_IMPORT* host);

// ---- Data cells -----------------------------------------------------------------

// Host tool names by index (19 "browser", 54 "print", 55 "boolean").
TOOLHOST_API extern const char* gToolNames[kToolNameCount];
TOOLHOST_API extern const char* gIOToolNames[3];
TOOLHOST_API extern const char* gPrefsToolNames[3];
TOOLHOST_API extern const char* menuLanguage[2];
TOOLHOST_API extern const char** gDriverToolNames;
TOOLHOST_API extern const char** gLocalToolNames;
// Written by the host during a print run.
TOOLHOST_API extern int p_landscape;
TOOLHOST_API extern PRINTINFO* printInfos;
TOOLHOST_API extern DEVPRINT_Colour devprintcolor;
TOOLHOST_API extern DEVPRINT_Line devprintline;
TOOLHOST_API extern DEVPRINT_Line devprintdotdotline;
TOOLHOST_API extern DEVPRINT_Line devprintdotlongdotline;
TOOLHOST_API extern DEVPRINT_Text devprinttext;
TOOLHOST_API extern DEVPRINT_FillRect devprintfrect;
TOOLHOST_API extern DEVPRINT_Shape devprintshape;
TOOLHOST_API extern DEVPRINT_Bitmap devprintbmap;
// Set by no driver and called by nobody.
TOOLHOST_API extern DEVPRINT_FillRect devprintrect;
TOOLHOST_API extern void* widgetClasses;
TOOLHOST_API extern int widgetNumClasses;
TOOLHOST_API extern void* hFontKyrel;
TOOLHOST_API extern void* hDllInstance;

// ---- Service cells the plug-ins call ------------------------------------------------

TOOLHOST_API extern TRUN_protoGetResult _TRUN_protoGetResult;
TOOLHOST_API extern TRUN_protoMatch _TRUN_protoMatch;
TOOLHOST_API extern TRUN_protoMatchOption _TRUN_protoMatchOption;
TOOLHOST_API extern TRUN_protoAppendCmd _TRUN_protoAppendCmd;
TOOLHOST_API extern TRUN_protoAppendVarCmd _TRUN_protoAppendVarCmd;
TOOLHOST_API extern TRUN_protoAppendResult _TRUN_protoAppendResult;
TOOLHOST_API extern TRUN_protoSend _TRUN_protoSend;
TOOLHOST_API extern TRUN_protoReturn _TRUN_protoReturn;
TOOLHOST_API extern TRUN_extFindRealNameById _TRUN_extFindRealNameById;
TOOLHOST_API extern TRUN_extFindToolId _TRUN_extFindToolId;
TOOLHOST_API extern TRUN_alrtMakeAlert1 _TRUN_alrtMakeAlert1;
TOOLHOST_API extern TRUN_alrtMakeAlert2 _TRUN_alrtMakeAlert2;
TOOLHOST_API extern TRUN_ctxtTransformIO _TRUN_ctxtTransformIO;
TOOLHOST_API extern TRUN_ctxtOpenDialog _TRUN_ctxtOpenDialog;
TOOLHOST_API extern TRUN_DialogFn _TRUN_ndlgModalDialog;
TOOLHOST_API extern TRUN_ndlgEndModalDialog _TRUN_ndlgEndModalDialog;
TOOLHOST_API extern TRUN_DialogFn _TRUN_ctxtCloseDialog;
TOOLHOST_API extern TRUN_ndlgSetDialogTitle _TRUN_ndlgSetDialogTitle;
TOOLHOST_API extern TRUN_ndlgSetTextItem _TRUN_ndlgSetTextItem;
TOOLHOST_API extern TRUN_DialogItemFn _TRUN_ndlgActivateItem;
TOOLHOST_API extern TRUN_DialogItemFn _TRUN_ndlgDeactivateItem;
TOOLHOST_API extern TRUN_DialogItemFn _TRUN_ndlgToggleItem;
TOOLHOST_API extern TRUN_DialogItemFn _TRUN_ndlgEnableItem;
TOOLHOST_API extern TRUN_DialogItemFn _TRUN_ndlgDisableItem;
TOOLHOST_API extern TRUN_DialogItemFn _TRUN_ndlgMakeEditTextEdited;
TOOLHOST_API extern TRUN_ndlgIsActivateItem _TRUN_ndlgIsActivateItem;
TOOLHOST_API extern TRUN_ndlgGetTextItem _TRUN_ndlgGetTextItem;
TOOLHOST_API extern TRUN_ndlgSetTextInteger _TRUN_ndlgSetTextInteger;
TOOLHOST_API extern TRUN_ndlgSetTextWorld _TRUN_ndlgSetTextWorld;
TOOLHOST_API extern TRUN_ndlgVerifyShort _TRUN_ndlgVerifyShort;
TOOLHOST_API extern TRUN_ndlgVerifyWorld _TRUN_ndlgVerifyWorld;
TOOLHOST_API extern TRUN_ndlgSetScrollLimits _TRUN_ndlgSetScrollLimits;
TOOLHOST_API extern TRUN_ndlgSetScrollValue _TRUN_ndlgSetScrollValue;
TOOLHOST_API extern TRUN_ndlgGetScrollValue _TRUN_ndlgGetScrollValue;
TOOLHOST_API extern TRUN_Void _TRUN_ctxtPrintBegin;
TOOLHOST_API extern TRUN_Void _TRUN_ctxtPrintDo;
TOOLHOST_API extern TRUN_Void _TRUN_ctxtPrintEnd;
TOOLHOST_API extern TRUN_printSpoolAll _TRUN_printSpoolAll;
TOOLHOST_API extern TRUN_printGetPage _TRUN_printGetPage;
TOOLHOST_API extern TRUN_printSetPrivateInfo _TRUN_printSetPrivateInfo;
TOOLHOST_API extern TRUN_printGetPrivateInfo _TRUN_printGetPrivateInfo;
TOOLHOST_API extern TRUN_devPrintScaleLine _TRUN_devPrintScaleLine;
TOOLHOST_API extern TRUN_devGetScreenRow _TRUN_devGetScreenRow;
TOOLHOST_API extern TRUN_rendu_get_basic_params _TRUN_rendu_get_basic_params;
TOOLHOST_API extern TRUN_ShapeFilter _TRUN_Get_lights;
TOOLHOST_API extern TRUN_ShapeFilter _TRUN_Get_cameras;
TOOLHOST_API extern TRUN_Get_angle _TRUN_Get_angle_SPOT3D;
TOOLHOST_API extern TRUN_Get_angle _TRUN_Get_angle_CAMERA3D;
TOOLHOST_API extern TRUN_Get_current_view _TRUN_Get_current_view;
TOOLHOST_API extern TRUN_CheckInQuiet_Array _TRUN_CheckInQuiet_Array;
TOOLHOST_API extern TRUN_ObjectFn _TRUN_CheckInQuiet_GEN3D;
TOOLHOST_API extern TRUN_ObjectFn _TRUN_CheckIn_GEN3D;
TOOLHOST_API extern TRUN_ObjectFn _TRUN_CheckOutQuiet_GEN3D;
TOOLHOST_API extern TRUN_ctxtRefreshScreen _TRUN_ctxtRefreshScreen;
TOOLHOST_API extern TRUN_kyrColorRecToColor _TRUN_kyrColorRecToColor;
TOOLHOST_API extern TRUN_ObjectFn _TRUN_initSmoothedShape;
TOOLHOST_API extern TRUN_AttacheMatiereRecurs _TRUN_AttacheMatiereRecurs;

// ---- Bound service cells no plug-in calls ----------------------------------------------

TOOLHOST_API extern TRUN_Service _TRUN_extFindToolByName;
TOOLHOST_API extern TRUN_Service _TRUN_extFindTool;
TOOLHOST_API extern TRUN_Service _TRUN_extSaveIOToolConfig;
TOOLHOST_API extern TRUN_Service _TRUN_CheckOut_GEN3D;
TOOLHOST_API extern TRUN_Service _TRUN_ctxtGetInfos;
TOOLHOST_API extern TRUN_Service _TRUN_protoAppendString;
TOOLHOST_API extern TRUN_Service _TRUN_protoAppendVarString;
TOOLHOST_API extern TRUN_Service _TRUN_protoSetResult;
TOOLHOST_API extern TRUN_Service _TRUN_protoSetCmd;
TOOLHOST_API extern TRUN_Service _TRUN_protoMatchString;
TOOLHOST_API extern TRUN_Service _TRUN_widgetSetClass;
TOOLHOST_API extern TRUN_Service _TRUN_ctxtGrabReturn;
TOOLHOST_API extern TRUN_Service _TRUN_bmapLoad;
TOOLHOST_API extern TRUN_Service _TRUN_bmapSave;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetFilename;
TOOLHOST_API extern TRUN_Service _TRUN_bmapConvertToDevice;
TOOLHOST_API extern TRUN_Service _TRUN_bmapConvertToType;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetNewBitmapBuffer;
TOOLHOST_API extern TRUN_Service _TRUN_bmapCreateBitmap;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetWidth;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetHeight;
TOOLHOST_API extern TRUN_Service _TRUN_bmapSetPixelLine;
TOOLHOST_API extern TRUN_Service _TRUN_bmapFree;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgNewDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgOpenDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ctxtOpenDialogPtr;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgHideItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAddItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetItemValidMethod;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgIsEnableItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetOkButton;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSpecialItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgMakeAutoLaunchButton;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachBitmapUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachCallbackUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachLazyCallbackUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachDrawMethodUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgInvalItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgInvalDialogs;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetItemBounds;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetItemBounds;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetPopupChoice;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetPopupChoice;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetPopupList;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetTextFloat;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetTextPOINT3D;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetTextROT3D;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetTextAngle;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgVerifyFloat;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgVerifyInt;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgVerifyAngle;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgVerifyCoordXYZ;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgVerifyRotXYZ;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetTreeRoot;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAddTreeNode;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgDeleteTreeNode;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgDeleteAllTreeNodes;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetTreeFeatures;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeAddBitmap;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeInitBitmaps;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeDeleteBitmaps;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetValidDropMethod;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeIsChildNodeOf;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeGetSelectedItems;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeSetNodeData;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeGetNodeData;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeGetNodeName;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeSetNodeName;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeFindNodeData;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgUnfoldTree;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgExpandTreeNode;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeSetItemSelectionState;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeIsItemSelected;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeGetNextBrother;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeGetPrevBrother;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeGetParent;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeItemHasChildren;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeSetEditHook;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeSetSelectionHook;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeSetMenuHook;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAddTabPage;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetTabRect;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetTabPageNumber;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetPort;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetUniqueId;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAddAutomaticButton;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAddBitmapButton;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgRegisterSquareToolBar;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetBackgroundColor;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetItemBackgroundColor;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetItemTextColor;
TOOLHOST_API extern TRUN_Service _TRUN_Pref_SavePrefs;
TOOLHOST_API extern TRUN_Service _TRUN_kyrColorToColorRec;
TOOLHOST_API extern TRUN_Service _TRUN_Set_angle_SPOT3D;
TOOLHOST_API extern TRUN_Service _TRUN_Set_angle_CAMERA3D;
TOOLHOST_API extern TRUN_Service _TRUN_rendu_cherche_matiere;
TOOLHOST_API extern TRUN_Service _TRUN_catFlushTmpDir;
TOOLHOST_API extern TRUN_Service _TRUN_catCreateTmpDir;
TOOLHOST_API extern TRUN_Service _TRUN_menuToggleLang;
TOOLHOST_API extern TRUN_Service _TRUN_colorMakeRGBPreview;
TOOLHOST_API extern TRUN_Service _TRUN_Make_BitMap;
TOOLHOST_API extern TRUN_Service _TRUN_Libere_BitMap;
TOOLHOST_API extern TRUN_Service _TRUN_devDrawBitmap;
TOOLHOST_API extern TRUN_Service _TRUN_devReverseArrayRGB;
TOOLHOST_API extern TRUN_Service _TRUN_Make_scene2D_In;
TOOLHOST_API extern TRUN_Service _TRUN_devCreateToolsPalette;
TOOLHOST_API extern TRUN_Service _TRUN_devCloseToolsPalette;
TOOLHOST_API extern TRUN_Service _TRUN_winChangeDrawingMode;
TOOLHOST_API extern TRUN_Service _TRUN_winGetDrawingMode;
TOOLHOST_API extern TRUN_Service _TRUN_winGetActiveLayer;
TOOLHOST_API extern TRUN_Service _TRUN_evtPostEventNoArgs;
TOOLHOST_API extern TRUN_Service _TRUN_mScribeIsRun;
TOOLHOST_API extern TRUN_Service _TRUN_mScribeActivate;
TOOLHOST_API extern TRUN_Service _TRUN_devMeasureText;
TOOLHOST_API extern TRUN_Service _TRUN_devMeasureHText;
TOOLHOST_API extern TRUN_Service _TRUN_devGetColor;
TOOLHOST_API extern TRUN_Service _TRUN_ShowSouris;
TOOLHOST_API extern TRUN_Service _TRUN_HideSouris;

// ---- Cells ToolsImport never binds (the host may write them) ---------------------------

TOOLHOST_API extern TRUN_Service _TRUN_ndlgAddSensitiveButtonZone;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttach3DButtonToUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachAlphaBitmap;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachBackgroundHook;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachDblCallbackUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachDialogHook;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachEventHook;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachHelpToItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachPaletteToDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachPopupUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgAttachRCallbackUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgDestroyItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgDrawBackground;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgDrawItemBackground;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgEndEditText;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgEndSuperModalDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetAttachedPalette;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetBarStyle;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetDialogCtxtID;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetNumItemsOfDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetScrollInfinite;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetScrollInitialPosition;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetScrollStep;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetSliderPositionBehaviour;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetUsedSensitiveZone;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGetvolatileDataFlag;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgGiveFocusToFirstEditItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgHilightUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgInvalDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgIsHiddenDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgIsHiddenItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgItemSetValidMethod;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgLinkEditToSlider;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgLinkSliderToEdit;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgLinkSpinToEdit;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgPrepareUnfoldTree;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetBackgroundGradient;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetBoldText;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetCurrentItemInDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetDragItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetDropItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetEditBehaviour;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetScrollInfinite;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetScrollInitialPosition;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetScrollStep;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetSliderCursor;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetSliderPositionBehaviour;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetSpecificPropertiesUserItem;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSetvolatileDataFlag;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgSuperModalDialog;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeDeselectItems;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeEditNodeName;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeFind;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeIsTreeNodeExpanded;
TOOLHOST_API extern TRUN_Service _TRUN_ndlgTreeSetDeleteHook;
TOOLHOST_API extern TRUN_Service _TRUN_bmapAlphaBlend;
TOOLHOST_API extern TRUN_Service _TRUN_bmapBlendWithColor;
TOOLHOST_API extern TRUN_Service _TRUN_bmapConvertFromDevice;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetAlphaBitmap;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetRGBALine;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetRGBLine;
TOOLHOST_API extern TRUN_Service _TRUN_bmapGetType;
TOOLHOST_API extern TRUN_Service _TRUN_bmapResize;
TOOLHOST_API extern TRUN_Service _TRUN_bmapTransparencyBlend;
TOOLHOST_API extern TRUN_Service _TRUN_AttacheMatiere;
TOOLHOST_API extern TRUN_Service _TRUN_devGetBmapRow;
TOOLHOST_API extern TRUN_Service _TRUN_devGetPaletteDialog;
TOOLHOST_API extern TRUN_Service _TRUN_resizeToolPanels;
TOOLHOST_API extern TRUN_Service _TRUN_setCameraTo;
TOOLHOST_API extern TRUN_Service _TRUN_setCameraToCurrentView;
TOOLHOST_API extern TRUN_Service _TRUN_setCurrentViewToCamera;
TOOLHOST_API extern TRUN_Service _TRUN_setLightTo;

}  // extern "C"
