// Polygon-solid records: the three cell pools, the tracked heap blocks, the
// constructors and reference counts, copies of rings, polygon lists and
// solids, and the conversions between chains of cuts and vertex rings.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "boolsolid.h"
#include "geokern/memory.h"

namespace {

// Memory and huge pages.  The first touch of a fresh 4 KiB page costs a
// fault, and the copies and tables of a large solid are written fresh on
// every operation; a 2 MiB page costs one fault for 512 of them.  Large
// blocks therefore start on a huge-page boundary and are advised onto huge
// pages: an unaligned block would keep up to a huge page of small ones at
// each end.
constexpr size_t kHugePage = kBoolHugePage;

uintptr_t hugeAlignUp(uintptr_t at) { return (at + kHugePage - 1) & ~(kHugePage - 1); }

using geokern::adviseHugePages;

// A pool of cells of one record.  Small pools use chunks of the record's
// base count of cells from Alloc (zero-filled), which the allocator
// recycles from one operation to the next, and which stay until the pool is
// freed.  Once a pool holds kSmallPoolBytes, its chunks are large: runs of
// kFirstLargeChunk bytes, doubling up to kMaxChunkBytes, on whole huge pages
// from the heap.  Large chunks outlive their pools: CloseBoolPools keeps
// them and the next pools that grow large take them again, so an operation
// on a large solid after another writes into pages already mapped instead
// of faulting in fresh huge pages for the system to zero.  A large chunk
// holds whatever its last pool left, so its cells are cleared as they are
// handed out.
constexpr size_t kSmallPoolBytes = size_t(4) << 20;
constexpr size_t kFirstLargeChunk = size_t(8) << 20;
constexpr size_t kMaxChunkBytes = size_t(32) << 20;

struct alignas(16) PoolChunk {
  PoolChunk* next;
};

struct alignas(16) LargeChunk {
  LargeChunk* next;
  size_t bytes;  // of the whole block, this header included
};

struct CellPool {
  size_t cellSize;
  size_t baseCells;
  size_t bytes;       // cells handed out so far, in bytes
  size_t largeBytes;  // size of the next large chunk
  char* free;         // next cell of the newest chunk
  char* end;
  bool clearCells;    // the newest chunk is a large one
  PoolChunk* chunks;  // small ones, newest first
  LargeChunk* large;  // newest first
};

// Large chunks no pool holds, kept for the next pools.
LargeChunk* gSpareChunks = nullptr;

// A large chunk of at least `bytes`: the largest spare one, or a new block.
// Null when the heap refuses a new block.
LargeChunk* takeLargeChunk(size_t bytes) {
  LargeChunk** best = nullptr;
  for (LargeChunk** link = &gSpareChunks; *link; link = &(*link)->next)
    if (!best || (*link)->bytes > (*best)->bytes) best = link;
  if (best && (*best)->bytes >= bytes) {
    LargeChunk* c = *best;
    *best = c->next;
    return c;
  }
  void* block = ::operator new(bytes, std::align_val_t(kHugePage), std::nothrow);
  if (!block) return nullptr;
  adviseHugePages(block, bytes);
  auto* c = static_cast<LargeChunk*>(block);
  c->bytes = bytes;
  return c;
}

void freePool(CellPool* pool) {
  if (!pool) return;
  while (PoolChunk* c = pool->chunks) {
    pool->chunks = c->next;
    Free(c);
  }
  while (LargeChunk* c = pool->large) {
    pool->large = c->next;
    c->next = gSpareChunks;
    gSpareChunks = c;
  }
  Free(pool);
}

void addChunk(CellPool* pool) {
  size_t span = pool->baseCells * pool->cellSize;
  if (pool->bytes >= kSmallPoolBytes) {
    if (LargeChunk* c = takeLargeChunk(pool->largeBytes)) {
      c->next = pool->large;
      pool->large = c;
      pool->free = reinterpret_cast<char*>(c + 1);
      pool->end = pool->free + (c->bytes - sizeof(LargeChunk)) / pool->cellSize * pool->cellSize;
      pool->clearCells = true;
      pool->largeBytes = std::min(2 * c->bytes, kMaxChunkBytes);
      return;
    }
    // The heap refused: a chunk from Alloc, whose failure is the kernel's.
    span = pool->largeBytes;
  }
  auto* chunk = static_cast<PoolChunk*>(Alloc(1, int(sizeof(PoolChunk) + span)));
  chunk->next = pool->chunks;
  pool->chunks = chunk;
  pool->free = reinterpret_cast<char*>(chunk + 1);
  pool->end = pool->free + span / pool->cellSize * pool->cellSize;
  pool->clearCells = false;
}

// The first chunk is made as the pool opens: a pool opened outside a tool
// then holds its first cells in a block that no tool's garbage set owns.
CellPool* newPool(size_t cellSize, int baseCells) {
  auto* pool = static_cast<CellPool*>(Alloc(1, sizeof(CellPool)));
  pool->cellSize = cellSize;
  pool->baseCells = size_t(baseCells);
  pool->largeBytes = kFirstLargeChunk;
  addChunk(pool);
  return pool;
}

void* poolCell(CellPool* pool) {
  assert(pool && "polygon-solid cells need OpenBoolPools");
  if (pool->free == pool->end) addChunk(pool);
  void* cell = pool->free;
  if (pool->clearCells) std::memset(cell, 0, pool->cellSize);
  pool->free += pool->cellSize;
  pool->bytes += pool->cellSize;
  return cell;
}

CellPool* gVertexPool = nullptr;
CellPool* gPolygonPool = nullptr;
CellPool* gSolidPool = nullptr;
CellPool* gPiecePool = nullptr;

// Every tracked block starts with this header, linked into one list, so
// that a failed operation's blocks are all found again at CloseBoolPools.
// Its size keeps the payload aligned for doubles and pointers.
struct alignas(16) TrackedHeader {
  TrackedHeader* prev;
  TrackedHeader* next;
  void* raw;     // what Alloc gave: the header itself, or less for a huge block
  size_t bytes;  // of the payload
};

TrackedHeader* gTracked = nullptr;
long gTrackedCount = 0;

void link(TrackedHeader* h) {
  h->prev = nullptr;
  h->next = gTracked;
  if (gTracked) gTracked->prev = h;
  gTracked = h;
  ++gTrackedCount;
}

void unlink(TrackedHeader* h) {
  if (h->prev) h->prev->next = h->next;
  else gTracked = h->next;
  if (h->next) h->next->prev = h->prev;
  --gTrackedCount;
}

TrackedHeader* headerOf(void* block) { return static_cast<TrackedHeader*>(block) - 1; }

template <class T>
T* cellOf(CellPool* pool) {
  return static_cast<T*>(poolCell(pool));
}

BOOL_VERTEX* copyVertex(const BOOL_VERTEX* v, bool linked) {
  BOOL_VERTEX* c = NewBoolVertex(v->tag, v->flags, linked ? v->across : nullptr, nullptr);
  std::memcpy(c->point, v->point, sizeof c->point);
  std::memcpy(c->normal, v->normal, sizeof c->normal);
  return c;
}

BOOL_VERTEX* copyRing(const BOOL_VERTEX* v, bool linked) {
  if (!v) return nullptr;
  BOOL_VERTEX* first = copyVertex(v, linked);
  BOOL_VERTEX* tail = first;
  const BOOL_VERTEX* s = v->next;
  for (; s && s != v; s = s->next) {
    tail->next = copyVertex(s, linked);
    tail = tail->next;
  }
  if (s == v) tail->next = first;
  return first;
}

BOOL_POLYGON* copyPolygonShell(const BOOL_POLYGON* p, BOOL_VERTEX* ring) {
  BOOL_POLYGON* c = NewBoolPolygon(p->tag, p->flags, ring, nullptr);
  std::memcpy(c->plane, p->plane, sizeof c->plane);
  return c;
}

}  // namespace

