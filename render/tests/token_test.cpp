// The token protocol shared by every interface: lists, the get and colour
// bits, unknown tokens, strings cut to their fields and data tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kyrelrender/mapping.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

// The smallest valid list is the end token alone. It must succeed, with result 0 and no message,
// so a caller may pass an empty list.
TEST(RenderTokens, AListOfOnlyTheEndChangesNothing) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  // This copies the struct's own bytes, so the comparison below covers the material's fields but
  // not what any pointer among them leads to.
  rt_material before = *m;
  EXPECT_EQ(rt_material_interface(m, RT_END), 0);
  EXPECT_EQ(std::memcmp(&before, m, sizeof before), 0);
  EXPECT_STREQ(ctx.message(), "");
}

TEST(RenderTokens, TheColourBitScalesEveryColourFieldButTheRefractionIndex) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  const float colour[3] = {51, 102, 255};
  // On the way in the colour bit divides by 255: 51 is stored as 0.2, 255 as 1 and 127.5 as 0.5.
  // The arguments are variadic, so nothing converts them to the type a token expects: a colour
  // goes as a pointer, a single value as a double, and a literal needs its decimal point.
  ASSERT_EQ(rt_material_interface(m, RT_COLOUR_SCALE + RT_MATERIAL_COLOUR, colour,      //
                                  RT_COLOUR_SCALE + RT_MATERIAL_DIFFUSE, 127.5,         //
                                  RT_COLOUR_SCALE + RT_MATERIAL_REFRACTION_INDEX, 1.5,  //
                                  RT_END),
            0);
  EXPECT_FLOAT_EQ(m->properties.colour[0], 0.2f);
  EXPECT_FLOAT_EQ(m->properties.colour[2], 1.0f);
  EXPECT_FLOAT_EQ(m->properties.diffuse, 0.5f);
  // The index keeps its 1.5 although its token carried the bit; scaled, it would be about 0.006.
  EXPECT_FLOAT_EQ(m->properties.refraction_index, 1.5f);

  float scaled[3], plain[3], diffuse = 0, index = 0;
  // A get takes the address to write to, and the bit now multiplies by 255. The stored 0.4 comes
  // back as 102 with the bit and as 0.4 without it, so the bit affects only the value handed over,
  // not the field.
  ASSERT_EQ(rt_material_interface(m, RT_GET + RT_COLOUR_SCALE + RT_MATERIAL_COLOUR, scaled,  //
                                  RT_GET + RT_MATERIAL_COLOUR, plain,                         //
                                  RT_GET + RT_COLOUR_SCALE + RT_MATERIAL_DIFFUSE, &diffuse,   //
                                  RT_GET + RT_COLOUR_SCALE + RT_MATERIAL_REFRACTION_INDEX, &index, RT_END),
            0);
  EXPECT_FLOAT_EQ(scaled[1], 102);
  EXPECT_FLOAT_EQ(plain[1], 0.4f);
  EXPECT_FLOAT_EQ(diffuse, 127.5f);
  EXPECT_FLOAT_EQ(index, 1.5f);
}

TEST(RenderTokens, TheColourBitMeansNothingToALayer) {
  Context ctx;
  rt_layer* l = rt_insert_layer(rt_new_material(ctx.get(), "Wood"), 0);
  // With the bit ignored, 0.25 is stored as given instead of 0.25 / 255, and the call still
  // succeeds.
  ASSERT_EQ(rt_texture_interface(l, RT_COLOUR_SCALE + RT_LAYER_AMOUNT, 0.25, RT_END), 0);
  EXPECT_FLOAT_EQ(l->amount, 0.25f);
}

