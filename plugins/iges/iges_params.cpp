// The parameter classes: value parsers over the current file's delimiters,
// records, variable size arrays and switching parameters.
#include "iges/iges_params.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "iges/iges_file.h"
#include "iges/iges_messages.h"

namespace iges {

// Turns the text of a parameter list into the fields of a C struct, driven by layouts built from
// cloned prototypes and dispatched through descriptor tables. registerParameterClasses fills the
// tables and prototypes below, so it must run before a layout is built or parsed. A parse then
// descends from a record to its members: leaf parsers store one value at base plus offset and stop
// at the delimiter, while records and lists check that delimiter and step over it. Lists and
// switches also read ints parsed earlier, from the base or from a separate context. Freeing walks
// the same layout with the same base and context, so those ints must still hold the values they
// had during the parse.
ParameterClass gParameterClass, gIntegerClass, gRealClass, gBoundedRealClass, gStringPointerClass;
StringParameterClass gStringClass;
RecordClass gRecordClass;
ArrayParameterClass gArrayClass;
SwitchingParameterClass gSwitchingClass;
Parameter gParameterPrototype;
IntegerParameter gIntegerPrototype;
RealParameter gRealPrototype, gBoundedRealPrototype;
StringParameter gStringPrototype;
StringPointerParameter gStringPointerPrototype;
Record gRecordPrototype;
ArrayParameter gArrayPrototype;
SwitchingParameter gSwitchingPrototype;

namespace {

// Exponents beyond this give an infinity or 0 in long double already; the
// digits past it are read but no longer counted.
constexpr long kExponentClamp = 100000;
// Hollerith counts and list counts larger than any text are cut here, so
// that reading their digits never overflows.
constexpr int64_t kCountClamp = int64_t(1) << 40;

// The offset counts bytes and nothing checks the type, so T must match what the struct really
// holds at that offset.
template <class T>
T& field(void* base, int offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}
template <class T>
const T& field(const void* base, int offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(base) + offset);
}

// Only the first character of each delimiter setting counts. Both are looked up in the current
// file on each call.
bool isDelimiter(char c) {
  const GlobalSection& g = igesCurrentFile()->global;
  return c == g.parameterDelimiter[0] || c == g.recordDelimiter[0];
}

// The common start of a value: white space skipped; true when the value
// is defaulted (the cursor on a delimiter).
bool defaulted(char** cursor) {
  *cursor = igesSkipBlanks(*cursor);
  return isDelimiter(**cursor);
}

// Called only once a value has been accepted, so a malformed value leaves the cursor at its start,
// past the leading blanks.
void endValue(char** cursor, char* end) { *cursor = igesSkipBlanks(end); }

// "n" "H" and the n characters of a Hollerith string at the cursor (blanks
// skipped); status 1 unless all of it is there.  *text points at the
// characters.
int readHollerith(char** cursor, int64_t maxLength, char** text, int64_t* count) {
  int64_t n = 0;
  const char* chars = nullptr;
  if (!igesHollerithCount(*cursor, &n, &chars) || n > maxLength) return kMalformed;
  // The count reader hands back a const pointer; its distance from the cursor gives the same place
  // as a writable one.
  char* c = *cursor + (chars - *cursor);
  // strnlen stops at the terminating zero, so a count larger than the remaining text is refused
  // without reading past the end: "5Habc" finds 3 characters where 5 are promised.
  if (int64_t(strnlen(c, size_t(n))) < n) return kMalformed;
  *text = c;
  *count = n;
  return kParsed;
}

// ---- Parameter, Integer, Real, String, String Pointer ---------------------

Parameter* createParameter(const Parameter* prototype, int offset, const char* name) {
  // The clone brings the class descriptor and the class's default settings with it. The name is
  // kept as a pointer, so its text must outlive the parameter.
  auto* p = static_cast<Parameter*>(igesClone(prototype));
  p->offset = offset;
  p->name = name;
  return p;
}

// Stores nothing and does not look at what it passes over. Reaching the end of the text before a
// delimiter is kNotEnded.
int skipParse(Parameter*, char** cursor, void*, void*) {
  while (**cursor && !isDelimiter(**cursor)) ++*cursor;
  return **cursor ? kParsed : kNotEnded;
}

// A skipped value has no field, so asking for its size is a layout mistake. This rules out a plain
// Parameter as a list element, directly or as a member of an element record.
size_t noFieldSize(const Parameter*, const void*) { return size_t(igesAssert(0)); }

void noHook(Parameter*) {}
void ownsNothing(const Parameter*, void*, void*) {}

int integerParse(Parameter* self, char** cursor, void* base, void*) {
  if (defaulted(cursor)) return kParsed;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good value look out of range.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(*cursor, &end, 10);
  if (end == *cursor) {
    field<int32_t>(base, self->offset) = 0;
    return kMalformed;
  }
  // strtoll works in 64 bits, so a number such as 3000000000 parses but does not fit the field. It
  // is refused and the field keeps what it held.
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return kMalformed;
  // An integer written as a real without a fraction ("32.", "6.0"), as
  // some writers send their counts, is that integer.
  if (*end == '.') {
    char* zeros = end + 1;
    while (*zeros == '0') ++zeros;
    // "32.00" runs to the end of its zeros and is 32; "6.5" meets the digit 5 and is refused. In
    // "1.0E3" the scan stops at the E, which the enclosing record then rejects because it is not a
    // delimiter.
    if (std::isdigit(static_cast<unsigned char>(*zeros))) return kMalformed;
    end = zeros;
  }
  field<int32_t>(base, self->offset) = int32_t(value);
  endValue(cursor, end);
  return kParsed;
}

size_t integerSize(const Parameter*, const void*) { return sizeof(int32_t); }

// A real value beyond float32: refused, or (bounded) the largest float of
// its sign.
int parseReal(Parameter* self, char** cursor, void* base, bool bounded) {
  // Shared body of the plain and the bounded real; they differ only in what happens beyond
  // FLT_MAX. The range check is made in long double, before the narrowing to float.
  if (defaulted(cursor)) return kParsed;
  char* end = nullptr;
  long double value = igesParseReal(*cursor, &end);
  if (end == *cursor) return kMalformed;
  // A value no float holds is malformed rather than an infinity in the
  // scene.
  if (!(std::fabs(value) <= FLT_MAX)) {
    // The negated comparison above also catches a NaN, which has no sign worth keeping and is
    // refused even when bounded.
    if (!bounded || std::isnan(value)) return kMalformed;
    // For example, a bounded -1E50 is stored as -FLT_MAX.
    value = std::copysign((long double)FLT_MAX, value);
  }
  field<float>(base, self->offset) = float(value);
  endValue(cursor, end);
  return kParsed;
}

int realParse(Parameter* self, char** cursor, void* base, void*) { return parseReal(self, cursor, base, false); }
int boundedRealParse(Parameter* self, char** cursor, void* base, void*) {
  return parseReal(self, cursor, base, true);
}

size_t realSize(const Parameter*, const void*) { return sizeof(float); }

int stringParse(Parameter* self, char** cursor, void* base, void*) {
  if (defaulted(cursor)) return kParsed;
  const auto* s = static_cast<const StringParameter*>(self);
  char* text = nullptr;
  int64_t n = 0;
  if (const int status = readHollerith(cursor, INT64_MAX, &text, &n)) return status;
  // A longer text (a date of more than 15 characters) keeps what its field
  // holds: other readers take the file, and the rest only informs.
  const int64_t kept = std::min<int64_t>(n, s->maxLength);
  // The field must have room for maxLength + 1 characters, as stringSize reports, because the zero
  // goes after the kept text.
  char* out = &field<char>(base, self->offset);
  std::memcpy(out, text, size_t(kept));
  out[kept] = '\0';
  // The cursor moves by the full count, not by what was kept. With maxLength 3, "5Habcde," stores
  // "abc" and still ends on the comma.
  endValue(cursor, text + n);
  return kParsed;
}

size_t stringSize(const Parameter* self, const void*) {
  return size_t(static_cast<const StringParameter*>(self)->maxLength) + 1;
}

void stringSetLength(Parameter* self, int length) { static_cast<StringParameter*>(self)->maxLength = length; }

// The new text is checked before the old buffer is released, so a malformed value leaves the field
// as it was. The slot must hold null or a buffer this class allocated, never an uninitialised
// pointer.
int pointerParse(Parameter* self, char** cursor, void* base, void*) {
  if (defaulted(cursor)) return kParsed;
  char* text = nullptr;
  int64_t n = 0;
  if (const int status = readHollerith(cursor, INT64_MAX, &text, &n)) return status;
  char*& slot = field<char*>(base, self->offset);
  igesFree(slot);
  // Cleared before the allocation, so that leaving early from there could not keep a freed pointer
  // in the slot.
  slot = nullptr;
  slot = static_cast<char*>(igesMalloc(size_t(n) + 1));
  std::memcpy(slot, text, size_t(n));
  slot[n] = '\0';
  endValue(cursor, text + n);
  return kParsed;
}

size_t pointerSize(const Parameter*, const void*) { return sizeof(char*); }

void pointerFree(const Parameter* self, void* base, void*) {
  char*& slot = field<char*>(base, self->offset);
  igesFree(slot);
  slot = nullptr;
}

// ---- Record ---------------------------------------------------------------

int recordParse(Parameter* self, char** cursor, void* base, void* context) {
  // Members are given the record's own base and the record's offset is not added. The offsets of a
  // nested record's members therefore count from the same base as those of its parent.
  auto* r = static_cast<Record*>(self);
  const GlobalSection& g = igesCurrentFile()->global;
  for (int i = 0; i < r->count; ++i) {
    if (const int status = parseParameter(r->members[i], cursor, base, context)) return status;
    const bool last = i == r->count - 1;
    // The cursor stays on the record delimiter, so an enclosing record sees it too and ends early
    // in the same way.
    if (**cursor == g.recordDelimiter[0] && !last) return kParsed;
    if (**cursor != g.parameterDelimiter[0] && **cursor != g.recordDelimiter[0]) return kNotEnded;
    ++*cursor;
  }
  // The loop has stepped over the delimiter after the last member, but that one belongs to the
  // caller. For "1,2;" with two members the cursor goes past the ";" and back onto it. A record
  // without members consumed nothing, so it must not step back.
  if (r->count > 0) --*cursor;
  return kParsed;
}

// True when the record, or a record inside it, holds a pointer field.
bool recordHoldsPointer(const Record* r) {
  for (int i = 0; i < r->count; ++i) {
    const Parameter* m = r->members[i];
    if (m->descriptor == &gArrayClass || m->descriptor == &gStringPointerClass) return true;
    if (m->descriptor == &gRecordClass && recordHoldsPointer(static_cast<const Record*>(m))) return true;
  }
  return false;
}

// The stride of a record as a list element: its members' sizes, rounded up
// to a pointer's alignment when it holds a pointer, as the C struct it
// fills is laid out (three ints and a list pointer take 24 bytes, not 20).
size_t recordSize(const Parameter* self, const void* context) {
  // Sizes are added without looking at the members' offsets, so a record used as a list element
  // has to describe every field of its struct, with no gaps between them.
  const auto* r = static_cast<const Record*>(self);
  size_t size = 0;
  for (int i = 0; i < r->count; ++i) size += parameterClass(r->members[i]).fieldSize(r->members[i], context);
  // With 8 byte pointers, 20 becomes (20 + 7) / 8 * 8 = 24. Without this step the second element
  // of a list would start 4 bytes too early.
  if (recordHoldsPointer(r)) size = (size + alignof(void*) - 1) / alignof(void*) * alignof(void*);
  return size;
}

void recordFree(const Parameter* self, void* base, void* context) {
  const auto* r = static_cast<const Record*>(self);
  for (int i = 0; i < r->count; ++i) freeParameterField(r->members[i], base, context);
}

// Only grows; a smaller request changes nothing. The members already added are kept.
void recordReserve(Parameter* self, int capacity) {
  auto* r = static_cast<Record*>(self);
  if (capacity <= r->capacity) return;
  r->members = static_cast<Parameter**>(igesRealloc(r->members, size_t(capacity) * sizeof(Parameter*)));
  for (int i = r->capacity; i < capacity; ++i) r->members[i] = nullptr;
  r->capacity = capacity;
}

// The record takes the member over: destroyLayout on the record destroys it as well. Members are
// parsed in the order they are added.
int recordAdd(Parameter* self, Parameter* member) {
  auto* r = static_cast<Record*>(self);
  igesAssert(r->count < r->capacity);
  r->members[r->count] = member;
  return ++r->count;
}

// ---- Variable Size Array --------------------------------------------------

int64_t arrayCount(const ArrayParameter* a, const void* base, const void* context) {
  const void* from = a->countsInBase ? base : context;
  // The factors are widened first, so a product such as 3 x 2000000000 does not wrap. Both ints
  // are read even when their factor is 0, so both offsets must point at readable ints. With
  // factor1 3, factor2 0, constant 1 and an int of 4 at countOffset1, the count is 13.
  return int64_t(a->factor2) * field<int32_t>(from, a->countOffset2) +
         int64_t(a->factor1) * field<int32_t>(from, a->countOffset1) + a->constant;
}

// The context is needed because a switching element takes the size of the case it selects.
size_t elementSize(const ArrayParameter* a, const void* context) {
  return parameterClass(a->element).fieldSize(a->element, context);
}

// The counts must have been parsed before the list is reached, so their members come earlier in
// the layout or in the context. The slot must be null on entry, since an array already there would
// be lost; layoutHoldsArray lets a caller check this beforehand.
int arrayParse(Parameter* self, char** cursor, void* base, void* context) {
  auto* a = static_cast<ArrayParameter*>(self);
  char*& slot = field<char*>(base, self->offset);
  igesAssert(a->element != nullptr);
  igesAssert(slot == nullptr);
  const size_t size = elementSize(a, context);
  igesAssert(size != 0);
  const int64_t count = arrayCount(a, base, context);
  if (count == 0) {
    // An empty list has no text of its own, but the enclosing record expects a delimiter after
    // each member. Stepping back offers it the one it has just consumed: in "0,5;" the cursor goes
    // from the 5 back to the comma, and the record steps over it again to the 5.
    --*cursor;
    return kParsed;
  }
  // Checked before allocating, so a wild count in a short text cannot ask for a huge block.
  if (count < 0 || uint64_t(count) > strlen(*cursor)) return kMalformed;
  // Elements have to start zeroed: a nested list asserts that its slot is null, and freeing after
  // a failed parse visits elements that were never reached. The slot is set before the loop so
  // that arrayFree can find the block after an error.
  slot = static_cast<char*>(igesCalloc(size_t(count), size));
  const GlobalSection& g = igesCurrentFile()->global;
  for (int64_t i = 0; i < count; ++i) {
    // Each element is parsed with its own address as the base, so the element's offsets, and the
    // counts of a nested list with countsInBase, are relative to that element.
    if (const int status = parseParameter(a->element, cursor, slot + size_t(i) * size, context)) return status;
    const bool last = i == count - 1;
    // Unlike a record, a list may not end early. The array stays in the slot, its remaining
    // elements untouched, until the field is freed.
    if (**cursor == g.recordDelimiter[0] && !last) return kArrayCut;
    if (**cursor != g.parameterDelimiter[0] && **cursor != g.recordDelimiter[0]) return kNotEnded;
    ++*cursor;
  }
  // Gives the delimiter after the last element back to the enclosing record, as recordParse does.
  --*cursor;
  return kParsed;
}

size_t arraySize(const Parameter*, const void*) { return sizeof(void*); }

void arrayFree(const Parameter* self, void* base, void* context) {
  const auto* a = static_cast<const ArrayParameter*>(self);
  char*& slot = field<char*>(base, self->offset);
  if (!slot) return;
  // The length is not stored with the array but computed again, so the ints it depends on must not
  // change between parsing and freeing. What the elements own is released before the block that
  // holds them.
  const int64_t count = arrayCount(a, base, context);
  const size_t size = elementSize(a, context);
  for (int64_t i = 0; i < count; ++i) freeParameterField(a->element, slot + size_t(i) * size, context);
  igesFree(slot);
  slot = nullptr;
}

void arraySetCount(Parameter* self, int offset1, int factor1, int offset2, int factor2, int constant) {
  auto* a = static_cast<ArrayParameter*>(self);
  a->countOffset1 = offset1;
  a->factor1 = factor1;
  a->countOffset2 = offset2;
  a->factor2 = factor2;
  a->constant = constant;
}

// The element must be set before the first parse, and its field size must not be 0; arrayParse
// asserts both. The array owns it from here on.
void arraySetElement(Parameter* self, Parameter* element, bool countsInBase) {
  auto* a = static_cast<ArrayParameter*>(self);
  a->element = element;
  a->countsInBase = countsInBase;
}

// ---- Switching ------------------------------------------------------------

// The parameter that reads the value at context; *matched false when
// neither a case nor a default applies.
Parameter* switchCase(const SwitchingParameter* s, const void* context, bool* matched) {
  // The offset applies to the context here, not to the base being filled. Where the value goes is
  // decided by the offset of the chosen parameter.
  const int value = field<int32_t>(context, s->offset);
  for (const SwitchCase* c = s->cases; c; c = c->next)
    if (c->value == value) {
      *matched = true;
      return c->parameter;
    }
  *matched = s->hasDefault;
  return s->defaultParameter;
}

int switchParse(Parameter* self, char** cursor, void* base, void* context) {
  auto* s = static_cast<SwitchingParameter*>(self);
  bool matched = false;
  Parameter* p = switchCase(s, context, &matched);
  // An unknown value is either a form to pass over or an error, depending on setNoCaseSkip.
  if (!matched) return s->noCaseIsSkip ? kSkipForm : kMalformed;
  return p ? parseParameter(p, cursor, base, context) : kParsed;
}

// The size depends on the context and is 0 when the selected case reads nothing or no case
// applies.
size_t switchSize(const Parameter* self, const void* context) {
  bool matched = false;
  const Parameter* p = switchCase(static_cast<const SwitchingParameter*>(self), context, &matched);
  return p ? parameterClass(p).fieldSize(p, context) : 0;
}

void switchFree(const Parameter* self, void* base, void* context) {
  bool matched = false;
  const Parameter* p = switchCase(static_cast<const SwitchingParameter*>(self), context, &matched);
  if (p) freeParameterField(p, base, context);
}

// The new case goes to the front of the list, so when a value is added twice the later case is the
// one found.
void switchAddCase(Parameter* self, int value, Parameter* parameter) {
  auto* s = static_cast<SwitchingParameter*>(self);
  auto* c = static_cast<SwitchCase*>(igesMalloc(sizeof(SwitchCase)));
  *c = SwitchCase{value, parameter, s->cases};
  s->cases = c;
}

// The flag is separate from the pointer so that a null default can mean "accept other values and
// read nothing".
void switchSetDefault(Parameter* self, Parameter* parameter) {
  auto* s = static_cast<SwitchingParameter*>(self);
  s->defaultParameter = parameter;
  s->hasDefault = true;
}

void switchSetNoCaseSkip(Parameter* self, bool skip) { static_cast<SwitchingParameter*>(self)->noCaseIsSkip = skip; }

// Registration: the parent's prototype and descriptor entries copied, then
// overridden.
template <class Class, class Proto, class ParentClass, class ParentProto>
void derive(Class& cls, Proto& proto, const ParentClass& parentClass, const ParentProto& parentProto,
            const char* name) {
  // Only the parent's part is assigned, so a class must be derived after its parent is complete.
  // The copy also brings the parent's name, instance size and descriptor, which is why they are
  // replaced below.
  static_cast<ParentClass&>(cls) = parentClass;
  static_cast<ParentProto&>(proto) = parentProto;
  proto.descriptor = &cls;
  cls.instanceSize = sizeof(Proto);
  cls.name = name;
}

}  // namespace

