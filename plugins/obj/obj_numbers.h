// Number reading of the OBJ and MTL readers, as the C library's "%f" and
// "%d" conversions read them (blanks skipped first, an optional sign), but
// independent of the locale, and refusing what no geometry can use: a
// number that is not finite or out of range does not convert.
#pragma once

namespace objx {

// One real at text; on success *end is past its characters.
bool scanFloat(const char* text, float* value, const char** end);
// One integer at text; on success *end is past its characters.
bool scanInt(const char* text, int* value, const char** end);
// Up to max reals (integers), one after another: how many converted before
// the first that did not.
int scanFloats(const char* text, float* values, int max);
int scanInts(const char* text, int* values, int max);

}  // namespace objx
