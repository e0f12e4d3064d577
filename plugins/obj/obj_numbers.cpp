#include "obj/obj_numbers.h"

#include <charconv>
#include <cmath>

namespace objx {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Past the blanks and a '+' sign, which from_chars does not take.
const char* numberStart(const char* text) {
  while (isBlank(*text)) ++text;
  if (*text == '+' && text[1] != '-' && text[1] != '+') ++text;
  return text;
}

// ASCII letters and digits: no other byte can be part of a number, so the
// locale's wider classes would not change what converts.
bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-';
}

// The end of the run of characters a number can hold: the conversion sees
// no further, so a long line is not measured at each number.
const char* runEnd(const char* p) {
  while (isNumberChar(*p)) ++p;
  return p;
}

}  // namespace

bool scanFloat(const char* text, float* value, const char** end) {
  const char* p = numberStart(text);
  float v = 0.0f;
  const auto r = std::from_chars(p, runEnd(p), v, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  *value = v;
  *end = r.ptr;
  return true;
}

bool scanInt(const char* text, int* value, const char** end) {
  const char* p = numberStart(text);
  int v = 0;
  const auto r = std::from_chars(p, runEnd(p), v);
  if (r.ec != std::errc()) return false;
  *value = v;
  *end = r.ptr;
  return true;
}

int scanFloats(const char* text, float* values, int max) {
  int n = 0;
  while (n < max && scanFloat(text, &values[n], &text)) ++n;
  return n;
}

int scanInts(const char* text, int* values, int max) {
  int n = 0;
  while (n < max && scanInt(text, &values[n], &text)) ++n;
  return n;
}

}  // namespace objx
