// Record blocks of the material side: exact bytes, round trips that keep
// every float's bits, the reader's tolerance of missing or repeated blocks,
// and its refusal of damaged ones without touching the record.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kyrelrender/stream.h"
#include "render_fixture.h"

using rendertest::BlockBuilder;
using rendertest::Bytes;
using rendertest::Context;
using rendertest::written;

namespace {

// The bytes a stream writer puts, from its start position to its end.
template <class R>
Bytes streamed(int (*write)(rt_stream*, R*), R* record) {
  rt_stream* s = rt_stream_new(0);
  EXPECT_EQ(write(s, record), 0);
  // Copied before the stream is freed, because s->data goes with it.
  Bytes out(s->data, s->data + s->position);
  rt_stream_free(&s);
  return out;
}

int readMaterial(rt_material* m, const Bytes& b) { return rt_material_read(m, b.data(), int(b.size())); }

// Collects the kinds in list order and checks the numbering on the way: kinds is still empty at
// the first layer, so that one must carry number 1, the next 2.
std::vector<int> layerKinds(rt_material* m) {
  std::vector<int> kinds;
  for (rt_layer* l = m->layers; l; l = l->next) {
    EXPECT_EQ(l->number, int(kinds.size()) + 1);
    kinds.push_back(l->kind);
  }
  return kinds;
}

TEST(RenderStream, GoldenBlocks) {
  Context ctx;
  rt_layer* layer = rt_new_layer(ctx.get());
  rt_image* image = rt_get_image(ctx.get(), "ab");
  image->animated = 1;
  rt_colormap* one = rt_new_colormap(ctx.get(), "one");
  // The numbers are not written in this order: 0.25, given first, comes fourth in the block
  // (0x3E800000), after 1, 0.5 and 0.
  rendertest::setRawEntries(one, {{0.25f, 1.0f, 0.5f, 0.0f, 1.0f, 7}});
  rt_colormap* none = rt_new_colormap(ctx.get(), "none");
  rt_material* material = rt_new_material(ctx.get(), "Plain");
  // Versions take two bytes and words four, high byte first. The record writers round the total up
  // to a multiple of 4 with zero bytes: 22 becomes 24, 34 becomes 36 and 10 becomes 12. The layer
  // is written straight to a stream and stays at 34.
  const struct {
    const char* label;
    Bytes produced;
    Bytes expected;  // up to the terminator word
    size_t reported;
  } cases[] = {
      {"new layer", streamed(rt_stream_write_layer, layer),
       {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0x3F, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0, 0,
        0, 0},
       34},
      {"image ab", written(rt_image_write, image),
       {0, 1, 0, 0, 0, 4, 0x61, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 24},
      {"one-entry colour map", written(rt_colormap_write, one),
       {0, 1, 0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0x80, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 7,
        0, 0, 0, 0},
       36},
      {"empty colour map", written(rt_colormap_write, none), {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 12},
      {"empty material", written(rt_material_write, material),
       BlockBuilder{}.materialFields().word(2).real(1).word(0).word(3).reals({0, 0}).word(4).real(0).word(0).b, 156},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Must be fatal: the next line takes an iterator range of the expected length out of the
    // produced bytes.
    ASSERT_EQ(c.produced.size(), c.reported);
    EXPECT_EQ(Bytes(c.produced.begin(), c.produced.begin() + ptrdiff_t(c.expected.size())), c.expected);
    for (size_t i = c.expected.size(); i < c.reported; ++i) EXPECT_EQ(c.produced[i], 0) << "pad byte " << i;
  }
  // The layer was put into no material, so the test has to free it itself.
  rt_free_layer(&layer);
}

// The length counts the closing zero and is rounded up to a multiple of 4: "abc" needs 3 + 1 = 4,
// "abcd" needs 5 and gets 8. An empty name is written as length 0 with no bytes.
TEST(RenderStream, NamesTravelAtTheirPaddedLength) {
  Context ctx;
  const struct {
    const char* name;
    uint8_t length;
  } cases[] = {{"", 0}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}};
  for (const auto& c : cases) {
    rt_image* image = rt_alloc_image(ctx.get());
    std::strcpy(image->name, c.name);
    const Bytes b = written(rt_image_write, image);
    // Bytes 0 and 1 are the version and 2 to 5 the length word, so byte 5 is its lowest.
    EXPECT_EQ(b[5], c.length) << c.name;
    rt_image* back = rt_alloc_image(ctx.get());
    // An old name in the target shows that a length of 0 clears the field instead of leaving it.
    std::strcpy(back->name, "old");
    ASSERT_EQ(rt_image_read(back, b.data(), int(b.size())), 0);
    EXPECT_STREQ(back->name, c.name);
    rt_free_image(&image);
    rt_free_image(&back);
  }
}

// Float fields whose bits are no ordinary number.
void giveOddFloats(rt_material* m) {
  m->properties.diffuse = std::bit_cast<float>(0x00000001u);  // smallest denormal
  m->properties.specular = -0.0f;
  m->properties.shininess = std::bit_cast<float>(0x7f800000u);   // +infinity
  m->properties.emission = std::bit_cast<float>(0xff800000u);    // -infinity
  m->properties.ambient = std::bit_cast<float>(0x7fc12345u);     // NaN with a payload
  m->layers->amount = std::bit_cast<float>(0xffc00042u);
  // A negative denormal. The material's first layer must be one with a 3D texture whose colour map
  // has at least one entry, as richMaterial provides.
  rt_layer_get_texture3d(m->layers)->colormap->positions[0] = std::bit_cast<float>(0x80000003u);
}

TEST(RenderStream, MaterialsComeBackByteForByteWithTheirLayersInOrder) {
  Context ctx;
  rt_material* plain = rt_new_material(ctx.get(), "Plain");
  rt_material* rich = rendertest::richMaterial(ctx.get(), "Rich");
  rt_material* odd = rendertest::richMaterial(ctx.get(), "Odd");
  giveOddFloats(odd);
  for (rt_material* m : {plain, rich, odd}) {
    SCOPED_TRACE(m->name);
    const Bytes first = written(rt_material_write, m);
    rt_material* back = rt_new_material(ctx.get(), "Back");
    // The block does not carry the material's name, so the target has to keep its own.
    const std::string name = back->name;
    ASSERT_EQ(readMaterial(back, first), 0) << ctx.message();
    // Writing the copy again and comparing bytes also works for the odd values, where comparing
    // floats would not: a NaN is unequal to itself, and -0 equals 0.
    EXPECT_EQ(written(rt_material_write, back), first);
    EXPECT_EQ(layerKinds(back), layerKinds(m));
    EXPECT_EQ(back->name, name);
  }
  rt_material* back = rt_new_material(ctx.get(), "OddBack");
  ASSERT_EQ(readMaterial(back, written(rt_material_write, odd)), 0);
  // A writer that changed these bits the same way both times would still give equal blocks above,
  // so the fields themselves are checked too.
  EXPECT_EQ(std::bit_cast<uint32_t>(back->properties.ambient), 0x7fc12345u);
  EXPECT_EQ(std::bit_cast<uint32_t>(back->properties.specular), 0x80000000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(back->layers->amount), 0xffc00042u);
  rt_mapping* map = rt_layer_get_mapping(back->layers->next);
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->image_name, "bricks.png");
  ASSERT_NE(map->texture2d, nullptr);
  EXPECT_EQ(map->texture2d->colormap->count, 3);
  // Entries keep the block's order, positions not ascending.
  EXPECT_FLOAT_EQ(map->texture2d->colormap->positions[0], 0.6f);
  EXPECT_FLOAT_EQ(map->texture2d->colormap->positions[2], 0.0f);
}

TEST(RenderStream, ImagesAndColourMapsComeBackByteForByte) {
  Context ctx;
  rt_image* image = rt_get_image(ctx.get(), "wall");
  // The longest name that fits, RT_PATH_SIZE - 1 characters and the closing zero.
  std::strcpy(image->file_name, std::string(RT_PATH_SIZE - 1, 'p').c_str());
  // Neither 0 nor 1, so the field must travel as a whole number and not as a yes or no.
  image->animated = -7;
  const Bytes imageBlock = written(rt_image_write, image);
  rt_image* imageBack = rt_get_image(ctx.get(), "other");
  imageBack->width = 9;
  ASSERT_EQ(rt_image_read(imageBack, imageBlock.data(), int(imageBlock.size())), 0);
  EXPECT_EQ(written(rt_image_write, imageBack), imageBlock);
  EXPECT_EQ(imageBack->width, 9);  // only the carried fields change

  rt_colormap* map = rt_new_colormap(ctx.get(), "map");
  std::initializer_list<rendertest::RawEntry> many = {{0.7f, 1, 0, 0, 1, 1}, {0.2f, 0, 1, 0, 1, 2}};
  rendertest::setRawEntries(map, many);
  // A signalling NaN. Arithmetic on it would set the quiet bit and give 0x7fe00001, so the bits
  // must be moved and not computed with.
  map->positions[1] = std::bit_cast<float>(0x7fa00001u);
  const Bytes mapBlock = written(rt_colormap_write, map);
  rt_colormap* mapBack = rt_new_colormap(ctx.get(), "back");
  ASSERT_EQ(rt_colormap_read(mapBack, mapBlock.data(), int(mapBlock.size())), 0);
  EXPECT_EQ(written(rt_colormap_write, mapBack), mapBlock);
  EXPECT_STREQ(mapBack->name, "back");
}

TEST(RenderStream, ABlockWithoutReflectionGivesOneAndRepeatedBlocksTakeTheLaterValues) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "M");
  m->properties.reflection = m->properties.transmission = 0.25f;
  m->properties.opacity = 0.5f;
  m->properties.ambient = 0.75f;
  // Only the leading fields and the terminator. Reflection and transmission fall back to 1, while
  // opacity and ambient keep what the material had.
  ASSERT_EQ(readMaterial(m, BlockBuilder{}.materialFields().word(0).b), 0);
  EXPECT_EQ(m->properties.reflection, 1.0f);
  EXPECT_EQ(m->properties.transmission, 1.0f);
  EXPECT_EQ(m->properties.opacity, 0.5f);  // blocks 2 and 4 did not come
  EXPECT_EQ(m->properties.ambient, 0.75f);

  // Tag 2 carries a real and a word, tag 3 two reals and tag 4 one real. The second round comes in
  // reverse order, so the later value must win whatever the order of the tags. Of the two closing
  // zeros the first is still the word of tag 2, and only the second ends the block.
  const Bytes twice = BlockBuilder{}
                          .materialFields()
                          .word(2).real(0.1f).word(1).word(3).reals({0.2f, 0.3f}).word(4).real(0.4f)
                          .word(4).real(0.7f).word(3).reals({0.8f, 0.9f}).word(2).real(0.6f).word(0)
                          .word(0)
                          .b;
  ASSERT_EQ(readMaterial(m, twice), 0);
  EXPECT_EQ(m->properties.opacity, 0.6f);
  EXPECT_EQ(m->properties.opacity_from_transmission, 0);
  EXPECT_EQ(m->properties.reflection, 0.8f);
  EXPECT_EQ(m->properties.transmission, 0.9f);
  EXPECT_EQ(m->properties.ambient, 0.7f);
}

