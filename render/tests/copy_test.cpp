// Deep copies, duplicates and comparisons: copies own every nested record,
// survive their source, leave the target whole when memory runs out, and
// each comparison sees exactly the fields it compares.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kyrelrender/copy.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

TEST(RenderCopy, ThreeLayersOntoFiveOwnTheirObjectsAndOutliveTheSource) {
  Context ctx;
  rt_material* from = rendertest::richMaterial(ctx.get(), "From");
  rt_material* to = rt_new_material(ctx.get(), "To");
  // The target starts with more layers than the source, each with a mapping of its own, so the
  // copy has to release the old records as well as drop the surplus.
  for (int i = 0; i < 5; ++i) rt_layer_new_mapping(rt_insert_layer(to, i));
  ASSERT_EQ(rt_copy_material(from, to), 0);
  EXPECT_STREQ(to->name, "To");
  EXPECT_EQ(rt_material_differ(from, to), 0);
  int number = 0;
  // Runs while either list has a layer left, so lists of unequal length fail at the assertion
  // instead of ending early unnoticed.
  for (rt_layer *a = from->layers, *b = to->layers; a || b; a = a->next, b = b->next) {
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->number, ++number);
    // A layer may have no object at all; where it has one, source and copy must not share it.
    EXPECT_TRUE(!a->object || a->object != b->object);
  }
  EXPECT_EQ(number, 3);
  // An equal material built separately stands in for the source, which is about to be deleted and
  // can no longer be compared.
  rt_material* twin = rendertest::richMaterial(ctx.get(), "Twin");
  rt_delete_material(ctx.get(), &from);
  EXPECT_EQ(rt_material_differ(twin, to), 0);  // ASan would see a shared record freed
  EXPECT_NE(rt_layer_get_mapping(to->layers->next)->texture2d->colormap, nullptr);
}

TEST(RenderCopy, ADuplicatedTextureHasItsOwnEqualColourMap) {
  Context ctx;
  rt_material* m = rendertest::richMaterial(ctx.get(), "M");
  rt_texture2d* original = rt_layer_get_mapping(m->layers->next)->texture2d;
  rt_texture2d* dup = rt_dup_texture2d(original);
  ASSERT_NE(dup, nullptr);
  EXPECT_NE(dup->colormap, original->colormap);
  // The duplicate's map gets a different name, and yet the comparison below finds the maps equal,
  // because names are not compared.
  EXPECT_STRNE(dup->colormap->name, original->colormap->name);
  EXPECT_EQ(rt_colormap_differ(dup->colormap, original->colormap), 0);
  EXPECT_EQ(rt_texture2d_differ(dup, original), 0);
  rt_free_texture2d(&dup);
}

// Each row changes one field of a copy; `differs` says whether the
// comparison must see it.
template <class R>
struct FieldCase {
  // Label only: it is put into the trace so that a failure names its row.
  const char* field;
  // Applied to the duplicate, never to the original, which all the rows of a table share.
  std::function<void(R*)> change;
  int differs;
};

// Makes a new copy for every row, so changes do not add up. The copy must compare equal before the
// change, which ties any later difference to that one field. Both argument orders are tried
// because a comparison could look at one side only, for instance when walking a list. `release`
// takes the address of the pointer, as the library's free functions do.
template <class R, class Dup, class Differ, class Free>
void checkFields(R* original, Dup dup, Differ differ, Free release, const std::vector<FieldCase<R>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    R* copy = dup(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(differ(original, copy), 0);
    c.change(copy);
    EXPECT_EQ(differ(original, copy), c.differs);
    EXPECT_EQ(differ(copy, original), c.differs);
    release(&copy);
  }
}

