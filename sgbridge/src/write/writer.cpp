// The wr* calls: checks, the records they fill and the moments text is
// written.  The emitter (emitter.cpp) fixes the text itself.
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "write/memory.h"
#include "write/report.h"
#include "write/scene_text.h"
#include "write/setlist.h"
#include "sgbridge/writer.h"
#include "write/writer_state.h"

// Turns the caller's nested scene, product, part and sub-part calls into scene text. All calls
// share gWriter, which holds the open scene, product, part node and sub-part, and gText, which
// holds the text. Data calls check their input and copy it into set lists on the open sub-part;
// nothing of it becomes text until wrEndPart walks the part's nodes. Openings, lights, cameras,
// USE lines and most transforms are written at once, so call order decides their place. Begin and
// end calls must nest, and the text from wrEndScene lasts only until wrReleaseScene frees it.
WriterState gWriter;

namespace {

constexpr int kRationalPointSize = 4 * sizeof(float);
constexpr int kUvSize = 2 * sizeof(float);
constexpr int kIntSize = sizeof(int);
constexpr int kFloatSize = sizeof(float);

// Value-initialises a T in memory from SgAlloc, so fields start at their defaults. Callers give an
// unused record back with SgFree, which runs no destructor.
template <class T>
T* newRecord() {
  void* memory = SgAlloc(sizeof(T));
  return memory ? new (memory) T : nullptr;
}

// Runs a call whose text or bookkeeping uses the standard containers: their
// allocation failure is reported as the writer's own and never crosses the
// C boundary.
template <class F>
void guarded(const char* where, F&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    gText.failed = true;
    ReportError(kErrNoMemory, where, "Scene text", 0);
  }
}

// Plain linear search, meant for the short literal lists at the call sites.
bool isIn(int type, std::initializer_list<int> types) {
  for (int t : types)
    if (t == type) return true;
  return false;
}

// The first test is a range, so it depends on the numeric order of the WR_ constants: a type added
// between WR_POLYGONS and WR_TRIANGLES gets vertex slots without further change.
bool hasVertexSlots(int type) {
  return (type >= WR_POLYGONS && type <= WR_TRIANGLES) || type == WR_INDEXEDFACESET || type == WR_INDEXEDLINESET;
}

bool hasColorSlot(int type) {
  return hasVertexSlots(type) || isIn(type, {WR_CONE, WR_CYLINDER, WR_SPHERE, WR_NURBSCURVE, WR_NURBSSURFACE});
}

// The checks every data call makes before it stores: count and array, and
// only finite numbers in the float items.
bool validData(const char* call, int count, const void* data, int itemSize, bool floats) {
  if (count < 0) return ReportError(kErrWrongValue, call, "count", false);
  if (count == 0) return true;
  if (!data) return ReportError(kErrWrongValue, call, "array", false);
  if (!floats) return true;
  const auto* at = static_cast<const unsigned char*>(data);
  // Items lie itemSize + gap bytes apart in the caller's array. With 8-byte UVs and a gap of 4 the
  // step is 12, and 8 / 4 = 2 floats are read from each item while the gap bytes are skipped. The
  // sum is 64-bit so that a large gap cannot overflow it.
  const int64_t stride = itemSize + static_cast<int64_t>(gWriter.gap);
  for (int64_t i = 0; i < count; ++i, at += stride)
    for (int k = 0; k < itemSize / kFloatSize; ++k) {
      float v;
      // Copied rather than read through a float pointer, since a gap that is no multiple of 4
      // leaves later items unaligned.
      std::memcpy(&v, at + k * kFloatSize, sizeof v);
      if (!std::isfinite(v)) return ReportError(kErrWrongValue, call, "non-finite value", false);
    }
  return true;
}

bool finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Appends one set of count items to the list of a slot, creating it first.
bool addSet(ArrayList** slot, int itemSize, int count, const void* items) {
  if (count == 0) return true;
  if (!*slot) *slot = CreateArrayList(itemSize, gWriter.gap);
  return *slot && InsertOneSet(*slot, count, items);
}

