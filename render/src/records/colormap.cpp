// Colour maps: entries kept sorted by position, evaluation, key insertion
// and the colour-map token interface.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kyrelrender/colormap.h"
#include "records/stream_io.h"
#include "records/token.h"

namespace {

// Shared by the maps of all contexts and never lowered, so default names are not reused after a
// map is deleted.
int gColormapCounter = 0;

constexpr int kInitialCapacity = 10;
constexpr int kGrowth = 10;
constexpr int kChannels = 4;
// Values are taken modulo this, so that 1.0 itself stays at the top.
constexpr float kPeriod = 1.00001f;

#define COLORMAP_FIELD(id, kind, member) RT_FIELD(rt_colormap, id, kind, member, false)
const rt::Field kColormapFields[] = {
    COLORMAP_FIELD(RT_COLORMAP_NAME, String, name),
    COLORMAP_FIELD(RT_COLORMAP_USER_WORD, Int, user_word),
};
const rt::Interface kColormapInterface = {"rt_colormap_interface", RT_COLORMAP_NAME, RT_COLORMAP_DATA,
                                          kColormapFields, std::size(kColormapFields), false};

// Writes one entry into the three parallel arrays, colours as four floats in the order red, green,
// blue, alpha. It changes neither count nor order: the caller makes room beforehand and keeps the
// positions sorted.
void store(rt_colormap* m, int index, const rt_colormap_entry& e, int mode) {
  m->positions[index] = e.position;
  float* c = m->colours + kChannels * index;
  c[0] = e.red;
  c[1] = e.green;
  c[2] = e.blue;
  c[3] = e.alpha;
  m->modes[index] = mode;
}

void copyColour(const rt_colormap* m, int index, float rgba[4]) {
  std::memcpy(rgba, m->colours + kChannels * index, kChannels * sizeof(float));
}

// Room for one more entry: grows by kGrowth when full; false (and a message)
// when the map is at its limit or memory runs out.
bool makeRoom(rt_colormap* m, const char* what) {
  if (m->count >= RT_COLORMAP_MAX_ENTRIES) {
    rt_set_message(m->context, "%s: a colour map holds at most %d entries\n", what, RT_COLORMAP_MAX_ENTRIES);
    return false;
  }
  if (m->count < m->capacity) return true;
  rt_colormap_reserve(m, m->capacity + kGrowth);
  // rt_colormap_reserve returns nothing, so a refused growth shows only in the unchanged capacity.
  if (m->count < m->capacity) return true;
  rt::outOfMemory(m->context, what);
  return false;
}

// Sorts the entries by position (equal positions keep their order) and
// answers where entry k went.
int sortEntries(rt_colormap* m, int k) {
  // The scratch arrays have a fixed size, so the count must not exceed RT_COLORMAP_MAX_ENTRIES;
  // makeRoom holds added entries to that.
  int order[RT_COLORMAP_MAX_ENTRIES];
  const int n = m->count;
  for (int i = 0; i < n; ++i) order[i] = i;
  // Indices are sorted instead of entries because one entry is spread over three arrays. With
  // positions 0, 1, 0.5 and k = 2 the order becomes 0, 2, 1 and the answer is 1.
  std::stable_sort(order, order + n, [m](int a, int b) { return m->positions[a] < m->positions[b]; });
  float colours[RT_COLORMAP_MAX_ENTRIES * kChannels], positions[RT_COLORMAP_MAX_ENTRIES];
  int32_t modes[RT_COLORMAP_MAX_ENTRIES];
  int place = 0;
  for (int i = 0; i < n; ++i) {
    const int from = order[i];
    if (from == k) place = i;
    positions[i] = m->positions[from];
    modes[i] = m->modes[from];
    std::memcpy(colours + kChannels * i, m->colours + kChannels * from, kChannels * sizeof(float));
  }
  // Copied back only after the whole gathering, as writing in place would overwrite entries still
  // to be read.
  std::memcpy(m->positions, positions, n * sizeof(float));
  std::memcpy(m->modes, modes, n * sizeof(int32_t));
  std::memcpy(m->colours, colours, n * kChannels * sizeof(float));
  return place;
}

bool validIndex(const rt_colormap* m, int index) { return m && index >= 0 && index < m->count; }

}  // namespace