// ---- pools and tracked blocks ------------------------------------------------

void OpenBoolPools() {
  gVertexPool = newPool(sizeof(BOOL_VERTEX), kBoolVerticesPerChunk);
  gPolygonPool = newPool(sizeof(BOOL_POLYGON), kBoolPolygonsPerChunk);
  gSolidPool = newPool(sizeof(BOOL_SOLID), kBoolSolidsPerChunk);
  gTracked = nullptr;
  gTrackedCount = 0;
}

void CloseBoolPools() {
  while (gTracked) {
    TrackedHeader* h = gTracked;
    unlink(h);
    Free(h->raw);
  }
  freePool(gVertexPool);
  freePool(gPolygonPool);
  freePool(gSolidPool);
  gVertexPool = gPolygonPool = gSolidPool = nullptr;
  CloseBoolPiecePool();
}

void OpenBoolPiecePool(size_t cellSize, int cellsPerChunk) {
  CloseBoolPiecePool();
  gPiecePool = newPool(cellSize, cellsPerChunk);
}

void* BoolPieceCell() { return poolCell(gPiecePool); }

void CloseBoolPiecePool() {
  freePool(gPiecePool);
  gPiecePool = nullptr;
}

void* BoolAllocBlock(int count, int size) {
  if (count <= 0 || size <= 0) return nullptr;
  const size_t bytes = size_t(count) * size_t(size);
  const bool huge = bytes >= kBoolHugeBlockBytes;
  // The header (and for a huge block the slack that aligns the payload and
  // rounds its end up to a huge page) takes whole rows ahead of the
  // payload, so that Alloc checks the product; a count too large for the
  // extra rows fails there too.
  const size_t extra = sizeof(TrackedHeader) + (huge ? 2 * kHugePage : 0);
  const int extraRows = int((extra + size_t(size) - 1) / size_t(size));
  const int rows = count > INT32_MAX - extraRows ? -1 : count + extraRows;
  void* raw = Alloc(rows, size);
  auto* h = static_cast<TrackedHeader*>(raw);
  if (huge) {
    const uintptr_t payload = hugeAlignUp(reinterpret_cast<uintptr_t>(raw) + sizeof(TrackedHeader));
    adviseHugePages(reinterpret_cast<void*>(payload), hugeAlignUp(bytes));
    h = reinterpret_cast<TrackedHeader*>(payload) - 1;
  }
  h->raw = raw;
  h->bytes = bytes;
  link(h);
  return h + 1;
}