TEST(RenderStream, UnknownTagsAndMissingExtensionGroupsAreTolerated) {
  Context ctx;
  rt_material* m = rendertest::richMaterial(ctx.get(), "M");
  BlockBuilder block;
  // Tag 9 is unknown and carries no data here. The reader steps over that one word and must find
  // tag 4 right behind it.
  block.materialFields().word(9).word(4).real(0.5f);
  block.word(1).plainLayer(0.25f, false);
  // A kind-2 layer whose mapping has no extension group either.
  block.word(1).version(1).word(2).word(1).word(1).real(1).word(1);
  block.version(1).word(1).reals({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).word(0x40).reals({1, 1, 0, 0, 0});
  block.text("", 0).word(0).word(0);  // no texture, then the mapping's terminator
  block.word(0);                      // the layer's terminator
  block.word(0);
  ASSERT_EQ(readMaterial(m, block.b), 0) << ctx.message();
  EXPECT_EQ(m->properties.ambient, 0.5f);
  // Exactly the block's layers, numbered from 1, over the three it had.
  EXPECT_EQ(layerKinds(m), (std::vector<int>{RT_LAYER_EMPTY, RT_LAYER_MAPPING}));
  // The layer came without the group that holds this field, so it takes the default of 1, as the
  // mapping's repeats do below.
  EXPECT_EQ(m->layers->bump_step, 1.0f);
  rt_mapping* map = rt_layer_get_mapping(m->layers->next);
  EXPECT_EQ(map->repeat_u, 1.0f);
  EXPECT_EQ(map->repeat_v, 1.0f);
  EXPECT_EQ(map->texture2d, nullptr);
  EXPECT_STREQ(map->image_name, "");
}

TEST(RenderStream, AWrongVersionNamesItsRecordAndLeavesTheRecord) {
  Context ctx;
  rt_material* m = rendertest::richMaterial(ctx.get(), "M");
  const Bytes before = written(rt_material_write, m);
  // The pointer is compared as well as the bytes: a refused read may not even swap the list for an
  // equal one.
  rt_layer* firstLayer = m->layers;
  Bytes wrongLayer = BlockBuilder{}.materialFields().word(1).b;
  // The version of the layer, two bytes with the high one first.
  wrongLayer.insert(wrongLayer.end(), {0, 2});
  // The layer itself starts correctly and only the mapping inside it is wrong, so the reader has
  // already begun a layer when it refuses the block.
  Bytes wrongNested = BlockBuilder{}.materialFields().word(1).version(1).word(2).word(1).word(1).real(1).word(1).b;
  const Bytes wrongMapping = BlockBuilder{wrongNested}.version(5).b;
  const Bytes wrongTexture3d = BlockBuilder{}.materialFields().word(1).version(1).word(1).word(1).word(1).real(1)
                                   .word(1).version(9).b;
  const struct {
    const char* label;
    Bytes block;
    const char* message;
  } cases[] = {
      {"material", BlockBuilder{}.version(2).b, "unknown mtl version 2\n"},
      {"layer", wrongLayer, "unknown texture version 2\n"},
      {"mapping", wrongMapping, "unknown mapping version 5\n"},
      {"texture3d", wrongTexture3d, "unknown texture3d version 9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared for each row, so that a message left by the row before cannot satisfy the check.
    rt_set_message(ctx.get(), "%s", "");
    EXPECT_EQ(readMaterial(m, c.block), -1);
    EXPECT_STREQ(ctx.message(), c.message);
    EXPECT_EQ(m->layers, firstLayer);
    EXPECT_EQ(written(rt_material_write, m), before);
  }
  rt_image* image = rt_get_image(ctx.get(), "i");
  const Bytes image0 = BlockBuilder{}.version(0).b;
  EXPECT_EQ(rt_image_read(image, image0.data(), int(image0.size())), -1);
  EXPECT_STREQ(ctx.message(), "unknown image version 0\n");
  rt_colormap* map = rt_new_colormap(ctx.get(), "c");
  const Bytes map3 = BlockBuilder{}.version(3).word(0).word(0).b;
  EXPECT_EQ(rt_colormap_read(map, map3.data(), int(map3.size())), -1);
  // A colour map's refusal speaks of texture3d, the same wording as for a wrong 3D texture.
  EXPECT_STREQ(ctx.message(), "unknown texture3d version 3\n");
  rt_texture2d* t2 = rt_alloc_texture2d(ctx.get());
  const Bytes t2v7 = BlockBuilder{}.version(7).b;
  // Set up directly over the vector's bytes, which stay the vector's own, so this stream is not
  // released with rt_stream_free.
  rt_stream s{const_cast<uint8_t*>(t2v7.data()), 0, int(t2v7.size())};
  EXPECT_EQ(rt_stream_read_texture2d(&s, t2), -1);
  EXPECT_STREQ(ctx.message(), "unknown texture2d version 7\n");
  rt_free_texture2d(&t2);
}

// Every read of a cut block is refused inside the bytes given (each prefix
// lies in a block of its own size, so ASan sees any read past it), with the
// material's fields and layers as they were.
TEST(RenderStream, EveryPrefixOfAMaterialIsRefusedWithTheMaterialKept) {
  rendertest::CountingMemory memory;
  {
    Context ctx;
    rt_material* source = rendertest::richMaterial(ctx.get(), "Source");
    const Bytes whole = written(rt_material_write, source);
    rt_material* m = rt_new_material(ctx.get(), "Target");
    // Gives the target a layer to lose: dropping the old list during a refused read would lower
    // the live count and fail below.
    rt_insert_layer(m, 0);
    const long live = memory.live();
    size_t firstRead = whole.size();
    for (size_t k = 0; k < whole.size(); ++k) {
      const std::unique_ptr<uint8_t[]> cut(new uint8_t[k + 1]);
      std::memcpy(cut.get(), whole.data(), k);
      // The empty prefix goes in as a null pointer with size 0 and has to be refused like the
      // others.
      if (rt_material_read(m, k ? cut.get() : nullptr, int(k)) == 0) {
        firstRead = k;
        break;
      }
      // Checked after every refusal, so layers read before the cut must already be freed when the
      // reader returns.
      ASSERT_EQ(memory.live(), live) << k;
      ASSERT_NE(ctx.message()[0], '\0');
    }
    // Only the pad bytes after the terminator may be missing.
    EXPECT_GE(firstRead, whole.size() - 3);
    EXPECT_EQ(written(rt_material_write, m), whole);
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(RenderStream, HostileLengthsAndCountsAreRefused) {
  Context ctx;
  rt_image* image = rt_get_image(ctx.get(), "keep");
  std::strcpy(image->file_name, "keep.png");
  // Builds an image block whose name has the given length word. Name bytes follow only for lengths
  // from 1 to 1023, so a negative or huge length stands in a short block. The bytes are filled
  // with 'x' and the text is copied in without its closing zero, so "abcd" at length 4 holds no
  // zero.
  const auto imageWithName = [](int32_t length, const char* text) {
    BlockBuilder b;
    b.version(1).word(length);
    if (length > 0 && length < 1024) {
      const size_t at = b.b.size();
      b.b.resize(at + size_t(length), 'x');
      std::memcpy(b.b.data() + at, text, std::strlen(text));
    }
    return b.text("", 0).word(0).word(0).b;
  };
  rt_colormap* map = rt_new_colormap(ctx.get(), "keep");
  rendertest::setRawEntries(map, {{0.5f, 1, 1, 1, 1, 1}});
  // The count claimed and the entries present are chosen apart. An entry takes 24 bytes, so a
  // count of 3 over 2 entries claims 72 where 52 are left, terminator included. The row just past
  // the limit brings all its entries, so only the limit can refuse it; INT_MAX times 24 does not
  // fit in 32 bits.
  const auto mapWithCount = [](int32_t count, int entries) {
    BlockBuilder b;
    b.version(1).word(count);
    for (int i = 0; i < entries; ++i) b.reals({0, 0, 0, 0, 0}).word(1);
    return b.word(0).b;
  };
  const struct {
    const char* label;
    bool image;
    Bytes block;
  } cases[] = {
      {"negative length", true, imageWithName(-4, "")},
      {"length 2^31 - 1", true, imageWithName(INT_MAX, "")},
      {"length beyond the block", true, imageWithName(1 << 20, "")},
      {"longer than the field", true, imageWithName(RT_NAME_SIZE + 4, std::string(RT_NAME_SIZE + 4, '\0').c_str())},
      {"not a multiple of 4", true, imageWithName(6, "ab")},
      {"no zero inside", true, imageWithName(4, "abcd")},
      {"negative count", false, mapWithCount(-1, 0)},
      {"count past the limit", false, mapWithCount(RT_COLORMAP_MAX_ENTRIES + 1, RT_COLORMAP_MAX_ENTRIES + 1)},
      {"count 2^31 - 1", false, mapWithCount(INT_MAX, 1)},
      {"count beyond the bytes", false, mapWithCount(3, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    rt_set_message(ctx.get(), "%s", "");
    // A heap copy of exactly the block's size, so that ASan reports a read past its end; a vector
    // may own more memory than it uses.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.block.size()]);
    std::memcpy(exact.get(), c.block.data(), c.block.size());
    const int size = int(c.block.size());
    EXPECT_EQ(c.image ? rt_image_read(image, exact.get(), size) : rt_colormap_read(map, exact.get(), size), -1);
    EXPECT_NE(ctx.message()[0], '\0');
    // Both records are checked after each row, though a row is read into only one of them.
    EXPECT_STREQ(image->name, "keep");
    EXPECT_STREQ(image->file_name, "keep.png");
    EXPECT_EQ(map->count, 1);
  }
}

TEST(RenderStream, AWriterThatRunsOutOfMemoryHandsOutNothing) {
  Context ctx;
  rt_material* m = rendertest::richMaterial(ctx.get(), "M");
  bool done = false;
  // Moves the refusal one allocation further each round until the write succeeds, so every
  // allocation of the writer fails first in some round.
  for (long refuseFrom = 1; !done; ++refuseFrom) {
    // Made after the material and anew in each round, so live() counts what this one write leaves
    // behind.
    rendertest::CountingMemory memory(refuseFrom);
    // Starts as a pointer that is not null, with a size of -1, so a failed write has to reset both
    // to pass.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&done);
    int size = -1;
    const int result = rt_material_write(m, &bytes, &size);
    done = result == 0;
    if (done) {
      // The one live allocation is the block handed to the caller, who frees it with rt_free.
      EXPECT_EQ(memory.live(), 1);
      rt_free(bytes);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(size, 0);
      EXPECT_EQ(memory.live(), 0) << refuseFrom;
    }
    // Ends the test if the write still does not succeed after many rounds.
    ASSERT_LT(refuseFrom, 100);
  }
}

// A million layers: appending through the head, or renumbering after each
// append or deletion, would not finish.
TEST(RenderStream, AMillionLayersAreReadAndFreed) {
  constexpr int kLayers = 1000000;
  BlockBuilder block;
  block.materialFields();
  BlockBuilder layer;
  layer.word(1).plainLayer(0.5f);
  const size_t head = block.b.size(), each = layer.b.size();
  // Sized once and then filled with copies of one encoded layer, which is much cheaper than
  // building each layer by itself.
  block.b.resize(head + each * kLayers);
  for (size_t at = head; at < block.b.size(); at += each) std::memcpy(block.b.data() + at, layer.b.data(), each);
  block.word(0);
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Deep");
  ASSERT_EQ(readMaterial(m, block.b), 0);
  EXPECT_EQ(rt_count_layers(m), kLayers);
  rt_layer* last = m->layers;
  while (last->next) last = last->next;
  // The last number equals the count, so the numbering reached the end of the list.
  EXPECT_EQ(last->number, kLayers);
}

}  // namespace
