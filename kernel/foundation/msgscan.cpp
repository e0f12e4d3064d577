// Message files: the record scanner, the escape decoder, the language codes
// and the message tables read from files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "bounded_array.h"
#include "messages_internal.h"

namespace {

// Turns message files into sorted record tables and decoded strings. Scanner walks the source and
// notes the number, offset and length of records in the current language or in US;
// scanMessageSource sorts these, keeps one per number and hands over a table that findRecord
// searches by bisection. The table holds offsets, not text, so the source must stay alive until
// decodedCopy has expanded the escapes. msgrefLoad runs the whole path, then drops source and
// table and leaves a MSGREF with its own strings.
constexpr const char* kLanguageCodes[kMsgLanguages] = {"US", "FR", "SP", "KJ"};
constexpr int kFallbackLanguage = 0;
constexpr int kMaxNumberDigits = 8;
constexpr int kLanguageCodeLength = 2;
// Language index of a record the current language does not use.
constexpr int kSkipped = -1;

struct Scanned {
  geokern::MsgRecord record;
  bool current;  // in the current language (not the fallback)
};

// A record reads @@%number@@code@@text@@. In "@@%12@@US@@Hello@@" the number starts at byte 3, the
// code at 7 and the text at 11, so the record is {12, 11, 5} and the search resumes at 18. The
// closing @@ is consumed, so the next record needs its own opening pair.
class Scanner {
 public:
  Scanner(const char* source, size_t size, int language)
      : s_(source), size_(size), language_(language) {}

  // Runs the state machine over the whole source, or until it holds more
  // than kMsgMaxRecords records.
  void run() {
    int ats = 0;
    size_t i = 0;
    while (more(i) && !tooMany_) {
      const char c = s_[i++];
      if (c == '@') {
        ++ats;
      } else if (c == '%' && ats >= 2) {
        // The count restarts here because the marks before this "%" must not also open a later
        // record.
        ats = 0;
        i = record(i);
      } else {
        ats = 0;
      }
    }
  }
  Scanned* found() const { return found_.data(); }
  int count() const { return int(found_.size()); }
  bool tooMany() const { return tooMany_; }

 private:
  // A zero byte ends the source even when size reaches further.
  bool more(size_t i) const { return i < size_ && s_[i] != '\0'; }
  bool at(size_t i, char c) const { return more(i) && s_[i] == c; }

  // Reads the record whose number starts at i; returns where searching
  // resumes.  A malformed field drops the record at the byte that broke it.
  size_t record(size_t i) {
    int32_t number = 0;
    int digits = 0;
    for (; more(i) && s_[i] != '@'; ++i, ++digits) {
      // A ninth digit drops the record, which keeps number at 99999999 or less, well inside
      // int32_t.
      if (s_[i] < '0' || s_[i] > '9' || digits == kMaxNumberDigits) return i;
      number = number * 10 + (s_[i] - '0');
    }
    if (digits == 0 || !at(i, '@')) return i;
    if (!at(++i, '@')) return i;
    const size_t code = ++i;
    // The length test stops a missing "@" from dragging the loop through the rest of the file; a
    // code of three letters passes the loop and is refused just below.
    for (; more(i) && s_[i] != '@'; ++i)
      if (i - code > kLanguageCodeLength) return i;
    if (i - code != kLanguageCodeLength || !at(i, '@')) return i;
    if (!at(++i, '@')) return i;
    const size_t text = ++i;
    while (more(i) && !(s_[i] == '@' && at(i + 1, '@'))) ++i;
    if (!more(i)) return i;  // unterminated: no record
    const int language = languageOf(s_ + code);
    // A record in another language is not stored, yet the search still resumes after its text, so
    // nothing inside that text is taken for a record.
    if (language != kSkipped) add({number, int32_t(text), int32_t(i - text)}, language == language_);
    return i + 2;
  }

