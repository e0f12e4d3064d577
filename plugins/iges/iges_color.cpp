// Colour resolution.
#include "iges/iges_color.h"

#include <string>
#include <vector>

#include "iges/iges_file.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "sgbridge/writer.h"

namespace iges {

// Resolves a colour number to one RGB triple, repeats it into a buffer kept between calls and
// passes the run to wrColors. The number's sign and size pick the source: below zero a Color
// Definition entity, above the standard range a settings code, otherwise this table. Zero leaves
// before the buffer is touched.
const float kIgesColors[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                 {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

namespace {

constexpr int kFirstBufferEntries = 256;
constexpr int kLastStandardNumber = 0xFFFFF;
constexpr int kStandardColours = 8;
constexpr int kRed = 1;
constexpr int kNoColour = 0;
constexpr float kPercent = 0.01f;

std::vector<float> gBuffer;  // RGB triples

// Doubles from the present capacity, so a count of 300 on the empty buffer gives 512 entries, 1536
// floats.
void reserveEntries(int count) {
  size_t entries = gBuffer.empty() ? kFirstBufferEntries : gBuffer.size() / 3;
  while (entries < size_t(count)) entries *= 2;
  if (entries * 3 > gBuffer.size()) gBuffer.resize(entries * 3);
}

// The components of the Color Definition a pointer leads to.
void definedColour(int colour, float rgb[3]) {
  IgesFile* file = igesCurrentFile();
  igesAssert(file != nullptr);
  // Widened before the negation, because the most negative int has no positive counterpart in int.
  Entity* e = igesEntityByPointer(file, -static_cast<long long>(colour));
  if (!e || entityClass(e).typeNumber != kColorDefinitionType) {
    igesMessage(kMsgWrongEntity, {"Color Definition", file->path, std::to_string(e ? e->directoryPointer : 0)});
    igesErrorExit(kExitMalformed);
  }
  // The record must be large enough for the cast below to read its components.
  igesAssert(entityClass(e).instanceSize >= sizeof(ColorDefinition));
  const auto* c = static_cast<const ColorDefinition*>(e);
  rgb[0] = c->red * kPercent;
  rgb[1] = c->green * kPercent;
  rgb[2] = c->blue * kPercent;
}

}  // namespace

void igesSetColor(int count, int colour) {
  igesAssert(count >= 0);
  // Colour number 0 says no colour was given: the object keeps the host's
  // default rather than the first standard colour, black.
  if (colour == kNoColour) return;
  reserveEntries(count);
  float rgb[3];
  const float* chosen = rgb;
  if (colour < 0) {
    definedColour(colour, rgb);
  } else if (colour > kLastStandardNumber) {
    chosen = igesColorOfRule(colour);
    if (!chosen) {
      igesMessage(kMsgNoRuleColour, {std::to_string(colour)});
      chosen = kIgesColors[kRed];
    }
  } else {
    // The colour is at least 1 here, so the index cannot be negative; 9 gives index 0, black
    // again.
    chosen = kIgesColors[(colour - 1) % kStandardColours];
  }
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) gBuffer[size_t(i) * 3 + c] = chosen[c];
  wrColors(count, gBuffer.data());
}

const float* igesColorBuffer() { return gBuffer.data(); }
int igesColorBufferCapacity() { return int(gBuffer.size() / 3); }

}  // namespace iges
