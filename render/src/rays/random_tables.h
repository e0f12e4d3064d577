// The two random tables the shadow tests draw their jitter from: table A
// (0..0.1875) offsets the samples over an area light, table B (-1..1) the
// samples of a shadow-map look-up.  Module-wide, refilled with both cursors
// reset before each picture's light maps; one render at a time.
#pragma once

#include <cstdint>

namespace rt {

inline constexpr int kRandomTableSize = 65536;

struct RandomTable {
  float values[kRandomTableSize];
  uint16_t cursor;  // wraps at the table's end by itself

  // The next pair of entries, read at (cursor, cursor | 1); the cursor
  // advances by 2.
  void nextPair(float* first, float* second) {
    *first = values[cursor];
    *second = values[cursor | 1u];
    cursor = uint16_t(cursor + 2u);
  }
};

RandomTable& randomTableA();
RandomTable& randomTableB();

// Resets both cursors and draws the entries from the library's generator in
// the order A[0], B[0], A[1], B[1], ...; the generator runs on from one
// refill to the next, as the C library's rand() would.
void refillRandomTables();

// The next value, 0 to 32767, of the generator the tables are drawn from:
// the shadow-map look-up's own jitter continues the same sequence.
int nextRandom();

}  // namespace rt
