// The IGES file reader: the line reader, the sections, the entity array,
// the conversion pass and the directory pointer lookup.
#include "iges/iges_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iges/entities/groups.h"
#include "iges/entities/matrices_views.h"
#include "iges/entities/trimmed.h"
#include "iges/iges_entity.h"
#include "iges/iges_messages.h"
#include "iges/iges_params.h"
#include "sgbridge/writer.h"

namespace iges {

IgesFileClass gIgesFileClass;
IgesFile gIgesFilePrototype;

namespace {

constexpr int kInitialEntities = 256;
// The section text starts with room for 288 characters.
constexpr size_t kInitialText = 288;
// Bytes looked at for a line end before the file is taken as records
// without line ends.
constexpr size_t kLineEndProbe = kLineColumns + 1;
// Digits of a possible pointer past this many are read but not counted.
constexpr long long kPointerClamp = 1LL << 40;

const char* const kPartName = "IGES_File";
const char* const kReading = "Reading:";
const char* const kConverting = "Converting:";

// The reader's module state: the last line and the section text.  The
// text keeps a zero before its first character (see iges_params.h).
struct LineState {
  IgesRecord record{kSectionNone, 0, 0, {}};
  bool haveRecord = false;
  std::string text = std::string(1, '\0');
};
LineState gLines;
IgesFile* gCurrent = nullptr;

[[noreturn]] void fail(int message, std::vector<std::string> arguments) {
  igesMessage(message, std::move(arguments));
  igesErrorExit(kExitMalformed);
}

std::string lineArg(long line) { return std::to_string(line); }

// Right-justified digits: the columns end with a digit and hold no sign.
bool parseColumns(const char* from, int width, unsigned long* out) {
  long long value = 0;
  if (!std::isdigit(static_cast<unsigned char>(from[width - 1])) || !igesColumnInteger(from, width, &value) ||
      value < 0)
    return false;
  const char* first = from;
  while (*first == ' ') ++first;
  if (!std::isdigit(static_cast<unsigned char>(*first))) return false;
  *out = static_cast<unsigned long>(value);
  return true;
}

// One raw line into buffer (line end removed, a CR before it too); its
// length, -1 at the end of the file.  kLineColumns + 1 means longer.
int rawLine(IgesFile* f, char* buffer, bool* lineEnd) {
  *lineEnd = false;
  if (f->fixedRecords) {
    const size_t n = std::fread(buffer, 1, kLineColumns, f->file);
    f->position += (long long)n;
    return n == 0 ? -1 : int(n);
  }
  int n = 0;
  int c;
  long long bytes = 0;
  while ((c = getc_unlocked(f->file)) != EOF && c != '\n') {
    ++bytes;
    if (n <= kLineColumns + 1) buffer[n++] = char(c);
  }
  f->position += bytes + (c == '\n');
  if (c == EOF && n == 0) return -1;
  *lineEnd = c == '\n';
  if (n > 0 && buffer[n - 1] == '\r') --n;
  return n > kLineColumns ? kLineColumns + 1 : n;
}

void decodeLine(const IgesFile* f, const char* line, IgesRecord* out) {
  std::memcpy(out->text, line, kDataColumns);
  out->text[kDataColumns] = '\0';
  out->pointer = 0;
  switch (line[kLetterColumn]) {
    case 'S': out->section = kSectionStart; break;
    case 'G': out->section = kSectionGlobal; break;
    case 'D': out->section = kSectionDirectory; break;
    case 'P':
      out->section = kSectionParameter;
      if (!parseColumns(line + kParameterColumns, kPointerColumns, &out->pointer) || out->pointer == 0)
        fail(kMsgSequence, {lineArg(f->line)});
      break;
    case 'T': out->section = kSectionTerminate; break;
    case 'B': fail(kMsgBinaryForm, {});
    case 'C': fail(kMsgCompressedForm, {});
    default:
      out->section = kSectionNone;
      fail(kMsgSectionLetter, {std::to_string(int(static_cast<unsigned char>(line[kLetterColumn]))), lineArg(f->line)});
  }
  if (!parseColumns(line + kSequenceColumn, kSequenceColumns, &out->sequence))
    fail(kMsgSequenceNumber, {lineArg(f->line)});
}

// The next line into the module's record (or the current one again).
const IgesRecord& igesReadRecord(IgesFile* f, bool again = false) {
  if (again) {
    igesAssert(gLines.haveRecord);
    return gLines.record;
  }
  ++f->line;
  char line[kLineColumns + 2];
  bool lineEnd = false;
  int n = rawLine(f, line, &lineEnd);
  if (n == 0 && lineEnd) n = rawLine(f, line, &lineEnd);  // one empty line is passed over
  // A last line cut short by the end of the file is a file cut short,
  // not a short line.
  if (n < 0 || (n < kLineColumns && !lineEnd)) fail(kMsgEndOfFile, {lineArg(f->line)});
  if (n < kLineColumns) fail(kMsgShortLine, {lineArg(f->line)});
  if (n > kLineColumns) fail(kMsgLongLine, {lineArg(f->line)});
  gLines.haveRecord = false;
  decodeLine(f, line, &gLines.record);
  gLines.haveRecord = true;
  if (!igesQuiet()) igesProgress(kReading, long(f->position), long(f->size));
  return gLines.record;
}

// Appends count characters of the line's text to the section text; the
// text, with its leading zero before it.
char* appendRecordText(const IgesRecord& line, int count, bool restart) {
  if (restart) gLines.text.resize(1);
  if (gLines.text.capacity() < kInitialText) gLines.text.reserve(kInitialText);
  gLines.text.append(line.text, size_t(count));
  return gLines.text.data() + 1;
}

// A new entity of the type, held by the file: the list grows before the
// entity is made, so that running out of memory leaves none outside it.
Entity* appendEntity(IgesFile* f, int type) {
  if (f->entityCount == f->entityCapacity) {
    const long capacity = f->entityCapacity ? f->entityCapacity * 2 : kInitialEntities;
    f->entities = static_cast<Entity**>(igesRealloc(f->entities, size_t(capacity) * sizeof(Entity*)));
    f->entityCapacity = capacity;
  }
  Entity* e = newEntityOfType(type);
  f->entities[f->entityCount++] = e;
  return e;
}

// The type of the entry: columns 1-8 of both lines alike, a number of an
// entity type; any other is a malformed value of the entry.
int parseDirectoryType(const IgesFile* f, const char* entry) {
  constexpr int kWidth = kDirectoryFieldWidth;
  const auto malformed = [f] { igesReportRange(kMalformed, "DE Record", f->line - 2, f->line - 1); };
  if (std::memcmp(entry + directory::kType.entryColumn(), entry + directory::kTypeAgain.entryColumn(), kWidth) != 0)
    malformed();
  char copy[kWidth + 1];
  std::memcpy(copy, entry + directory::kType.entryColumn(), kWidth);
  copy[kWidth] = '\0';
  char* end = nullptr;
  const long type = std::strtol(copy, &end, 10);
  if (end == copy || (*end != '\0' && *end != ' ') || type < 0 || type >= kEntityTypes) malformed();
  return int(type);
}

void readStart(IgesFile* f) {
  const IgesRecord* r = &igesReadRecord(f);
  for (; r->section == kSectionStart; r = &igesReadRecord(f)) ++f->startLines;
}

void readGlobal(IgesFile* f) {
  const IgesRecord* r = &igesReadRecord(f, true);
  const long first = f->line;
  char* text = appendRecordText(*r, 0, true);
  for (; r->section == kSectionGlobal; r = &igesReadRecord(f)) {
    text = appendRecordText(*r, kDataColumns, false);
    ++f->globalLines;
  }
  const long last = f->globalLines ? first + f->globalLines - 1 : first;
  char* cursor = text;
  const int status = parseParameter(fileClass(f).fields, &cursor, f, f);
  if (status != kArrayCut) igesReportRange(status, "Global Section", first, last);
}

// Marks the entity a directory pointer names (either sign), unless it is
// self.
void markNamed(IgesFile* f, const Entity* self, long long pointer) {
  if (pointer < 0) pointer = -pointer;
  if (pointer <= 0 || pointer % 2 == 0) return;
  const long long index = (pointer - 1) / 2;
  if (index < f->entityCount && f->entities[index] != self) f->entities[index]->named = true;
}

// Marks every entity that an integer of the parameter text could point
// at: a value between delimiters of digits alone (a sign allowed), with
// Hollerith strings skipped whole.  Counts and flags that look like
// pointers mark too many, never too few.
void markNamedInText(IgesFile* f, const Entity* self, const char* text) {
  const char delimiter = f->global.parameterDelimiter[0], end = f->global.recordDelimiter[0];
  const char* c = text;
  while (*c) {
    while (*c == ' ') ++c;
    const char* start = c;
    if (*c == '+' || *c == '-') ++c;
    const char* digits = c;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*c)) && value < kPointerClamp; ++c) value = value * 10 + (*c - '0');
    while (std::isdigit(static_cast<unsigned char>(*c))) ++c;
    int64_t count = 0;
    const char* chars = nullptr;
    if (start == digits && igesHollerithCount(digits, &count, &chars)) {
      // A Hollerith string: its characters may hold delimiters.
      c = chars;
      for (int64_t n = 0; n < count && *c; ++n) ++c;
    } else {
      while (*c == ' ') ++c;
      if (c > digits && (*c == delimiter || *c == end || !*c)) markNamed(f, self, *start == '-' ? -value : value);
    }
    while (*c && *c != delimiter && *c != end) ++c;
    if (*c) ++c;
  }
}

