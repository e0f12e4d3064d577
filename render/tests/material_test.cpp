// Materials and layers: defaults, look-up, layer order and numbering,
// deletion with the records that refer to a material, texture objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kyrelrender/mapping.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

// Follows the chain from the head through next, so tests can compare order by layer address. A
// material without layers gives an empty vector. The pointers stay owned by the material.
std::vector<rt_layer*> layersOf(rt_material* m) {
  std::vector<rt_layer*> out;
  for (rt_layer* l = m->layers; l; l = l->next) out.push_back(l);
  return out;
}

TEST(RenderMaterial, NewMaterialHasTheDefaults) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  EXPECT_EQ(m->context, ctx.get());
  EXPECT_EQ(ctx.c.materials, m);
  EXPECT_EQ(m->properties.colour[0], 1);
  EXPECT_EQ(m->properties.colour[1], 0);
  EXPECT_EQ(m->properties.colour[2], 0);
  EXPECT_FLOAT_EQ(m->properties.diffuse, 0.8f);
  EXPECT_FLOAT_EQ(m->properties.specular, 0.8f);
  EXPECT_FLOAT_EQ(m->properties.shininess, 120);
  for (float c : m->properties.emission_colour) EXPECT_FLOAT_EQ(c, 0.3f);
  for (float w : {m->properties.emission, m->properties.transmission, m->properties.reflection, m->properties.ambient})
    EXPECT_EQ(w, 0);
  for (float w : {m->properties.opacity, m->properties.refraction_index, m->properties.specular_mix, m->cast_shadows,
                  m->receive_shadows})
    EXPECT_EQ(w, 1);
  EXPECT_EQ(m->layers, nullptr);
  EXPECT_EQ(m->properties.shading_model, 0);
}

TEST(RenderMaterial, FindGetAndTheNewerOfTwoNamesakes) {
  Context ctx;
  EXPECT_EQ(rt_find_material(ctx.get(), "Wood"), nullptr);
  // A null name makes no material, while a real name with no match does: the next call returns a
  // new one, and asking again returns that same record.
  EXPECT_EQ(rt_get_material(ctx.get(), nullptr), nullptr);
  rt_material* wood = rt_get_material(ctx.get(), "Wood");
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(rt_get_material(ctx.get(), "Wood"), wood);
  EXPECT_EQ(rt_find_material(ctx.get(), nullptr), nullptr);
  // Two of one name only by direct manipulation: the newer is found.
  rt_material* twin = rt_new_material(ctx.get(), "Twin");
  // The new name has the same length as "Twin", so it fits exactly in the space the old one
  // filled, terminator included.
  std::strcpy(twin->name, "Wood");
  EXPECT_EQ(rt_find_material(ctx.get(), "Wood"), twin);
}

// position is the zero-based argument for the insertion, whereas the layers themselves are
// numbered from 1.
struct InsertCase {
  const char* label;
  int position;
  int expectedPlace;  // index of the new layer in the list of three
};

const InsertCase kInsertCases[] = {{"head", 0, 0}, {"middle", 1, 1}, {"end", 2, 2}, {"past_the_end", 10, 2}};

class InsertLayer : public testing::TestWithParam<InsertCase> {};

// The expected order is built beside the real one. For "middle", {first, second} with the new
// layer put at index 1 gives {first, added, second}, which must then carry the numbers 1, 2 and 3.
TEST_P(InsertLayer, PlacesTheLayerAndRenumbers) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  rt_layer* first = rt_insert_layer(m, 0);
  rt_layer* second = rt_insert_layer(m, 1);
  rt_layer* added = rt_insert_layer(m, GetParam().position);
  std::vector<rt_layer*> old = {first, second};
  // expectedPlace may equal the vector's size, 2, which inserts at the end; a larger one would be
  // undefined behaviour. That is why position 10 has the place 2.
  old.insert(old.begin() + GetParam().expectedPlace, added);
  EXPECT_EQ(layersOf(m), old);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(old[i]->number, i + 1);
    EXPECT_EQ(rt_get_layer(m, i + 1), old[i]);
  }
  EXPECT_EQ(rt_count_layers(m), 3);
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Render, InsertLayer, testing::ValuesIn(kInsertCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RenderMaterial, RemovingALayerRenumbersTheRest) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  for (int i = 0; i < 3; ++i) rt_insert_layer(m, i);
  // Taken before the removal, because entry 0 is the layer that goes. Afterwards only entries 1
  // and 2 are dereferenced.
  const std::vector<rt_layer*> before = layersOf(m);
  rt_remove_layer(m, 1);
  EXPECT_EQ(layersOf(m), std::vector<rt_layer*>(before.begin() + 1, before.end()));
  EXPECT_EQ(before[1]->number, 1);
  EXPECT_EQ(before[2]->number, 2);
  // No layer has the number 7, so the call changes nothing and the count stays 2.
  rt_remove_layer(m, 7);
  EXPECT_EQ(rt_count_layers(m), 2);
  EXPECT_EQ(rt_count_layers(nullptr), 0);
  EXPECT_EQ(rt_get_layer(nullptr, 1), nullptr);
}

