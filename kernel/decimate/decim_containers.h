// Containers of the quadric-error decimator: a growable array, an exact-size
// set, the vertex hash that welds equal points and the cost-ordered edge
// heap that drives the collapse loop.
//
// Everything here lives on the free store (new/delete), never in the kernel
// allocator, and is released by its owner.  Allocation failure surfaces as
// std::bad_alloc; DecimateREP3D turns it into the kernel's out-of-memory path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "geokern/types.h"
#include "layer_foundation.h"

namespace decim {

struct DecimEdge;

// Elements of one trivially copyable type.  Slots beyond the count read as
// zero-initialised values, so attributes set for only some vertices never
// read uninitialised memory.
template <class T>
class DecimArray {
 public:
  DecimArray();
  ~DecimArray();
  DecimArray(const DecimArray&) = delete;
  DecimArray& operator=(const DecimArray&) = delete;

  // Room for n more elements: grows by max(1024, capacity / 8, n) slots.
  void reserve(int n);
  // A buffer of exactly c slots, keeping the first min(count, c) elements.
  void reallocate(int c);
  void push(const T& e);
  // Makes index i valid: count becomes i + 1 when i >= count.
  void extendTo(int i);
  // The last element moves into slot i; order is not kept.
  void removeAt(int i);
  void shrink() { reallocate(count_); }

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  T& operator[](int i) { return data_[i]; }
  const T& operator[](int i) const { return data_[i]; }
  T* data() { return data_; }

 private:
  int count_ = 0;
  T* data_ = nullptr;
  int capacity_ = 0;
};

// Each value at most once.  The sets are short (edges of a vertex,
// triangles of an edge, a hash bucket): lookups scan.  The first N values
// live inside the set itself, so the sets of a regular mesh never touch the
// free store; past that the buffer grows by doubling.
template <class T, int N = 0>
class DecimSet {
 public:
  DecimSet() = default;
  ~DecimSet() {
    if (data_ != inline_) delete[] data_;
  }
  DecimSet(const DecimSet&) = delete;
  DecimSet& operator=(const DecimSet&) = delete;

  void addUnique(T p);
  void addAll(const DecimSet& other);
  int indexOf(T p) const;
  void remove(T p);
  void removeAt(int i);
  void clear();

  int count() const { return count_; }
  T& operator[](int i) { return data_[i]; }
  const T& operator[](int i) const { return data_[i]; }

 private:
  void grow();

  int count_ = 0;
  int capacity_ = N;
  T* data_ = inline_;
  T inline_[N > 0 ? N : 1];
};

// Inline room of the record sets: a vertex of a regular mesh has six edges
// (a few more once collapses merge neighbourhoods), an edge two triangles.
constexpr int kVertexEdgesInline = 8;
constexpr int kEdgeTrianglesInline = 2;
using DecimEdgeSet = DecimSet<DecimEdge*, kVertexEdgesInline>;

// Records of one type carved from large blocks: handed out in block order,
// then from a free list of released records; the blocks go back to the
// free store with the pool.
template <class T>
class DecimPool {
 public:
  DecimPool() = default;
  ~DecimPool() {
    for (const Block& b : blocks_) ::operator delete(b.slots, std::align_val_t(alignOf(b.records)));
  }
  DecimPool(const DecimPool&) = delete;
  DecimPool& operator=(const DecimPool&) = delete;

  T* make() {
    Slot* s = free_;
    if (s) {
      free_ = s->next;
    } else {
      if (next_ == end_) grow();
      s = next_++;
    }
    return new (s->bytes) T();
  }
  void release(T* t) {
    t->~T();
    Slot* s = reinterpret_cast<Slot*>(t);
    s->next = free_;
    free_ = s;
  }

 private:
  // Blocks double from 4096 records up to a few huge pages each; those of
  // a huge page or more start on one and are advised onto them, so that a
  // mesh of millions of records takes few page faults.
  static constexpr size_t kFirstBlockRecords = 4096;
  static constexpr size_t kLargestBlockBytes = 8 * geokern::kHugePageBytes;
  union Slot {
    Slot* next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  struct Block {
    Slot* slots;
    size_t records;
  };
  static size_t alignOf(size_t records) {
    return records * sizeof(Slot) >= geokern::kHugePageBytes ? geokern::kHugePageBytes : alignof(Slot);
  }
  void grow() {
    blocks_.reserve(blocks_.size() + 1);  // so that the push cannot fail
    size_t records = blockRecords_ ? 2 * blockRecords_ : kFirstBlockRecords;
    records = std::min(records, std::max(kFirstBlockRecords, kLargestBlockBytes / sizeof(Slot)));
    const size_t bytes = records * sizeof(Slot);
    auto* b = static_cast<Slot*>(::operator new(bytes, std::align_val_t(alignOf(records))));
    geokern::adviseHugePages(b, bytes);
    blocks_.push_back({b, records});
    blockRecords_ = records;
    next_ = b;
    end_ = b + records;
  }