// Marks what the directories' matrix, view and colour fields name.
void markNamedByDirectories(IgesFile* f) {
  for (long i = 0; i < f->entityCount; ++i) {
    const Entity* e = f->entities[i];
    for (const long long pointer : {e->transformationMatrix, e->view, e->colour < 0 ? e->colour : 0})
      markNamed(f, e, pointer);
  }
}

void readDirectory(IgesFile* f) {
  const IgesRecord* r = &igesReadRecord(f, true);
  if (r->sequence != 1) fail(kMsgSequence, {lineArg(f->line)});
  if (r->section != kSectionDirectory) return;
  for (unsigned long i = 1;;) {
    appendRecordText(*r, kDataColumns, true);
    r = &igesReadRecord(f);
    if (r->section != kSectionDirectory) fail(kMsgDirectoryPair, {lineArg(f->line)});
    if (r->sequence != i + 1) fail(kMsgSequence, {lineArg(f->line)});
    const char* entry = appendRecordText(*r, kDataColumns, false);
    f->directoryLines += 2;
    Entity* e = appendEntity(f, parseDirectoryType(f, entry));
    readDirectoryEntry(e, entry);
    r = &igesReadRecord(f);
    if (r->section != kSectionDirectory) return;
    if (r->sequence != i + 2) fail(kMsgSequence, {lineArg(f->line)});
    i += 2;
  }
}

