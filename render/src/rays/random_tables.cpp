#include "rays/random_tables.h"

#include "math/random.h"

namespace rt {

namespace {

RandomTable gTableA;
RandomTable gTableB;
// Seed 1: the sequence rand() gives a program that never calls srand().
Random gGenerator(1);

}  // namespace

RandomTable& randomTableA() { return gTableA; }
RandomTable& randomTableB() { return gTableB; }

void refillRandomTables() {
  gTableA.cursor = 0;
  gTableB.cursor = 0;
  for (int i = 0; i < kRandomTableSize; ++i) {
    gTableA.values[i] = float(gGenerator.next()) / float(Random::kMax) * 0.1875f;
    gTableB.values[i] = float(gGenerator.next()) / float(Random::kMax) * 2.0f - 1.0f;
  }
}

int nextRandom() { return gGenerator.next(); }

}  // namespace rt
