// Catalogue list files: the older form (";" then one model name a line) and
// the newer one ("#CATLIS", "#VERS n", then entries).
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/strutil.h"
#include "geokern/window.h"
#include "bounded_array.h"

namespace {

constexpr char kOldFormMark = ';';
constexpr char kNewFormHead[] = "#CATLIS";
constexpr char kVersionHead[] = "#VERS ";
constexpr int kNewestVersion = 1;
// Older lists name models without their extension.
constexpr char kOldFormSuffix[] = ".j3d";
constexpr char kHttpMark[] = "@http://";
// The window's catalogue kind 1 lists models, any other materials.
constexpr int kCatalogueModels = 1;
constexpr char kModelList[] = "CAT.LIS";
constexpr char kMaterialList[] = "MAT.LIS";

bool startsWith(const char* text, const char* head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

// The version of a "#VERS n" line, or -1.
int versionOf(const char* line) {
  if (!line || !startsWith(line, kVersionHead)) return -1;
  const char* digits = line + std::strlen(kVersionHead);
  const char* end = digits + std::strspn(digits, "0123456789");
  int version = -1;
  // A number too large for int is consumed up to end but leaves version at -1, so it fails like a
  // missing one. Text after the digits is ignored.
  if (std::from_chars(digits, end, version).ptr != end || end == digits) return -1;
  return version;
}

// The items read so far; one line more than kCatListMaxItems marks the
// list as too long.
class ItemList {
 public:
  geokern::BoundedArray<CATLIST_ITEM> items{size_t(kCatListMaxItems)};
  bool tooLong = false;

  // Adds one entry, or only sets tooLong when the array is full; the reading loop then stops.
  void add(int kind, const char* text, size_t length, const char* suffix = "") {
    CATLIST_ITEM* item = items.append();
    if (!item) {
      tooLong = true;
      return;
    }
    item->kind = kind;
    const size_t suffixLength = std::strlen(suffix);
    // The suffix and the terminator get their room first, so a long name loses its own tail and
    // never the extension. With ".j3d" the name may take sizeof item->text - 5 characters.
    const size_t room = sizeof item->text - 1 - suffixLength;
    const size_t kept = length < room ? length : room;
    std::memcpy(item->text, text, kept);
    std::memcpy(item->text + kept, suffix, suffixLength + 1);
  }
};
static_assert(uint64_t(kCatListMaxItems) * sizeof(CATLIST_ITEM) <= uint64_t(INT_MAX), "the item block fits Realloc");

void addOldFormLine(ItemList& list, const char* line, size_t length) {
  if (length == 0) list.add(kCatListEmpty, line, 0);
  else list.add(kCatListPlain, line, length, kOldFormSuffix);
}

void addNewFormLine(ItemList& list, const char* line, size_t length) {
  if (length == 0) list.add(kCatListEmpty, line, 0);
  else if (line[0] != '@') list.add(kCatListPlain, line, length);
  else list.add(startsWith(line, kHttpMark) ? kCatListHttp : kCatListAt, line + 1, length - 1);
}

// The first entry line, or null for text of neither form (or without entries).
const char* firstEntry(const char* text, bool* oldForm) {
  *oldForm = text[0] == kOldFormMark;
  // The rest of the marker line is skipped; entries begin on the line after it.
  if (*oldForm) return rsrcGotoNextLine(text);
  if (!startsWith(text, kNewFormHead)) return nullptr;
  const char* versionLine = rsrcGotoNextLine(text);
  const int version = versionOf(versionLine);
  if (version < 0 || version > kNewestVersion) return nullptr;
  return rsrcGotoNextLine(versionLine);
}

}  // namespace

CATLIST_ITEM* memGetCatListContent(const char* text, int length, int* count) {
  *count = 0;
  if (!text || length <= 0) return nullptr;
  char* copy = static_cast<char*>(Alloc(1, length + 1));
  std::memcpy(copy, text, size_t(length));
  bool oldForm = false;
  ItemList list;
  // A null line ends the loop, whether firstEntry refused the text or the last line was passed. An
  // unrecognised text thus gives null and a count of 0.
  for (const char* line = firstEntry(copy, &oldForm); line && !list.tooLong; line = rsrcGotoNextLine(line)) {
    const size_t lineLength = std::strcspn(line, "\r\n");
    if (oldForm) addOldFormLine(list, line, lineLength);
    else addNewFormLine(list, line, lineLength);
  }
  // The items hold their own copies of the text, so the working copy can go before they are
  // returned.
  Free(copy);
  // A list over the limit is refused whole: count stays 0 and the destructor of list frees the
  // items.
  if (list.tooLong) {
    char text[96];
    std::snprintf(text, sizeof text, "catalogue list of more than %d entries", kCatListMaxItems);
    errSetStrError(text);
    return nullptr;
  }
  *count = int(list.items.size());
  // The count is taken before this call because release resets the size. The caller owns the
  // block, which is null for a list without entries.
  return list.items.release();
}

int dirRestoreCatalogWD(void) {
  if (!gWindow || !gWindow->catalogue) return -1;
  auto* catalogue = static_cast<CATALOGUE*>(gWindow->catalogue);
  // A nonzero state counts as success without touching the working directory.
  if (catalogue->state != 0) return 0;
  if (catalogue->directory && chdir(catalogue->directory) == 0) return 0;
  garbyEnterSafe();
  // The fallback is only recorded here, not entered: this call still returns -1, and a later one
  // tries the new directory.
  catalogue->directory = dumpstr(VOSTPATH);
  garbyGoOutSafe();
  return -1;
}

CATLIST_ITEM* ioGetCatListContent(int* count) {
  *count = 0;
  if (!gWindow) return nullptr;
  const char* name = gWindow->catalogueKind == kCatalogueModels ? kModelList : kMaterialList;
  const long size = ioGetFileSize(name);
  // Keeping size below INT_MAX lets memGetCatListContent add one to the length within int.
  char* text = size > 0 && size < INT_MAX ? ioGetFileContent(name) : nullptr;
  if (!text) return nullptr;
  CATLIST_ITEM* items = memGetCatListContent(text, int(size), count);
  Free(text);
  return items;
}