// The parameter text of pointer to its entity; dropped when the pointer
// names none.  A second text for an entity parses over the first, but not
// over a list it holds.
void handOver(IgesFile* f, unsigned long pointer, long first, long last) {
  const unsigned long index = (pointer - 1) / 2;
  if (pointer == 0 || index >= static_cast<unsigned long>(f->entityCount)) return;
  Entity* e = f->entities[index];
  if (entityHoldsList(e)) fail(kMsgSequence, {lineArg(first)});
  markNamedInText(f, e, gLines.text.data() + 1);
  char* cursor = gLines.text.data() + 1;
  igesReportRange(readParameters(e, &cursor), "Parameter Record", first, last);
}

void readParameterSection(IgesFile* f) {
  const IgesRecord* r = &igesReadRecord(f, true);
  unsigned long pointer = 0;
  long first = 0;
  for (; r->section == kSectionParameter; r = &igesReadRecord(f)) {
    if (r->pointer != pointer) {
      handOver(f, pointer, first, f->line - 1);
      appendRecordText(*r, kParameterColumns, true);
      pointer = r->pointer;
      first = f->line;
    } else {
      appendRecordText(*r, kParameterColumns, false);
    }
    ++f->parameterLines;
  }
  handOver(f, pointer, first, f->line - 1);
}

