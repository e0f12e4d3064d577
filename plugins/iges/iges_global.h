// The Global section: its record, the layout that parses it, the version
// names, the tags handed to the scene writer and the unit factors.
#pragma once

#include <cstdint>

namespace iges {

struct IgesFile;
struct Record;

// Global parameters 1 to 25, in the file's order.  The delimiters are the
// ones every parameter parse compares against, so parameters 1 and 2 take
// effect for the parameters after them.  Pointer fields are owned.
struct GlobalSection {
  char parameterDelimiter[2];
  char recordDelimiter[2];
  char* productIdentSender;
  char* fileName;
  char* systemId;
  char* preprocessorVersion;
  int32_t bitsForInt;
  int32_t singleMaxExponent;
  int32_t singleDigits;
  int32_t doubleMaxExponent;
  int32_t doubleDigits;
  char* productIdentReceiver;
  float modelSpaceScale;
  int32_t unitsFlag;
  char* unitsName;
  int32_t maxLineWeightGradations;
  float maxLineWeightWidth;
  char exchangeDateTime[16];
  float granularity;
  float maxCoordValue;
  char* authorsName;
  char* authorsOrganisation;
  int32_t specificationVersion;
  int32_t draftingStandard;
  char modificationDateTime[16];
};

// The section's values before the file gives any.
GlobalSection globalDefaults();
// The 25-member layout over a GlobalSection at offset within its record.
Record* newGlobalLayout(int offset);

// The name of an IGES version number ("?" for 0 and below, "later then
// 5.1" from 10 on).
const char* igesVersionName(int version);

// The eleven Global tags, names and values; a missing text is "?".  The
// values point into the file and into buffer (the scale) or static texts.
constexpr int kGlobalTagCount = 11;
struct GlobalTags {
  const char* names[kGlobalTagCount];
  const char* values[kGlobalTagCount];
  char scale[32];
};
void igesGlobalTags(const IgesFile* file, GlobalTags* tags);
// Writes them with one wrTags call (into the product when no part is open).
void igesWriteGlobalTags(const IgesFile* file);

// Metres per model unit: flags 1 to 11 (but 3) directly; flag 3 or one out
// of range by the unit name (any case); a name not known 1.0, no name the
// inch, the format's default.
float igesUnitToMetres(const GlobalSection* global);
// Model units to the host's current length unit, model space scale
// included; without the host's preferences, as for millimetres.
float igesUnitToHost(const GlobalSection* global);

}  // namespace iges
