// Containers of the decimator: growth policy of the array, the exact-size
// set, the welding hash and the (cost, sequence) four-ary heap.
#include "decim_containers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "decim_algebra.h"
#include "decim_model.h"

namespace decim {

namespace {

// Smallest growth step of an array: appends stay amortised from the first.
constexpr int kMinGrowth = 1024;
// First free-store buffer of a set that outgrows its inline room.
constexpr int kSetMinCapacity = 4;
// Children per heap node: a shallower heap whose siblings share a cache
// line pops faster than a binary one.
constexpr size_t kHeapArity = 4;
// Share of the waiting keys that a refill (and the build) puts in the heap,
// and the fewest it puts: a heap built of no more than that never waits.
constexpr size_t kRefillShare = 8;
constexpr size_t kMinRefill = 16384;

}  // namespace

// ---- DecimArray ---------------------------------------------------------------

template <class T>
DecimArray<T>::DecimArray() : data_(new T[1]()), capacity_(1) {}

template <class T>
DecimArray<T>::~DecimArray() {
  delete[] data_;
}

template <class T>
void DecimArray<T>::reserve(int n) {
  if (long(count_) + n <= capacity_) return;
  reallocate(capacity_ + std::max({kMinGrowth, capacity_ >> 3, n}));
}

template <class T>
void DecimArray<T>::reallocate(int c) {
  // Slots past the count are left as they come: extendTo clears what it
  // exposes, so only the elements kept are written here.
  T* fresh = new T[size_t(c)];
  // The arrays of a mesh of millions of triangles fill whole huge pages:
  // fewer faults while they fill, fewer TLB misses in the collapse loop.
  geokern::adviseHugePages(fresh, size_t(c) * sizeof(T));
  count_ = std::min(count_, c);
  std::copy(data_, data_ + count_, fresh);
  delete[] data_;
  data_ = fresh;
  capacity_ = c;
}

template <class T>
void DecimArray<T>::push(const T& e) {
  reserve(1);
  data_[count_++] = e;
}

template <class T>
void DecimArray<T>::extendTo(int i) {
  if (i < count_) return;
  reserve(i + 1 - count_);
  // Slots past the count may hold elements dropped by removeAt or shrink.
  std::fill(data_ + count_, data_ + i + 1, T{});
  count_ = i + 1;
}

template <class T>
void DecimArray<T>::removeAt(int i) {
  --count_;
  data_[i] = data_[count_];
  data_[count_] = T{};
}

template class DecimArray<float>;
template class DecimArray<DecimColor>;
template class DecimArray<DecimVec3>;
template class DecimArray<DecimVertex*>;
template class DecimArray<DecimTriangle*>;
template class DecimArray<DecimEdge*>;

// ---- DecimSet ------------------------------------------------------------------

template <class T, int N>
void DecimSet<T, N>::grow() {
  const int grown = std::max(kSetMinCapacity, 2 * capacity_);
  T* fresh = new T[size_t(grown)];
  std::copy(data_, data_ + count_, fresh);
  if (data_ != inline_) delete[] data_;
  data_ = fresh;
  capacity_ = grown;
}

template <class T, int N>
void DecimSet<T, N>::addUnique(T p) {
  if (indexOf(p) >= 0) return;
  if (count_ == capacity_) grow();
  data_[count_++] = p;
}

template <class T, int N>
void DecimSet<T, N>::addAll(const DecimSet& other) {
  for (int i = 0; i < other.count_; ++i) addUnique(other.data_[i]);
}

template <class T, int N>
int DecimSet<T, N>::indexOf(T p) const {
  for (int i = 0; i < count_; ++i)
    if (data_[i] == p) return i;
  return -1;
}

template <class T, int N>
void DecimSet<T, N>::remove(T p) {
  const int i = indexOf(p);
  if (i >= 0) removeAt(i);
}

template <class T, int N>
void DecimSet<T, N>::removeAt(int i) {
  --count_;
  data_[i] = data_[count_];
}

template <class T, int N>
void DecimSet<T, N>::clear() {
  if (data_ != inline_) delete[] data_;
  data_ = inline_;
  count_ = 0;
  capacity_ = N;
}

template class DecimSet<int>;
template class DecimSet<DecimEdge*, kVertexEdgesInline>;
template class DecimSet<DecimTriangle*, kEdgeTrianglesInline>;
template class DecimSet<DecimArray<float>*>;

// ---- DecimVertexHash -------------------------------------------------------------

DecimVertexHash::DecimVertexHash() : buckets_(new DecimSet<int>*[kBuckets]()) {}

DecimVertexHash::~DecimVertexHash() {
  for (int i = 0; i < kBuckets; ++i) delete buckets_[i];
  delete[] buckets_;
}

unsigned DecimVertexHash::key(const POINT3D& position) {
  // Six 16-bit words of the three bit patterns, low half first; the weighted
  // sum stays below 2^31.
  static constexpr unsigned kWeights[6] = {257, 521, 1031, 2053, 4099, 8209};
  const float coords[3] = {position.x, position.y, position.z};
  unsigned sum = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t bits;
    std::memcpy(&bits, &coords[c], sizeof bits);
    sum += (bits & 0xffffu) * kWeights[2 * c] + (bits >> 16) * kWeights[2 * c + 1];
  }
  return sum % kBuckets;
}