// Makes an empty map that is in no list yet; rt_new_colormap does the linking, and until then the
// caller owns it.
rt_colormap* rt_alloc_colormap(rt_context* context) {
  auto* m = static_cast<rt_colormap*>(rt_calloc(1, sizeof(rt_colormap)));
  if (m) {
    m->colours = static_cast<float*>(rt_calloc(kInitialCapacity * kChannels, sizeof(float)));
    m->positions = static_cast<float*>(rt_calloc(kInitialCapacity, sizeof(float)));
    m->modes = static_cast<int32_t*>(rt_calloc(kInitialCapacity, sizeof(int32_t)));
  }
  if (!m || !m->colours || !m->positions || !m->modes) {
    // Copes with each partial failure: a null map is ignored, and arrays that were obtained are
    // released with the record.
    rt_free_colormap(&m);
    rt::outOfMemory(context, "rt_alloc_colormap");
    return nullptr;
  }
  m->context = context;
  m->capacity = kInitialCapacity;
  std::snprintf(m->name, sizeof m->name, "Untitled%d", ++gColormapCounter);
  return m;
}

rt_colormap* rt_find_colormap(rt_context* context, const char* name) {
  return context ? rt::findNamed(context->colormaps, name) : nullptr;
}

// Needs a context, since the map goes to the head of its list; the default name is then replaced
// through rt_set_colormap_name.
rt_colormap* rt_new_colormap(rt_context* context, const char* name) {
  rt_colormap* m = rt_alloc_colormap(context);
  if (!m) return nullptr;
  m->next = context->colormaps;
  context->colormaps = m;
  rt_set_colormap_name(context, m, name);
  return m;
}

// Finds the map by name or makes it, so null means only that a new one could not be allocated.
rt_colormap* rt_get_colormap(rt_context* context, const char* name) {
  rt_colormap* m = rt_find_colormap(context, name);
  return m ? m : rt_new_colormap(context, name);
}

// Does not look at the context's list, so a listed map must go through rt_delete_colormap instead.
void rt_free_colormap(rt_colormap** colormap) {
  if (!colormap || !*colormap) return;
  rt_colormap* m = *colormap;
  rt_free(m->colours);
  rt_free(m->positions);
  rt_free(m->modes);
  rt_free(m);
  *colormap = nullptr;
}

void rt_delete_colormap(rt_context* context, rt_colormap** colormap) {
  if (!colormap || !*colormap) return;
  if (context) {
    rt::unlink(&context->colormaps, *colormap);
    // Otherwise the context would keep pointing at the freed map.
    if (context->default_colormap == *colormap) context->default_colormap = nullptr;
  }
  rt_free_colormap(colormap);
}

int rt_colormap_count(rt_colormap* colormap) { return colormap ? colormap->count : 0; }

// Capacity counts entries, so the colour array gets four floats for each. A request below the
// present capacity is ignored; the arrays never shrink.
void rt_colormap_reserve(rt_colormap* m, int capacity) {
  if (capacity < m->capacity) return;
  // Each array keeps its old block when its own growth is refused; the
  // capacity grows only when all three did.
  auto* colours = static_cast<float*>(rt_realloc(m->colours, size_t(capacity) * kChannels * sizeof(float)));
  if (colours) m->colours = colours;
  auto* positions = static_cast<float*>(rt_realloc(m->positions, size_t(capacity) * sizeof(float)));
  if (positions) m->positions = positions;
  auto* modes = static_cast<int32_t*>(rt_realloc(m->modes, size_t(capacity) * sizeof(int32_t)));
  if (modes) m->modes = modes;
  if (colours && positions && modes) m->capacity = capacity;
}

