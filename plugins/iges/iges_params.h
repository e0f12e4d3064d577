// The parameter classes: layouts, declared as data, that map the text of an
// IGES parameter list onto the fields of a record.  A parameter knows the
// byte offset of its field, how to parse one value from the text at a
// cursor with the current file's delimiters, its field's size and how to
// free what the field owns.
//
// Every parse first skips white space; on a parameter or record delimiter
// the value is defaulted (the field keeps what it holds, status 0, cursor
// left on the delimiter).  After a value the cursor is left on the first
// character past the white space that follows; the enclosing record checks
// and consumes the delimiter.  Statuses are those of iges_messages.h.
//
// Parsing reads the delimiters of the current file (igesCurrentFile), so a
// parameter parses only while a file is read.  The text a parse runs over
// must have one readable character before its start (the reader keeps a
// zero there): an empty list steps the cursor back onto it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "iges/iges_class.h"

namespace iges {

struct Parameter;

// Descriptor entries of every parameter class, after the common four.
struct ParameterClass : ClassDescriptor {
  Parameter* (*create)(const Parameter* prototype, int offset, const char* name);
  int (*parse)(Parameter* self, char** cursor, void* base, void* context);
  void (*hook)(Parameter* self);
  size_t (*fieldSize)(const Parameter* self, const void* context);
  void (*freeField)(const Parameter* self, void* base, void* context);
};

// "Parameter": skips one value.
struct Parameter : IgesObject {
  int offset;        // bytes from the base of the parsed record
  const char* name;  // static text, for reading layouts
};

// "Integer Parameter" (int32) and "Real Parameter" (float32); a "Bounded
// Real Parameter" takes a value beyond float32 as the largest float of its
// sign, for values that only inform (the Global section's resolution and
// largest coordinate), where a "Real Parameter" refuses it.
struct IntegerParameter : Parameter {};
struct RealParameter : Parameter {};

// "String Parameter": an inline Hollerith string of at most maxLength
// characters and its terminating zero.
struct StringParameterClass : ParameterClass {
  void (*setLength)(Parameter* self, int length);
};
struct StringParameter : Parameter {
  int maxLength;
};

// "String Pointer Parameter": a char * to a buffer of its own; parsing a
// field that already holds one frees it first.
struct StringPointerParameter : Parameter {};

// "Record": members parsed in order; a record delimiter before the last
// member ends it early, leaving the later members as they are.
struct RecordClass : ParameterClass {
  void (*reserve)(Parameter* self, int capacity);
  int (*add)(Parameter* self, Parameter* member);
  void (*empty)(Parameter* self);
};
struct Record : Parameter {
  int capacity;
  int count;
  Parameter** members;
};

// "Variable Size Array Parameter": a pointer to count elements, count =
// factor2 x int at offset2 + factor1 x int at offset1 + constant, the ints
// read from the base (countsInBase) or from the context.  A count the
// remaining text cannot hold (every element takes at least its delimiter)
// is status 1 with nothing allocated.
struct ArrayParameterClass : ParameterClass {
  void (*setCount)(Parameter* self, int offset1, int factor1, int offset2, int factor2, int constant);
  void (*setElement)(Parameter* self, Parameter* element, bool countsInBase);
};
struct ArrayParameter : Parameter {
  int countOffset1;
  int countOffset2;
  int factor1;
  int factor2;
  int constant;
  Parameter* element;
  bool countsInBase;
};

// "Switching Parameter": the int at the context's offset picks a case.
struct SwitchCase {
  int value;
  Parameter* parameter;  // null: nothing to read
  SwitchCase* next;
};
struct SwitchingParameterClass : ParameterClass {
  void (*addCase)(Parameter* self, int value, Parameter* parameter);
  void (*setDefault)(Parameter* self, Parameter* parameter);
  void (*setNoCaseSkip)(Parameter* self, bool skip);
};
struct SwitchingParameter : Parameter {
  SwitchCase* cases;
  Parameter* defaultParameter;
  bool hasDefault;
  bool noCaseIsSkip;
};

// The classes and their prototypes, valid after igesRegisterClasses.
extern ParameterClass gParameterClass, gIntegerClass, gRealClass, gBoundedRealClass, gStringPointerClass;
extern StringParameterClass gStringClass;
extern RecordClass gRecordClass;
extern ArrayParameterClass gArrayClass;
extern SwitchingParameterClass gSwitchingClass;
extern Parameter gParameterPrototype;
extern IntegerParameter gIntegerPrototype;
extern RealParameter gRealPrototype, gBoundedRealPrototype;
extern StringParameter gStringPrototype;
extern StringPointerParameter gStringPointerPrototype;
extern Record gRecordPrototype;
extern ArrayParameter gArrayPrototype;
extern SwitchingParameter gSwitchingPrototype;

// Registers "Parameter" to "Switching Parameter" in order.
void registerParameterClasses();

// Calls through a parameter's descriptor.
inline const ParameterClass& parameterClass(const Parameter* p) {
  return *static_cast<const ParameterClass*>(p->descriptor);
}
inline int parseParameter(Parameter* p, char** cursor, void* base, void* context) {
  return parameterClass(p).parse(p, cursor, base, context);
}
inline void freeParameterField(const Parameter* p, void* base, void* context) {
  parameterClass(p).freeField(p, base, context);
}

// Builders of layouts: a new parameter of the prototype's class on the
// field at offset; records reserve capacity members.
Parameter* newParameter(const Parameter& prototype, int offset, const char* name);
Record* newRecord(int offset, const char* name, int capacity);
StringParameter* newStringParameter(int offset, const char* name, int maxLength);
// Appends member to record (the capacity must allow it); the new count.
int addMember(Record* record, Parameter* member);

// Frees a layout built here and every parameter in it (each must belong
// to this layout only).  Layouts of registered classes live as long as the
// process; this is for layouts built for one use.
void destroyLayout(Parameter* layout);

// True when a list field of the layout, read at base with context, holds
// an array: parsing the layout again would replace it.
bool layoutHoldsArray(const Parameter* layout, const void* base, const void* context);

// The count of a Hollerith string at text: digits, then "H" or "h" (writers
// also send the lower case, which other readers take as they mean); *chars
// is the first character after the letter.  Counts past 2^40, more than
// any text holds, are cut there.  False, nothing set, when text does not
// start so.  The characters themselves are not looked at.
bool igesHollerithCount(const char* text, int64_t* count, const char** chars);
// The first character at or after text that is not white space.
char* igesSkipBlanks(char* text);
// A real at text: sign, digits, fraction, an exponent after E, e, D or d
// (its size clamped, so a huge exponent gives an infinity or 0, never an
// overflow); *end after the last character used, text when no digit.
long double igesParseReal(char* text, char** end);

}  // namespace iges