// One value of our own (a linkage): read as an array of one item.
bool addValue(ArrayList** slot, int value) {
  if (!*slot) *slot = CreateArrayList(kIntSize, 0);
  return *slot && InsertOneSet(*slot, 1, &value);
}

// Control points of a curve or surface keep the size of their first call.
bool addControlPoints(const char* call, WrSubPart* sp, int itemSize, int count, const float* points) {
  if (sp->vertices && sp->vertices->itemSize != itemSize) return ReportError(kErrWrongValue, call, "point size", false);
  if (!validData(call, count, points, itemSize, true) || !addSet(&sp->vertices, itemSize, count, points)) return false;
  if (sp->type == WR_NURBSCURVE) sp->controlPointCount += count;
  gWriter.geometry += count;
  return true;
}

// The facets an index list adds to a sub-part of the type: a face set's
// faces, a line set's segments, a strip set's triangles (vertex counts per
// set, or runs of an indexed set ended by -1).
long long facetsIndexed(int type, int kind, int count, const int* indices) {
  const bool lines = type == WR_LINESET || type == WR_INDEXEDLINESET;
  // The number of vertices a run spends before each further one makes a facet: 1 for lines, 2 for
  // strips. A line of 4 vertices gives 3 segments and a strip of 5 gives 3 triangles, while a
  // strip of 2 gives 0 because the result is held at 0 or more. A face counts as 1 whatever its
  // size, if it has vertices.
  const int perRun = lines ? 1 : type == WR_TRIANGLESTRIPSET ? 2 : -1;  // -1: one facet a run
  auto facetsOf = [perRun](long long run) { return perRun < 0 ? (run > 0 ? 1 : 0) : std::max(0LL, run - perRun); };
  long long facets = 0;
  if (kind == WR_SETS) {
    for (int i = 0; i < count; ++i) facets += facetsOf(indices[i]);
  } else if (kind == WR_VERTEX) {
    long long run = 0;
    for (int i = 0; i < count; ++i) {
      // Any negative index ends a run, not only -1. For a face set, 0 1 2 -1 0 2 3 gives one facet
      // at the -1 and a second from the call after the loop, so the last run needs no end mark.
      // Two end marks in a row give an empty run, which counts 0.
      if (indices[i] >= 0) {
        ++run;
        continue;
      }
      facets += facetsOf(run);
      run = 0;
    }
    facets += facetsOf(run);
  }
  return facets;
}

// The open sub-part, or null after reporting the call (under the name the
// error line gives it).  A scene lost for want of memory takes no more data.
WrSubPart* openSubPart(const char* call) {
  if (gWriter.outOfMemory) return nullptr;
  if (!gWriter.subPart) ReportError(kErrNoDefinition, call, "SubPart", 0);
  return gWriter.subPart;
}

// Counts the current part and its ancestors, which is how many levels beginPart has taken from
// gDefDepth and wrEndPart has not yet given back.
int openPartCount() {
  int n = 0;
  for (TreeNode* node = gWriter.currentPart; node; node = ParentNode(node)) ++n;
  return n;
}

// Erases through the iterator to drop a single entry; erasing by key would drop all equal ones. If
// a part has the same name as the product around it, closing the part must leave the product's
// name open.
void eraseOneName(const std::string& id) {
  const auto it = gWriter.openNames.find(id);
  if (it != gWriter.openNames.end()) gWriter.openNames.erase(it);
}

// Copies of count strings (null ones as empty), or null when one cannot be
// made.
char** copyStrings(int count, const char* const* strings) {
  auto** copies = static_cast<char**>(SgAlloc(static_cast<size_t>(count) * sizeof(char*)));
  if (!copies) return nullptr;
  for (int i = 0; i < count; ++i) {
    copies[i] = SgCopyString(strings[i] ? strings[i] : "");
    if (!copies[i]) {
      // Only the copies before index i exist, so just those are freed, then the table that held
      // them.
      for (int j = 0; j < i; ++j) SgFree(copies[j]);
      SgFree(copies);
      return nullptr;
    }
  }
  return copies;
}

void freeStrings(int count, char** strings) {
  for (int i = 0; i < count; ++i) SgFree(strings[i]);
  SgFree(strings);
}