TEST(RenderCopy, ComparisonsSeeExactlyTheirFields) {
  Context ctx;
  rt_material* m = rendertest::richMaterial(ctx.get(), "M");
  // The tables need nested records from the rich material: its first layer holds a 3D texture, its
  // second a mapping with a 2D texture.
  rt_texture3d* t3 = rt_layer_get_texture3d(m->layers);
  rt_mapping* map = rt_layer_get_mapping(m->layers->next);
  // The name has to stay out of this comparison: duplicates get a name of their own and could
  // otherwise never equal their original. The values 0.5 and 9 only have to differ from what the
  // fixture stored there.
  checkFields<rt_colormap>(t3->colormap, rt_dup_colormap, rt_colormap_differ, rt_free_colormap,
                           {{"count", [](rt_colormap* c) { c->count--; }, 1},
                            {"alpha", [](rt_colormap* c) { c->colours[3] += 1; }, 1},
                            {"position", [](rt_colormap* c) { c->positions[1] = 0.5f; }, 1},
                            {"mode", [](rt_colormap* c) { c->modes[0] = 9; }, 1},
                            {"name", [](rt_colormap* c) { std::strcpy(c->name, "x"); }, 0}});
  // The scale and rotation of a 2D texture are not compared, while the 3D texture below does
  // compare its own. The colour map row changes a nested record, so the comparison must follow the
  // pointer rather than compare addresses.
  checkFields<rt_texture2d>(map->texture2d, rt_dup_texture2d, rt_texture2d_differ, rt_free_texture2d,
                            {{"type", [](rt_texture2d* t) { t->type++; }, 1},
                             {"frequency", [](rt_texture2d* t) { t->frequency++; }, 1},
                             {"turbulence", [](rt_texture2d* t) { t->turbulence++; }, 1},
                             {"octaves", [](rt_texture2d* t) { t->octaves++; }, 1},
                             {"bias", [](rt_texture2d* t) { t->bias++; }, 1},
                             {"gain", [](rt_texture2d* t) { t->gain++; }, 1},
                             {"colour map", [](rt_texture2d* t) { t->colormap->colours[0] += 1; }, 1},
                             {"scale", [](rt_texture2d* t) { t->scale[0]++; }, 0},
                             {"rotation", [](rt_texture2d* t) { t->rotation++; }, 0},
                             {"user word", [](rt_texture2d* t) { t->user_word++; }, 0}});
  checkFields<rt_texture3d>(t3, rt_dup_texture3d, rt_texture3d_differ, rt_free_texture3d,
                            {{"scale", [](rt_texture3d* t) { t->scale[2]++; }, 1},
                             {"offset", [](rt_texture3d* t) { t->offset[0]++; }, 1},
                             {"rotation", [](rt_texture3d* t) { t->rotation[1]++; }, 1},
                             {"gain", [](rt_texture3d* t) { t->gain++; }, 1},
                             {"colour map", [](rt_texture3d* t) { t->colormap->count = 0; }, 1},
                             {"user word", [](rt_texture3d* t) { t->user_word = t; }, 0}});
  // Flipping a bit makes a difference whichever way it stood. Freeing the texture leaves one side
  // with a texture and the other without, which must count as a difference.
  checkFields<rt_mapping>(map, rt_dup_mapping, rt_mapping_differ, rt_free_mapping,
                          {{"origin", [](rt_mapping* p) { p->origin[1]++; }, 1},
                           {"axis w", [](rt_mapping* p) { p->axis_w[0]++; }, 1},
                           {"uv scale", [](rt_mapping* p) { p->uv_scale[1]++; }, 1},
                           {"uv offset", [](rt_mapping* p) { p->uv_offset[0]++; }, 1},
                           {"projection", [](rt_mapping* p) { p->projection++; }, 1},
                           {"repeat v", [](rt_mapping* p) { p->repeat_v++; }, 1},
                           {"sample flags", [](rt_mapping* p) { p->sample_flags ^= 1; }, 1},
                           {"uv angle", [](rt_mapping* p) { p->uv_angle++; }, 1},
                           {"image name", [](rt_mapping* p) { p->image_name[0] = 'c'; }, 1},
                           {"2D texture", [](rt_mapping* p) { rt_free_texture2d(&p->texture2d); }, 1},
                           {"user word", [](rt_mapping* p) { p->user_word++; }, 0}});
  // The mapping row reaches through the layer to its nested record. The layer number is only its
  // place in the list, so it does not count as content.
  checkFields<rt_layer>(m->layers->next, rt_dup_layer, rt_layer_differ, rt_free_layer,
                        {{"blend", [](rt_layer* l) { l->blend++; }, 1},
                         {"channel", [](rt_layer* l) { l->channel++; }, 1},
                         {"amount", [](rt_layer* l) { l->amount++; }, 1},
                         {"bump step", [](rt_layer* l) { l->bump_step++; }, 1},
                         {"enabled", [](rt_layer* l) { l->enabled = 0; }, 1},
                         {"mapping", [](rt_layer* l) { rt_layer_get_mapping(l)->uv_angle++; }, 1},
                         {"user word", [](rt_layer* l) { l->user_word++; }, 0},
                         {"number", [](rt_layer* l) { l->number++; }, 0}});
  // Two kind-0 layers with equal fields are alike.
  checkFields<rt_layer>(m->layers->next->next, rt_dup_layer, rt_layer_differ, rt_free_layer,
                        {{"user word", [](rt_layer* l) { l->user_word++; }, 0}});
  // Builds a duplicate from allocation and copy, so that materials fit the same helper. The check
  // is an EXPECT because ASSERT returns without a value and cannot be used in a function that
  // returns one.
  const auto dupMaterial = [&](const rt_material* from) {
    rt_material* to = rt_alloc_material(ctx.get());
    EXPECT_EQ(rt_copy_material(from, to), 0);
    return to;
  };
  // Layers count as part of the material, both by content and by number; layer numbers start at 1,
  // so 3 removes the last. The prepared term and the name are left out of the comparison.
  checkFields<rt_material>(
      m, dupMaterial, rt_material_differ, rt_free_material,
      {{"ambient", [](rt_material* x) { x->properties.ambient += 0.5f; }, 1},
       {"shading model", [](rt_material* x) { x->properties.shading_model++; }, 1},
       {"colour", [](rt_material* x) { x->properties.colour[2]++; }, 1},
       {"specular flags", [](rt_material* x) { x->properties.specular_flags ^= 1; }, 1},
       {"refraction index", [](rt_material* x) { x->properties.refraction_index++; }, 1},
       {"opacity from transmission", [](rt_material* x) { x->properties.opacity_from_transmission ^= 1; }, 1},
       {"cast shadows", [](rt_material* x) { x->cast_shadows = 0; }, 1},
       {"a layer", [](rt_material* x) { x->layers->blend++; }, 1},
       {"a layer fewer", [](rt_material* x) { rt_remove_layer(x, 3); }, 1},
       {"prepared term", [](rt_material* x) { x->properties.ambient_term[0]++; }, 0},
       {"name", [](rt_material* x) { std::strcpy(x->name, "other"); }, 0}});
  // Two nulls are alike; a null against a material differs.
  EXPECT_EQ(rt_material_differ(nullptr, nullptr), 0);
  EXPECT_EQ(rt_material_differ(m, nullptr), 1);
}

