// The direct reader's record index and field reader.
//
// Index: one pass over the records stores the offset of every D and P
// record under its sequence number.  A sequence number cannot exceed the
// number of records a file of that size holds (each record takes at least
// one byte), which bounds the vectors by the file's own size.
//
// Fields: a field runs to the parameter delimiter; the record delimiter
// ends the entity, as do the end of the file and a record that is not a P
// record (a file cut inside a parameter list ends there instead of reading
// past it).  A field that starts with a Hollerith count (iges_params.h) is
// a string of that many characters, which may hold either delimiter and
// continue on the next record.
#include "iges/direct/direct_records.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "iges/iges_file.h"
#include "iges/iges_params.h"
#include "kyrelplugin/entry.h"

namespace igesdirect {
namespace {

using iges::DirectoryField;
using iges::kDataColumns;
using iges::kLetterColumn;
using iges::kLineColumns;
using iges::kParameterColumns;
using iges::kPointerColumns;
using iges::kSequenceColumn;
using iges::kSequenceColumns;
namespace directory = iges::directory;

// Characters of the first line looked at for its end.
constexpr int kLineEndProbe = 256;

void setError(const std::string& text) { errSetStrError(text.c_str()); }

bool storeOffset(std::vector<int64_t>& index, long sequence, int64_t offset, int64_t limit) {
  if (sequence < 1 || sequence > limit) return false;
  if (size_t(sequence) > index.size()) index.resize(size_t(sequence), -1);
  index[size_t(sequence - 1)] = offset;
  return true;
}

int64_t lookup(const std::vector<int64_t>& index, long sequence) {
  if (sequence < 1 || size_t(sequence) > index.size()) return -1;
  return index[size_t(sequence - 1)];
}

// The progress display of one pass; its step may ask to stop.
class Progress {
 public:
  Progress(int message, int64_t total, int flag) {
    if (_KRUN_InitWait) _KRUN_InitWait(message, 1, int(std::min<int64_t>(total, INT_MAX)), flag);
  }
  ~Progress() {
    if (_KRUN_CloseWait) _KRUN_CloseWait();
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // True when the host asks to stop.
  bool step(int64_t position) {
    return _KRUN_DoWait && _KRUN_DoWait(int(std::min<int64_t>(position, INT_MAX))) != 0;
  }
};

}  // namespace

char sectionLetter(std::string_view record) {
  return record.size() > size_t(kLetterColumn) ? record[size_t(kLetterColumn)] : 0;
}

long fixedField(std::string_view record, int first, int width) {
  if (record.size() < size_t(first) + size_t(width)) {
    // A record cut short: its last field is what is left of it.
    if (record.size() <= size_t(first)) return -1;
    width = int(record.size()) - first;
  }
  long long value = 0;
  return iges::igesColumnInteger(record.data() + first, width, &value) ? long(value) : -1;
}

bool RecordFile::load(const char* path) {
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) {
    setError(std::string("IGES: cannot open ") + (path ? path : "(no path)") + ": " + std::strerror(errno));
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    setError(std::string("IGES: cannot read ") + path);
    return false;
  }
  bytes_ = text.str();
  return true;
}

void RecordFile::findLineEnd() {
  lineEnd_ = LineEnd::kFixed;
  const size_t probe = std::min(bytes_.size(), size_t(kLineEndProbe));
  for (size_t i = 0; i < probe; ++i) {
    const char c = bytes_[i];
    if (c != '\n' && c != '\r') continue;
    const char after = i + 1 < bytes_.size() ? bytes_[i + 1] : 0;
    if (c == '\n') lineEnd_ = after == '\r' ? LineEnd::kLfCr : LineEnd::kLf;
    else lineEnd_ = after == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
    return;
  }
}

bool RecordFile::record(int64_t offset, std::string_view& text, int64_t& next) const {
  text = {};
  if (offset < 0 || offset >= size()) return false;
  size_t i = size_t(offset);
  const size_t end = bytes_.size();
  if (lineEnd_ == LineEnd::kFixed) {
    const size_t stop = std::min(end, i + size_t(kLineColumns));
    text = std::string_view(bytes_).substr(i, std::min(stop - i, size_t(kRecordMax)));
    next = int64_t(stop);
    return true;
  }
  const bool lf = lineEnd_ == LineEnd::kLf || lineEnd_ == LineEnd::kLfCr;
  const char first = lf ? '\n' : '\r';
  const char second = lf ? '\r' : '\n';
  const bool pair = lineEnd_ == LineEnd::kLfCr || lineEnd_ == LineEnd::kCrLf;
  const void* found = std::memchr(bytes_.data() + i, first, end - i);
  const size_t stop = found ? size_t(static_cast<const char*>(found) - bytes_.data()) : end;
  text = std::string_view(bytes_).substr(i, std::min(stop - i, size_t(kRecordMax)));
  i = stop < end ? stop + 1 : end;
  if (pair && i < end && bytes_[i] == second) ++i;
  next = int64_t(i);
  return true;
}

IndexResult RecordFile::index() {
  findLineEnd();
  std::string_view text;
  int64_t next = 0;
  if (!record(0, text, next) || sectionLetter(text) != 'S') {
    setError("IGES: the first record is not a Start record");
    return IndexResult::kFailed;
  }
  // Every record takes at least one byte: no sequence number beyond this.
  const int64_t limit = size();
  Progress progress(pluginMessageId(0), size(), 1);
  int64_t globalOffset = -1;
  for (int64_t offset = 0; record(offset, text, next); offset = next) {
    if (progress.step(next)) return IndexResult::kCancelled;
    if (!text.empty() && text[0] == '\0') break;
    const char letter = sectionLetter(text);
    if (letter == 'T') break;
    const long sequence = fixedField(text, kSequenceColumn, kSequenceColumns);
    if (letter == 'D') {
      if (!storeOffset(directory_, sequence, offset, limit)) {
        setError("IGES: a Directory Entry record has no valid sequence number");
        return IndexResult::kFailed;
      }
      if (firstDirectory_ < 0) firstDirectory_ = offset;
      ++directoryRecords_;
    } else if (letter == 'P') {
      if (!storeOffset(parameters_, sequence, offset, limit)) {
        setError("IGES: a Parameter Data record has no valid sequence number");
        return IndexResult::kFailed;
      }
    } else if (letter == 'G' && globalOffset < 0) {
      globalOffset = offset;
    }
  }
  if (directoryRecords_ == 0 || parameters_.empty()) {
    setError("IGES: the file holds no Directory Entry or no Parameter Data");
    return IndexResult::kFailed;
  }
  if (globalOffset >= 0) readDelimiters(globalOffset);
  return IndexResult::kOk;
}

// "1H" and a character name a delimiter; anything else keeps the default.
void RecordFile::readDelimiters(int64_t globalOffset) {
  std::string_view text;
  int64_t next = 0;
  if (!record(globalOffset, text, next)) return;
  text = text.substr(0, kDataColumns);
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  // A delimiter is named by a Hollerith string of one character.
  auto named = [&](char& delimiter) {
    skipBlanks();
    int64_t count = 0;
    const char* chars = nullptr;
    if (i < text.size() && iges::igesHollerithCount(text.data() + i, &count, &chars) && count == 1 &&
        chars < text.data() + text.size()) {
      delimiter = *chars;
      i = size_t(chars - text.data()) + 1;
    }
  };
  named(parameterDelimiter_);
  skipBlanks();
  if (i < text.size() && text[i] == parameterDelimiter_) ++i;
  named(recordDelimiter_);
  if (recordDelimiter_ == parameterDelimiter_) recordDelimiter_ = ';';
}

int64_t RecordFile::directoryOffset(long sequence) const { return lookup(directory_, sequence); }
int64_t RecordFile::parameterOffset(long sequence) const { return lookup(parameters_, sequence); }

bool RecordFile::entryAt(int64_t offset, DirectoryEntry& out, int64_t& next) const {
  std::string_view first, second;
  if (!record(offset, first, next) || sectionLetter(first) != 'D') return false;
  if (!record(next, second, next) || sectionLetter(second) != 'D') return false;
  const std::string_view lines[] = {first, second};
  const auto field = [&](DirectoryField f) {
    return fixedField(lines[f.line], f.column(), iges::kDirectoryFieldWidth);
  };
  out.type = int(field(directory::kType));
  out.parameters = field(directory::kParameters);
  out.lineFont = int(field(directory::kLineFont));
  out.level = int(field(directory::kLevel));
  out.matrix = field(directory::kMatrix);
  out.sequence = fixedField(first, kSequenceColumn, kSequenceColumns);
  out.lineWeight = int(field(directory::kLineWeight));
  out.colour = int(field(directory::kColour));
  out.parameterLines = int(field(directory::kParameterLines));
  out.form = int(field(directory::kForm));
  return true;
}

bool RecordFile::entry(long sequence, DirectoryEntry& out) const {
  const int64_t offset = directoryOffset(sequence);
  int64_t next = 0;
  return offset >= 0 && entryAt(offset, out, next);
}

// ---- Fields ------------------------------------------------------------------------------

bool FieldCursor::start(const RecordFile& file, long parameterSequence) {
  file_ = &file;
  bad_ = false;
  truncated_ = false;
  text_.clear();
  at_ = 0;
  std::string_view record;
  int64_t offset = file.parameterOffset(parameterSequence);
  ended_ = offset < 0 || !file.record(offset, record, after_) || sectionLetter(record) != 'P';
  if (ended_) return false;
  const long owner = fixedField(record, kParameterColumns, kPointerColumns);
  for (;;) {
    text_.append(record.substr(0, kParameterColumns));
    offset = after_;
    int64_t next = 0;
    if (!file.record(offset, record, next) || sectionLetter(record) != 'P' ||
        fixedField(record, kParameterColumns, kPointerColumns) != owner)
      break;
    after_ = next;
  }
  return true;
}

int FieldCursor::take() {
  if (ended_) return -1;
  if (at_ < text_.size()) return static_cast<unsigned char>(text_[at_++]);
  ended_ = true;
  truncated_ = true;
  return -1;
}

std::string FieldCursor::igesDirectNextField() {
  std::string field;
  if (ended_) return field;
  while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  int64_t count = 0;
  const char* chars = nullptr;
  if (at_ < text_.size() && iges::igesHollerithCount(text_.c_str() + at_, &count, &chars)) {
    // The count's digits are taken, then as many characters as the entity
    // still holds: a string cut short by the entity's end is read so far.
    at_ = size_t(chars - text_.c_str());
    const size_t available = text_.size() - at_;
    const size_t n = size_t(std::min<int64_t>(count, int64_t(available)));
    field.assign(text_, at_, std::min(n, size_t(kFieldMax)));
    at_ += n;
    if (int64_t(n) < count) take();  // the entity ends inside the string
  }
  for (int c = take(); c >= 0; c = take()) {
    if (c == file_->recordDelimiter()) {
      ended_ = true;
      break;
    }
    if (c == file_->parameterDelimiter()) break;
    if (field.size() < size_t(kFieldMax)) field.push_back(char(c));
  }
  while (!field.empty() && field.back() == ' ') field.pop_back();
  return field;
}

long long FieldCursor::igesDirectInt() {
  const std::string field = igesDirectNextField();
  const char* p = field.c_str();
  while (*p == ' ') ++p;
  if (!*p) return -1;
  return std::strtoll(p, nullptr, 10);  // saturates at the 64-bit limits
}

void FieldCursor::igesDirectReal(double& out) {
  std::string field = igesDirectNextField();
  if (field.empty()) return;
  char* end = nullptr;
  const long double v = iges::igesParseReal(field.data(), &end);
  if (end == field.data()) return;
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
    bad_ = true;
    return;
  }
  out = double(v);
}

void FieldCursor::igesDirectReal(float& out) {
  double v = out;
  igesDirectReal(v);
  out = float(v);
}

int64_t FieldCursor::bytesLeft() const {
  if (ended_ || !file_) return 0;
  return int64_t(text_.size() - at_) + file_->size() - after_;
}

}  // namespace igesdirect