// Stores both copies as one set each; on failure nothing is kept.
bool storeTags(ArrayList** names, ArrayList** values, int count, char** nameCopies, char** valueCopies) {
  if (!*names) *names = CreateArrayList(sizeof(char*), 0);
  if (!*values) *values = CreateArrayList(sizeof(char*), 0);
  if (!*names || !*values) return false;
  if (!InsertOneSet(*names, count, nameCopies)) return false;
  if (InsertOneSet(*values, count, valueCopies)) return true;
  // Take the names' set back out: the lists must stay in step.
  ArrayList* kept = CreateArrayList(sizeof(char*), 0);
  int* counts = nullptr;
  void** sets = nullptr;
  // Consolidating puts all names into one array, from which every set but the last is copied to a
  // fresh list. If earlier calls stored 2 and 1 names and this one 3, the counts are 2, 1, 3 and n
  // is 3, so the first two sets, 3 names, are kept.
  const int64_t n = GetGlobalList(*names, 1, &counts, &sets);
  if (kept && n > 0 && InsertArraySet(kept, static_cast<int>(n - 1), counts, (*names)->array)) {
    DestroyArrayList(*names);
    *names = kept;
  } else if (kept) {
    DestroyArrayList(kept);
  }
  return false;
}

// Shared body of both part openers. The new part becomes a child of the current one, and its
// opening is written at once, while its sub-parts wait for wrEndPart.
void beginPart(const char* call, const char* name, bool shared) {
  if (gWriter.outOfMemory) return;
  if (!gWriter.product) {
    ReportError(kErrNoDefinition, call, "Product", 0);
    return;
  }
  WrPart* part = newRecord<WrPart>();
  char* copy = SgCopyString(name ? name : "");
  TreeNode* node = part && copy ? CreateNode(gWriter.currentPart, part, nullptr) : nullptr;
  if (!node) {
    SgFree(part);
    SgFree(copy);
    ReportError(kErrNoMemory, "CreatePart", name, 0);
    return;
  }
  part->name = copy;
  // gDefDepth is the number of nesting levels that may still be written as definitions, and is
  // tested before this part takes its own. Starting from 1, the outer part is opened and leaves 0,
  // so a part inside it is not opened and leaves -1. An unopened part gets no opening or closing
  // text, and wrEndPart does not make its name available to wrUsePart.
  part->opened = gDefDepth >= 1;
  part->wrapperKit = gOptions.wrapperKit;
  part->shared = shared;
  --gDefDepth;
  gWriter.currentPart = node;
  guarded(call, [&] {
    TextScope scope;
    gWriter.openNames.insert(MakeIdentifier(copy));
    if (part->opened) WritePartOpening(*part);
  });
}

}  // namespace

SGBRIDGE_BEGIN_C

SGBRIDGE_API int wrBeginScene(void) {
  // Runs before the open-scene check, so it takes effect even when the call is then refused.
  ApplyTranslatorMode();
  if (gWriter.scene) return ReportError(kErrNotFinished, "wrBeginScene", "", 0);
  gWriter.outOfMemory = false;
  TextScope scope;
  WrScene* scene = newRecord<WrScene>();
  if (!scene || !StartText()) {
    SgFree(scene);
    return ReportError(kErrNoMemory, "wrBeginScene", "Scene text", 0);
  }
  gWriter.scene = scene;
  // A USE can only refer to a definition in the same text, so names closed in an earlier scene are
  // forgotten here.
  gWriter.closedDefs.clear();
  gWriter.beside = SceneNamesBeside{};
  gWriter.kitDepth = 0;
  gWriter.geometry = 0;
  gText.writable = true;
  WriteHeader();
  return 1;
}

// Returns the writer's own buffer, not a copy. Null means there was no open scene, or that memory
// ran out on the way; in the second case the scene is closed all the same.
SGBRIDGE_API const char* wrEndScene(void) {
  if (!gWriter.scene) {
    ReportError(kErrNoDefinition, "wrEndScene", "Scene", 0);
    return nullptr;
  }
  SgFree(gWriter.scene);
  gWriter.scene = nullptr;
  gText.writable = false;
  ReleaseTriangulation();
  if (gText.failed || gWriter.outOfMemory) return nullptr;
  return gText.data;
}