  int languageOf(const char* code) const {
    // The current language is tried first, so when it is US itself its records count as current
    // and not as fallback.
    if (std::strncmp(code, kLanguageCodes[language_], kLanguageCodeLength) == 0) return language_;
    if (std::strncmp(code, kLanguageCodes[kFallbackLanguage], kLanguageCodeLength) == 0) return kFallbackLanguage;
    return kSkipped;
  }

  void add(const geokern::MsgRecord& r, bool current) {
    Scanned* slot = found_.append();
    if (slot) *slot = {r, current};
    else tooMany_ = true;
  }

  const char* s_;
  size_t size_;
  int language_;
  geokern::BoundedArray<Scanned> found_{size_t(kMsgMaxRecords)};
  bool tooMany_ = false;
};
static_assert(uint64_t(kMsgMaxRecords) * sizeof(Scanned) <= uint64_t(INT32_MAX), "the record block fits Realloc");

// The accented letter of an escape mark before a letter, or 0.
unsigned char accented(unsigned char mark, unsigned char letter) {
  struct Row {
    unsigned char mark;
    const char* letters;
    const char* results;
  };
  static constexpr Row kRows[] = {
      {'\'', "aeiouy", "\xE1\xE9\xED\xF3\xFA\xFD"},
      {'^', "aeiou", "\xE2\xEA\xEE\xF4\xFB"},
      {'`', "aeiou", "\xE0\xE8\xEC\xF2\xF9"},
      {'~', "ano", "\xE3\xF1\xF5"},
      {0xA8, "aeiouy", "\xE4\xEB\xEF\xF6\xFC\xFF"},
  };
  for (const Row& row : kRows) {
    if (row.mark != mark) continue;
    // strchr also finds the terminator, so a zero letter is kept away from it. For '~' and 'n' the
    // hit is at index 1, which picks 0xF1; letters and results must therefore stay the same length
    // and in the same order.
    const char* hit = letter ? std::strchr(row.letters, letter) : nullptr;
    return hit ? static_cast<unsigned char>(row.results[hit - row.letters]) : 0;
  }
  return 0;
}

bool isAccentMark(unsigned char c) { return c == '\'' || c == '^' || c == '`' || c == '~' || c == 0xA8; }

}  // namespace

