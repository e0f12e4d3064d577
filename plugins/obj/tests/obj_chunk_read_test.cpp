// The chunk stream's readers on bodies our writers made: the web player's
// "GEOM" and "NURB" of two built-in samples, the OBJ export's "TX2D",
// "COLR" and embedded JPEGs; refused bodies leave the object, the cursor
// and the allocator as they were.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/prefs.h"
#include "geokern/smooth.h"
#include "geokern/window.h"
#include "kyrelhost/render.h"
#include "kyrelhost/samples.h"
#include "kyrelplugin/chunk_output.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "obj/obj_chunks.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace {

using exporttest::readFile;
using exporttest::TempDir;

// Big-endian words and reals appended, as the stream holds them.
struct BodyBuilder {
  std::string bytes;
  BodyBuilder& word(int32_t v) {
    // The cast to uint32_t keeps the shift well defined for negative values, and the shift binds
    // before the mask. The highest byte goes out first: 5 becomes 00 00 00 05, and -1 becomes four
    // ff bytes.
    for (int k = 3; k >= 0; --k) bytes += char(uint32_t(v) >> (8 * k) & 0xff);
    return *this;
  }
  BodyBuilder& real(float v) {
    int32_t w;
    // Copies the bit pattern, not the number: 1.0f goes out as 3f 80 00 00, where a cast to int
    // would write 00 00 00 01.
    std::memcpy(&w, &v, 4);
    return word(w);
  }
  BodyBuilder& tag(const char* t) {
    // Takes exactly four characters, so t must hold at least that many; no terminator or length
    // enters the body.
    bytes.append(t, 4);
    return *this;
  }
  BodyBuilder& raw(const std::string& b) {
    bytes += b;
    return *this;
  }
};

