// Numbered messages, message files and module resources.
//
// A message id is number * 256 + category; the category is the low four
// bits:
//   1 "help.dv"  2 "intermsg.dv"  3 "newmsg.dv"  4 "kyrmenus.dv"  5 "local.dv"
//     (the host's "VOST" resources of those names)
//   6 texts added at run time (msgAddTempMessage, msgAddExtMessage)
//   7 the "MESSAGES" resource of the tool being served (gTargetContext)
//   8 message tables read from files (msgrefLoad only)
// Category 0 and categories above 8 name no text.
//
// A message file holds records "@@%<number>@@<language>@@<text>@@" (number:
// 1 to 8 decimal digits; language: "US", "FR", "SP" or "KJ"); anything
// between records is ignored.  The records of the preferences' language
// are kept, those in "US" serve where that language has none.  Texts
// carry backslash escapes for Latin-1 accented letters: \& \n, then \'
// \^ \` \~ and \<0xA8> before a vowel (or n for \~).  An unknown pair is
// kept as it stands.
//
// Up to 200 decoded texts are cached; a text returned by msgGetMessage is
// owned by the cache and stays valid until its entry is reused.  The
// out-of-memory texts (kMsgOutOfMemory, kMsgCapturedOutOfMemory) are pinned by msgMgr_Init so that
// fetching them allocates nothing.
#pragma once

#include <cstdint>

#include "geokern/types.h"

typedef int32_t MSGID;

constexpr int kMsgCacheEntries = 200;
// Records of the largest message file scanned: far more than any file
// holds, and a bound that keeps a hostile file from exhausting memory.
constexpr int kMsgMaxRecords = 1 << 18;
constexpr int kMsgLanguages = 4;
// Pin bit of a cache entry's id word; ids of msgAddExtMessage carry it.
constexpr uint32_t kMsgPinned = 0x10;
// The out-of-memory texts: the allocator's, and the one a host capturing
// out-of-memory reports.
constexpr MSGID kMsgOutOfMemory = 0x803;
constexpr MSGID kMsgCapturedOutOfMemory = 0x23603;

// A message table read from a file: its texts (decoded, Alloc) in
// ascending number order.
struct MSGREF {
  int count;
  ARRAY texts;
};

GEOKERN_BEGIN_C

// Sets up the cache (first call) and scans the host's message files
// (categories 3, 1, 2, 4, 5).  0 on success; 3 when a file is missing or
// keeps no record (last error set, later files not scanned).
GEOKERN_API int msgMgr_Init(void);
// The text of the id; the empty text when there is none.  Never null.
GEOKERN_API const char* msgGetMessage(MSGID id);
// A copy (Alloc) of that text, owned by the caller.
GEOKERN_API char* msgGetCopyMessage(MSGID id);
// A new category-6 id for a copy of text (escapes not decoded); 0 for null.
// The text may be evicted later; its id then gives the empty text.
GEOKERN_API MSGID msgAddTempMessage(const char* text);
// The same with the pin bit in the id: the text is evicted only when every
// entry is pinned.
GEOKERN_API MSGID msgAddExtMessage(const char* text);
// Drops every cached text but the run-time ones, and the tables of
// categories 1 to 5 and 7; msgMgr_Init must run again before those are used.
GEOKERN_API void msgFreeMessages(void);
// Builds the table of a category (1 to 5, or 7 for the served tool); true
// when at least one record was kept.  A source without any, or of more than
// kMsgMaxRecords records (the last error set), leaves the table as it was.
GEOKERN_API bool msgScanMessageFile(int category);
// Index of the language with exactly this code; 0 when none.
GEOKERN_API int getLangageCodeNumber(const char* code);
// The code of language index (0 to 3); "US" for any other index.
GEOKERN_API const char* getLangageCodeName(int index);

// A message table from a file (Alloc, release with msgrefRelease); null
// when the file cannot be read or keeps no record, and for a file of more
// than kMsgMaxRecords records (the last error set).
GEOKERN_API MSGREF* msgrefLoad(const char* path);
// The index-th text; the empty text when index is out of range.
GEOKERN_API const char* msgrefGet(MSGREF* ref, int index);
// Releases the texts, the array and the record; null: nothing.
GEOKERN_API void msgrefRelease(MSGREF* ref);

// A NUL-terminated copy (Alloc, one byte longer than the data) of the first
// "VOST" resource of this name, searched in hInstKyrel, then in the served
// tool's module; null when none.
GEOKERN_API char* rsrcGetResource(const char* name);
// The size in bytes of that resource; 0 when none.
GEOKERN_API int rsrcGetResourceSize(const char* name);
// The start of the line after the one p is in (CR LF, LF CR and two equal
// breaks count as one break); null when no further line follows.
GEOKERN_API const char* rsrcGotoNextLine(const char* p);
// Reads 4 bytes at p as a big-endian int32 into out; returns p + 4.
GEOKERN_API const char* rsrcGetInt(const char* p, int32_t* out);

GEOKERN_END_C
