// The message-file scanner and escape decoder, shared by the message
// manager and the message tables read from files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace geokern {

// One kept record: its text is length bytes at offset in the source.
struct MsgRecord {
  int32_t number;
  int32_t offset;
  int32_t length;
};

// A category's table: records in ascending number order, one per number.
struct MsgTable {
  MsgRecord* records = nullptr;  // untracked (AllocSafe)
  int count = 0;
};

// Scans size bytes of source (ending earlier at a NUL) for the records of
// language, falling back to "US".  True, with table replaced by a new
// untracked table, when at least one record was kept; otherwise table is
// left as it was (and, for a source of more than kMsgMaxRecords records,
// the last error set).
bool scanMessageSource(const char* source, size_t size, int language, MsgTable* table);
// Releases the table's records and empties it.
void releaseTable(MsgTable* table);
// The record of number, or null.
const MsgRecord* findRecord(const MsgTable& table, int32_t number);
// Decodes length bytes of text into out (length + 1 bytes), terminated;
// returns the decoded length.
size_t decodeMessageText(const char* text, size_t length, char* out);
// A decoded, terminated copy of a record's text, allocated by allocate
// (Alloc or AllocSafe).
char* decodedCopy(const char* source, const MsgRecord& record, void* (*allocate)(int count, int size));

// The preferences' language index, 0 without preferences or for an index
// out of range.
int currentLanguage();
// True between a successful msgMgr_Init and msgFreeMessages.
bool messagesStarted();

// A NUL-terminated copy (Alloc) of the first "VOST" resource of this name,
// with its size; null and 0 when none.
char* loadResource(const char* name, int* size);

}  // namespace geokern