// Entries not set for a class keep the function copied from its parent. The order matters for that
// reason: Parameter comes first, and Real before Bounded Real.
void registerParameterClasses() {
  derive(gParameterClass, gParameterPrototype, gBaseClassDescriptor, gBaseClassPrototype, "Parameter");
  gParameterClass.create = createParameter;
  gParameterClass.parse = skipParse;
  gParameterClass.hook = noHook;
  gParameterClass.fieldSize = noFieldSize;
  gParameterClass.freeField = ownsNothing;
  gParameterPrototype.offset = 0;
  gParameterPrototype.name = nullptr;

  derive(gRecordClass, gRecordPrototype, gParameterClass, gParameterPrototype, "Record");
  gRecordClass.parse = recordParse;
  gRecordClass.fieldSize = recordSize;
  gRecordClass.freeField = recordFree;
  gRecordClass.reserve = recordReserve;
  gRecordClass.add = recordAdd;
  gRecordClass.empty = noHook;
  gRecordPrototype.capacity = 0;
  gRecordPrototype.count = 0;
  // Clones copy this pointer, so it has to be null for each record to get a member array of its
  // own.
  gRecordPrototype.members = nullptr;

  derive(gIntegerClass, gIntegerPrototype, gParameterClass, gParameterPrototype, "Integer Parameter");
  gIntegerClass.parse = integerParse;
  gIntegerClass.fieldSize = integerSize;

  derive(gRealClass, gRealPrototype, gParameterClass, gParameterPrototype, "Real Parameter");
  gRealClass.parse = realParse;
  gRealClass.fieldSize = realSize;

  // Derived from Real rather than Parameter, so it takes over the float field size and only the
  // parse changes.
  derive(gBoundedRealClass, gBoundedRealPrototype, gRealClass, gRealPrototype, "Bounded Real Parameter");
  gBoundedRealClass.parse = boundedRealParse;

  derive(gStringClass, gStringPrototype, gParameterClass, gParameterPrototype, "String Parameter");
  gStringClass.parse = stringParse;
  gStringClass.fieldSize = stringSize;
  gStringClass.setLength = stringSetLength;
  gStringPrototype.maxLength = 0;

  derive(gStringPointerClass, gStringPointerPrototype, gParameterClass, gParameterPrototype,
         "String Pointer Parameter");
  gStringPointerClass.parse = pointerParse;
  gStringPointerClass.fieldSize = pointerSize;
  gStringPointerClass.freeField = pointerFree;

  derive(gArrayClass, gArrayPrototype, gParameterClass, gParameterPrototype, "Variable Size Array Parameter");
  gArrayClass.parse = arrayParse;
  gArrayClass.fieldSize = arraySize;
  gArrayClass.freeField = arrayFree;
  gArrayClass.setCount = arraySetCount;
  gArrayClass.setElement = arraySetElement;
  gArrayPrototype.countOffset1 = gArrayPrototype.countOffset2 = 0;
  gArrayPrototype.factor1 = gArrayPrototype.factor2 = 1;
  gArrayPrototype.constant = 0;
  gArrayPrototype.element = nullptr;
  gArrayPrototype.countsInBase = false;

  derive(gSwitchingClass, gSwitchingPrototype, gParameterClass, gParameterPrototype, "Switching Parameter");
  gSwitchingClass.parse = switchParse;
  gSwitchingClass.fieldSize = switchSize;
  gSwitchingClass.freeField = switchFree;
  gSwitchingClass.addCase = switchAddCase;
  gSwitchingClass.setDefault = switchSetDefault;
  gSwitchingClass.setNoCaseSkip = switchSetNoCaseSkip;
  // Null for the same reason as the record's members: clones must not share a list of cases.
  gSwitchingPrototype.cases = nullptr;
  gSwitchingPrototype.defaultParameter = nullptr;
  gSwitchingPrototype.hasDefault = false;
  gSwitchingPrototype.noCaseIsSkip = false;
}

