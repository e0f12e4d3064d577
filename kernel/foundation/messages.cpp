// The message manager: category tables, the 200-entry text cache with its
// victim rule, run-time texts and the served tool's own messages.
#include <climits>
#include <cstring>

#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/prefs.h"
#include "geokern/strutil.h"
#include "fileio_internal.h"
#include "messages_internal.h"

namespace {

constexpr int kCategories = 8;
constexpr int kRunTimeCategory = 6;
constexpr int kToolCategory = 7;
// Rows 1 to 5: the host's message files.
constexpr const char* kHostFiles[] = {nullptr, "help.dv", "intermsg.dv", "newmsg.dv", "kyrmenus.dv", "local.dv"};
constexpr int kHostFileCount = 5;
constexpr int kInitOrder[] = {3, 1, 2, 4, 5};
// The texts of the allocator's fatal path, pinned at start-up.
constexpr MSGID kPinnedAtStart[] = {kMsgOutOfMemory, kMsgCapturedOutOfMemory};
constexpr char kToolResource[] = "MESSAGES";
constexpr char kToolKeySuffix[] = ".dv";
constexpr int kFrench = 1;

constexpr uint32_t kCategoryMask = 0xF;
constexpr int kNumberShift = 8;
// Run-time ids number their texts modulo 2^24 so that the id stays positive.
constexpr uint32_t kRunTimeNumberMask = 0xFFFFFF;
constexpr int kNoTool = -1;
constexpr int kVictimPasses = 3;

struct CacheEntry {
  char* text;     // decoded, untracked; null for an empty entry
  uint32_t id;    // number << 8 | category, plus kMsgPinned
  uint32_t time;  // devClock when stored
  int hits;
  int tool;       // served tool of a category-7 text, else kNoTool
};
constexpr CacheEntry kEmptyEntry = {nullptr, 0, 0, 0, kNoTool};

// Module state lives for the process and is untracked.
CacheEntry* gCache = nullptr;
geokern::MsgTable gTables[kCategories + 1];
char* gToolKey = nullptr;  // key of the tool whose table gTables[7] is
bool gStarted = false;
uint32_t gRunTimeCounter = 0;

void ensureCache() {
  if (gCache) return;
  gCache = static_cast<CacheEntry*>(AllocSafe(kMsgCacheEntries, sizeof(CacheEntry)));
  for (int i = 0; i < kMsgCacheEntries; ++i) gCache[i] = kEmptyEntry;
}

uint32_t categoryOf(uint32_t id) { return id & kCategoryMask; }
uint32_t numberOf(uint32_t id) { return id >> kNumberShift; }

int toolOf(uint32_t category) {
  return category == kToolCategory && gTargetContext ? gTargetContext->toolId : kNoTool;
}

CacheEntry* findCached(uint32_t category, uint32_t number, int tool) {
  for (int i = 0; i < kMsgCacheEntries; ++i) {
    CacheEntry& e = gCache[i];
    if (e.text && categoryOf(e.id) == category && numberOf(e.id) == number && e.tool == tool) return &e;
  }
  return nullptr;
}

bool eligible(const CacheEntry& e, int pass) {
  if (pass < 2 && (e.id & kMsgPinned)) return false;
  return !(pass == 0 && gTargetContext && e.tool == gTargetContext->toolId);
}

// Empties and returns the entry to reuse: an empty one, else the oldest of
// the first pass that has any.  Ages are taken from now so that the clock's
// wrap does not make old texts look new.
CacheEntry* takeVictim() {
  const uint32_t now = devClock();
  for (int pass = 0; pass < kVictimPasses; ++pass) {
    CacheEntry* best = nullptr;
    uint32_t bestAge = 0;
    for (int i = 0; i < kMsgCacheEntries; ++i) {
      CacheEntry& e = gCache[i];
      if (!eligible(e, pass)) continue;
      if (!e.text) {
        best = &e;
        break;
      }
      const uint32_t age = now - e.time;
      if (!best || age > bestAge) {
        best = &e;
        bestAge = age;
      }
    }
    if (best) {
      FreeSafe(best->text);
      *best = kEmptyEntry;
      return best;
    }
  }
  return &gCache[0];  // not reached: the last pass takes any entry
}

void store(CacheEntry* e, char* text, uint32_t id, int tool) {
  *e = {text, id, devClock(), 1, tool};
}

// out (PATH_MAX bytes) = name followed by ".dv", the name cut to fit.
void keyFromName(const char* name, char* out) {
  const size_t room = PATH_MAX - sizeof kToolKeySuffix;
  geokern::copyBounded(out, room + 1, name, std::strlen(name));
  std::strcat(out, kToolKeySuffix);
}

void toolKey(const EXT_TOOL& tool, char* key) {
  if (tool.path && tool.path[0]) {
    char base[PATH_MAX];
    char ext[PATH_MAX];
    char file[PATH_MAX];
    Get_extension(tool.path, base, ext);
    ioGetFileFromPath(base, file);
    keyFromName(file, key);
  } else {
    dirRestoreRsrcWD();
    keyFromName(tool.name ? tool.name : "", key);
  }
}

void forgetToolTable() {
  geokern::releaseTable(&gTables[kToolCategory]);
  FreeSafe(gToolKey);
  gToolKey = nullptr;
}

// The served tool's "MESSAGES" text (Alloc), its table scanned when the
// tool changed; null when there is none.
char* toolSource(int* size) {
  *size = 0;
  if (!gTargetContext || !_KRUN_extFindToolById) return nullptr;
  const EXT_TOOL* tool = _KRUN_extFindToolById(gTargetContext->toolId);
  if (!tool) return nullptr;
  char key[PATH_MAX];
  toolKey(*tool, key);
  if (gToolKey && std::strcmp(gToolKey, key) != 0) forgetToolTable();
  char* source = geokern::loadResource(kToolResource, size);
  if (!source || gToolKey) return source;
  if (!geokern::scanMessageSource(source, size_t(*size), geokern::currentLanguage(), &gTables[kToolCategory])) {
    Free(source);
    return nullptr;
  }
  const size_t length = std::strlen(key);
  gToolKey = static_cast<char*>(AllocSafe(1, int(length + 1)));
  std::memcpy(gToolKey, key, length);
  return source;
}

char* sourceOf(uint32_t category, int* size) {
  if (category == kToolCategory) return toolSource(size);
  return geokern::loadResource(kHostFiles[category], size);
}

bool scanHostFile(int category) {
  int size = 0;
  char* source = geokern::loadResource(kHostFiles[category], &size);
  if (!source) return false;
  const bool kept = geokern::scanMessageSource(source, size_t(size), geokern::currentLanguage(), &gTables[category]);
  Free(source);
  return kept;
}

MSGID addRunTime(const char* text, uint32_t categoryField) {
  if (!text) return 0;
  ensureCache();
  const size_t length = std::strlen(text);
  if (length >= size_t(INT_MAX)) return 0;
  char* copy = static_cast<char*>(AllocSafe(1, int(length + 1)));
  std::memcpy(copy, text, length);
  const uint32_t id = (gRunTimeCounter++ & kRunTimeNumberMask) << kNumberShift | categoryField;
  store(takeVictim(), copy, id, kNoTool);
  return MSGID(id);
}

}  // namespace

