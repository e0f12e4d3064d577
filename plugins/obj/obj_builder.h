// The OBJ scene builder: the element sink that keeps the file's vertex
// data once, gathers statements into elements of one layout, and writes
// each finished element through the scene writer, one part per group and
// one sub-part per element, with only the data the element uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "obj/obj_reader.h"

namespace objx {

// The "v", "vn", "vt" or "vp" elements of a file: runs (blocks) of elements
// with the same component count, 1 to 4.
class ElementTable {
 public:
  void append(int k, const float* reals);
  // The element at a 1-based index; false below 1 or past the count.  The
  // reals stay valid until the next append.
  bool lookup(int64_t index, int* k, const float** reals) const;
  // The reals of elements first .. first + n - 1 (1-based, n > 0), when
  // they lie in one block of k components; null otherwise.
  const float* run(int64_t first, int64_t n, int k) const;
  // A negative index counts from the end (-1 the last element).
  int64_t resolve(int64_t index) const { return index < 0 ? count() + 1 + index : index; }
  int64_t count() const { return blockStarts_.back() - 1; }

 private:
  std::vector<float> reals_;
  std::vector<int64_t> blockStarts_{1};  // 1-based; the last is count + 1
  std::vector<int> blockComponents_;
  std::vector<size_t> blockFirstReal_;
  mutable size_t cached_ = 0;  // the block of the last lookup
};

// A growable set of non-negative integers, its bits kept from the byte of
// its least member to that of its largest: an element of a group holds the
// few neighbouring vertices it uses, and costs them, not the whole file.
class BitVector {
 public:
  void mark(int64_t i);
  bool test(int64_t i) const {
    const int64_t b = i / 8 - first_;
    return i >= 0 && b >= 0 && size_t(b) < bytes_.size() && (bytes_[size_t(b)] >> (i % 8) & 1);
  }
  // Calls visit(i) for every member i, ascending.
  template <class Visit>
  void forEachMember(Visit&& visit) const {
    for (size_t b = 0; b < bytes_.size(); ++b)
      for (unsigned bits = bytes_[b]; bits; bits &= bits - 1)
        visit((first_ + int64_t(b)) * 8 + __builtin_ctz(bits));
  }
  // The number of members, the least (0 when empty) and the largest plus
  // one (0 when empty).
  int64_t count() const { return count_; }
  int64_t least() const { return least_; }
  int64_t bound() const { return bound_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t first_ = 0;  // the byte bytes_[0] stands for
  int64_t count_ = 0, least_ = 0, bound_ = 0;
};

// An append-only list of ints kept in fixed blocks: appending never moves
// what is stored (a growing array would copy it all at each doubling), and
// the blocks are small enough for the heap to hand the same memory to the
// next import.
class IntBlocks {
 public:
  static constexpr size_t kBlock = size_t(1) << 16;

  void push(int v) {
    if (used_ == kBlock) grow();
    blocks_.back()[used_++] = v;
  }
  size_t size() const { return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + used_; }
  // Calls visit(ints, n) for every block in order, n > 0, and releases
  // each block after its visit, leaving the list empty: what visit copies
  // the block into can take the memory of the blocks before it.  visit may
  // rewrite the ints.
  template <class Visit>
  void drain(Visit&& visit) {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const size_t n = b + 1 == blocks_.size() ? used_ : kBlock;
      if (n) visit(blocks_[b].get(), n);
      blocks_[b].reset();
    }
    blocks_.clear();
    used_ = kBlock;
  }

 private:
  void grow();

  std::vector<std::unique_ptr<int[]>> blocks_;
  size_t used_ = kBlock;  // entries of the last block
};

class ObjSceneBuilder;
struct TrimCurveElement;

// Element kinds.
enum ElementKind {
  kPoints = 1, kLines = 2, kFaces = 3, kCurve = 4, kSurface = 5, kRationalCurve = 6, kRationalSurface = 7,
  kTrimCurve = 12
};

struct ObjElement {
  ObjElement(int kind, std::string name, MaterialRecord* material)
      : kind(kind), name(std::move(name)), material(material) {}
  virtual ~ObjElement() = default;
  virtual void emit(ObjSceneBuilder* builder) = 0;