void* BoolReallocBlock(void* block, int size) {
  if (!block) return BoolAllocBlock(1, size);
  TrackedHeader* h = headerOf(block);
  if (h->raw != h || size_t(size) >= kBoolHugeBlockBytes) {
    void* moved = BoolAllocBlock(1, size);
    std::memcpy(moved, block, std::min(h->bytes, size_t(size)));
    BoolFreeBlock(block);
    return moved;
  }
  unlink(h);
  auto* moved = static_cast<TrackedHeader*>(Realloc(h, size + int(sizeof(TrackedHeader))));
  moved->raw = moved;
  moved->bytes = size_t(size);
  link(moved);
  return moved + 1;
}

void BoolFreeBlock(void* block) {
  if (!block) return;
  TrackedHeader* h = headerOf(block);
  unlink(h);
  Free(h->raw);
}

long BoolTrackedBlocks() { return gTrackedCount; }

// ---- constructors and counts -------------------------------------------------

BOOL_VERTEX* NewBoolVertex(uint8_t tag, uint8_t flags, BOOL_POLYGON* across, BOOL_VERTEX* next) {
  auto* v = cellOf<BOOL_VERTEX>(gVertexPool);
  v->tag = tag;
  v->flags = flags;
  v->across = across;
  v->next = next;
  return v;
}

BOOL_POLYGON* NewBoolPolygon(uint8_t tag, uint8_t flags, BOOL_VERTEX* ring, BOOL_POLYGON* next) {
  auto* p = cellOf<BOOL_POLYGON>(gPolygonPool);
  p->tag = tag;
  p->flags = flags;
  p->ring = ring;
  p->next = next;
  return p;
}

BOOL_SOLID* NewBoolSolid() {
  auto* s = cellOf<BOOL_SOLID>(gSolidPool);
  s->refCount = 1;
  s->kind = kBoolVolume;
  return s;
}

BOOL_SOLID* BoolSolidFromPolygons(BOOL_POLYGON* list, int) {
  BOOL_SOLID* s = NewBoolSolid();
  s->polygons = list;
  return s;
}

void FreeBoolVertex(BOOL_VERTEX* v) {
  if (v) v->next = nullptr;
}

void FreeBoolPolygon(BOOL_POLYGON* p) {
  if (p) p->next = nullptr;
}

void FreeBoolSolid(BOOL_SOLID* s) {
  if (s) s->polygons = nullptr;
}