// The create entry is found through the prototype's descriptor, which registration sets.
Parameter* newParameter(const Parameter& prototype, int offset, const char* name) {
  return parameterClass(&prototype).create(&prototype, offset, name);
}

// The capacity must cover all the members to come, since adding a member asserts that there is
// room and does not grow the array.
Record* newRecord(int offset, const char* name, int capacity) {
  auto* r = static_cast<Record*>(newParameter(gRecordPrototype, offset, name));
  gRecordClass.reserve(r, capacity);
  return r;
}

// maxLength leaves out the terminating zero; the field itself needs one character more.
StringParameter* newStringParameter(int offset, const char* name, int maxLength) {
  auto* s = static_cast<StringParameter*>(newParameter(gStringPrototype, offset, name));
  gStringClass.setLength(s, maxLength);
  return s;
}

int addMember(Record* record, Parameter* member) { return gRecordClass.add(record, member); }

// Children go before the parameter that points at them. Only the layout is released: buffers and
// arrays that parsing stored in a struct must be freed through freeParameterField first, while the
// layout still exists.
void destroyLayout(Parameter* layout) {
  if (!layout) return;
  if (layout->descriptor == &gRecordClass) {
    auto* r = static_cast<Record*>(layout);
    for (int i = 0; i < r->count; ++i) destroyLayout(r->members[i]);
    igesFree(r->members);
  } else if (layout->descriptor == &gArrayClass) {
    destroyLayout(static_cast<ArrayParameter*>(layout)->element);
  } else if (layout->descriptor == &gSwitchingClass) {
    auto* s = static_cast<SwitchingParameter*>(layout);
    for (SwitchCase* c = s->cases; c;) {
      // Read before the case is freed, since the link lies inside it.
      SwitchCase* next = c->next;
      destroyLayout(c->parameter);
      igesFree(c);
      c = next;
    }
    destroyLayout(s->defaultParameter);
  }
  igesDestroy(layout);
}