SGBRIDGE_API int wrOutOfMemory(void) { return gWriter.outOfMemory ? 1 : 0; }

// Can be called at any point, also with parts, a product or a sub-part still open, and brings the
// writer back to its idle state without writing closings.
SGBRIDGE_API void wrReleaseScene(void) {
  if (gWriter.currentPart) {
    // Gives back the levels of parts that never reached wrEndPart, or the next scene would start
    // with fewer. It has to come before currentPart is cleared, since the count starts there.
    gDefDepth += openPartCount();
    TreeNode* top = gWriter.currentPart;
    while (TreeNode* parent = ParentNode(top)) top = parent;
    FreeNodes(top);
  }
  gWriter.currentPart = nullptr;
  gWriter.subPart = nullptr;
  if (gWriter.product) FreeProduct(gWriter.product);
  gWriter.product = nullptr;
  SgFree(gWriter.scene);
  gWriter.scene = nullptr;
  gWriter.closedDefs.clear();
  gWriter.openNames.clear();
  gWriter.beside = SceneNamesBeside{};
  gWriter.kitDepth = 0;
  gWriter.geometry = 0;
  gWriter.outOfMemory = false;
  gIndent = 0;
  FreeText();
  ReleaseTriangulation();
}

SGBRIDGE_API void wrBeginProduct(const char* name) {
  if (!gWriter.scene) {
    ReportError(kErrNoDefinition, "wrBeginProduct", "Scene", 0);
    return;
  }
  if (gWriter.product) {
    ReportError(kErrNotFinished, "wrBeginProduct", gWriter.product->name, 0);
    return;
  }
  WrProduct* product = newRecord<WrProduct>();
  char* copy = SgCopyString(name ? name : "");
  if (!product || !copy) {
    SgFree(product);
    SgFree(copy);
    ReportError(kErrNoMemory, "wrBeginProduct", "Product", 0);
    return;
  }
  product->name = copy;
  product->wrapperKit = gOptions.wrapperKit;
  // Set before the opening is written, so that if the text runs out of memory the product still
  // counts as open and wrEndProduct or wrReleaseScene frees it.
  gWriter.product = product;
  guarded("wrBeginProduct", [&] {
    TextScope scope;
    gWriter.openNames.insert(MakeIdentifier(copy));
    WriteProductOpening(*product);
  });
}

SGBRIDGE_API void wrEndProduct(void) {
  if (!gWriter.product) return;
  guarded("wrEndProduct", [] {
    TextScope scope;
    WriteProductClosing(*gWriter.product);
    // The identifier is made anew from the stored name, so it matches the one wrBeginProduct
    // inserted. This must happen before FreeProduct below releases that name.
    eraseOneName(MakeIdentifier(gWriter.product->name));
  });
  FreeProduct(gWriter.product);
  gWriter.product = nullptr;
}

SGBRIDGE_API void wrBeginPart(const char* name) { beginPart("wrBeginPart", name, false); }

SGBRIDGE_API void wrBeginSharedPart(const char* name) { beginPart("wrBeginSharedPart", name, true); }

// Writes all the sub-parts collected since the part began, then closes the part and drops its
// data. Inner parts were written and unlinked by their own wrEndPart, so the walk does not meet
// them again.
SGBRIDGE_API void wrEndPart(void) {
  // A lost scene's parts are left to its release, untriangulated.
  if (gWriter.outOfMemory) return;
  TreeNode* node = gWriter.currentPart;
  if (!node) {
    ReportError(kErrNoDefinition, "wrEndPart", "Part", 0);
    return;
  }
  if (gWriter.subPart) {
    ReportError(kErrNotFinished, "wrEndPart", "SubPart", 0);
    return;
  }
  guarded("wrEndPart", [&] {
    TextScope scope;
    // Has to precede the walk, which writes the colours as it finds them in the lists.
    if (gOptions.optimize) OptimizeColors(node);
    WalkNodes(node, WriteSubPart, nullptr);
    const std::string id = MakeIdentifier(node->part->name);
    eraseOneName(id);
    if (node->part->opened) {
      WritePartClosing(*node->part);
      // Only a part that was opened and marked as defined can be the target of a later USE.
      if (node->part->defined) gWriter.closedDefs.insert(id);
    }
  });
  // Read before the node is freed. The steps from here on run even if the text failed, so nesting
  // and gDefDepth stay in balance with the caller's begin and end calls.
  TreeNode* parent = ParentNode(node);
  UnlinkNode(node);
  FreeNodes(node);
  gWriter.currentPart = parent;
  ++gDefDepth;
}

