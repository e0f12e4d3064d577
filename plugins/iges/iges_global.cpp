// The Global section's layout, version names, tags and units.
#include "iges/iges_global.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <iterator>

#include "geokern/binding.h"
#include "geokern/prefs.h"
#include "geokern/units.h"
#include "iges/iges_file.h"
#include "iges/iges_params.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

// The count given to newRecord, which has to equal the number of add calls in newGlobalLayout: one
// for each parameter of the section, 25 in all.
constexpr int kGlobalMembers = 25;
// One less than the char[2] delimiter fields, so that the terminating null keeps its byte.
constexpr int kDelimiterLength = 1;
// One less than the char[16] date fields, for the same reason.
constexpr int kDateLength = 15;

// Metres per unit of the flags 1 to 11; flag 3 has no factor of its own.
constexpr int kUnitsByName = 3;
// Indexed by flag - 1, so flag 2 reads the second entry, 0.001. The 0.0 for flag 3 only holds its
// place so that later flags stay aligned; igesUnitToMetres must step around it, since using it
// would shrink every length to 0.
constexpr float kFlagMetres[] = {0.0254f, 0.001f, 0.0f, 0.3048f, 1609.344f, 1.0f,
                                 1000.0f, 0.0000254f, 0.000001f, 0.01f, 0.0000000254f};

// Pairs a unit name as the file spells it with its factor. Several names may share one factor, as
// IN and INCH do.
struct UnitName {
  const char* name;
  float metres;
};
// Tried in this order.
constexpr UnitName kUnitNames[] = {{"IN", 0.0254f}, {"INCH", 0.0254f}, {"MM", 0.001f},
                                   {"FT", 0.3048f}, {"MI", 1609.344f}, {"M", 1.0f},
                                   {"KM", 1000.0f}, {"MIL", 0.0000254f}, {"UM", 0.000001f},
                                   {"CM", 0.01f}, {"UIN", 0.0000000254f}};

// What a metre is in the host's length units: plain numbers count in
// inches like the two inch forms, any other code (pixels too) in mm.
constexpr float kInchesPerMetre = float(kMillimetresPerMetre / kMillimetresPerInch);
constexpr float kCentimetresPerMetre = float(kMillimetresPerMetre / kMillimetresPerCentimetre);

// The index is the file's version number, not the version it names: 3 gives "2.0" and 9, the last
// entry, gives "5.1". A new name belongs at the end, and igesVersionName then takes the longer
// range from the array's size.
constexpr const char* kVersionNames[] = {"?",   "1.0",
                                         "ANSI Y14.26M - 1981",
                                         "2.0", "3.0",
                                         "ASME/ANSI Y14.26M - 1987",
                                         "4.0", "ASME Y14.26M - 1989",
                                         "5.0", "5.1"};
constexpr const char* kLaterVersion = "later then 5.1";

// The text fields stay null until the file gives them, so this keeps a null pointer out of the tag
// values.
const char* orUnknown(const char* text) { return text ? text : "?"; }

// The units flag a file without a unit is read with: inches.
constexpr int kDefaultUnitsFlag = 1;

}  // namespace

// The empty braces zero every field first, which leaves the text pointers null and the units flag
// 0. A file silent about its units therefore ends at the inch in igesUnitToMetres. The scale must
// start at 1 because igesUnitToHost multiplies by it; 0 would collapse the model.
GlobalSection globalDefaults() {
  GlobalSection g{};
  // Set before any parsing, because even parameter 1 has to be ended by a delimiter. The second
  // byte is already 0, so each field is also a valid one-character string.
  g.parameterDelimiter[0] = ',';
  g.recordDelimiter[0] = ';';
  g.modelSpaceScale = 1.0f;
  g.maxLineWeightGradations = 1;
  g.exchangeDateTime[0] = '?';
  g.modificationDateTime[0] = '?';
  return g;
}

// Ties each parameter to a field by byte offset alone, so the prototype chosen must suit the
// field's type: nothing here lets the compiler check it. The add calls follow the order of the
// parameters in the file; a new or moved field needs its call in the matching place.
Record* newGlobalLayout(int offset) {
  Record* r = newRecord(offset, "Global", kGlobalMembers);
  auto add = [&](Parameter* p) { addMember(r, p); };
  // Shifts a field's offset by where the section sits in the enclosing record: with offset 100,
  // recordDelimiter at byte 2 becomes 102.
  auto at = [&](size_t member) { return offset + int(member); };
  add(newStringParameter(at(offsetof(GlobalSection, parameterDelimiter)), "ParameterDelimiter", kDelimiterLength));
  add(newStringParameter(at(offsetof(GlobalSection, recordDelimiter)), "RecordDelimiter", kDelimiterLength));
  // The char* fields use the string pointer prototype and have no length limit here, unlike the
  // fixed arrays, which pass their length.
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, productIdentSender)), "ProductIdentSender"));
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, fileName)), "FileName"));
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, systemId)), "SystemID"));
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, preprocessorVersion)),
                   "PreprocessorVersion"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, bitsForInt)), "BitsForInt"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, singleMaxExponent)), "Single.MaxExponent"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, singleDigits)), "Single.Digits"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, doubleMaxExponent)), "Double.MaxExponent"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, doubleDigits)), "Double.Digits"));
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, productIdentReceiver)),
                   "ProductIdentReceiver"));
  add(newParameter(gRealPrototype, at(offsetof(GlobalSection, modelSpaceScale)), "ModelSpaceScale"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, unitsFlag)), "Units.Flag"));
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, unitsName)), "Units.Name"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, maxLineWeightGradations)),
                   "MaxLineWeightGradations"));
  add(newParameter(gRealPrototype, at(offsetof(GlobalSection, maxLineWeightWidth)), "MaxLineWeightWidth"));
  add(newStringParameter(at(offsetof(GlobalSection, exchangeDateTime)), "ExchangeDateTime", kDateLength));
  add(newParameter(gBoundedRealPrototype, at(offsetof(GlobalSection, granularity)), "Granularity"));
  add(newParameter(gBoundedRealPrototype, at(offsetof(GlobalSection, maxCoordValue)), "MaxCoordValue"));
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, authorsName)), "AuthorsName"));
  add(newParameter(gStringPointerPrototype, at(offsetof(GlobalSection, authorsOrganisation)),
                   "AuthorsOrganisation"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, specificationVersion)), "SpecificationVersion"));
  add(newParameter(gIntegerPrototype, at(offsetof(GlobalSection, draftingStandard)), "DraftingStandard"));
  add(newStringParameter(at(offsetof(GlobalSection, modificationDateTime)), "ModificationDateTime", kDateLength));
  return r;
}