  int kind;
  std::string name;
  MaterialRecord* material;
  bool fresh = true;  // nothing added yet: writes nothing
};

struct PointsElement : ObjElement {
  using ObjElement::ObjElement;
  void emit(ObjSceneBuilder* builder) override;
  BitVector usedVertices;
};

// Polylines (kind 2) and faces (kind 3): 0-based index lists, -1 after
// each polyline or face.  Emission renumbers the lists in place and
// releases them: an element is written once.
struct IndexedElement : ObjElement {
  using ObjElement::ObjElement;
  void emit(ObjSceneBuilder* builder) override;
  int textureComponents = 0;  // 0: no texture references
  bool hasNormals = false;
  BitVector usedVertices, usedTexCoords, usedNormals;
  IntBlocks vertexIndices, textureIndices, normalIndices;
};

// Curves, surfaces and trimming curves: control-point references in
// statement order (0-based) and the knots of "parm".
struct FreeFormElement : ObjElement {
  using ObjElement::ObjElement;
  void emit(ObjSceneBuilder* builder) override;
  int degreeU = 2, degreeV = 2;
  float u0 = 0, u1 = 1, t0 = 0, t1 = 1;
  std::vector<float> knotsU, knotsV;
  std::vector<int64_t> references;
  std::vector<int> trims;  // surfaces: indices into the builder's trimming curves
};

struct TrimCurveElement : FreeFormElement {
  using FreeFormElement::FreeFormElement;
  void emit(ObjSceneBuilder*) override {}  // written only inside its surfaces
};

class ObjSceneBuilder : public ObjElementSink {
 public:
  // Degrees before any "deg": the elements' own.
  static constexpr int kDefaultDegree = 2;

  ObjSceneBuilder() = default;
  ~ObjSceneBuilder() override = default;

  void beginGroup(const char* name) override;
  void addVertex4(float x, float y, float z, float w) override;
  void addVertex3(float x, float y, float z) override;
  void addTexCoord1(float u) override;
  void addTexCoord2(float u, float v) override;
  void addTexCoord3(float u, float v, float w) override;
  void addNormal(float x, float y, float z) override;
  void addParamVertex2(float u, float v) override;
  void addParamVertex3(float u, float v, float w) override;
  void addPoints(int n, int* v) override;
  void addLine(int n, int* v, int* vt) override;
  void addFace(int n, int* v, int* vt, int* vn) override;
  void setObjectName(const char* name) override;
  void useMaterial(MaterialRecord* material) override;
  bool setCurveType(int keywordId) override;
  void setDegree(int du) override { degreeU_ = du; }
  void setDegrees(int du, int dv) override {
    degreeU_ = du;
    degreeV_ = dv;
  }
  void beginSurface(int type, float s0, float s1, float t0, float t1, int n, int* v, int* vt, int* vn) override;
  void beginCurve(int type, float u0, float u1, int n, int* v, int* vt, int* vn) override;
  void addParmU(int n, float* values) override;
  void addParmV(int n, float* values) override;
  void endCurve() override { flush(); }
  void endSurface() override { flush(); }
  void beginTrimCurve(int type, int n, int* vp) override;
  void endTrimCurve() override;
  void addTrimSegment(float u0, float u1, int curveIndex) override;
  void finish() override;
  void abort() override { finish(); }

  // For the elements' emission.
  const ElementTable& vertices() const { return vertices_; }
  const ElementTable& normals() const { return normals_; }
  const ElementTable& texCoords() const { return texCoords_; }
  const ElementTable& paramVertices() const { return paramVertices_; }
  const TrimCurveElement* trimCurve(int i) const { return trimCurves_[size_t(i)].get(); }
  // A texture of faces without texture coordinates, which it cannot map:
  // a file that cannot be read is named in a note once (one mapped is
  // named by the import frame when it reads it).
  void checkUnmappedTexture(const std::string& path);
  // The notes, one line each.
  const std::vector<std::string>& notes() const { return notes_; }
  // Groups that wrote a shape: each is at least kNodesPerShapedGroup nodes
  // of the scene Coin reads (the group's separator, and the shape's own
  // separator, coordinates and shape node), beside kSceneNodes of its top.
  static constexpr long long kNodesPerShapedGroup = 4;
  static constexpr long long kSceneNodes = 4;
  long long shapedGroups() const { return shapedGroups_; }

 private:
  struct Layout {
    int textureComponents = 0;
    bool hasNormals = false;
    bool operator==(const Layout&) const = default;
  };
  void flush();
  void ensurePart();
  ObjElement* newElement(int kind);
  ObjElement* ensureElement(int kind);
  // The 0-based references of a statement; false when one does not
  // resolve or the layouts differ (skip: such references are dropped
  // instead).
  bool gather(int n, const int* v, const int* vt, const int* vn, bool skip, Layout* layout,
              std::vector<int64_t>* kept);
  void appendIndexed(int kind, const std::vector<int64_t>& kept, const Layout& layout);
  // The references of the statement at hand; kept between statements so
  // that a face costs no allocation.
  std::vector<int64_t> kept_;
  bool beginFreeForm(int kind, int n, int* v, int* vt, int* vn);

  ElementTable vertices_, normals_, texCoords_, paramVertices_;
  std::string partName_;
  std::vector<std::unique_ptr<TrimCurveElement>> trimCurves_;
  bool partOpen_ = false;
  bool partShaped_ = false;
  long long shapedGroups_ = 0;
  std::unique_ptr<ObjElement> current_;
  MaterialRecord* material_ = nullptr;
  std::vector<std::string> checkedTextures_, notes_;
  int degreeU_ = kDefaultDegree, degreeV_ = kDefaultDegree;
};

}  // namespace objx
