// The Illustrator path reader's messages.  A run: OPEN (options dialog) ->
// MDLG ... -> EDLG (read the file, hand the plain curves to the scene, then
// the groups one by one) -> RTRN of the host's "boolean" tool for each
// group with holes -> the result -> EXIT.
//
// The groups are handed over from the last finished to the first.  A group
// with holes is checked in with its hole group and sent to "boolean" as
// "shape" and "curve"; the parts it answers with join the result.  EXIT
// frees what was not handed over yet, whenever it comes.
#pragma once

#include "aiio/ai_reader.h"
#include "toolhost/records.h"

namespace aiio {

// The host's Illustrator import options dialog and its items.
constexpr int kOptionsDialog = 302;
constexpr int kItemShapeFactor = 3;
constexpr int kItemExtrude = 4;
constexpr int kItemClosing = 5;
constexpr int kItemHeight = 6;
constexpr int kItemFactorLabel = 7;
constexpr int kItemHeightLabel = 8;

// Owned by the run (Alloc), from OPEN to EXIT.
struct AI_TOOL_STATE {
  int dialog;
  char* path;        // the "open" value
  AI_OPTIONS options;
  AI_IMPORT import;  // plain curves (handed over) and the groups
  int pending;       // groups import.groups[0 .. pending) not handed over
  ARRAY result;      // of objects in the scene; the block only is ours
};

int toolOPEN(void** slot, TOOLEVENT* event);
int toolMDLG(void* state, TOOLEVENT* event);
int toolEDLG(void* state, TOOLEVENT* event);
int toolRTRN(void* state, TOOLEVENT* event);
int toolEXIT(void** slot);

}  // namespace aiio
