// The ACI palette: entries 10 to 249 come in 24 hues of ten shades each,
// five levels of brightness in a full and a pale form.
#include "dxf/generators/dxf_colors.h"

#include <cstdlib>

#include "dxf/entities/dxf_entity.h"

namespace dxfio {
namespace {

constexpr int kFirstHueEntry = 10;
constexpr int kFirstGreyEntry = 250;
// The divisor of the emitted floats: 250 becomes 0.9765625.
constexpr float kChannelScale = 256.0f;

// Each hue's weight of red, green and blue in quarters.
constexpr uint8_t kHueWeights[24][3] = {
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
};

// A channel's byte by level, then weight, full and pale.
constexpr uint8_t kFull[5][5] = {
    {0, 63, 127, 191, 255}, {0, 41, 82, 124, 165}, {0, 31, 63, 95, 127}, {0, 19, 38, 57, 76}, {0, 9, 19, 28, 38},
};
constexpr uint8_t kPale[5][5] = {
    {127, 159, 191, 223, 255}, {82, 103, 124, 145, 165}, {63, 79, 95, 111, 127},
    {38, 47, 57, 66, 76},      {19, 23, 28, 33, 38},
};

constexpr DxfRgb kFixed[kFirstHueEntry] = {
    {0, 0, 0},       {250, 0, 0},     {250, 250, 0}, {0, 250, 0},     {0, 250, 250},
    {0, 0, 250},     {250, 0, 250},   {250, 250, 250}, {135, 135, 135}, {203, 203, 203},
};
constexpr DxfRgb kGreys[kAciColorCount - kFirstGreyEntry] = {
    {84, 84, 84}, {118, 118, 118}, {152, 152, 152}, {186, 186, 186}, {220, 220, 220}, {255, 255, 255},
};

constexpr std::array<DxfRgb, kAciColorCount> buildTable() {
  std::array<DxfRgb, kAciColorCount> out{};
  for (int i = 0; i < kFirstHueEntry; ++i) out[size_t(i)] = kFixed[i];
  for (int i = kFirstHueEntry; i < kFirstGreyEntry; ++i) {
    const int hue = i / 10 - 1, shade = i % 10, level = shade / 2;
    const auto& channel = shade % 2 ? kPale[level] : kFull[level];
    const uint8_t* w = kHueWeights[hue];
    out[size_t(i)] = {channel[w[0]], channel[w[1]], channel[w[2]]};
  }
  for (int i = kFirstGreyEntry; i < kAciColorCount; ++i) out[size_t(i)] = kGreys[i - kFirstGreyEntry];
  return out;
}

// Negative colours are those of layers that are off.
int mapOwnColor(int color) {
  const long value = std::labs(long(color));
  return value < kAciColorCount ? int(value) : dxfDefaultColor;
}

}  // namespace

const std::array<DxfRgb, kAciColorCount> dxfAciTable = buildTable();

int dxfMapColor(int color, int containerColor) {
  if (color == kColorByLayer) return mapOwnColor(containerColor);
  return mapOwnColor(color);
}

std::vector<POINT3D> dxfAciColor(int color, int count) {
  if (count <= 0) return {};
  const DxfRgb rgb = dxfAciTable[size_t(dxfMapColor(color, dxfDefaultColor))];
  return std::vector<POINT3D>(size_t(count),
                              POINT3D{rgb.r / kChannelScale, rgb.g / kChannelScale, rgb.b / kChannelScale});
}

}  // namespace dxfio
