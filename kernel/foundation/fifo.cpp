// Integer rings of capacity + 1 slots: read == write means empty.
#include <cassert>

#include "geokern/containers.h"
#include "geokern/memory.h"

namespace {

// Queues ints first in, first out, in a ring whose read and write indices step by one and wrap
// from capacity to 0. With capacity 2, two writes from index 0 leave write at 2, and a third would
// bring it onto read. Callers test isEmptyFIFO before readFIFO, which does not check.
int advance(const FIFO* fifo, int index) { return index == fifo->capacity ? 0 : index + 1; }

}  // namespace

FIFO* openFIFO(int capacity) {
  assert(capacity >= 0);
  // read and write are not set here, so the empty start relies on Alloc returning zeroed memory.
  FIFO* fifo = static_cast<FIFO*>(Alloc(1, sizeof(FIFO)));
  fifo->capacity = capacity;
  fifo->slots = static_cast<int*>(Alloc(capacity + 1, sizeof(int)));
  fifo->marksA = static_cast<int*>(Alloc(capacity + 1, sizeof(int)));
  fifo->marksB = static_cast<int*>(Alloc(capacity + 1, sizeof(int)));
  return fifo;
}

void writeFIFO(FIFO* fifo, int value) {
  const int next = advance(fifo, fifo->write);
  // A full ring would wrap onto its reader and look empty.
  assert(next != fifo->read && "FIFO overrun: more than capacity values held");
  fifo->slots[fifo->write] = value;
  fifo->write = next;
}

int readFIFO(FIFO* fifo) {
  const int value = fifo->slots[fifo->read];
  fifo->read = advance(fifo, fifo->read);
  return value;
}

bool isEmptyFIFO(FIFO* fifo) { return fifo->read == fifo->write; }

void closeFIFO(FIFO* fifo) {
  if (!fifo) return;
  Free(fifo->slots);
  Free(fifo->marksA);
  Free(fifo->marksB);
  Free(fifo);
}