void ReleaseBoolSolid(BOOL_SOLID* s) {
  if (!s) return;
  if (s->refCount >= 2) --s->refCount;
  else FreeBoolSolid(s);
}

// ---- copies ------------------------------------------------------------------

BOOL_VERTEX* CopyBoolRing(const BOOL_VERTEX* v) { return copyRing(v, false); }

BOOL_VERTEX* CopyBoolRingLinked(const BOOL_VERTEX* v) { return copyRing(v, true); }

BOOL_POLYGON* CopyBoolPolygons(const BOOL_POLYGON* list) {
  BOOL_POLYGON* head = nullptr;
  BOOL_POLYGON** tail = &head;
  for (const BOOL_POLYGON* p = list; p; p = p->next) {
    BOOL_POLYGON* c = copyPolygonShell(p, CopyBoolRing(p->ring));
    c->flags &= uint8_t(~kBoolBoxValid);
    *tail = c;
    tail = &c->next;
  }
  return head;
}

BOOL_POLYGON* CopyBoolPolygonsLinked(const BOOL_SOLID* solid) {
  if (!solid || !solid->polygons) return nullptr;
  BOOL_POLYGON* head = nullptr;
  BOOL_POLYGON** tail = &head;
  for (const BOOL_POLYGON* p = solid->polygons; p; p = p->next) {
    BOOL_POLYGON* c = copyPolygonShell(p, CopyBoolRingLinked(p->ring));
    std::memcpy(c->boxMin, p->boxMin, sizeof c->boxMin);
    std::memcpy(c->boxMax, p->boxMax, sizeof c->boxMax);
    CopyBoolCuts(p, c);
    *tail = c;
    tail = &c->next;
  }
  // Every source polygon lends its `source` field to point at its copy, and
  // carries kBoolCopyMark meanwhile, so that each `across` maps in one read
  // of a polygon its neighbours' copies have just touched.  Nothing from here
  // to the restoring loop allocates, so nothing can leave the loan standing.
  // An `across` to a polygon outside the list (unmarked) becomes null.
  auto* sources = const_cast<BOOL_POLYGON*>(solid->polygons);
  for (BOOL_POLYGON *p = sources, *c = head; p; p = p->next, c = c->next) {
    c->source = p->source;
    p->source = reinterpret_cast<GEN3D*>(c);
    p->flags |= kBoolCopyMark;
  }
  for (BOOL_POLYGON* c = head; c; c = c->next) {
    BOOL_VERTEX* v = c->ring;
    if (v) do {
        BOOL_POLYGON* a = v->across;
        v->across = a && (a->flags & kBoolCopyMark) ? reinterpret_cast<BOOL_POLYGON*>(a->source) : nullptr;
        v = v->next;
      } while (v && v != c->ring);
  }
  for (BOOL_POLYGON *p = sources, *c = head; p; p = p->next, c = c->next) {
    p->source = c->source;
    p->flags &= uint8_t(~kBoolCopyMark);
    c->source = nullptr;
  }
  return head;
}

namespace {

// The vertex of `to`'s ring as many steps from its first vertex as `edge` is
// from `from`'s first vertex.
BOOL_VERTEX* matchingVertex(const BOOL_POLYGON* from, const BOOL_POLYGON* to, const BOOL_VERTEX* edge) {
  if (!edge) return nullptr;
  const BOOL_VERTEX* f = from->ring;
  BOOL_VERTEX* t = to->ring;
  while (f && t && f != edge) {
    f = f->next;
    t = t->next;
    if (f == from->ring) return nullptr;
  }
  return f == edge ? t : nullptr;
}

}  // namespace

void CopyBoolCuts(const BOOL_POLYGON* from, BOOL_POLYGON* to) {
  BOOL_CUT* head = nullptr;
  BOOL_CUT** tail = &head;
  for (auto* c = static_cast<const BOOL_CUT*>(from->cuts); c; c = c->next) {
    auto* n = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
    std::memcpy(n->a, c->a, sizeof n->a);
    std::memcpy(n->b, c->b, sizeof n->b);
    n->other = c->other;
    n->plusCount = c->plusCount;
    n->minusCount = c->minusCount;
    n->edgeA = matchingVertex(from, to, c->edgeA);
    n->edgeB = matchingVertex(from, to, c->edgeB);
    *tail = n;
    tail = &n->next;
  }
  to->cuts = head;
}