TEST(RenderCopy, SelfCopiesAndRefusedCopiesLeaveTheTargetWhole) {
  Context ctx;
  rt_material* from = rendertest::richMaterial(ctx.get(), "From");
  rt_material* m = rendertest::richMaterial(ctx.get(), "Self");
  rt_material* twin = rendertest::richMaterial(ctx.get(), "Twin");
  // Remembers the first layer's address. A self copy that rebuilt the list would free its own
  // source, so the same record must still be there afterwards.
  rt_layer* firstLayer = m->layers;
  EXPECT_EQ(rt_copy_material(m, m), 0);
  EXPECT_EQ(rt_copy_layer(m->layers, m->layers), 0);
  rt_mapping* map = rt_layer_get_mapping(m->layers->next);
  EXPECT_EQ(rt_copy_mapping(map, map), 0);
  EXPECT_EQ(rt_copy_texture2d(map->texture2d, map->texture2d), 0);
  EXPECT_EQ(rt_copy_texture3d(rt_layer_get_texture3d(m->layers), rt_layer_get_texture3d(m->layers)), 0);
  EXPECT_EQ(m->layers, firstLayer);
  EXPECT_EQ(rt_material_differ(m, twin), 0);

  from->layers->blend = 9;  // so that a finished copy shows
  rt_material* to = rt_new_material(ctx.get(), "To");
  rt_layer_new_texture3d(rt_insert_layer(to, 0));
  // Built exactly like `to` and never copied into, it serves as the reference for an unchanged
  // target.
  rt_material* toTwin = rt_new_material(ctx.get(), "ToTwin");
  rt_layer_new_texture3d(rt_insert_layer(toTwin, 0));
  // Moves the refusal one allocation further each time until the copy gets through, so every point
  // of failure is visited without knowing how many there are. The limit of 200 ends the loop if
  // the copy never succeeds.
  for (long refuseFrom = 1;; ++refuseFrom) {
    ASSERT_LT(refuseFrom, 200);
    // Installed after the materials exist, so it counts only the blocks of this one attempt. Zero
    // live blocks after a failure means that the partial copy was released in full.
    rendertest::CountingMemory memory(refuseFrom);
    if (rt_copy_material(from, to) == 0) break;
    EXPECT_EQ(memory.live(), 0) << refuseFrom;
    // The old layers may be given up only once the whole copy has been built; otherwise a late
    // refusal would leave the target changed.
    EXPECT_EQ(rt_material_differ(to, toTwin), 0) << refuseFrom;
    EXPECT_NE(rt_layer_get_texture3d(to->layers)->colormap, nullptr);
  }
  EXPECT_EQ(rt_material_differ(from, to), 0);
}

}  // namespace