namespace geokern {

// Returns false without touching the table when the arguments are bad, no usable record is found
// or there are too many. On success the old records are freed, so the table passed in must be
// initialised.
bool scanMessageSource(const char* source, size_t size, int language, MsgTable* table) {
  if (!source || language < 0 || language >= kMsgLanguages) return false;
  // Offsets are 32-bit: a longer source is read up to that length.
  if (size > size_t(INT32_MAX)) size = INT32_MAX;
  Scanner scanner(source, size, language);
  scanner.run();
  if (scanner.tooMany()) {
    char text[96];
    std::snprintf(text, sizeof text, "message file of more than %d records", kMsgMaxRecords);
    errSetStrError(text);
    return false;
  }
  Scanned* found = scanner.found();
  const int count = scanner.count();
  if (count == 0) return false;
  // Stable: among records of one number the current language comes last,
  // and so does the later of two records in the same language.
  std::stable_sort(found, found + count, [](const Scanned& a, const Scanned& b) {
    if (a.record.number != b.record.number) return a.record.number < b.record.number;
    return !a.current && b.current;
  });
  // The last entry of each run of equal numbers is the one to keep. The runs are counted first so
  // that the block is allocated at its exact size.
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (i + 1 == count || found[i + 1].record.number != found[i].record.number) ++kept;
  MsgTable fresh;
  fresh.records = static_cast<MsgRecord*>(AllocSafe(kept, int(sizeof(MsgRecord))));
  for (int i = 0; i < count; ++i)
    if (i + 1 == count || found[i + 1].record.number != found[i].record.number)
      fresh.records[fresh.count++] = found[i].record;
  // The old table is released only now, when the new one is complete.
  releaseTable(table);
  *table = fresh;
  return true;
}

void releaseTable(MsgTable* table) {
  FreeSafe(table->records);
  *table = MsgTable{};
}

const MsgRecord* findRecord(const MsgTable& table, int32_t number) {
  const MsgRecord* begin = table.records;
  const MsgRecord* end = begin + table.count;
  // Needs the ascending numbers that scanMessageSource leaves; in an empty table begin equals end
  // and the result is null.
  const MsgRecord* hit = std::lower_bound(begin, end, number,
                                          [](const MsgRecord& r, int32_t n) { return r.number < n; });
  return hit != end && hit->number == number ? hit : nullptr;
}

// No branch writes more bytes than it reads, so length + 1 bytes are enough for out, terminator
// included. The three bytes \~n become one.
size_t decodeMessageText(const char* text, size_t length, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  size_t o = 0;
  size_t i = 0;
  while (i < length) {
    // A backslash that is the last byte has nothing to escape and is copied as it stands.
    if (in[i] != '\\' || i + 1 == length) {
      out[o++] = char(in[i++]);
      continue;
    }
    const unsigned char next = in[i + 1];
    if (next == '&' || next == 'n') {
      out[o++] = next == 'n' ? '\n' : '&';
      i += 2;
    } else if (isAccentMark(next) && i + 2 < length) {
      const unsigned char letter = accented(next, in[i + 2]);
      // A mark that does not fit its letter is dropped with the backslash: \~x gives x.
      out[o++] = char(letter ? letter : in[i + 2]);
      i += 3;
    } else {
      // An unknown pair, or a mark cut by the end of the text: kept as is.
      out[o++] = char(in[i++]);
      // The second byte is copied along with the first, so in two backslashes followed by n the
      // second one does not start an escape.
      out[o++] = char(in[i++]);
    }
  }
  out[o] = '\0';
  return o;
}

char* decodedCopy(const char* source, const MsgRecord& record, void* (*allocate)(int count, int size)) {
  char* text = static_cast<char*>(allocate(1, record.length + 1));
  decodeMessageText(source + record.offset, size_t(record.length), text);
  return text;
}

}  // namespace geokern

// An unknown or null code gives 0, the same answer as "US"; the comparison is exact and case
// counts.
int getLangageCodeNumber(const char* code) {
  if (!code) return 0;
  for (int i = 0; i < kMsgLanguages; ++i)
    if (std::strcmp(kLanguageCodes[i], code) == 0) return i;
  return 0;
}

const char* getLangageCodeName(int index) {
  return index >= 0 && index < kMsgLanguages ? kLanguageCodes[index] : kLanguageCodes[kFallbackLanguage];
}

MSGREF* msgrefLoad(const char* path) {
  char* source = ioGetFileContent(path);
  if (!source) return nullptr;
  geokern::MsgTable table;
  if (!geokern::scanMessageSource(source, std::strlen(source), geokern::currentLanguage(), &table)) {
    Free(source);
    return nullptr;
  }
  MSGREF* ref = static_cast<MSGREF*>(Alloc(1, sizeof(MSGREF)));
  ref->count = table.count;
  ref->texts = static_cast<ARRAY>(Alloc(table.count + 1, sizeof(void*)));
  // The texts are in order of record number but are indexed by position: records 10, 20 and 40
  // become 0, 1 and 2.
  for (int i = 0; i < table.count; ++i) ref->texts[i] = geokern::decodedCopy(source, table.records[i], Alloc);
  geokern::releaseTable(&table);
  Free(source);
  return ref;
}

// The string belongs to ref and is gone after msgrefRelease; a null ref or an index out of range
// gives an empty string.
const char* msgrefGet(MSGREF* ref, int index) {
  if (!ref || index < 0 || index >= ref->count) return "";
  return static_cast<const char*>(ref->texts[index]);
}

void msgrefRelease(MSGREF* ref) {
  if (!ref) return;
  FreeDblArray(ref->texts, ref->count);
  Free(ref);
}