BOOL_POLYGON* MapBoolPolygon(const BOOL_POLYGON* old, BOOL_POLYGON* const* table, int n) {
  if (!old) return nullptr;
  for (int i = 0; i < n; ++i)
    if (table[2 * i] == old) return table[2 * i + 1];
  return nullptr;
}

BOOL_SOLID* DuplicateBoolSolid(const BOOL_SOLID* s) {
  BOOL_SOLID* d = NewBoolSolid();
  d->kind = s->kind;
  d->polygons = CopyBoolPolygonsLinked(s);
  return d;
}

BOOL_SOLID* CopyBoolSolid(BOOL_SOLID* dst, const BOOL_SOLID* src) {
  if (dst == src) return dst;
  if (!dst) dst = NewBoolSolid();
  else FreeBoolSolid(dst);
  dst->polygons = CopyBoolPolygons(src->polygons);
  dst->kind = src->kind;
  return dst;
}

BOOL_POLYGON* AppendBoolPolygons(BOOL_POLYGON* first, BOOL_POLYGON* second) {
  if (!first) return second;
  LastBoolPolygon(first)->next = second;
  return first;
}

// ---- cuts and chains ---------------------------------------------------------

BOOL_VERTEX* ChainFromBoolCuts(const BOOL_CUT* cuts) {
  if (!cuts) return nullptr;
  BOOL_VERTEX* first = NewBoolVertex(0, 0, nullptr, nullptr);
  std::memcpy(first->point, cuts->a, sizeof first->point);
  BOOL_VERTEX* tail = first;
  for (const BOOL_CUT* c = cuts; c; c = c->next) {
    tail->next = NewBoolVertex(0, 0, nullptr, nullptr);
    tail = tail->next;
    std::memcpy(tail->point, c->b, sizeof tail->point);
  }
  return first;
}

BOOL_VERTEX* RingFromBoolCuts(const BOOL_CUT* cuts) {
  BOOL_VERTEX* chain = ChainFromBoolCuts(cuts);
  if (!chain || !chain->next || !chain->next->next) return nullptr;
  // The last vertex repeats the first point: the one before it closes the ring.
  BOOL_VERTEX* beforeLast = chain;
  while (beforeLast->next->next) beforeLast = beforeLast->next;
  FreeBoolVertex(beforeLast->next);
  beforeLast->next = chain;
  return chain;
}

BOOL_VERTEX* ReverseBoolRing(const BOOL_VERTEX* v) {
  if (!v) return nullptr;
  auto copy = [](const BOOL_VERTEX* s, BOOL_VERTEX* next) {
    BOOL_VERTEX* c = NewBoolVertex(0, 0, nullptr, next);
    std::memcpy(c->point, s->point, sizeof c->point);
    std::memcpy(c->normal, s->normal, sizeof c->normal);
    return c;
  };
  BOOL_VERTEX* first = copy(v, nullptr);
  BOOL_VERTEX* last = first;
  const BOOL_VERTEX* s = v->next;
  for (; s && s != v; s = s->next) last = copy(s, last);
  if (s == v) first->next = last;
  return last;
}

void SaveBoolChain(const BOOL_CUT* cuts, CUT_CHAIN** list) {
  auto* chain = static_cast<CUT_CHAIN*>(BoolAllocBlock(1, sizeof(CUT_CHAIN)));
  BOOL_CUT** tail = &chain->cuts;
  for (const BOOL_CUT* c = cuts; c; c = c->next) {
    auto* n = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
    std::memcpy(n->a, c->a, sizeof n->a);
    std::memcpy(n->b, c->b, sizeof n->b);
    n->edgeA = c->edgeA;
    n->edgeB = c->edgeB;
    n->other = c->other;
    *tail = n;
    tail = &n->next;
  }
  chain->next = *list;
  *list = chain;
}

void FreeBoolCuts(BOOL_CUT* cuts) {
  while (cuts) {
    BOOL_CUT* next = cuts->next;
    BoolFreeBlock(cuts);
    cuts = next;
  }
}

void FreeBoolChains(CUT_CHAIN* list) {
  while (list) {
    CUT_CHAIN* next = list->next;
    FreeBoolCuts(list->cuts);
    BoolFreeBlock(list);
    list = next;
  }
}