// Both ends are tested before the table is indexed, so any number a file holds is accepted,
// negative ones included.
const char* igesVersionName(int version) {
  if (version <= 0) return kVersionNames[0];
  if (version >= int(std::size(kVersionNames))) return kLaterVersion;
  return kVersionNames[version];
}

// Names and values are matched by position, so an entry added to one list needs its partner at the
// same index in the other. A copied GlobalTags still points at the scale buffer of the original,
// and the file must outlive the tags.
void igesGlobalTags(const IgesFile* file, GlobalTags* tags) {
  const GlobalSection& g = file->global;
  // The scale is the one value that has to be made into text; %g writes 1.0 as "1" and 0.5 as
  // "0.5", far below the 32 bytes.
  std::snprintf(tags->scale, sizeof tags->scale, "%g", double(g.modelSpaceScale));
  const char* names[kGlobalTagCount] = {"Product Identification (Sender)",
                                        "Product Identification (Receiver)",
                                        "Original File Name",
                                        "Creating System ID",
                                        "Preprocessor Version",
                                        "Name of Author",
                                        "Author's Organisation",
                                        "Date of Creation",
                                        "Date of last Change",
                                        "Modell Space Scale",
                                        "IGES Version"};
  // The two dates need no orUnknown: they are arrays inside the section, never null, and hold "?"
  // by default.
  const char* values[kGlobalTagCount] = {orUnknown(g.productIdentSender),
                                         orUnknown(g.productIdentReceiver),
                                         orUnknown(g.fileName),
                                         orUnknown(g.systemId),
                                         orUnknown(g.preprocessorVersion),
                                         orUnknown(g.authorsName),
                                         orUnknown(g.authorsOrganisation),
                                         g.exchangeDateTime,
                                         g.modificationDateTime,
                                         tags->scale,
                                         igesVersionName(g.specificationVersion)};
  for (int i = 0; i < kGlobalTagCount; ++i) {
    tags->names[i] = names[i];
    tags->values[i] = values[i];
  }
}

// The tags live on this function's stack, so the scale text ends with the call.
void igesWriteGlobalTags(const IgesFile* file) {
  GlobalTags tags;
  igesGlobalTags(file, &tags);
  wrTags(kGlobalTagCount, tags.names, tags.values);
}

// A usable flag wins over the name, even when the two disagree. Flag 2 gives 0.001 whatever the
// name says, flag 3 with "cm" gives 0.01, and flag 0 without a name gives 0.0254.
float igesUnitToMetres(const GlobalSection* global) {
  const int flag = global->unitsFlag;
  if (flag >= 1 && flag <= int(std::size(kFlagMetres)) && flag != kUnitsByName) return kFlagMetres[flag - 1];
  // No flag in range and no name: the format's default unit, the inch, as
  // other readers take it (metres made such a file 39.37 times too large).
  if (!global->unitsName) return kFlagMetres[kDefaultUnitsFlag - 1];
  // Whole names are compared, so "M" does not catch "MM" or "MIL".
  for (const UnitName& u : kUnitNames)
    if (strcasecmp(u.name, global->unitsName) == 0) return u.metres;
  return 1.0f;
}

// Goes through metres: an inch file of scale 1 gives 0.0254, which becomes 25.4 for a host in
// millimetres and about 1 for one in inches.
float igesUnitToHost(const GlobalSection* global) {
  const float metres = igesUnitToMetres(global) * global->modelSpaceScale;
  const int unit = gPrefsPtr ? gPrefsPtr->lengthUnit : kUnitMillimetre;
  // A range test, so it relies on the host's unit codes from kUnitPlain to kUnitFeetDecimal being
  // consecutive and all counted in inches.
  if (unit >= kUnitPlain && unit <= kUnitFeetDecimal) return metres * kInchesPerMetre;
  if (unit == kUnitCentimetre) return metres * kCentimetresPerMetre;
  if (unit == kUnitMetre) return metres;
  return metres * float(kMillimetresPerMetre);
}

}  // namespace iges