// True when the first bytes hold no line end: 80-byte records.
bool recordsWithoutLineEnds(FILE* file) {
  char probe[kLineEndProbe];
  const size_t n = std::fread(probe, 1, sizeof probe, file);
  std::rewind(file);
  return n == sizeof probe && !std::memchr(probe, '\n', n) && !std::memchr(probe, '\r', n);
}

void fileInit(IgesFile* self, const char* path, const char* text) {
  self->path = path;
  self->text = text;
}

void fileFinish(IgesFile*) {}

void closeFile(IgesFile* f) {
  if (f->file) std::fclose(f->file);
  f->file = nullptr;
}

int fileRead(IgesFile* f) {
  igesSetCurrentFile(f);
  try {
    f->file = std::fopen(f->path, "rb");
    if (!f->file) {
      igesMessage(kMsgCannotOpen, {f->path, std::strerror(errno)});
      igesErrorExit(kExitOpen);
    }
    struct stat st;
    f->size = fstat(fileno(f->file), &st) == 0 ? st.st_size : 0;
    f->fixedRecords = recordsWithoutLineEnds(f->file);
    readStart(f);
    readGlobal(f);
    readDirectory(f);
    markNamedByDirectories(f);
    readParameterSection(f);
    if (igesReadRecord(f, true).section != kSectionTerminate) fail(kMsgNoTerminate, {lineArg(f->line)});
  } catch (const IgesExit& e) {
    closeFile(f);
    igesSetCurrentFile(nullptr);
    return e.code;
  }
  igesProgress(kReading, long(f->size), long(f->size));
  closeFile(f);
  igesSetCurrentFile(nullptr);
  return 0;
}

int convertEntity(IgesFile* f, Entity* e, const float identity[16]) {
  const int status = entityClass(e).convert(e, identity, 1, nullptr, 0);
  if (status == 2) {
    igesMessage(kMsgConversionAbort, {entityClass(e).name, f->path, std::to_string(e->directoryPointer)});
    igesErrorExit(kExitAbort);
  }
  igesAssert(status == 0 || status == 1);
  return status;
}

// Counts an entity that converted to nothing where it is a solid-model or
// an annotation entity, for the notes on what the file left out; false for
// any other.
bool noteLeftOut(IgesFile* f, int type) {
  if (solidModelType(type)) {
    ++f->solidsLeftOut;
    return true;
  }
  if (!annotationType(type)) return false;
  ++f->annotationsLeftOut;
  f->annotationTypesLeftOut[type] = true;
  return true;
}

// What a drawing lists as its annotations lives in drawing space: the
// dimensions, notes and leaders, and the curves drawn on the sheet.  The
// physically dependent ones are reached through the drawing alone, which
// converts to nothing, so each is counted here once, however many
// drawings list it (an independent one is met at the top level).  A
// dimension's own note and leaders are its parts, not counted apart, as a
// solid's faces are not.  Views hold no entities of their own: their
// clipping planes bound the view.
void noteDrawingsLeftOut(IgesFile* f) {
  std::vector<bool> counted(size_t(f->entityCount), false);
  for (long i = 0; i < f->entityCount; ++i) {
    const Entity* e = f->entities[i];
    if (entityClass(e).typeNumber != kDrawingType || e->blankStatus != 0) continue;
    const auto* d = static_cast<const Drawing*>(e);
    for (int k = 0; d->annotations && k < d->annotationCount; ++k) {
      // A directory pointer is odd: anything else names no entry.
      const long long pointer = d->annotations[k];
      if (pointer % 2 == 0) continue;
      Entity* held = igesEntityByPointer(f, pointer);
      if (!held || held == e) continue;
      const size_t index = size_t(held->directoryPointer / 2);
      if (counted[index] || (held->subordinateSwitch & 1) == 0 || held->blankStatus != 0) continue;
      counted[index] = true;
      const int type = held->entityType;
      if (solidModelType(type)) f->unsupportedTypes[type] = true;
      if (!noteLeftOut(f, type) && type >= 0 && type < kEntityTypes) {
        ++f->drawingEntitiesLeftOut;
        f->drawingTypesLeftOut[type] = true;
      }
    }
  }
}