TEST(RenderMaterial, LayerDefaultsAndTokens) {
  Context ctx;
  rt_layer* l = rt_insert_layer(rt_new_material(ctx.get(), "Wood"), 0);
  EXPECT_EQ(l->channel, 1);
  EXPECT_EQ(l->blend, 1);
  EXPECT_FLOAT_EQ(l->amount, 0.5f);
  EXPECT_EQ(l->enabled, 1);
  EXPECT_FLOAT_EQ(l->bump_step, 1);
  EXPECT_EQ(l->kind, RT_LAYER_EMPTY);
  // The arguments are variadic: 2.5 travels as a double, although the value is read back below
  // through a pointer to float. RT_END has to close the list.
  ASSERT_EQ(rt_texture_interface(l, RT_LAYER_CHANNEL, 7, RT_LAYER_BLEND, 3, RT_LAYER_BUMP_STEP, 2.5, RT_END), 0);
  int channel = 0, blend = 0;
  float step = 0;
  ASSERT_EQ(rt_texture_interface(l, RT_GET + RT_LAYER_CHANNEL, &channel, RT_GET + RT_LAYER_BLEND, &blend,
                                 RT_GET + RT_LAYER_BUMP_STEP, &step, RT_END),
            0);
  EXPECT_EQ(channel, 7);
  EXPECT_EQ(blend, 3);
  EXPECT_FLOAT_EQ(step, 2.5f);
}