DecimSet<int>& DecimVertexHash::bucket(const POINT3D& position) {
  DecimSet<int>*& b = buckets_[key(position)];
  if (!b) b = new DecimSet<int>;
  return *b;
}

// ---- DecimEdgeHeap -----------------------------------------------------------------

// A NaN cost (positions out of float range) sorts last instead of breaking
// the order.
float DecimEdgeHeap::keyOf(const DecimEdge* edge) {
  return std::isnan(edge->cost) ? std::numeric_limits<float>::infinity() : edge->cost;
}

// Floats ordered as unsigned integers: negatives flipped whole, the rest
// with the sign bit set; -0 counts as 0.
uint32_t DecimEdgeHeap::costBits(float cost) {
  if (cost == 0) cost = 0;
  uint32_t bits;
  std::memcpy(&bits, &cost, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

DecimEdgeHeap::Node DecimEdgeHeap::nodeOf(DecimEdge* edge) {
  if (nextSequence_ > std::numeric_limits<uint32_t>::max()) renumber();
  return {uint64_t(costBits(keyOf(edge))) << 32 | nextSequence_++, edge};
}

// The sequence numbers ran out: the nodes in order get 0, 1, ... again, which
// keeps every relative order (a sorted array is a valid heap).  Every heap
// key is below every waiting key, so the heap's numbers come first.
// Before the build the waiting list has no keys yet and keeps its order.
void DecimEdgeHeap::renumber() {
  constexpr uint64_t kCostBits = ~uint64_t(std::numeric_limits<uint32_t>::max());
  std::sort(nodes_.begin(), nodes_.end(), before);
  nextSequence_ = 0;
  for (Node& n : nodes_) n.key = (n.key & kCostBits) | nextSequence_++;
  if (!built_) return;
  std::sort(waiting_.begin(), waiting_.end(), before);
  for (Node& n : waiting_) n.key = (n.key & kCostBits) | nextSequence_++;
  threshold_ = waiting_.empty() ? UINT64_MAX : waiting_.front().key;
}

void DecimEdgeHeap::add(DecimEdge* edge) { waiting_.push_back({0, edge}); }

void DecimEdgeHeap::reserveBuild(int n) {
  const size_t need = waiting_.size() + size_t(std::max(n, 0));
  if (need > waiting_.capacity()) {
    waiting_.reserve(std::max(need, 2 * waiting_.capacity()));
    geokern::adviseHugePages(waiting_.data(), waiting_.capacity() * sizeof(Node));
  }
}

// A threshold near the take-th least key of [first, last), read from an
// even sample of at most kSplitSample keys: any threshold keeps the pops
// exact, the sample only sets how many keys fall below it.  It is one of
// the keys and never the least, so keys lie on both sides of it.
uint64_t DecimEdgeHeap::splitKey(const Node* first, const Node* last, size_t take) {
  const size_t n = size_t(last - first);
  const size_t stride = (n + kSplitSample - 1) / kSplitSample;
  uint64_t sample[kSplitSample];
  size_t m = 0;
  for (size_t i = 0; i < n; i += stride) sample[m++] = first[i].key;
  const size_t at = std::clamp<size_t>(take / stride, 1, m - 1);
  std::nth_element(sample, sample + at, sample + m);
  return sample[at];
}

void DecimEdgeHeap::heapify() {
  if (nodes_.size() > 1)
    for (size_t i = (nodes_.size() - 2) / kHeapArity + 1; i-- > 0;) siftDown(i);
}

// The waiting keys below the threshold go to the heap, which may have to
// grow: a pop refills before it takes anything, so that a failure loses no
// edge.
void DecimEdgeHeap::refill() {
  const size_t take = std::max(kMinRefill, waiting_.size() / kRefillShare);
  if (take >= waiting_.size()) {
    nodes_.insert(nodes_.end(), waiting_.begin(), waiting_.end());
    waiting_.clear();
    threshold_ = UINT64_MAX;
  } else {
    const uint64_t threshold = splitKey(waiting_.data(), waiting_.data() + waiting_.size(), take);
    const auto cheap =
        std::partition(waiting_.begin(), waiting_.end(), [threshold](const Node& x) { return x.key >= threshold; });
    nodes_.insert(nodes_.end(), cheap, waiting_.end());
    waiting_.erase(cheap, waiting_.end());
    threshold_ = threshold;
  }
  heapify();
}

// The build list gets its keys where it lies; edges inserted before the
// build (later numbers) join it, and the cheapest share of all goes to the
// heap.
void DecimEdgeHeap::build() {
  if (verbose_) std::printf("Heap: sorting... (%d)\n", int(waiting_.size()));
  // Numbers for the whole list at once: no renumbering part-way through it.
  if (nextSequence_ + waiting_.size() > std::numeric_limits<uint32_t>::max()) renumber();
  for (Node& n : waiting_) n = nodeOf(n.edge);
  waiting_.insert(waiting_.end(), nodes_.begin(), nodes_.end());
  nodes_.clear();
  // Keys are unique, so the pops follow (cost, sequence) whatever the
  // arrangement: a bottom-up heapify in linear time replaces the sort.
  if (!waiting_.empty()) refill();
  if (verbose_) std::printf("Heap: creating tree...\n");
  if (verbose_) std::printf("Heap: tree created.\n");
  built_ = true;
}

void DecimEdgeHeap::siftUp(size_t i) {
  const Node n = nodes_[i];
  while (i > 0) {
    const size_t parent = (i - 1) / kHeapArity;
    if (!before(n, nodes_[parent])) break;
    nodes_[i] = nodes_[parent];
    i = parent;
  }
  nodes_[i] = n;
}

void DecimEdgeHeap::siftDown(size_t i) {
  const size_t n = nodes_.size();
  const Node moving = nodes_[i];
  for (;;) {
    const size_t first = kHeapArity * i + 1;
    if (first >= n) break;
    // The lines of the four grandchildren groups, one of which the next
    // level reads, are fetched while this level is compared.
    const size_t grand = kHeapArity * first + 1;
    for (size_t g = 0; g < kHeapArity && grand + kHeapArity * g < n; ++g)
      __builtin_prefetch(&nodes_[grand + kHeapArity * g]);
    size_t child = first;
    if (first + kHeapArity <= n) {
      // Four siblings: the least by selects, not branches, as which one it
      // is cannot be predicted.
      const Node* c = &nodes_[first];
      const size_t a = size_t(c[1].key < c[0].key);
      const size_t b = 2 + size_t(c[3].key < c[2].key);
      const size_t takeB = -size_t(c[b].key < c[a].key);
      child = first + (a ^ ((a ^ b) & takeB));
    } else {
      for (size_t c = first + 1; c < n; ++c)
        if (before(nodes_[c], nodes_[child])) child = c;
    }
    if (!before(nodes_[child], moving)) break;
    nodes_[i] = nodes_[child];
    i = child;
  }
  nodes_[i] = moving;
}

DecimEdge* DecimEdgeHeap::popMin() {
  if (nodes_.empty()) {
    if (waiting_.empty()) return nullptr;
    refill();
  }
  DecimEdge* top = nodes_.front().edge;
  nodes_.front() = nodes_.back();
  nodes_.pop_back();
  if (!nodes_.empty()) {
    siftDown(0);
    // The next pop's edge, while the caller works on this one.
    __builtin_prefetch(nodes_.front().edge);
  }
  return top;
}

void DecimEdgeHeap::insert(DecimEdge* edge) {
  const Node n = nodeOf(edge);
  if (built_ && n.key >= threshold_) {
    waiting_.push_back(n);
    return;
  }
  nodes_.push_back(n);
  siftUp(nodes_.size() - 1);
}

void DecimEdgeHeap::visit(VisitFn fn, void* user) const {
  if (!built_) {
    for (const Node& n : waiting_) fn(n.edge, user);
    return;
  }
  std::vector<Node> ordered(nodes_.begin(), nodes_.end());
  ordered.insert(ordered.end(), waiting_.begin(), waiting_.end());
  std::sort(ordered.begin(), ordered.end(), before);
  for (const Node& n : ordered) fn(n.edge, user);
}

void DecimEdgeHeap::visitUnordered(VisitFn fn, void* user) const {
  for (const Node& n : waiting_) fn(n.edge, user);
  for (const Node& n : nodes_) fn(n.edge, user);
}

void DecimEdgeHeap::destroy() {
  std::vector<Node, LineAllocator>().swap(nodes_);
  std::vector<Node>().swap(waiting_);
  threshold_ = UINT64_MAX;
}

}  // namespace decim