bool layoutHoldsArray(const Parameter* layout, const void* base, const void* context) {
  if (!layout) return false;
  // An array that is present settles the answer, so its elements are not searched. An empty list
  // leaves its slot null and does not count. String pointers are not reported because their parse
  // frees the old buffer itself.
  if (layout->descriptor == &gArrayClass) return field<const void*>(base, layout->offset) != nullptr;
  if (layout->descriptor == &gRecordClass) {
    const auto* r = static_cast<const Record*>(layout);
    for (int i = 0; i < r->count; ++i)
      if (layoutHoldsArray(r->members[i], base, context)) return true;
    return false;
  }
  if (layout->descriptor == &gSwitchingClass) {
    bool matched = false;
    // The matched flag can be ignored: an unknown value or an empty case gives null, which the
    // first line answers with false.
    return layoutHoldsArray(switchCase(static_cast<const SwitchingParameter*>(layout), context, &matched), base,
                            context);
  }
  return false;
}

// At least one digit is needed, so a bare "H" is refused, while "0H" is a valid empty string.
bool igesHollerithCount(const char* text, int64_t* count, const char** chars) {
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  int64_t n = 0;
  // The test comes before the multiplication, so n ends at no more than about 1.1 x 10^13, far
  // inside 64 bits. Further digits are still passed over so that the letter after them is found.
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
    if (n < kCountClamp) n = n * 10 + (*text - '0');
  if (*text != 'H' && *text != 'h') return false;
  *count = n;
  *chars = text + 1;
  return true;
}