TEST(RenderMaterial, ANewMappingReplacesASolidTexture) {
  // Declared outside the inner block so that the context is destroyed first. The last check then
  // sees what is left after all of it has been released.
  rendertest::CountingMemory memory;
  {
    Context ctx;
    rt_layer* l = rt_insert_layer(rt_new_material(ctx.get(), "Wood"), 0);
    rt_texture3d* solid = rt_layer_new_texture3d(l);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(rt_layer_get_texture3d(l), solid);
    EXPECT_EQ(rt_layer_get_mapping(l), nullptr);
    // Counted with the solid texture in place. Replacing it frees five blocks and allocates one,
    // so the live count must fall by four.
    const long withSolid = memory.live();
    rt_mapping* map = rt_layer_new_mapping(l);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(l->kind, RT_LAYER_MAPPING);
    EXPECT_EQ(rt_layer_get_mapping(l), map);
    EXPECT_EQ(rt_layer_get_texture3d(l), nullptr);
    // The solid texture and its colour map's four blocks went; one mapping came.
    EXPECT_EQ(memory.live(), withSolid - 5 + 1);
    EXPECT_EQ(rt_layer_get_mapping(nullptr), nullptr);
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(RenderMaterial, TheDefaultMaterialIsNeverDeleted) {
  Context ctx;
  rt_material* fallback = rt_new_material(ctx.get(), "Default");
  ctx.c.default_material = fallback;
  rt_material* m = fallback;
  rt_delete_material(ctx.get(), &m);
  // A successful deletion sets the caller's pointer to null, so an unchanged pointer shows that
  // the deletion was refused.
  EXPECT_EQ(m, fallback);
  EXPECT_EQ(rt_find_material(ctx.get(), "Default"), fallback);
  rt_material* none = nullptr;
  rt_delete_material(ctx.get(), &none);
}

TEST(RenderMaterial, DeletingMovesObjectsToTheDefaultAndClearsLightsAndEnvironments) {
  Context ctx;
  rt_material* fallback = rt_new_material(ctx.get(), "Default");
  ctx.c.default_material = fallback;
  rt_material* wood = rt_new_material(ctx.get(), "Wood");
  // The control: whatever refers to this material must come through the deletion of the other one
  // unchanged.
  rt_material* stone = rt_new_material(ctx.get(), "Stone");
  rt_insert_layer(wood, 0);

  rt_object* objects[2] = {rt_get_object(ctx.get(), 0), rt_get_object(ctx.get(), 1)};
  objects[0]->material = wood;
  objects[0]->range_materials[0] = wood;
  objects[0]->range_materials[2] = wood;
  objects[1]->material = stone;
  objects[1]->range_materials[0] = stone;
  rt_light& light = *rt_get_light(ctx.get(), 1);
  light.material = wood;
  rt_env& env = *rt_get_env(ctx.get(), 1);
  env.material = wood;

  // The call clears the pointer it is given, so a copy is passed. After it, wood still holds the
  // old address and must not be followed.
  rt_material* doomed = wood;
  rt_delete_material(ctx.get(), &doomed);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(rt_find_material(ctx.get(), "Wood"), nullptr);
  // Without a callback the walk just counts: the default and "Stone" remain.
  EXPECT_EQ(rt_for_each_material(ctx.get(), nullptr, nullptr), 2);
  EXPECT_EQ(objects[0]->material, fallback);
  EXPECT_EQ(objects[0]->range_materials[0], fallback);
  EXPECT_EQ(objects[0]->range_materials[2], fallback);
  // This entry was null before, and stays so: only references to the deleted material are
  // replaced, not empty ones.
  EXPECT_EQ(objects[0]->range_materials[1], nullptr);
  EXPECT_EQ(objects[1]->material, stone);
  EXPECT_EQ(objects[1]->range_materials[0], stone);
  EXPECT_EQ(light.material, nullptr);
  EXPECT_EQ(env.material, nullptr);
}

TEST(RenderMaterial, EveryFieldTokenReadsBackWhatWasSet) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  const float v[3] = {0.1f, 0.2f, 0.3f};
  const char* tag = "SHADER_V4_TAG";
  for (int id = RT_MATERIAL_EMISSION_COLOUR; id <= RT_MATERIAL_OPACITY_FROM_TRANSMISSION; ++id) {
    SCOPED_TRACE(id);
    // The id decides which type the variadic call reads: a pointer to three floats, an int or a
    // double. An id in the wrong group would make the call read its argument as another type.
    const bool vector = id == 57 || id == 58 || id == 60 || id == 62 || id == 66 || id == 75;
    const bool integer = id == 70 || id == 74 || id == 78;
    if (vector) {
      float out[3] = {};
      ASSERT_EQ(rt_material_interface(m, id, v, RT_GET + id, out, RT_END), 0);
      EXPECT_FLOAT_EQ(out[2], 0.3f);
    } else if (integer) {
      int out = 0;
      ASSERT_EQ(rt_material_interface(m, id, id, RT_GET + id, &out, RT_END), 0);
      EXPECT_EQ(out, id);
    } else {
      float out = 0;
      // The id doubles as the value, so a field that shared storage with another token would not
      // go unnoticed within one pair of set and get. The cast matters, since a bare int would be
      // misread.
      ASSERT_EQ(rt_material_interface(m, id, double(id), RT_GET + id, &out, RT_END), 0);
      EXPECT_FLOAT_EQ(out, float(id));
    }
  }
  const char* back = nullptr;
  char name[RT_NAME_SIZE];
  ASSERT_EQ(rt_material_interface(m, RT_MATERIAL_SHADER_TAG, tag, RT_GET + RT_MATERIAL_SHADER_TAG, &back,
                                  RT_GET + RT_MATERIAL_NAME, name, RT_END),
            0);
  // Compares addresses, not text: the material keeps the caller's pointer, so the string has to
  // outlive its use there. The name, in contrast, is copied into the caller's buffer.
  EXPECT_EQ(back, tag);
  EXPECT_STREQ(name, "Wood");
}

}  // namespace