int32_t wordAt(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The uint8_t cast keeps a byte above 7f from being sign-extended over the bytes already
  // gathered. There is no range check: at + 4 must not pass the end of s.
  for (int k = 0; k < 4; ++k) v = v << 8 | uint8_t(s[at + size_t(k)]);
  return int32_t(v);
}
float realAt(const std::string& s, size_t at) {
  const int32_t w = wordAt(s, at);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// The cursor borrows the string's buffer, so body must outlive it and stay unmodified while it is
// read; do not pass a temporary.
ChunkCursor cursorOn(const std::string& body) {
  return {reinterpret_cast<const unsigned char*>(body.data()), body.size()};
}

// A plain global, because the smoothing cell holds a bare function pointer that cannot carry
// state. webChunk sets it back to 0.
int smoothingCalls = 0;
void countSmoothing(GEN3D*) { ++smoothingCalls; }

class ChunkReadTest : public ::testing::Test {
 protected:
  ChunkReadTest() : tool_(exporttest::pluginTool("webx")) {
    // The preferences are global to the process; the copy taken here goes back in the destructor,
    // so the unit set below does not reach other tests.
    saved_ = *gPrefsPtr;
    gPrefsPtr->lengthUnit = kMetres;  // coordinates as they stand
  }
  ~ChunkReadTest() override {
    *gPrefsPtr = saved_;
    // Puts back the function webChunk replaced with the counter. In a test that never calls
    // webChunk this is the value read when the fixture was built.
    _TRUN_initSmoothedShape = savedSmoothing_;
  }

  // The body (length word first) of the first chunk with the tag in the web
  // player's stream of the sample.
  std::string webChunk(const char* sample, const char* tag) {
    kyrelhost::showSampleScene(*kyrelhost::findSampleScene(sample));
    const std::string path = dir_.path("s.z3d");
    const kyrelhost::RunReport report = exporttest::runExport(tool_, path);
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    bool ok = false;
    const std::string stream = exporttest::gunzip(readFile(path), &ok);
    EXPECT_TRUE(ok);
    const size_t at = stream.find(tag);
    // The comma operator records the failure and still yields a string. An ASSERT macro cannot be
    // used here, since it returns without a value.
    if (at == std::string::npos) return ADD_FAILURE() << tag << " not written", std::string();
    // The run bound the host's cells; the smoothing cell counts from here.
    savedSmoothing_ = _TRUN_initSmoothedShape;
    _TRUN_initSmoothedShape = countSmoothing;
    smoothingCalls = 0;
    // The length word counts the bytes after itself, so the body is 4 longer: a length of 100
    // gives 104 bytes. The word stays in front, which puts the first field of the body at offset
    // 4.
    return stream.substr(at + 4, 4 + size_t(wordAt(stream, at + 4)));
  }

  static constexpr int kMetres = 5;
  int tool_;
  testkit::WindowScope window_;
  TempDir dir_;
  PREFS saved_;
  // Initialised from the cell itself, so the destructor has a valid value to restore even if no
  // export ran.
  TRUN_ObjectFn savedSmoothing_ = _TRUN_initSmoothedShape;
};

using Owned = std::unique_ptr<GEN3D, testkit::FreeObject>;

TEST_F(ChunkReadTest, MeshOfTheSubdivSampleReplacesTheObjectsMesh) {
  const std::string body = webChunk("subdiv", "GEOM");
  // Made after webChunk, so that blocks the export leaves behind are not counted against the
  // reader.
  testkit::LeakGuard guard;
  {
    // Fewer points than the body: screen records kept at the old count
    // would be overrun below.
    Owned obj(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
    auto* r = testkit::rep(obj.get());
    ChunkCursor c = cursorOn(body);
    ASSERT_EQ(readMeshChunk(&c, r), 1) << eventerror;
    EXPECT_EQ(c.left, 0u);
    // The counter put in the smoothing cell changes no geometry, so these are the figures of the
    // mesh as read. They fit a closed surface of the cube's kind: 8 - 12 + 6 = 2.
    EXPECT_EQ(r->numPts, 8);
    EXPECT_EQ(r->numFacets, 6);
    EXPECT_EQ(r->numEdges, 12);
    EXPECT_EQ(r->uDisc, 2);
    EXPECT_EQ(smoothingCalls, 1);
    EXPECT_TRUE(testkit::isClosedMesh(r));
    for (int i = 0; i < r->numPts; ++i) r->proj[i].x = i;
    for (int i = 0; i < r->numPts; ++i) {
      // Five words (length, points, facets, list length, levels) take 20 bytes, then each point
      // takes three reals. Point 2 starts at 44 and its z is at 52. Widening a float to double is
      // exact, so plain equality holds.
      const size_t at = 20 + 12 * size_t(i);
      EXPECT_EQ(r->points[i].x, double(realAt(body, at)));
      EXPECT_EQ(r->points[i].z, double(realAt(body, at + 8)));
    }
  }
  // The scope above has already freed the object, so what remains here is either the replaced
  // mesh's blocks or something the reader allocated and dropped.
  EXPECT_EQ(guard.leaked(), 0) << "the old blocks were lost";
}

// The nurbs sample's body rebuilt without weights, rational flag 0.
std::string withoutWeights(const std::string& body) {
  // The head is eight words: length at 0, rows 4, columns 8, the two knot counts 12 and 16, the
  // rational flag 20, the two step counts 24 and 28. Knots start at 32.
  const int rows = wordAt(body, 4), columns = wordAt(body, 8), ku = wordAt(body, 12), kv = wordAt(body, 16);
  BodyBuilder b;
  // The length word is written as 0 rather than recomputed; the patch test expects the reader to
  // accept the body all the same.
  b.word(0).word(rows).word(columns).word(ku).word(kv).word(0).word(wordAt(body, 24)).word(wordAt(body, 28));
  size_t at = 32;
  b.raw(body.substr(at, size_t(4 * (ku + kv))));
  at += size_t(4 * (ku + kv));
  // A rational point is four reals with the weight last, so 12 of each 16 bytes are kept. For 4 x
  // 4 points, 256 bytes become 192.
  for (int k = 0; k < rows * columns; ++k, at += 16) b.raw(body.substr(at, 12));
  return b.bytes;
}

TEST_F(ChunkReadTest, PatchOfTheNurbsSampleAsWritten) {
  // Stays untouched as the reference for both passes: dropping the weights and zeroing the step
  // counts changes neither knots nor coordinates.
  const std::string written = webChunk("nurbs", "NURB");
  for (const bool rational : {true, false}) {
    SCOPED_TRACE(rational ? "rational" : "not rational");
    std::string body = rational ? written : withoutWeights(written);
    // Discretisation 0 in both directions.
    body.replace(24, 8, std::string(8, '\0'));
    Owned obj(testkit::unitCube());
    auto* r = testkit::rep(obj.get());
    ChunkCursor c = cursorOn(body);
    ASSERT_EQ(readPatchChunk(&c, r), 1) << eventerror;
    EXPECT_EQ(c.left, 0u);
    // Asserted before the cast below, because r->nurbs is only taken for a patch once this bit is
    // set.
    ASSERT_TRUE(r->status & kStatusNurbs);
    const auto* p = static_cast<const PATCH_NURBS*>(r->nurbs);
    // The stream holds no degree; it follows from the counts as knots - points - 1, here 8 - 4 - 1
    // = 3.
    EXPECT_EQ(p->degreeU, 3);
    EXPECT_EQ(p->degreeV, 3);
    ASSERT_EQ(p->numPtsU, 4);
    ASSERT_EQ(p->numPtsV, 4);
    size_t at = 32;
    for (int i = 0; i < p->numKnotsU; ++i, at += 4) EXPECT_EQ(p->knotsU[i], double(realAt(written, at)));
    for (int i = 0; i < p->numKnotsV; ++i, at += 4) EXPECT_EQ(p->knotsV[i], double(realAt(written, at)));
    // The stream runs down the rows of one column before it starts the next, while ctrlPts is
    // indexed row first. The second point written is therefore ctrlPts[1][0]; swapping the loops
    // would compare against the transposed net.
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row, at += 16) {
        EXPECT_EQ(p->ctrlPts[row][col].x, double(realAt(written, at)));
        EXPECT_EQ(p->ctrlPts[row][col].z, double(realAt(written, at + 8)));
        // Holds in both passes: the sample's weights are 1, and a body without weights must have
        // them filled in as 1.
        EXPECT_EQ(p->weights[row][col], 1.0);
      }
    // A step count of 0 in the body stands for the default. A direction with n steps has n + 1
    // points, hence the product below.
    EXPECT_EQ(r->uDisc, kDefaultPatchSteps);
    EXPECT_EQ(r->vDisc, kDefaultPatchSteps);
    EXPECT_EQ(r->numPts, (kDefaultPatchSteps + 1) * (kDefaultPatchSteps + 1));
    EXPECT_TRUE(testkit::isValidMesh(r));
    // The facet list holds a corner count followed by that many indices, so the next facet lies
    // count + 1 entries on, 5 for these four-sided ones.
    for (int f = 0, at2 = 0; f < r->numFacets; ++f, at2 += r->facets[at2] + 1) EXPECT_EQ(r->facets[at2], 4);
    // Touches one screen record per generated point, which needs the block to have been resized
    // from the cube's point count.
    for (int i = 0; i < r->numPts; ++i) r->proj[i].x = i;
  }
}

// A material holding a 2D texture with two colour-map entries.
rt_material* proceduralMaterial(rt_context* context) {
  rt_material* m = rt_new_material(context, "waves");
  rt_mapping* mapping = rt_layer_new_mapping(rt_insert_layer(m, 0));
  rt_texture2d* texture = rt_mapping_new_texture2d(mapping);
  // Name and value pairs closed by RT_END. The values are distinct from one another, so that a
  // field read from the wrong place shows up in the test.
  rt_texture2d_interface(texture, RT_TEXTURE2D_TYPE, 3, RT_TEXTURE2D_FREQUENCY, 2.5, RT_TEXTURE2D_GAIN, 0.25, RT_END);
  const float scale[2] = {2, 3};
  rt_mapping_interface(mapping, RT_MAPPING_PROJECTION, 4, RT_MAPPING_UV_SCALE, scale, RT_END);
  rt_colormap* colours = rt_texture2d_get_colormap(texture);
  // Emptied first, so the map holds exactly the two entries added below whatever a new map starts
  // with.
  rt_colormap_clear(colours);
  // The fields are position, red, green, blue, alpha: the second entry is blue at half alpha,
  // which is what the test looks for after reading.
  const rt_colormap_entry a{0.0f, 1, 0, 0, 1}, b{1.0f, 0, 0, 1, 0.5f};
  rt_colormap_add_entry(colours, &a, RT_COLORMAP_LINEAR);
  rt_colormap_add_entry(colours, &b, RT_COLORMAP_CONSTANT);
  return m;
}

// The "TX2D" body writeTextureChunks gives an object stamped with m.
std::string textureBody(GEN3D* obj, rt_material* m) {
  kyrelhost::setRenderMaterial(obj, m->name);
  FILE* f = std::tmpfile();
  EXPECT_EQ(writeTextureChunks(f, obj), 1);
  // The position after writing is the number of bytes written, and so the size to read back. The
  // rewind below is also what C requires between writing and reading one stream.
  std::string bytes(size_t(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  EXPECT_EQ(bytes.substr(0, 4), "TX2D");
  // The readers expect the cursor on the length word, so the tag is cut off.
  return bytes.substr(4);
}

int materialCount(rt_context* context) {
  int n = 0;
  for (rt_material* m = context->materials; m; m = m->next) ++n;
  return n;
}

TEST_F(ChunkReadTest, TextureMaterialRebuiltWithExactlyItsEntries) {
  rt_context* context = gWindow->renderContext;
  Owned source(testkit::unitCube());
  // The source material stays in the context under the name "waves", which is what makes the
  // object's name below a clash.
  const std::string body = textureBody(source.get(), proceduralMaterial(context));
  // A group with a child, so the test can see that the new material is stamped on the members as
  // well as on the group.
  Owned obj(testkit::groupOf({testkit::unitCube()}));
  std::strcpy(obj->name, "waves");  // taken: the new one is made unique
  ChunkCursor c = cursorOn(body);
  ASSERT_EQ(readTextureMaterialChunk(&c, obj.get()), 1) << eventerror;
  EXPECT_EQ(c.left, 0u);
  // The newest material is expected at the head of the context's list.
  rt_material* made = context->materials;
  EXPECT_STRNE(made->name, "waves");
  EXPECT_STREQ(kyrelhost::renderMaterialOf(obj.get()), made->name);
  EXPECT_STREQ(kyrelhost::renderMaterialOf(testkit::group(obj.get())->child), made->name);
  // After position 1: the second layer, or the only one of a material made bare.
  const int layers = rt_count_layers(made);
  // Layers are counted from 1 here, so with one layer this asks for 1, and with two or more for 2.
  rt_mapping* mapping = rt_layer_get_mapping(rt_get_layer(made, std::min(2, layers)));
  ASSERT_NE(mapping, nullptr);
  rt_texture2d* texture = rt_mapping_get_texture2d(mapping);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(mapping->projection, 4);
  EXPECT_EQ(mapping->uv_scale[1], 3.0f);
  EXPECT_EQ(texture->type, 3);
  // Frequency may differ by a few units in the last place; the gain must come back exactly.
  EXPECT_FLOAT_EQ(texture->frequency, 2.5f);
  EXPECT_EQ(texture->gain, 0.25f);
  rt_colormap* colours = rt_texture2d_get_colormap(texture);
  // A count of exactly 2 also shows that no entries a fresh map may start with were left among
  // those read.
  ASSERT_EQ(rt_colormap_count(colours), 2);
  rt_colormap_entry e{};
  int mode = 0;
  // Entries are counted from 0, unlike the layers, so this is the second one.
  rt_colormap_get_entry(colours, 1, &e, &mode);
  EXPECT_EQ(e.blue, 1.0f);
  EXPECT_EQ(e.alpha, 0.5f);
  EXPECT_EQ(mode, RT_COLORMAP_CONSTANT);
}

TEST_F(ChunkReadTest, ColourOfAColourChunk) {
  Owned obj(testkit::unitCube());
  obj->rgb[0] = 51, obj->rgb[1] = 102, obj->rgb[2] = 204;
  FILE* f = std::tmpfile();
  ASSERT_TRUE(writeColourChunk(f, obj.get()));
  unsigned char bytes[8];
  std::rewind(f);
  ASSERT_EQ(std::fread(bytes, 1, 8, f), 8u);
  std::fclose(f);
  Owned target(testkit::unitCube());
  // Skips the four tag bytes; the reader is given the payload alone.
  readObjectColour(target.get(), bytes + 4);
  EXPECT_EQ(target->rgb[0], 51);
  EXPECT_EQ(target->rgb[1], 102);
  EXPECT_EQ(target->rgb[2], 204);
  // Reading a colour also marks it as the object's own.
  EXPECT_EQ(target->ownColour, 1);
}

// What follows each skipped record; the cursor must stop on it.
const char kNext[] = "NEXT";

TEST(ChunkSkip, RecordsEndExactly) {
  BodyBuilder anim;
  anim.word(1).word(2);
  anim.tag("WAIT").word(0).word(0);
  anim.tag("SPIN").word(0).word(0).word(1).word(2);
  // The fourth word is the number of points, each three reals: 3 points make the nine reals added
  // next. The other records have a fixed size.
  anim.tag("MOVE").word(0).word(0).word(0).word(3);
  for (int i = 0; i < 9; ++i) anim.real(float(i));
  anim.tag("SCAL").word(0).word(0);
  for (int i = 0; i < 6; ++i) anim.real(1);
  anim.tag("FOGA").word(0).word(0).real(1).real(2);
  anim.tag("EANI").tag(kNext);
  BodyBuilder view;
  // Three loose bytes after four words put the reals at offset 19, so the reader cannot count on
  // alignment. The length word is at 55, its 5 bytes end at 64, and the marker follows.
  view.word(1).word(2).word(3).word(4).raw("abc");
  for (int i = 0; i < 9; ++i) view.real(0.5f);
  view.word(5).raw("12345").tag(kNext);
  testkit::LeakGuard guard;
  using Skip = int (*)(ChunkCursor*);
  // The binding copies each pair, so body lives for the whole pass and the cursor into it stays
  // valid.
  for (auto [body, skip] : {std::pair<std::string, Skip>{anim.bytes, skipAnimationChunk}, {view.bytes, skipViewChunk}}) {
    ChunkCursor c = cursorOn(body);
    ASSERT_EQ(skip(&c), 1) << eventerror;
    // Asserted, not just expected, so that the comparison below never runs past the end of the
    // body.
    ASSERT_EQ(c.left, 4u);
    EXPECT_EQ(std::memcmp(c.at, kNext, 4), 0);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Refused bodies ---------------------------------------------------------------------

enum class Reader { Mesh, Patch, Texture, Animation, View };

struct RefusedCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores only.
  const char* name;
  Reader reader;
  std::string body;
};

std::string meshBody(int np, int nf, int length, std::vector<int> facets) {
  BodyBuilder b;
  // The counts are written as given and not checked against the data, which is how a body can
  // contradict itself.
  b.word(0).word(np).word(nf).word(length).word(0);
  // Capped at 30 reals: a claim of 1000 points needs 12000 bytes but only 120 follow. A negative
  // count writes none.
  for (int i = 0; i < np * 3 && i < 30; ++i) b.real(float(i));
  for (int v : facets) b.word(v);
  return b.bytes;
}

// A valid triangle with the smoothing levels given.
std::string meshLevels(int levels) {
  std::string body = meshBody(3, 1, 4, {3, 0, 1, 2});
  BodyBuilder word;
  word.word(levels);
  // Offset 16 is the fifth word of the head; the rest of the body stays valid, so the levels are
  // the only ground for refusal.
  return body.replace(16, 4, word.bytes);
}

// A bicubic 4 x 4 patch, not rational, with the counts given.
std::string patchBody(int rows, int ku, int stepsU) {
  BodyBuilder b;
  b.word(0).word(rows).word(4).word(ku).word(8).word(0).word(stepsU).word(0);
  // Four knots at 0 and the rest at 1: with 8 knots and 4 rows this is an ordinary clamped cubic.
  for (int i = 0; i < ku; ++i) b.real(float(i < 4 ? 0 : 1));
  for (int i = 0; i < 8; ++i) b.real(float(i < 4 ? 0 : 1));
  for (int i = 0; i < rows * 4 * 3 && i < 1000; ++i) b.real(float(i % 7));
  return b.bytes;
}

std::string textureWithEntries(int n) {
  BodyBuilder b;
  b.word(1);
  for (int i = 0; i < 9; ++i) b.real(0);
  // With the closing count, the head takes 80 bytes: a word, nine reals, a word, eight reals, a
  // word.
  b.word(1).real(10);
  for (int i = 0; i < 7; ++i) b.real(0.5f);
  b.word(n);
  // An entry is five reals and a word, 24 bytes. Positions rise from 0 in steps of 1 / n; for n =
  // 0 the loop does not run, so nothing is divided by 0.
  for (int i = 0; i < n; ++i) b.real(0).real(0).real(0).real(float(i) / float(n)).real(1).word(1);
  return b.bytes;
}

std::string viewWithLength(int length) {
  BodyBuilder b;
  b.word(0).word(0).word(0).word(0).raw("abc");
  for (int i = 0; i < 9; ++i) b.real(0);
  // Two bytes follow whatever length is claimed, so 3 reaches one byte past the end and -8 would
  // move the cursor back.
  b.word(length).raw("xy");
  return b.bytes;
}

std::string animationMoving(int points) {
  BodyBuilder b;
  b.word(0).word(0).tag("MOVE").word(0).word(0).word(0).word(points).real(1).real(2).real(3).tag("EANI");
  return b.bytes;
}

// Each body should fail for one reason. The patch with -4 rows has 2 knots, which gives 2 + 4 - 1
// = 5, a plausible degree, so the sign itself must be caught. Cut lengths are chosen by layout: 90
// ends 10 bytes into the first colour entry, 100 leaves 4 bytes of patch points after the knots,
// and 40 stops just before "EANI".
const RefusedCase kRefusedCases[] = {
    {"meshCountsExceedBytes", Reader::Mesh, meshBody(1000, 1, 4, {3, 0, 1, 2})},
    {"meshNegativePoints", Reader::Mesh, meshBody(-1, 0, 0, {})},
    {"meshNegativeFacets", Reader::Mesh, meshBody(3, -1, 4, {3, 0, 1, 2})},
    {"meshNegativeListLength", Reader::Mesh, meshBody(3, 1, -4, {3, 0, 1, 2})},
    {"meshIndexAtPointCount", Reader::Mesh, meshBody(3, 1, 4, {3, 0, 1, 3})},
    {"meshEmptyFacet", Reader::Mesh, meshBody(3, 2, 5, {0, 3, 0, 1, 2})},
    {"meshFacetPastList", Reader::Mesh, meshBody(3, 1, 4, {4, 0, 1, 2})},
    {"meshListLongerThanFacets", Reader::Mesh, meshBody(3, 1, 5, {3, 0, 1, 2, 0})},
    {"meshLevelsNegative", Reader::Mesh, meshLevels(-1)},
    {"meshLevelsAboveBound", Reader::Mesh, meshLevels(kSmoothMaxLevel + 1)},
    {"patchKnotsEqualRows", Reader::Patch, patchBody(4, 4, 0)},
    {"patchDegree10", Reader::Patch, patchBody(4, 15, 0)},
    {"patchStepsNegative", Reader::Patch, patchBody(4, 8, -1)},
    {"patchStepsAboveBound", Reader::Patch, patchBody(4, 8, kMaxPatchSteps + 1)},
    {"patchCountsExceedBytes", Reader::Patch, patchBody(4, 8, 0).substr(0, 100)},
    {"patchNegativeRows", Reader::Patch, patchBody(-4, 2, 0)},
    {"textureEntriesBeyondMap", Reader::Texture, textureWithEntries(RT_COLORMAP_MAX_ENTRIES + 1)},
    {"textureEntriesExceedBytes", Reader::Texture, textureWithEntries(2).substr(0, 90)},
    {"viewLengthPastEnd", Reader::View, viewWithLength(3)},
    {"viewLengthBackwards", Reader::View, viewWithLength(-8)},
    {"animationPointsExceedBytes", Reader::Animation, animationMoving(2)},
    {"animationNegativePoints", Reader::Animation, animationMoving(-1)},
    {"animationWithoutEnd", Reader::Animation, animationMoving(1).substr(0, 40)},
};

// The body refused by its reader with the object, the cursor, the render
// context and the allocator as they were.
void expectRefusedAlone(Reader reader, const std::string& body) {
  rt_context* context = gWindow->renderContext;
  const int materials = materialCount(context);
  Owned obj(testkit::unitCube());
  auto* r = testkit::rep(obj.get());
  unsigned char before[sizeof(REP3D)];
  // A shallow copy: it reveals a changed count, flag or pointer, but not values altered in place
  // inside the blocks pointed to.
  std::memcpy(before, r, sizeof before);
  // Made after the cube, so its blocks are not counted and only what the reader allocates and
  // keeps would show.
  testkit::LeakGuard guard;
  ChunkCursor c = cursorOn(body);
  // Neither 0 nor 1, so a Reader value without a case below fails the check instead of passing as
  // refused.
  int result = -1;
  switch (reader) {
    case Reader::Mesh: result = readMeshChunk(&c, r); break;
    case Reader::Patch: result = readPatchChunk(&c, r); break;
    case Reader::Texture: result = readTextureMaterialChunk(&c, obj.get()); break;
    case Reader::Animation: result = skipAnimationChunk(&c); break;
    case Reader::View: result = skipViewChunk(&c); break;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(guard.leaked(), 0);
  // A refusal must give back what was already read, so the cursor still has the whole body ahead.
  EXPECT_EQ(c.left, body.size());
  EXPECT_EQ(std::memcmp(before, r, sizeof before), 0) << "object changed";
  EXPECT_FALSE(r->status & kStatusNurbs);
  EXPECT_EQ(materialCount(context), materials);
  EXPECT_EQ(kyrelhost::renderMaterialOf(obj.get()), nullptr);
}

// Inherits the fixture for its window and preferences; expectRefusedAlone needs the window's
// render context.
class ChunkRefusedTest : public ChunkReadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ChunkRefusedTest, LeavesObjectCursorAndAllocatorAlone) {
  expectRefusedAlone(GetParam().reader, GetParam().body);
}

// Patch heads whose knot counts minus rows or columns overflow 32 bits, as
// fuzzing found them: the first byte picks the reader as the fuzz target
// does, the rest is the body.
TEST_F(ChunkReadTest, PatchCountsThatOverflowAreRefused) {
  for (int i = 1; i <= 4; ++i) {
    const std::string file = readFile(OBJX_TEST_DATA "/invalid/chunk/patch_counts_overflow_" + std::to_string(i) + ".bin");
    // The file must hold more than the leading byte, which substr(1) drops below.
    ASSERT_GT(file.size(), 1u) << i;
    SCOPED_TRACE(i);
    expectRefusedAlone(Reader::Patch, file.substr(1));
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, ChunkRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Embedded JPEGs ---------------------------------------------------------------------

constexpr int kPicW = 16, kPicH = 8;
// The JPEG's tolerance at quality 100 on a smooth picture.
constexpr int kJpegTolerance = 6;

// The largest value is 15 * 6 + 7 * 8 + 3 * 30 = 236, so nothing wraps in a byte and the picture
// stays smooth enough for the tolerance.
unsigned char sampleAt(int x, int y, int channel) { return static_cast<unsigned char>(x * 6 + y * 8 + channel * 30); }

std::vector<unsigned char> picture(int components) {
  std::vector<unsigned char> p;
  // Rows from the top, pixels left to right, components interleaved; the comparison in the test
  // relies on this order.
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x)
      for (int k = 0; k < components; ++k) p.push_back(sampleAt(x, y, k));
  return p;
}

// A file holding a word, the embedded JPEG as the stream holds it and a
// trailer; the file stands on the JPEG's first byte, *jpegEnd after it.
FILE* embedded(int components, long* jpegEnd, size_t cut = 0) {
  FILE* f = std::tmpfile();
  const int32_t lead = 7;
  Reverse_fwrite(f, &lead, 1, 4);
  const std::vector<unsigned char> p = picture(components);
  EXPECT_EQ(writeEmbeddedJpeg(f, p.data(), kPicW, kPicH, components), 1);
  *jpegEnd = std::ftell(f);
  std::fwrite(kNext, 1, 4, f);
  if (cut) {
    // Buffered bytes must reach the file first, or a later flush could write them back beyond the
    // cut. The cut removes the trailer and the last bytes of the JPEG.
    std::fflush(f);
    EXPECT_EQ(ftruncate(fileno(f), *jpegEnd - long(cut)), 0);
  }
  // Byte 8 is past the leading word and the four bytes the writer puts ahead of the JPEG.
  std::fseek(f, 8, SEEK_SET);
  return f;
}

TEST(EmbeddedJpeg, PicturesOfEachComponentCount) {
  for (const int components : {3, 1, 4}) {
    SCOPED_TRACE(components);
    long end = 0;
    FILE* f = embedded(components, &end);
    unsigned char* pixels = nullptr;
    testkit::LeakGuard guard;
    ASSERT_EQ(readEmbeddedJpeg(f, &pixels, kPicW, kPicH), 1) << eventerror;
    // The file must stand right after the JPEG even if the decoder read ahead, since the next
    // chunk is read from there.
    EXPECT_EQ(std::ftell(f), end);
    int worst = 0;
    for (int y = 0; y < kPicH; ++y)
      for (int x = 0; x < kPicW; ++x)
        for (int k = 0; k < 4; ++k) {
          // The result has four bytes per pixel whatever the component count: x 2, y 1, k 1 is at
          // (16 + 2) * 4 + 1 = 73.
          const int got = pixels[(y * kPicW + x) * 4 + k];
          // RGB and grey leave the fourth byte 0; grey repeats in all three.
          const int want = components == 4 ? sampleAt(x, y, k) : k == 3 ? 0 : sampleAt(x, y, components == 1 ? 0 : k);
          worst = std::max(worst, std::abs(got - want));
        }
    EXPECT_LE(worst, kJpegTolerance);
    // The reader allocates the pixels and the caller owns them; without this the leak check below
    // would fail.
    Free(pixels);
    EXPECT_EQ(guard.leaked(), 0);
    std::fclose(f);
  }
}

TEST(EmbeddedJpeg, TruncatedOrTooLargeFailsAndRewinds) {
  struct Row {
    const char* name;
    size_t cut;
    int width, height;
  };
  // The sizes passed are limits: 15 columns for a picture of 16 is refused just like no room at
  // all. Only the first row damages the file itself.
  for (const Row& row : {Row{"truncated", 40, kPicW, kPicH}, Row{"narrower", 0, kPicW - 1, kPicH},
                         Row{"shorter", 0, kPicW, kPicH - 1}, Row{"noRoom", 0, 0, kPicH}}) {
    SCOPED_TRACE(row.name);
    long end = 0;
    FILE* f = embedded(3, &end, row.cut);
    unsigned char* pixels = nullptr;
    testkit::LeakGuard guard;
    EXPECT_EQ(readEmbeddedJpeg(f, &pixels, row.width, row.height), 0);
    EXPECT_EQ(pixels, nullptr);
    // Back on the JPEG's first byte, where embedded left the file, so a caller can still skip or
    // retry the data.
    EXPECT_EQ(std::ftell(f), 8);
    EXPECT_EQ(guard.leaked(), 0);
    std::fclose(f);
  }
}

}  // namespace
