// The direct IGES reader's view of the file: the bytes, the record layout
// found on the first line, an index from sequence numbers to record
// offsets, the directory entries, and the free-format field reader of the
// Parameter Data.
//
// The whole file is held in memory and indexed by 64-bit offsets, one
// vector per section; nothing is written anywhere.  A field cursor is a
// plain value: a nested entity reads with a cursor of its own, so the
// referencing entity's position survives it.
//
// The record geometry, the fixed-column integers and the Hollerith counts
// are the IGES file reader's (iges_file.h, iges_params.h); what is this
// reader's own is its wider choice of line ends and its leniency: a cut or
// overlong record is read as far as it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace igesdirect {

// Characters of one record kept; longer records are cut.
constexpr int kRecordMax = 257;
// Characters of one field kept; the rest of a longer field is skipped.
constexpr int kFieldMax = 320;

// How records end, from the first line: a line feed, a line feed and a
// carriage return, a carriage return, a carriage return and a line feed,
// or nothing (80-byte records back to back).
enum class LineEnd { kLf = 0, kLfCr = 10, kCr = 1, kCrLf = 11, kFixed = 99 };

enum class IndexResult { kOk, kFailed, kCancelled };

// The fields of one directory entry (its two records); a blank field is -1.
struct DirectoryEntry {
  long sequence = -1;
  int type = -1;
  long parameters = -1;  // Parameter Data pointer
  int lineFont = -1;
  int level = -1;
  long matrix = -1;  // transformation matrix pointer
  int lineWeight = -1;
  int colour = -1;
  int parameterLines = -1;
  int form = -1;
};

class RecordFile {
 public:
  // Reads the file; false with the last error set when it cannot be read.
  bool load(const char* path);
  // Sets the line-end code, indexes the D and P records, reads the Global
  // delimiters.  Fails when the first record is not a Start record, a D or
  // P sequence number is below 1 or beyond what a file of this size can
  // hold, or no D or no P record was found (last error set); cancelled
  // when the progress display's step answers non-zero.
  IndexResult index();

  // The record at offset (at most kRecordMax characters, a view into the
  // file's bytes) and the offset after it; false at or past the end of the
  // file.
  bool record(int64_t offset, std::string_view& text, int64_t& next) const;
  // The offset of the D or P record of that sequence number; -1 when the
  // file has none.
  int64_t directoryOffset(long sequence) const;
  int64_t parameterOffset(long sequence) const;
  // The entry whose first D record has that sequence number; false when
  // there is none or its second record is missing.
  bool entry(long sequence, DirectoryEntry& out) const;
  // Decodes the entry whose first record is at offset; *next after its
  // second record.
  bool entryAt(int64_t offset, DirectoryEntry& out, int64_t& next) const;

  int64_t size() const { return int64_t(bytes_.size()); }
  int64_t firstDirectory() const { return firstDirectory_; }
  long directoryRecords() const { return directoryRecords_; }
  char parameterDelimiter() const { return parameterDelimiter_; }
  char recordDelimiter() const { return recordDelimiter_; }
  LineEnd lineEnd() const { return lineEnd_; }

 private:
  void findLineEnd();
  void readDelimiters(int64_t globalOffset);

  std::string bytes_;
  LineEnd lineEnd_ = LineEnd::kLf;
  std::vector<int64_t> directory_;   // by sequence - 1; -1 where none
  std::vector<int64_t> parameters_;  // by sequence - 1; -1 where none
  int64_t firstDirectory_ = -1;
  long directoryRecords_ = 0;
  char parameterDelimiter_ = ',';
  char recordDelimiter_ = ';';
};

// The letter in column 73 of a record, or 0 when the record is shorter.
char sectionLetter(std::string_view record);
// The integer of columns [first, first + width) of a record; -1 when blank,
// not a number or beyond the record.
long fixedField(std::string_view record, int first, int width);

// The position of the field reader inside one entity's Parameter Data: the
// data columns of the entity's P records, gathered at the start as the
// IGES file reader gathers them.
class FieldCursor {
 public:
  FieldCursor() = default;
  // At the start of the Parameter Data record of that sequence number;
  // false when the file has none.
  bool start(const RecordFile& file, long parameterSequence);

  // The next field's text (a Hollerith string without its count, cut
  // short when the entity ends inside it); empty for an empty field and
  // once the entity has ended: its record delimiter, the end of the file,
  // a record that is not a P record, or a P record of another entity
  // (another pointer in columns 65 to 72), so that no entity reads on
  // through the records of the entities after it.
  std::string igesDirectNextField();
  // The next field as an integer: -1 when empty; values beyond 64 bits
  // saturate.
  long long igesDirectInt();
  // The next field as a real; an empty field leaves out unchanged.  A
  // value no float holds marks the cursor bad.
  void igesDirectReal(double& out);
  void igesDirectReal(float& out);
  // Three reals.
  template <class P>
  void igesDirectPoint(P& out) {
    igesDirectReal(out.x);
    igesDirectReal(out.y);
    igesDirectReal(out.z);
  }

  // Bytes of the file from the cursor on: no list of values can be longer.
  int64_t bytesLeft() const;
  bool ended() const { return ended_; }
  // The entity ended at the end of the file or at a record that is not a
  // P record, before its record delimiter: the file is cut inside it.
  bool truncated() const { return truncated_; }
  // A real read so far was not finite or beyond float range.
  bool bad() const { return bad_; }

 private:
  int take();  // the next character of the entity, -1 at its end

  const RecordFile* file_ = nullptr;
  std::string text_;     // the entity's data columns, ended by a zero
  size_t at_ = 0;        // the next character of text_
  int64_t after_ = 0;    // the file offset after the entity's last record
  bool ended_ = true;
  bool bad_ = false;
  bool truncated_ = false;
};

}  // namespace igesdirect