// Returns the number of bytes the USE line added to the text, or 0 when the name is refused.
SGBRIDGE_API int wrUsePart(const char* name) {
  if (!gWriter.product) return ReportError(kErrNoDefinition, "wrUsePart", "Product", 0);
  int written = 0;
  guarded("wrUsePart", [&] {
    const std::string id = MakeIdentifier(name);
    // A USE needs its DEF before it and must not sit inside it.
    if (!gWriter.closedDefs.count(id) || gWriter.openNames.count(id)) {
      ReportError(kErrWrongValue, "wrUsePart", name ? name : "", 0);
      return;
    }
    TextScope scope;
    const size_t before = gText.size;
    FieldLine("USE %s", id.c_str());
    written = static_cast<int>(gText.size - before);
  });
  return written;
}

SGBRIDGE_API int wrBegin(int type) {
  if (gWriter.outOfMemory) return 0;
  if (!gWriter.currentPart) return ReportError(kErrNoDefinition, "wrBegin", "Part", 0);
  if (gWriter.subPart) return ReportError(kErrNotFinished, "wrBegin", "SubPart", 0);
  WrSubPart* sp = newRecord<WrSubPart>();
  if (!sp || !CreateNode(gWriter.currentPart, nullptr, sp)) {
    SgFree(sp);
    return ReportError(kErrNoMemory, "CreateSubPart", gWriter.currentPart->part->name, 0);
  }
  sp->type = type;
  gWriter.subPart = sp;
  return 1;
}

// Only closes the sub-part to further data; its lists stay in the tree until wrEndPart writes
// them. On a type mismatch the sub-part stays open, so the matching wrEnd can still follow.
SGBRIDGE_API int wrEnd(int type) {
  if (!gWriter.subPart) return ReportError(kErrNoDefinition, "wrEnd", "SubPart", 0);
  if (gWriter.subPart->type != type) return ReportError(kErrNoDefinition, "wrEnd", "SubPartType", 0);
  gWriter.subPart = nullptr;
  return type;
}

SGBRIDGE_API void wrVertices3(int count, const float* xyz) {
  WrSubPart* sp = openSubPart("wrVertices3");
  if (!sp) return;
  if (hasVertexSlots(sp->type)) {
    if (validData("wrVertices3", count, xyz, kPointSize, true) && addSet(&sp->vertices, kPointSize, count, xyz))
      gWriter.geometry += count;
  } else if (sp->type == WR_NURBSCURVE || sp->type == WR_NURBSSURFACE) {
    addControlPoints("wrVertices3", sp, kPointSize, count, xyz);
  }
}

SGBRIDGE_API void wrVertices4(int count, const float* xyzw) {
  WrSubPart* sp = openSubPart("wrControlPoints");
  if (!sp) return;
  if (sp->type == WR_NURBSCURVE || sp->type == WR_NURBSSURFACE)
    addControlPoints("wrControlPoints", sp, kRationalPointSize, count, xyzw);
}

SGBRIDGE_API void wrColors(int count, const float* rgb) {
  WrSubPart* sp = openSubPart("wrVertices3");
  if (!sp) return;
  if (hasColorSlot(sp->type) && validData("wrColors", count, rgb, kPointSize, true))
    addSet(&sp->colors, kPointSize, count, rgb);
}

SGBRIDGE_API void wrNormals(int count, const float* xyz) {
  WrSubPart* sp = openSubPart("wrVertices3");
  if (!sp) return;
  if (hasVertexSlots(sp->type) && validData("wrNormals", count, xyz, kPointSize, true))
    addSet(&sp->normals, kPointSize, count, xyz);
}