// Keeps the arrays and their capacity for the next entries.
void rt_colormap_clear(rt_colormap* colormap) { colormap->count = 0; }

// Appends, then sorts, and answers the entry's final index or -1. The new entry starts out last
// and the sort is stable, so it ends up behind entries at the same position.
int rt_colormap_add_entry(rt_colormap* m, const rt_colormap_entry* entry, int mode) {
  if (!makeRoom(m, "rt_colormap_add_entry")) return -1;
  const int k = m->count++;
  store(m, k, *entry, mode);
  return sortEntries(m, k);
}

// A changed position can move the entry, so the caller must go on with the index returned here,
// not the one passed in.
int rt_colormap_set_entry(rt_colormap* m, int index, const rt_colormap_entry* entry, int mode) {
  if (!validIndex(m, index)) return -1;
  store(m, index, *entry, mode);
  return sortEntries(m, index);
}

// Either output may be null; a bad index leaves both untouched.
void rt_colormap_get_entry(rt_colormap* m, int index, rt_colormap_entry* out, int* mode) {
  if (!validIndex(m, index)) return;
  if (out) {
    float rgba[kChannels];
    copyColour(m, index, rgba);
    *out = rt_colormap_entry{m->positions[index], rgba[0], rgba[1], rgba[2], rgba[3]};
  }
  if (mode) *mode = m->modes[index];
}

void rt_colormap_remove_entry(rt_colormap* m, int index) {
  if (!validIndex(m, index)) return;
  // Entries behind the removed one move down a place: with 5 entries, removing index 1 moves 3.
  // The ranges overlap, hence memmove.
  const int after = m->count - index - 1;
  std::memmove(m->positions + index, m->positions + index + 1, after * sizeof(float));
  std::memmove(m->modes + index, m->modes + index + 1, after * sizeof(int32_t));
  std::memmove(m->colours + kChannels * index, m->colours + kChannels * (index + 1), after * kChannels * sizeof(float));
  --m->count;
}

