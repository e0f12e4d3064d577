// Small text and search helpers shared by the kernel and the plug-ins.
#pragma once

#include <cstdint>

#include "geokern/export.h"

GEOKERN_BEGIN_C

// Copies the first min(length of src, max) characters of src and a NUL:
// dst holds max + 1 bytes.  Returns dst.
GEOKERN_API char* strcpymax(char* dst, const char* src, int max);
// Appends each text, up to a null pointer, to s, a kernel block (Alloc) or
// null for an empty start, resizing it with Realloc.  Returns the block to
// use from then on (null when s was null and nothing was appended).
GEOKERN_API char* strcatvar(char* s, ...);
// A copy of s in a new Alloc block; null for null.
GEOKERN_API char* dumpstr(const char* s);
// Copies src to dst when they differ, then lowers dst's case in place.
// Returns dst.
GEOKERN_API char* strlower(char* dst, const char* src);
// The characters of a four-character code, first in the most significant
// byte, zero bytes left out.  Four buffers rotate: a text stays valid for
// three further calls.
GEOKERN_API const char* FDCTypeToString(uint32_t code);
// text without its '&' characters, in a module buffer valid until the next
// call.  Null text: "".
GEOKERN_API const char* StripMenuAccelerator(const char* text);
// In place: '|' becomes a line feed, and the accented vowels of the older
// platform's character set lose their accents.
GEOKERN_API void TranslateMacHyph(char* text);

// Index of the first of count elements (at base + i * stride bytes) for
// which match(key, element) is true; -1 when none.
GEOKERN_API int Exist(void* key, void* base, int count, int stride, bool (*match)(void* key, void* element));
// Index of the first value equal to key; -1 when none.
GEOKERN_API int IntExist(int key, const int* values, int count);
// Index of the first value whose distance to x is below tolerance, or that
// does not compare with x (NaN); -1 when none.
GEOKERN_API int DoubleExist(double x, const double* values, int count, double tolerance);

GEOKERN_END_C
