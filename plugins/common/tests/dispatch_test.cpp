// The entry dispatch and the standard OPEN and EXIT.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelhost/plugins.h"
#include "kyrelplugin/entry.h"
#include "testkit.h"

namespace {

// What the recording handlers saw.
std::vector<std::string> gCalls;
// Holds whatever pointer the last handler received, either the slot's address or the state itself,
// so that the test can tell the two apart.
void* gSeenState = nullptr;

// Each handler returns its own number, 11 to 18, so the result of the dispatch alone shows which
// one ran and that its value was passed through.
int onOpen(void** slot, TOOLEVENT*) { gCalls.push_back("OPEN"); gSeenState = slot; return 11; }
int onExit(void** slot) { gCalls.push_back("EXIT"); gSeenState = slot; return 12; }
int onReturn(void* state, TOOLEVENT*) { gCalls.push_back("RTRN"); gSeenState = state; return 13; }
int onDialogHit(void* state, TOOLEVENT*) { gCalls.push_back("MDLG"); gSeenState = state; return 14; }
int onDialogEnd(void* state, TOOLEVENT*) { gCalls.push_back("EDLG"); gSeenState = state; return 15; }
int onPrintStart(void* state) { gCalls.push_back("PRST"); gSeenState = state; return 16; }
int onPrintDo(void* state) { gCalls.push_back("PRDO"); gSeenState = state; return 17; }
int onPrintEnd(void* state) { gCalls.push_back("PREN"); gSeenState = state; return 18; }

// The handlers are matched to the table's fields by position, so this order must follow the
// declaration of `TOOL_HANDLERS`.
const TOOL_HANDLERS kAll = {onOpen, onExit, onReturn, onDialogHit, onDialogEnd, onPrintStart, onPrintDo, onPrintEnd};
// Value-initialised, so each handler pointer is null.
const TOOL_HANDLERS kNone = {};

struct DispatchRow {
  const char* name;
  int message;
  int result;
  bool getsSlot;  // OPEN and EXIT get the slot's address, the others the state
};

class DispatchTest : public ::testing::TestWithParam<DispatchRow> {};

TEST_P(DispatchTest, CallsItsHandlerWithSlotOrState) {
  const DispatchRow& row = GetParam();
  // Only the address of this block matters. It gives the state a value that differs from the
  // address of the slot holding it.
  int stateBlock = 0;
  void* state = &stateBlock;
  gCalls.clear();
  EXPECT_EQ(toolDispatch(kAll, row.message, &state, nullptr), row.result);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0], row.name);
  EXPECT_EQ(gSeenState, row.getsSlot ? static_cast<void*>(&state) : state);

  // The same message again with an empty table: the result is 0, and the slot must still hold the
  // state it had before.
  gCalls.clear();
  EXPECT_EQ(toolDispatch(kNone, row.message, &state, nullptr), 0) << "a message without a handler is taken as 0";
  EXPECT_EQ(state, &stateBlock);
}

// The ids are written out as numbers instead of going through `fourcc`, so the table checks the
// dispatch independently. Each is its four letters in ASCII, first letter in the high byte: "OPEN"
// is 4F 50 45 4E.
const DispatchRow kDispatchRows[] = {
    {"OPEN", 0x4F50454E, 11, true},  {"EXIT", 0x45584954, 12, true},  {"RTRN", 0x5254524E, 13, false},
    {"MDLG", 0x4D444C47, 14, false}, {"EDLG", 0x45444C47, 15, false}, {"PRST", 0x50525354, 16, false},
    {"PRDO", 0x5052444F, 17, false}, {"PREN", 0x5052454E, 18, false},
};
INSTANTIATE_TEST_SUITE_P(Messages, DispatchTest, ::testing::ValuesIn(kDispatchRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatch, UnknownMessagesReturnZeroAndCallNothing) {
  void* state = nullptr;
  gCalls.clear();
  // Near misses are included: "open" differs from a known message only in case, and 0x4F50454F is
  // one above OPEN.
  for (int message : {0, -1, int(fourcc("open")), int(fourcc("ABCD")), 0x4F50454F})
    EXPECT_EQ(toolDispatch(kAll, message, &state, nullptr), 0) << message;
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(state, nullptr);
}

TEST(Entry, MessageIdsAndEventFields) {
  EXPECT_EQ(pluginMessageId(0), 7);
  EXPECT_EQ(pluginMessageId(1), 263);
  // A null event is allowed and gives -1 for both fields.
  EXPECT_EQ(eventSender(nullptr), -1);
  EXPECT_EQ(eventItem(nullptr), -1);
  TOOLEVENT event{5, 0, kDialogCancelled};
  EXPECT_EQ(eventSender(&event), 5);
  EXPECT_EQ(eventItem(&event), 8448);
}

bool gWriterCalled = false;
// The assignment is also the return value, so this writer reports success. A refusal in the test
// below therefore can't come from the writer.
bool recordingWriter(ARRAY, const char*) { return gWriterCalled = true; }

// Outside a run the host has no command for the event: "save" is missing.
TEST(StandardHandlers, OpenWithoutSaveRefusesAndExitClearsTheSlot) {
  kyrelhost::bindTools();
  testkit::ScopedGarbage garbage;
  void* state = nullptr;
  TOOLEVENT event{};
  gWriterCalled = false;
  // Cleared first, so the message compared below must have been set by this OPEN.
  errSetStrError("");
  EXPECT_EQ(standardExportOPEN(&state, &event, recordingWriter, kyrelplugin::Holds::kShapes), kOpenMissingArgument);
  EXPECT_STREQ(eventerror, msgGetMessage(kMsgRefusedCommand));
  EXPECT_FALSE(gWriterCalled);
  EXPECT_NE(state, nullptr) << "the state stays for EXIT";
  // EXIT gets the slot's address, which lets it null the caller's pointer as well as finish with
  // the state.
  EXPECT_EQ(standardEXIT(&state), 0);
  EXPECT_EQ(state, nullptr);
}

}  // namespace