// Both comparisons are strict: an entry exactly at the tolerance does not count, and of two
// equally near entries the lower index wins. -1 means none was near enough.
int rt_colormap_find_nearest(rt_colormap* m, float position, float tolerance) {
  int found = -1;
  float best = 1e30f;
  for (int i = 0; i < m->count; ++i) {
    const float d = std::fabs(m->positions[i] - position);
    if (d < tolerance && d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

// Adds an entry at x with the colour the map already gives there, and answers its index. An entry
// at exactly that position is reused, so no duplicate is made.
int rt_colormap_insert_key(rt_colormap* m, float x) {
  if (!std::isfinite(x)) {
    rt_set_message(m->context, "rt_colormap_insert_key: the position is not a finite number\n");
    return -1;
  }
  for (int i = 0; i < m->count; ++i)
    if (m->positions[i] == x) return i;
  float c[kChannels];
  // The colour is taken before the arrays shift, while they still describe the old map.
  rt_colormap_eval(m, c, x);
  int at = 0;
  while (at < m->count && !(m->positions[at] > x)) ++at;
  // The new entry splits the segment of the entry before it and carries on
  // its mode, so that a constant segment stays constant; before the first
  // entry it takes that entry's mode, after the last it is linear.
  const int mode = at > 0 ? m->modes[at - 1] : at < m->count ? m->modes[at] : RT_COLORMAP_LINEAR;
  if (!makeRoom(m, "rt_colormap_insert_key")) return -1;
  // With 4 entries and at = 1, three move up. Opening the gap in the right place keeps the
  // positions sorted without a call to sortEntries.
  const int after = m->count - at;
  std::memmove(m->positions + at + 1, m->positions + at, after * sizeof(float));
  std::memmove(m->modes + at + 1, m->modes + at, after * sizeof(int32_t));
  std::memmove(m->colours + kChannels * (at + 1), m->colours + kChannels * at, after * kChannels * sizeof(float));
  store(m, at, rt_colormap_entry{x, c[0], c[1], c[2], c[3]}, mode);
  ++m->count;
  return at;
}

// Copies only the entries; the target keeps its name, user word and context. If its arrays cannot
// grow enough, its entries stay as they were.
void rt_colormap_copy_entries(const rt_colormap* from, rt_colormap* to) {
  if (!from || !to) return;
  if (from->count > to->capacity) rt_colormap_reserve(to, from->count);
  if (from->count > to->capacity) return;
  std::memcpy(to->positions, from->positions, from->count * sizeof(float));
  std::memcpy(to->modes, from->modes, from->count * sizeof(int32_t));
  std::memcpy(to->colours, from->colours, from->count * kChannels * sizeof(float));
  to->count = from->count;
}

void rt_colormap_eval(const rt_colormap* m, float rgba[4], float value) {
  const int n = m->count;
  // No entry lies above a value that is not a number: it gets the first
  // colour, as an infinite one does.
  if (!std::isfinite(value)) {
    if (n) return copyColour(m, 0, rgba);
    rgba[0] = rgba[1] = rgba[2] = value;
    rgba[3] = 1;
    return;
  }
  // fmod keeps the sign: 1.0 stays 1.0 and 1.25 becomes about 0.25, but -0.25 stays negative and
  // gets the first colour when the positions start at 0.
  const float x = std::fmod(value, kPeriod);
  // An empty map acts as a grey ramp with full alpha.
  if (n == 0) {
    rgba[0] = rgba[1] = rgba[2] = x;
    rgba[3] = 1;
    return;
  }
  // After this some entry lies above x, so the search below stops at a real index.
  if (x >= m->positions[n - 1]) return copyColour(m, n - 1, rgba);
  int i = 0;
  while (i < n && !(m->positions[i] > x)) ++i;
  // Below the first entry: the first colour.
  if (i == 0) return copyColour(m, 0, rgba);
  // Entry k lies at or below x and entry i strictly above, so the division below never meets a
  // zero width. Where positions repeat, k is the last of them, which gives a hard step in colour.
  const int k = i - 1;
  if (m->modes[k] == RT_COLORMAP_CONSTANT) return copyColour(m, k, rgba);
  // With entries at 0.2 and 0.6, x = 0.3 gives t = 0.25, a quarter of the way from a to b in each
  // channel, alpha included.
  const float t = (x - m->positions[k]) / (m->positions[i] - m->positions[k]);
  const float* a = m->colours + kChannels * k;
  const float* b = m->colours + kChannels * i;
  for (int c = 0; c < kChannels; ++c) rgba[c] = a[c] + t * (b[c] - a[c]);
}

// Only setting the name and the data token are handled here; the rest, reading the name included,
// is answered No and left to rt::run.
int rt_colormap_interface(rt_colormap* colormap, ...) {
  va_list ap;
  va_start(ap, colormap);
  rt_context* c = colormap->context;
  const int result = rt::run(kColormapInterface, c, colormap, ap, [&](int, int id, bool get, rt::Args& args) {
    if (id == RT_COLORMAP_NAME && !get) {
      // The name is set through the same function that rt_new_colormap uses, not written straight
      // into the field.
      rt_set_colormap_name(c, colormap, static_cast<const char*>(args.pointer()));
      return rt::Handled::Done;
    }
    if (id == RT_COLORMAP_DATA)
      return rt::streamToken(
          colormap, get, args,
          [](void* r, const uint8_t* bytes, int size) { return rt_colormap_read(static_cast<rt_colormap*>(r), bytes, size); },
          [](void* r, uint8_t** bytes, int* size) { return rt_colormap_write(static_cast<rt_colormap*>(r), bytes, size); });
    return rt::Handled::No;
  });
  va_end(ap);
  return result;
}