namespace geokern {

int currentLanguage() {
  const int language = gPrefsPtr ? gPrefsPtr->language : 0;
  return language >= 0 && language < kMsgLanguages ? language : 0;
}

bool messagesStarted() { return gStarted; }

}  // namespace geokern

int msgMgr_Init(void) {
  ensureCache();
  for (int category : kInitOrder) {
    if (msgScanMessageFile(category)) continue;
    errSetStrError(geokern::currentLanguage() == kFrench ? "Impossible d'ouvrir le fichier de messages"
                                                         : "Cannot open message file");
    return 3;
  }
  gStarted = true;
  for (MSGID id : kPinnedAtStart) {
    msgGetMessage(id);
    if (CacheEntry* e = findCached(categoryOf(uint32_t(id)), numberOf(uint32_t(id)), kNoTool)) e->id |= kMsgPinned;
  }
  return 0;
}

const char* msgGetMessage(MSGID id) {
  const uint32_t category = categoryOf(uint32_t(id));
  const uint32_t number = numberOf(uint32_t(id));
  if (!gCache || category == 0 || category > kToolCategory) return "";
  const int tool = toolOf(category);
  if (CacheEntry* e = findCached(category, number, tool)) {
    if (e->hits < INT_MAX) ++e->hits;
    return e->text;
  }
  if (category == kRunTimeCategory) return "";
  int size = 0;
  char* source = sourceOf(category, &size);
  if (!source) return "";
  const geokern::MsgRecord* record = geokern::findRecord(gTables[category], int32_t(number));
  // A table scanned from an earlier, longer source must not read past this one.
  if (!record || int64_t(record->offset) + record->length > size) {
    Free(source);
    return "";
  }
  char* text = geokern::decodedCopy(source, *record, AllocSafe);
  Free(source);
  CacheEntry* e = takeVictim();
  store(e, text, number << kNumberShift | category, tool);
  return e->text;
}

char* msgGetCopyMessage(MSGID id) { return dumpstr(msgGetMessage(id)); }

MSGID msgAddTempMessage(const char* text) { return addRunTime(text, kRunTimeCategory); }

MSGID msgAddExtMessage(const char* text) { return addRunTime(text, kRunTimeCategory | kMsgPinned); }

void msgFreeMessages(void) {
  if (gCache)
    for (int i = 0; i < kMsgCacheEntries; ++i)
      if (gCache[i].text && categoryOf(gCache[i].id) != kRunTimeCategory) {
        FreeSafe(gCache[i].text);
        gCache[i] = kEmptyEntry;
      }
  for (int category = 1; category <= kHostFileCount; ++category) geokern::releaseTable(&gTables[category]);
  forgetToolTable();
  gStarted = false;
}

bool msgScanMessageFile(int category) {
  if (category >= 1 && category <= kHostFileCount) return scanHostFile(category);
  if (category != kToolCategory) return false;
  int size = 0;
  char* source = toolSource(&size);
  const bool found = source != nullptr;
  Free(source);
  return found;
}
