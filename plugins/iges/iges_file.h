// The "IGES File" class: reads one IGES file in the fixed-line ASCII form
// section by section (Start skipped, Global parsed, one entity per
// directory entry, each entity's parameter text handed to it, Terminate
// checked), converts it into the scene writer's open product and answers
// the entities' directory pointers.
//
// Lines are 80 columns ended by LF or CR LF; a file whose first 81 bytes
// hold no line end is read as 80-byte records without line ends.  Every
// fault reports its message and takes the error exit (iges_messages.h),
// which during an import throws: the object must then be destroyed, which
// frees everything read so far and closes the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "iges/iges_class.h"
#include "iges/iges_entity.h"
#include "iges/iges_global.h"

namespace iges {

struct Entity;
struct Record;

// Section codes of a line.
constexpr int kSectionNone = -1;
constexpr int kSectionStart = 1;
constexpr int kSectionGlobal = 2;
constexpr int kSectionDirectory = 3;
constexpr int kSectionParameter = 4;
constexpr int kSectionTerminate = 5;

// Columns of a line: the data, then the section letter, then the sequence
// number.  A P line's directory pointer fills the columns between its
// parameters and the letter.
constexpr int kLineColumns = 80;
constexpr int kDataColumns = 72;
constexpr int kParameterColumns = 64;
constexpr int kLetterColumn = kDataColumns;
constexpr int kSequenceColumn = kLetterColumn + 1;
constexpr int kSequenceColumns = kLineColumns - kSequenceColumn;
constexpr int kPointerColumns = kDataColumns - kParameterColumns;

// The directory entry: two D lines of nine fields of kDirectoryFieldWidth
// columns each in their data columns.
constexpr int kDirectoryRecords = 2;
constexpr int kDirectoryFieldWidth = 8;
constexpr int kDirectoryFields = kDataColumns / kDirectoryFieldWidth;  // per line
struct DirectoryField {
  int line;   // 0 or 1
  int index;  // 0 to 8 along the line
  // Its first column within its line.
  constexpr int column() const { return index * kDirectoryFieldWidth; }
  // Its first column in the two lines' data columns laid end to end.
  constexpr int entryColumn() const { return line * kDataColumns + column(); }
};
namespace directory {
// Line 1.
constexpr DirectoryField kType{0, 0}, kParameters{0, 1}, kStructure{0, 2}, kLineFont{0, 3}, kLevel{0, 4},
    kView{0, 5}, kMatrix{0, 6}, kLabelDisplay{0, 7}, kStatus{0, 8};
// Line 2; its first field repeats the type, its sixth and seventh are
// reserved.
constexpr DirectoryField kTypeAgain{1, 0}, kLineWeight{1, 1}, kColour{1, 2}, kParameterLines{1, 3}, kForm{1, 4},
    kLabel{1, 7}, kSubscript{1, 8};
// The status number's digits, two for each of blank status, subordinate
// switch, use flag and hierarchy, in that order from the left.
constexpr int kStatusDigits = 100;
constexpr int kBlankDivisor = kStatusDigits * kStatusDigits * kStatusDigits;
constexpr int kSubordinateDivisor = kStatusDigits * kStatusDigits;
constexpr int kUseDivisor = kStatusDigits;
}  // namespace directory

// The integer of a fixed-column field of width columns at from: blanks,
// an optional sign, digits, blanks.  False, out unchanged, when the field
// is blank or holds anything else.  Columns are read as they are: width
// must not exceed the record (every field of a record is 8 columns or
// less, so the value cannot overflow).
bool igesColumnInteger(const char* from, int width, long long* out);

// The last line read.
struct IgesRecord {
  int section;
  unsigned long sequence;
  unsigned long pointer;  // P lines only: the directory pointer of the entity
  char text[kDataColumns + 1];
};

struct IgesFile;

// The class's descriptor entries after the common four.
struct IgesFileClass : ClassDescriptor {
  Record* fields;  // the Global layout
  void (*init)(IgesFile* self, const char* path, const char* text);
  void (*finish)(IgesFile* self);
  int (*read)(IgesFile* self);
  int (*convert)(IgesFile* self);
  Entity* (*entityByPointer)(IgesFile* self, long long pointer);
};

struct IgesFile : IgesObject {
  const char* path;  // not owned
  const char* text;  // not owned
  FILE* file;        // open while reading
  long long size;    // bytes, the progress total
  long long position;  // bytes read so far
  long line;         // lines read so far
  long startLines, globalLines, directoryLines, parameterLines;
  GlobalSection global;
  long entityCount;
  long entityCapacity;
  Entity** entities;  // directory order, owned
  bool fixedRecords;  // 80-byte records without line ends
  long convertedEntities;  // top-level entities whose conversion wrote something
  long solidsLeftOut;      // top-level solid-model entities, which no class converts
  long annotationsLeftOut;  // top-level annotation entities that convert to nothing
  bool annotationTypesLeftOut[kEntityTypes];  // their types
  // The physically dependent entities drawings list that are neither
  // annotations nor solids (curves drawn on the sheet), and their types.
  long drawingEntitiesLeftOut;
  bool drawingTypesLeftOut[kEntityTypes];
  bool unsupportedTypes[kEntityTypes];  // types this file met without a class
};

extern IgesFileClass gIgesFileClass;
extern IgesFile gIgesFilePrototype;
void registerFileClass();

// The file being read or converted, null outside read and convert.
IgesFile* igesCurrentFile();
void igesSetCurrentFile(IgesFile* file);

inline const IgesFileClass& fileClass(const IgesFile* f) {
  return *static_cast<const IgesFileClass*>(f->descriptor);
}

// After convert, why a file that gave nothing gave nothing when it is the
// file's own reason: "it holds only solid-model entities (types 186, 502,
// …), which are not imported" when no top-level entity wrote anything,
// every type met there without a class is a solid-model type, no drawing
// holds an annotation or a curve, and the file holds a solid-model entity
// (met or not: a B-rep face that its own parts' numbers happen to name is
// never met on its own).  The types named are the file's every
// solid-model type, the solids' members too.  Empty otherwise.
std::string igesSolidsOnly(const IgesFile* file);

// Every note on what the file left out, in that order: the solid-model
// entities, counting the top-level ones and those a drawing holds (a solid,
// not its parts), whether or not anything else converted ("2 solid-model
// entities (types 186, 514), which are not imported"); the annotation
// entities, top-level or held by a drawing ("123 annotation entities
// (types 202, 212), which are not imported"); the other dependent entities
// drawings hold ("1 entity a drawing holds (type 110), which is not
// imported").  Each note only where it counts something.
std::vector<std::string> igesLeftOut(const IgesFile* file);
// After convert, whether those notes are all the file held: nothing
// converted, something left out, and every type met without a class is a
// solid-model or annotation type.
bool igesOnlyLeftOut(const IgesFile* file);

// The entity of a directory pointer (index |pointer| div 2); pointer 0
// fails the internal check; an index beyond the entities gives null.
Entity* igesEntityByPointer(IgesFile* file, long long pointer);

}  // namespace iges
