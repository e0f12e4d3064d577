// User units: conversion between world units (1/10 inch) and the length
// unit of the preferences, formatting with the chosen precision and unit
// mark, parsing of typed lengths (feet-and-inch notation included), and the
// same for angles in degrees or radians.
//
// Preferences read (PREFS behind gPrefsPtr; without a record each code takes
// its first value): length unit code, precision index 0 to 4 (numbers get
// 2 to 6 decimals, feet-and-inch fractions go down to 1/4 to 1/64), angle
// unit code (0 degrees, 1 radians), language index (French and Spanish, 1
// and 2, write a decimal comma; the others a point).  Parsing accepts both.
//
// Length unit codes: 0 plain, 1 feet, inches and binary fractions, 2 feet
// and decimal inches, 3 mm, 4 cm, 5 m, 6 pixels at 72 per inch.  Any other
// code converts to 0.  The foot mark is the apostrophe, the inch mark the
// double quote.
//
// Values shown for the scene are divided by the current window's world
// scale first and parsed values multiplied by it (scale 1 without a
// window).  Number formatting never depends on the process locale.  The
// texts returned live in module buffers that the next call of the same
// function overwrites (the three length formatters share one).
#pragma once

#include "geokern/export.h"

// Length unit codes of the preferences.
enum LengthUnitCode {
  kUnitPlain = 0,
  kUnitFeetFraction = 1,  // feet, inches and binary fractions
  kUnitFeetDecimal = 2,   // feet and decimal inches
  kUnitMillimetre = 3,
  kUnitCentimetre = 4,
  kUnitMetre = 5,
  kUnitPixel = 6,
};

// The factors of the unit table: a world unit is a tenth of an inch, the
// metric units go through the inch, a pixel is a 72nd of an inch.
constexpr double kWorldPerInch = 10.0;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kPixelsPerInch = 72.0;
constexpr double kMillimetresPerCentimetre = 10.0;
constexpr double kMillimetresPerMetre = 1000.0;

// Bytes SprintNumValue may write, terminator included: any double at six
// decimals with its sign.
constexpr int kNumValueTextSize = 320;

GEOKERN_BEGIN_C

// x (world) in the current length unit, and back.
GEOKERN_API float unitWorldToUnit(double x);
GEOKERN_API float unitUnitToWorld(double u);
// The same with the unit code given.
GEOKERN_API float unitConvertToUnit(int code, double x);
GEOKERN_API float unitConvertUnit(int code, double u);
// u from one unit code to another through world units.
GEOKERN_API float unitConvertUnitToUnit(int from, int to, double u);
// An area or a volume in the current unit to world units.
GEOKERN_API float squareUnitToWorld(double area);
GEOKERN_API float cubicUnitToWorld(double volume);

// The text of a world length in the current unit.  With a unit code outside
// the table the buffer is returned as it was.
GEOKERN_API const char* unitWorldToUnitString(double x);
// The text of a world area (u = unit length of sqrt(area) / scale, text of
// u * u) and of a world volume (cbrt(volume) / scale, u * u * u), followed
// by " 2" and " 3".
GEOKERN_API const char* unitWorldToUnitString2(double area);
GEOKERN_API const char* unitWorldToUnitString3(double volume);
// Parses a typed length in the current unit; true with out set to the
// world length (times the world scale), false when the text does not read
// (out is then not to be used).
GEOKERN_API bool unitUnitStringToWorld(const char* text, float* out);
// Stores the length unit code and precision in the preferences and clears
// the current window's cached unit word.
GEOKERN_API void unitChangeUnit(int code, int precision);

// An angle in the current angle unit: degrees reduced to (-180, 180] with
// " o" appended, or radians with " '" appended.
GEOKERN_API const char* unitAngleToUnitString(double radians);
// The same without the reduction of degrees.
GEOKERN_API const char* unitAngleToUnitString2(double radians);
// Parses a typed angle in the current angle unit; true with out in radians.
GEOKERN_API bool unitUnitStringToAngle(const char* text, float* out);
GEOKERN_API void unitChangeAngle(int code);

// Formats v with the preference precision into buf (kNumValueTextSize
// bytes): v is first moved away from zero by 0.49 of its last decimal, so
// that a residue above 0.01 of that decimal rounds up (1.001 at two
// decimals gives 1.01).
GEOKERN_API void SprintNumValue(char* buf, double v);
// Replaces every "," of the text by "." in place.
GEOKERN_API void commaToPoint(char* text);

GEOKERN_END_C