SGBRIDGE_API void wrTextureUVs(int count, const float* uv) {
  WrSubPart* sp = openSubPart("wrVertices3");
  if (!sp) return;
  if (hasVertexSlots(sp->type) && validData("wrTextureUVs", count, uv, kUvSize, true))
    addSet(&sp->texCoords, kUvSize, count, uv);
}

SGBRIDGE_API void wrTextureFile(const char* file) {
  WrSubPart* sp = openSubPart("wrTextureFile");
  if (!sp) return;
  bool clean = file && *file;
  // Refuses control characters, including line breaks, which would end up inside a quoted name.
  // The cast makes bytes from 0x80 up compare as large values, so UTF-8 names pass. The clean test
  // comes first in the loop, so a null file is never read.
  for (const char* p = file; clean && *p; ++p) clean = static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7f;
  if (!clean) {
    ReportError(kErrWrongValue, "wrTextureFile", "file", 0);
    return;
  }
  char* copy = SgCopyString(file);
  if (!copy) {
    ReportError(kErrNoMemory, "wrTextureFile", file, 0);
    return;
  }
  // The old name is freed only once the new copy exists, so running out of memory keeps the
  // earlier texture.
  SgFree(sp->textureFile);
  sp->textureFile = copy;
}

SGBRIDGE_API void wrTextureClamp(int clampS, int clampT) {
  WrSubPart* sp = openSubPart("wrTextureClamp");
  if (!sp) return;
  sp->textureClampS = clampS != 0;
  sp->textureClampT = clampT != 0;
}

SGBRIDGE_API void wrIndices(int kind, int count, const int* indices) {
  WrSubPart* sp = openSubPart("wrIndices");
  if (!sp) return;
  ArrayList** slot = nullptr;
  // Another range over the WR_ constants: set-based types take only per-set counts, indexed types
  // take one of four index lists, and other types ignore the call.
  if (sp->type >= WR_FACESET && sp->type <= WR_TRIANGLESTRIPSET) {
    if (kind != WR_SETS) {
      ReportError(kErrWrongValue, "wrIndices", "SETS expected", 0);
      return;
    }
    slot = &sp->sets;
  } else if (sp->type == WR_INDEXEDFACESET || sp->type == WR_INDEXEDLINESET) {
    switch (kind) {
      case WR_VERTEX: slot = &sp->coordIndex; break;
      case WR_NORMAL: slot = &sp->normalIndex; break;
      case WR_MATERIAL: slot = &sp->materialIndex; break;
      case WR_TEXTURE: slot = &sp->textureCoordIndex; break;
      default: ReportError(kErrWrongValue, "wrIndices", "VERTEX, COLOR, NORMAL", 0); return;
    }
  } else {
    return;
  }
  if (validData("wrIndices", count, indices, kIntSize, false) && addSet(slot, kIntSize, count, indices))
    gWriter.geometry += facetsIndexed(sp->type, kind, count, indices);
}

SGBRIDGE_API void wrKnotVector(int count, const float* knots) {
  WrSubPart* sp = openSubPart("wrKnotVector");
  if (!sp) return;
  if (sp->type == WR_NURBSCURVE && validData("wrKnotVector", count, knots, kFloatSize, true))
    addSet(&sp->knots, kFloatSize, count, knots);
}

SGBRIDGE_API int wrSurface(int numU, int numV, int numUKnots, const float* uKnots, int numVKnots,
                           const float* vKnots) {
  WrSubPart* sp = gWriter.subPart;
  if (!sp) return ReportError(kErrNoDefinition, "wrSurface", "SubPart", 0);
  // Other sub-part types ignore the call and still report success. For a surface, both knot
  // vectors are checked before any field changes, so a refused call leaves the sub-part untouched.
  if (sp->type != WR_NURBSSURFACE) return 1;
  if (numU < 0 || numV < 0) return ReportError(kErrWrongValue, "wrSurface", "count", 0);
  if (!validData("wrSurface", numUKnots, uKnots, kFloatSize, true) ||
      !validData("wrSurface", numVKnots, vKnots, kFloatSize, true))
    return 0;
  sp->numUControlPoints = numU;
  sp->numVControlPoints = numV;
  addSet(&sp->uKnots, kFloatSize, numUKnots, uKnots);
  addSet(&sp->vKnots, kFloatSize, numVKnots, vKnots);
  return 1;
}