  std::vector<Block> blocks_;
  size_t blockRecords_ = 0;
  Slot* free_ = nullptr;
  // The untouched rest of the newest block.
  Slot* next_ = nullptr;
  Slot* end_ = nullptr;
};

// Welding table of exact positions: vertex indices bucketed by a hash of the
// positions' bit patterns (so 0.0 and -0.0 land in different buckets).
class DecimVertexHash {
 public:
  static constexpr int kBuckets = 10007;

  DecimVertexHash();
  ~DecimVertexHash();
  DecimVertexHash(const DecimVertexHash&) = delete;
  DecimVertexHash& operator=(const DecimVertexHash&) = delete;

  static unsigned key(const POINT3D& position);
  // The position's bucket, created empty on first use.
  DecimSet<int>& bucket(const POINT3D& position);
  // Null when bucket i was never used.
  const DecimSet<int>* bucketAt(int i) const { return buckets_[i]; }

 private:
  DecimSet<int>** buckets_;
};

// Edges ordered by ascending cost; among equal costs the one added or
// inserted first comes first.  A four-ary heap keyed by (cost, sequence) keeps
// every walk logarithmic whatever order the costs arrive in.  Only the
// cheapest keys are in the heap: keys from a threshold up wait unsorted in
// a waiting list (the build list, first) until the heap runs dry.  The heap
// a pop walks then stays a few megabytes, in cache, and most of a large
// mesh's edges, never popped before the target is reached, are never
// sorted.  It owns its nodes and its waiting list, never the edges.
class DecimEdgeHeap {
 public:
  using VisitFn = void (*)(DecimEdge* edge, void* user);

  DecimEdgeHeap() = default;
  ~DecimEdgeHeap() = default;
  DecimEdgeHeap(const DecimEdgeHeap&) = delete;
  DecimEdgeHeap& operator=(const DecimEdgeHeap&) = delete;

  // Collecting phase: the edge joins the build list.
  void add(DecimEdge* edge);
  // Room in the build list for n more edges (at least doubling).
  void reserveBuild(int n);
  // Orders the build list by cost (ties in list order) and ends collecting.
  void build();
  bool built() const { return built_; }
  // The cheapest edge, removed; null when empty.
  DecimEdge* popMin();
  // An edge placed by its present cost, after the edges of equal cost.
  void insert(DecimEdge* edge);
  int count() const { return int(nodes_.size() + waiting_.size()); }
  // Whether an edge inserted now would come out first.
  bool wouldLead(const DecimEdge* edge) const {
    if (nodes_.empty()) return waiting_.empty() || costBits(keyOf(edge)) < uint32_t(threshold_ >> 32);
    return costBits(keyOf(edge)) < uint32_t(nodes_.front().key >> 32);
  }
  // Before the build, the build list in order; afterwards by ascending cost.
  void visit(VisitFn fn, void* user) const;
  // Every edge held, in no particular order (no sort).
  void visitUnordered(VisitFn fn, void* user) const;
  // Drops every node and the build list; the edges stay untouched.
  void destroy();
  void setVerbose(int flag) { verbose_ = flag; }

 private:
  // The cost's order-preserving bit pattern above a 32-bit sequence
  // number: one integer comparison orders by (cost, arrival).
  struct Node {
    uint64_t key;
    DecimEdge* edge;
  };
  static_assert(sizeof(Node) * 4 == 64, "four sibling nodes fill one cache line");
  static bool before(const Node& a, const Node& b) { return a.key < b.key; }

  // Places node 0 at the end of a cache line, so that the four children of
  // every node share one line: a sift touches one line per level.
  struct LineAllocator {
    using value_type = Node;
    template <class U>
    struct rebind {
      static_assert(std::is_same_v<U, Node>, "holds heap nodes only");
      using other = LineAllocator;
    };
    static constexpr std::size_t kLine = 64;
    static constexpr std::size_t kShift = kLine - sizeof(Node);
    Node* allocate(std::size_t n) {
      auto* raw = static_cast<unsigned char*>(::operator new(n * sizeof(Node) + kShift, std::align_val_t(kLine)));
      return reinterpret_cast<Node*>(raw + kShift);
    }
    void deallocate(Node* p, std::size_t) noexcept {
      ::operator delete(reinterpret_cast<unsigned char*>(p) - kShift, std::align_val_t(kLine));
    }
    friend bool operator==(const LineAllocator&, const LineAllocator&) { return true; }
  };

  static float keyOf(const DecimEdge* edge);
  static uint32_t costBits(float cost);
  Node nodeOf(DecimEdge* edge);
  void renumber();
  static constexpr std::size_t kSplitSample = 4096;
  static uint64_t splitKey(const Node* first, const Node* last, std::size_t take);
  // Moves the cheapest waiting keys, below a new threshold, into the heap.
  void refill();
  void heapify();
  void siftUp(std::size_t i);
  void siftDown(std::size_t i);

  // Every key in nodes_ is below threshold_ and every waiting key at or
  // above it; while keys wait, threshold_ is the least of them.  Before the
  // build, waiting_ is the build list, in order, without keys.
  std::vector<Node, LineAllocator> nodes_;
  std::vector<Node> waiting_;
  uint64_t threshold_ = UINT64_MAX;
  uint64_t nextSequence_ = 0;
  bool built_ = false;
  int verbose_ = 0;
};

}  // namespace decim