int fileConvert(IgesFile* f) {
  igesSetCurrentFile(f);
  try {
    float m[16];
    wrUnit(m);
    wrScale(m, igesUnitToHost(&f->global));
    igesWriteGlobalTags(f);
    wrBeginPart(kPartName);
    wrTransform(m);
    float identity[16];
    wrUnit(identity);
    std::vector<char> inner = prepareStructureConversion(f);
    markTrimmedSurfaceParts(f, inner);
    for (long i = 0; i < f->entityCount; ++i) {
      igesProgress(kConverting, i, f->entityCount);
      Entity* e = f->entities[i];
      // Physically dependent and blanked entities reach the scene only
      // through the entities that use them, and so do the members of
      // groups and the subfigure definitions.
      if ((e->subordinateSwitch & 1) != 0 || e->blankStatus != 0 || inner[size_t(i)]) continue;
      if (convertEntity(f, e, identity) == 0) ++f->convertedEntities;
      else noteLeftOut(f, e->entityType);
    }
    // A physically dependent entity that nothing names has lost its
    // parent: it is converted on its own rather than dropped, as readers
    // that follow the pointers take it.  What it uses is named by it.
    for (long i = 0; i < f->entityCount; ++i) {
      Entity* e = f->entities[i];
      if ((e->subordinateSwitch & 1) == 0 || e->blankStatus != 0 || e->named || inner[size_t(i)]) continue;
      if (convertEntity(f, e, identity) == 0) ++f->convertedEntities;
      else noteLeftOut(f, e->entityType);
    }
    noteDrawingsLeftOut(f);
    wrEndPart();
  } catch (const IgesExit& e) {
    igesSetCurrentFile(nullptr);
    return e.code;
  }
  igesProgress(kConverting, f->entityCount, f->entityCount);
  igesSetCurrentFile(nullptr);
  return 0;
}

Entity* entityByPointer(IgesFile* f, long long pointer) {
  igesAssert(pointer != 0);
  // 64 bits: the magnitude of the most negative int still fits.
  const unsigned long long index = (pointer < 0 ? 0ULL - static_cast<unsigned long long>(pointer)
                                                : static_cast<unsigned long long>(pointer)) / 2;
  return index < static_cast<unsigned long long>(f->entityCount) ? f->entities[index] : nullptr;
}

void fileDestroy(IgesObject* self) {
  auto* f = static_cast<IgesFile*>(self);
  freeParameterField(fileClass(f).fields, f, f);
  for (long i = 0; i < f->entityCount; ++i) igesDestroy(f->entities[i]);
  igesFree(f->entities);
  closeFile(f);
  if (gCurrent == f) gCurrent = nullptr;
  baseDestroy(f);
}

}  // namespace

bool igesColumnInteger(const char* from, int width, long long* out) {
  int i = 0;
  while (i < width && from[i] == ' ') ++i;
  const bool negative = i < width && from[i] == '-';
  if (i < width && (from[i] == '-' || from[i] == '+')) ++i;
  const int digits = i;
  long long value = 0;
  // At most the 8 columns of a field: no overflow.
  for (; i < width && std::isdigit(static_cast<unsigned char>(from[i])); ++i) value = value * 10 + (from[i] - '0');
  if (i == digits) return false;
  while (i < width && from[i] == ' ') ++i;
  if (i < width) return false;
  *out = negative ? -value : value;
  return true;
}

IgesFile* igesCurrentFile() { return gCurrent; }
void igesSetCurrentFile(IgesFile* file) { gCurrent = file; }

Entity* igesEntityByPointer(IgesFile* file, long long pointer) { return fileClass(file).entityByPointer(file, pointer); }