SGBRIDGE_API void wrProfile(int linkage, int numPoints, const float* points, int numKnots, const float* knots) {
  WrSubPart* sp = openSubPart("wrProfile");
  if (!sp) return;
  if (sp->type != WR_POLYGONS && sp->type != WR_NURBSSURFACE) {
    ReportError(kErrWrongValue, "wrProfile", "NURBSSURFACE", 0);
    return;
  }
  // Profiles, their points and their knots are matched set by set: a profile
  // without points (or a surface profile without knots) would shift them.
  if (numPoints == 0) {
    ReportError(kErrWrongValue, "wrProfile", "points", 0);
    return;
  }
  if (!validData("wrProfile", numPoints, points, kPointSize, true)) return;
  // For polygons a profile is a contour, and the knot arguments are not looked at.
  if (sp->type == WR_POLYGONS) {
    if (addSet(&sp->contours, kPointSize, numPoints, points)) {
      addValue(&sp->contourLinkages, linkage);
      gWriter.geometry += numPoints;
    }
    return;
  }
  if (numKnots == 0) {
    ReportError(kErrWrongValue, "wrProfile", "knots", 0);
    return;
  }
  // The knots are checked before either list grows, because the n-th set of knots, points and
  // linkages must describe the same profile.
  if (!validData("wrProfile", numKnots, knots, kFloatSize, true)) return;
  if (addSet(&sp->profileKnots, kFloatSize, numKnots, knots) &&
      addSet(&sp->profilePoints, kPointSize, numPoints, points)) {
    addValue(&sp->profileLinkages, linkage);
    gWriter.geometry += numPoints;
  }
}

// Running total of stored vertices, control points, profile points and indexed facets; colours,
// normals and UVs do not count. It survives wrEndScene and returns to 0 with wrBeginScene or
// wrReleaseScene.
SGBRIDGE_API long long wrGeometryCount(void) { return gWriter.geometry; }

// Inside a part the tags go to a new node, so each call keeps its place among the sub-parts;
// outside, they collect in the product's lists.
SGBRIDGE_API void wrTags(int count, const char* const* names, const char* const* values) {
  if (gWriter.outOfMemory) return;
  if (!gWriter.product) {
    ReportError(kErrNoDefinition, "wrTags", "Product", 0);
    return;
  }
  if (count == 0) return;
  if (count < 0 || !names || !values) {
    ReportError(kErrWrongValue, "wrTags", count < 0 ? "count" : "array", 0);
    return;
  }
  char** nameCopies = copyStrings(count, names);
  char** valueCopies = nameCopies ? copyStrings(count, values) : nullptr;
  if (!valueCopies) {
    if (nameCopies) freeStrings(count, nameCopies);
    ReportError(kErrNoMemory, "wrTags", "allocating strings", 0);
    return;
  }
  bool stored = false;
  if (gWriter.currentPart) {
    // A tags sub-part of its own, after whatever the part holds so far; an
    // open sub-part stays open and untouched.
    WrSubPart* sp = newRecord<WrSubPart>();
    if (sp) {
      sp->type = WR_TAGS;
      stored = storeTags(&sp->tagNames, &sp->tagValues, count, nameCopies, valueCopies) &&
               CreateNode(gWriter.currentPart, nullptr, sp);
      if (!stored) {
        // The lists hold only pointers, so destroying them leaves the strings to be freed once, in
        // the failure branch below.
        if (sp->tagNames) DestroyArrayList(sp->tagNames);
        if (sp->tagValues) DestroyArrayList(sp->tagValues);
        SgFree(sp);
      }
    }
  } else {
    stored = storeTags(&gWriter.product->tagNames, &gWriter.product->tagValues, count, nameCopies, valueCopies);
  }
  if (!stored) {
    freeStrings(count, nameCopies);
    freeStrings(count, valueCopies);
    ReportError(kErrNoMemory, "wrTags", "allocating strings", 0);
    return;
  }
  // Only the pointer tables are freed; the strings now belong to the lists.
  SgFree(nameCopies);
  SgFree(valueCopies);
}