// The terminating zero is not white space, so the scan stops there. The cast matters because
// isspace is undefined for negative char values.
char* igesSkipBlanks(char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// Read by hand because strtold does not know the D exponent and follows the locale's decimal
// point. "12.5D-1" gives 12, then 12 + 0.1 x 5 = 12.5, and with the exponent 1.25.
long double igesParseReal(char* text, char** end) {
  char* c = igesSkipBlanks(text);
  const bool negative = *c == '-';
  if (*c == '+' || *c == '-') ++c;
  long double value = 0;
  bool digits = false;
  for (; std::isdigit(static_cast<unsigned char>(*c)); ++c, digits = true) value = value * 10 + (*c - '0');
  if (*c == '.') {
    ++c;
    long double weight = 0.1L;
    for (; std::isdigit(static_cast<unsigned char>(*c)); ++c, digits = true, weight /= 10) value += weight * (*c - '0');
  }
  // A lone sign or point is not a number. Handing back the original text lets the caller detect
  // this by comparing pointers. "5." and ".5" both pass, since one digit on either side is enough.
  if (!digits) {
    *end = text;
    return 0;
  }
  if (negative) value = -value;
  if (*c == 'E' || *c == 'e' || *c == 'D' || *c == 'd') {
    char* e = c + 1;
    const bool negativeExponent = *e == '-';
    if (*e == '+' || *e == '-') ++e;
    // A letter without digits after it is not taken as an exponent: for "3E," the value is 3 and
    // the end stays on the E, where the delimiter check fails.
    if (std::isdigit(static_cast<unsigned char>(*e))) {
      long exponent = 0;
      for (; std::isdigit(static_cast<unsigned char>(*e)); ++e)
        if (exponent < kExponentClamp) exponent = exponent * 10 + (*e - '0');
      // Zero stays zero: 0 x an infinite power would be invalid.
      if (value != 0) value *= std::pow(10.0L, negativeExponent ? -exponent : exponent);
      c = e;
    }
  }
  *end = c;
  return value;
}

}  // namespace iges