std::string igesSolidsOnly(const IgesFile* file) {
  if (file->convertedEntities > 0 || file->annotationsLeftOut > 0 || file->drawingEntitiesLeftOut > 0) return "";
  for (int type = 0; type < kEntityTypes; ++type)
    if (entityTypeReported(file, type) && !solidModelType(type)) return "";
  // The solids' parts are met through the solids or on their own: a face
  // whose loops name it by chance is never met, and still all there is.
  std::vector<bool> held(kEntityTypes, false);
  for (long i = 0; i < file->entityCount; ++i) {
    const int type = file->entities[i]->entityType;
    if (type >= 0 && type < kEntityTypes) held[size_t(type)] = true;
  }
  std::string types;
  int kinds = 0;
  for (int type = 0; type < kEntityTypes; ++type)
    if (held[size_t(type)] && solidModelType(type)) types += (kinds++ ? ", " : "") + std::to_string(type);
  if (kinds == 0) return "";
  return "it holds only solid-model entities (type" + std::string(kinds > 1 ? "s " : " ") + types +
         "), which are not imported";
}

namespace {

// "2 solid-model entities (types 186, 514), which are not imported": the
// count, the kind (one and many), the types marked in types.
std::string countedNote(long count, const char* one, const char* many, const bool* types) {
  std::string listed;
  int kinds = 0;
  for (int type = 0; type < kEntityTypes; ++type)
    if (types[type]) listed += (kinds++ ? ", " : "") + std::to_string(type);
  return std::to_string(count) + " " + (count == 1 ? one : many) + " (type" + (kinds > 1 ? "s " : " ") + listed +
         (count == 1 ? "), which is not imported" : "), which are not imported");
}

std::string solidsNote(const IgesFile* file) {
  if (file->solidsLeftOut == 0) return "";
  bool types[kEntityTypes] = {};
  for (int type = 0; type < kEntityTypes; ++type)
    types[type] = entityTypeReported(file, type) && solidModelType(type);
  return countedNote(file->solidsLeftOut, "solid-model entity", "solid-model entities", types);
}

// "123 annotation entities (types 202, 212), which are not imported":
// top-level or held by a drawing.
std::string annotationsNote(const IgesFile* file) {
  if (file->annotationsLeftOut == 0) return "";
  return countedNote(file->annotationsLeftOut, "annotation entity", "annotation entities",
                     file->annotationTypesLeftOut);
}

// "1 entity a drawing holds (type 110), which is not imported": the other
// dependent entities drawings hold.
std::string drawingEntitiesNote(const IgesFile* file) {
  if (file->drawingEntitiesLeftOut == 0) return "";
  return countedNote(file->drawingEntitiesLeftOut, "entity a drawing holds", "entities drawings hold",
                     file->drawingTypesLeftOut);
}

}  // namespace

std::vector<std::string> igesLeftOut(const IgesFile* file) {
  std::vector<std::string> notes;
  for (std::string note : {solidsNote(file), annotationsNote(file), drawingEntitiesNote(file)})
    if (!note.empty()) notes.push_back(std::move(note));
  return notes;
}

bool igesOnlyLeftOut(const IgesFile* file) {
  if (file->convertedEntities > 0) return false;
  for (int type = 0; type < kEntityTypes; ++type)
    if (entityTypeReported(file, type) && !solidModelType(type) && !annotationType(type)) return false;
  return file->solidsLeftOut + file->annotationsLeftOut + file->drawingEntitiesLeftOut > 0;
}

void registerFileClass() {
  static_cast<ClassDescriptor&>(gIgesFileClass) = gBaseClassDescriptor;
  gIgesFilePrototype = IgesFile{};
  gIgesFilePrototype.descriptor = &gIgesFileClass;
  gIgesFilePrototype.global = globalDefaults();
  gIgesFileClass.instanceSize = sizeof(IgesFile);
  gIgesFileClass.name = "IGES File";
  gIgesFileClass.destroy = fileDestroy;
  gIgesFileClass.fields = newGlobalLayout(memberOffset(&IgesFile::global));
  gIgesFileClass.init = fileInit;
  gIgesFileClass.finish = fileFinish;
  gIgesFileClass.read = fileRead;
  gIgesFileClass.convert = fileConvert;
  gIgesFileClass.entityByPointer = entityByPointer;
}

}  // namespace iges