TEST(RenderTokens, AnUnknownTokenStopsTheListWhereItStands) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  float shininess = 0;
  // The list is applied token by token, not checked first: diffuse is already set when token 300
  // fails. The type of an unknown token's argument can't be known, so nothing after it can be
  // read.
  EXPECT_EQ(rt_material_interface(m, RT_MATERIAL_DIFFUSE, 0.25,           //
                                  RT_GET + 300, &shininess,               //
                                  RT_MATERIAL_SPECULAR, 0.75, RT_END),
            -1);
  EXPECT_FLOAT_EQ(m->properties.diffuse, 0.25f);
  // 0.8 is the value a new material starts with; the 0.75 after the unknown token never arrived.
  EXPECT_FLOAT_EQ(m->properties.specular, 0.8f);
  // The message gives the token as passed, get bit included: 4096 + 300 = 4396.
  EXPECT_STREQ(ctx.message(), "rt_material_interface: unknown token 4396\n");
}

// Each interface knows only its own ids.
TEST(RenderTokens, TheIdsOfOneInterfaceAreUnknownToEveryOther) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  rt_layer* l = rt_insert_layer(m, 0);
  rt_mapping* map = rt_layer_new_mapping(l);
  rt_texture2d* t2 = rt_mapping_new_texture2d(map);
  // This texture is allocated on its own rather than through a layer, so the test frees it itself
  // at the end.
  rt_texture3d* t3 = rt_alloc_texture3d(ctx.get());
  rt_image* im = rt_get_image(ctx.get(), "i");
  rt_colormap* cm = rt_new_colormap(ctx.get(), "c");
  // All seven calls run while the array is being built, in the order written, because braced
  // initialisers are evaluated left to right. The context's message is therefore the colour map's
  // by the time the loop starts.
  const struct {
    int result;
    const char* message;
  } cases[] = {
      {rt_material_interface(m, RT_TEXTURE3D_TYPE, 2, RT_END), "rt_material_interface: unknown token 13\n"},
      {rt_texture_interface(l, RT_MATERIAL_NAME, "x", RT_END), "rt_texture_interface: unknown token 54\n"},
      {rt_mapping_interface(map, RT_LAYER_CHANNEL, 1, RT_END), "rt_mapping_interface: unknown token 48\n"},
      {rt_texture2d_interface(t2, RT_MAPPING_USER_WORD, 1, RT_END), "rt_texture2d_interface: unknown token 35\n"},
      {rt_texture3d_interface(t3, RT_TEXTURE2D_ROTATION, 1.0, RT_END), "rt_texture3d_interface: unknown token 32\n"},
      {rt_image_interface(im, RT_TEXTURE3D_TYPE, 1, RT_END), "rt_image_interface: unknown token 13\n"},
      {rt_colormap_interface(cm, 82, 1, RT_END), "rt_colormap_interface: unknown token 82\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, -1) << c.message;
  // Each call wrote its own message in turn; the last one stands.
  EXPECT_STREQ(ctx.message(), cases[std::size(cases) - 1].message);
  rt_free_texture3d(&t3);
}

TEST(RenderTokens, StringsAreCutToTheirFields) {
  Context ctx;
  const std::string longName(300, 'n');
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  rt_mapping* map = rt_layer_new_mapping(rt_insert_layer(m, 0));
  rt_image* im = rt_get_image(ctx.get(), longName.c_str());
  rt_colormap* cm = rt_new_colormap(ctx.get(), "c");
  ASSERT_EQ(rt_mapping_interface(map, RT_MAPPING_IMAGE_NAME, longName.c_str(), RT_END), 0);
  ASSERT_EQ(rt_image_interface(im, RT_IMAGE_FILE_NAME, longName.c_str(), RT_END), 0);
  ASSERT_EQ(rt_material_interface(m, RT_MATERIAL_NAME, longName.c_str(), RT_END), 0);
  ASSERT_EQ(rt_colormap_interface(cm, RT_COLORMAP_NAME, longName.c_str(), RT_END), 0);
  // One byte of each field is kept for the terminating null, so a field of n bytes holds at most n
  // - 1 characters.
  EXPECT_EQ(std::string(map->image_name), longName.substr(0, RT_NAME_SIZE - 1));
  EXPECT_EQ(std::string(im->name), longName.substr(0, RT_NAME_SIZE - 1));
  EXPECT_EQ(std::string(im->file_name), longName.substr(0, RT_PATH_SIZE - 1));
  // Material and colour map names keep 59 characters.
  EXPECT_EQ(std::string(m->name), longName.substr(0, 59));
  EXPECT_EQ(std::string(cm->name), longName.substr(0, 59));
  // What was stored is found again by the cut name.
  EXPECT_EQ(rt_get_image(ctx.get(), longName.substr(0, RT_NAME_SIZE - 1).c_str()), im);

  // The get form is given no buffer size, so the caller must provide room for the whole field.
  char back[RT_NAME_SIZE];
  ASSERT_EQ(rt_mapping_interface(map, RT_GET + RT_MAPPING_IMAGE_NAME, back, RT_END), 0);
  EXPECT_STREQ(back, map->image_name);
}

// The get form hands out a block and takes it back with a null size
// pointer; the set form reads one, and a damaged block fails the call where
// it stands with the reason in the message.
TEST(RenderTokens, DataTokensCarryBlocks) {
  // Declared outside the inner block so that it outlives the context: the count at the end is
  // taken after the context and all it owns are gone.
  rendertest::CountingMemory memory;
  {
    Context ctx;
    rt_material* from = rt_new_material(ctx.get(), "From");
    from->properties.diffuse = 0.25f;
    rt_material* to = rt_new_material(ctx.get(), "To");
    unsigned char* bytes = nullptr;
    int size = 0;
    ASSERT_EQ(rt_material_interface(from, RT_GET + RT_MATERIAL_DATA, &bytes, &size, RT_END), 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 156);
    ASSERT_EQ(rt_material_interface(to, RT_MATERIAL_DATA, bytes, size, RT_END), 0);
    EXPECT_EQ(to->properties.diffuse, 0.25f);
    // The block is cut 8 bytes short, 148 of its 156. The call fails at the data token, so the
    // specular value behind it is not applied and stays 0.8.
    EXPECT_EQ(rt_material_interface(to, RT_MATERIAL_DATA, bytes, size - 8, RT_MATERIAL_SPECULAR, 0.5, RT_END), -1);
    EXPECT_NE(std::strstr(ctx.message(), "rt_material_read"), nullptr);
    EXPECT_FLOAT_EQ(to->properties.specular, 0.8f);
    // The block is given back only after its last use above; the call also sets the caller's
    // pointer to null.
    ASSERT_EQ(rt_material_interface(from, RT_GET + RT_MATERIAL_DATA, &bytes, nullptr, RT_END), 0);
    EXPECT_EQ(bytes, nullptr);

    rt_image* image = rt_get_image(ctx.get(), "ab");
    rt_colormap* map = rt_new_colormap(ctx.get(), "c");
    const unsigned char wrongVersion[] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(rt_image_interface(image, RT_IMAGE_DATA, wrongVersion, 10, RT_END), -1);
    EXPECT_STREQ(ctx.message(), "unknown image version 2\n");
    EXPECT_EQ(rt_colormap_interface(map, RT_COLORMAP_DATA, wrongVersion, 10, RT_END), -1);
    EXPECT_STREQ(ctx.message(), "unknown texture3d version 2\n");
    ASSERT_EQ(rt_image_interface(image, RT_GET + RT_IMAGE_DATA, &bytes, &size, RT_END), 0);
    EXPECT_EQ(size, 24);
    // The block being returned came from the image interface, yet the colour map's takes it back:
    // a release does not depend on which interface handed the block out.
    ASSERT_EQ(rt_colormap_interface(map, RT_GET + RT_COLORMAP_DATA, &bytes, nullptr, RT_END), 0);
    EXPECT_EQ(bytes, nullptr);
  }
  // Nothing may remain allocated, neither the blocks handed out nor anything the refused reads had
  // begun.
  EXPECT_EQ(memory.live(), 0);
}

}  // namespace