SGBRIDGE_API int wrTransform(const float m[16]) {
  if (!gWriter.currentPart) return ReportError(kErrNoDefinition, "wrTransform", "SubPart", 0);
  if (!validData("wrTransform", 16, m, kFloatSize, true)) return 0;
  WrSubPart* sp = gWriter.subPart;
  // Cones, cylinders and spheres keep their matrix until wrEndPart, and a second call replaces the
  // first. For all else the transform is written now, ahead of the part's own sub-parts, whose
  // text comes later.
  if (sp && isIn(sp->type, {WR_CONE, WR_CYLINDER, WR_SPHERE})) {
    std::memcpy(sp->matrix, m, sizeof sp->matrix);
    return 1;
  }
  TextScope scope;
  WriteMatrixTransform(m);
  return 1;
}

SGBRIDGE_API int wrSize(float a, float b, int parts) {
  WrSubPart* sp = gWriter.subPart;
  if (!sp) return ReportError(kErrNoDefinition, "wrSize", "SubPart", 0);
  if (!isIn(sp->type, {WR_CONE, WR_CYLINDER, WR_SPHERE}))
    return ReportError(kErrWrongValue, "wrSize", "CONE, CYLINDER, SPHERE", 0);
  if (!finite({a, b})) return ReportError(kErrWrongValue, "wrSize", "non-finite value", 0);
  // A sphere uses only the radius and returns before parts is checked; b is unused but must still
  // be finite.
  if (sp->type == WR_SPHERE) {
    sp->radius = a;
    return 1;
  }
  if (parts < 0 || parts > 3) return ReportError(kErrWrongValue, "wrSize", "parts", 0);
  sp->parts = parts;
  sp->radius = a;
  sp->height = b;
  return 1;
}

SGBRIDGE_API void wrLight(int kind, float intensity, int, const float* vector) {
  if (!gWriter.scene) {
    ReportError(kErrNoDefinition, "wrLight", "Scene", 0);
    return;
  }
  if (kind != WR_DIRECTIONALLIGHT && kind != WR_POINTLIGHT) {
    ReportError(kErrWrongValue, "wrLight", "kind", 0);
    return;
  }
  if (!vector || !finite({intensity, vector[0], vector[1], vector[2]})) {
    ReportError(kErrWrongValue, "wrLight", "non-finite value", 0);
    return;
  }
  TextScope scope;
  WriteLight(kind, intensity, vector);
}

SGBRIDGE_API int wrCamera(int kind, const float* position, const float* axis, float a, float b) {
  if (!gWriter.scene) return ReportError(kErrNoDefinition, "wrCamera", "Scene", 0);
  if (kind != WR_PERSPECTIVECAMERA && kind != WR_ORTHOGRAPHICCAMERA)
    return ReportError(kErrWrongValue, "wrCamera", "kind", 0);
  // The quotient a / b is tested too, which rules out b = 0: 1 / 0 is infinite and 0 / 0 is not a
  // number. It also refuses finite pairs whose quotient overflows a float.
  if (!position || !axis ||
      !finite({position[0], position[1], position[2], axis[0], axis[1], axis[2], a, b, a / b}))
    return ReportError(kErrWrongValue, "wrCamera", "non-finite value", 0);
  TextScope scope;
  WriteCamera(kind, position, axis, a, b);
  return 1;
}

// The gap applies to the arrays of later calls, so set it before the first data call of a
// sub-part. Returns the gap, which makes 0 the answer both for a gap of 0 and for a refused one.
SGBRIDGE_API int wrPadding(int gap) {
  if (gap < 0) return ReportError(kErrWrongValue, "wrPadding", "gap", 0);
  gWriter.gap = gap;
  return gap;
}

// Refers to the live record, not a copy: wrBeginScene and wrReleaseScene reset it, so read it
// before either.
SGBRIDGE_API const SceneNamesBeside& wrNamesBeside(void) { return gWriter.beside; }

SGBRIDGE_END_C
