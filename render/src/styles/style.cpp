// Render styles: lifecycle and the token interface with its change marking.
#include <cstdarg>
#include <cstring>
#include <iterator>

#include "kyrelrender/scene.h"
#include "records/object_marks.h"
#include "records/stream_io.h"
#include "records/token.h"

namespace {

constexpr float kDefaultGreyD = 0.4f;

// What a set marks: the style's objects rebuilt (with the light maps), the
// scene set up again, the objects' shading, the line width bit, the
// objects' creases, the ramp.  Always: even when the value is unchanged.
enum Mark : unsigned {
  kRebuild = 0x1,
  kSetup = 0x2,
  kRecolour = 0x4,
  kLineWidth = 0x8,
  kCreases = 0x10,
  kRamp = 0x20,
  // applyMarks has no branch for this bit. rt_style_interface tests it, to apply the row's other
  // marks when a set leaves the value as it was.
  kAlways = 0x40,
};

struct Marking {
  int id;
  unsigned marks;
};

// RT_STYLE_USER and RT_STYLE_NAME have a field but no row here, so setting them marks nothing. An
// id listed here must have a row in kStyleFields too, because the handler dereferences what
// findField returns for it.
const Marking kMarkings[] = {
    {RT_STYLE_TYPE, kRebuild | kSetup},
    {RT_STYLE_OPTION_G, kRebuild | kSetup},
    {RT_STYLE_SEED, kRebuild | kSetup},
    {RT_STYLE_OPTION_H, kRebuild | kSetup},
    {RT_STYLE_OPTION_I, kRecolour | kAlways},
    {RT_STYLE_OPTION_A, kRebuild | kSetup},
    {RT_STYLE_OPTION_B, kRebuild | kSetup},
    {RT_STYLE_HIDDEN_LINES, kRebuild | kSetup},
    {RT_STYLE_SILHOUETTE_LINES, kRebuild | kSetup},
    {RT_STYLE_COLOR_B, kRecolour | kAlways},
    {RT_STYLE_COLOR_C, kRecolour | kAlways},
    {RT_STYLE_COLOR_D, kRecolour | kAlways},
    {RT_STYLE_COLOR_A, kRecolour | kAlways},
    {RT_STYLE_LINE_WIDTH, kLineWidth | kSetup | kRebuild},
    {RT_STYLE_JITTER, kRebuild | kSetup},
    {RT_STYLE_CREASE_ANGLE, kCreases | kRebuild | kSetup},
    {RT_STYLE_OPTION_C, kRecolour},
    {RT_STYLE_OPTION_D, kRecolour},
    {RT_STYLE_OPTION_E, kRecolour},
    {RT_STYLE_RAMP, kRamp},
    {RT_STYLE_ON, kRebuild | kSetup},
};

#define STYLE_FIELD(id, kind, member, scaled) RT_FIELD(rt_style, id, kind, member, scaled)
// The last column is true for the colour vectors alone. It lets the RT_COLOUR_SCALE bit of a token
// change the scale the handler passes on.
const rt::Field kStyleFields[] = {
    STYLE_FIELD(RT_STYLE_USER, Int, user_word, false),
    STYLE_FIELD(RT_STYLE_TYPE, Int, type, false),
    STYLE_FIELD(RT_STYLE_OPTION_G, Int, option_g, false),
    STYLE_FIELD(RT_STYLE_SEED, Int, seed, false),
    STYLE_FIELD(RT_STYLE_OPTION_H, Int, option_h, false),
    STYLE_FIELD(RT_STYLE_OPTION_I, Int, option_i, false),
    STYLE_FIELD(RT_STYLE_OPTION_A, Int, option_a, false),
    STYLE_FIELD(RT_STYLE_OPTION_B, Int, option_b, false),
    STYLE_FIELD(RT_STYLE_HIDDEN_LINES, Int, hidden_lines, false),
    STYLE_FIELD(RT_STYLE_SILHOUETTE_LINES, Int, silhouette_lines, false),
    STYLE_FIELD(RT_STYLE_COLOR_B, Vector, colour_b, true),
    STYLE_FIELD(RT_STYLE_COLOR_C, Vector, colour_c, true),
    STYLE_FIELD(RT_STYLE_COLOR_D, Vector, colour_d, true),
    STYLE_FIELD(RT_STYLE_NAME, String, name, false),
    STYLE_FIELD(RT_STYLE_COLOR_A, Vector, colour_a, true),
    STYLE_FIELD(RT_STYLE_LINE_WIDTH, Float, line_width, false),
    STYLE_FIELD(RT_STYLE_JITTER, Float, jitter, false),
    STYLE_FIELD(RT_STYLE_CREASE_ANGLE, Float, crease_angle, false),
    STYLE_FIELD(RT_STYLE_OPTION_C, Int, option_c, false),
    STYLE_FIELD(RT_STYLE_OPTION_D, Int, option_d, false),
    STYLE_FIELD(RT_STYLE_OPTION_E, Int, option_e, false),
    STYLE_FIELD(RT_STYLE_RAMP, Int, ramp_kind, false),
    STYLE_FIELD(RT_STYLE_ON, Int, on, false),
};
const rt::Interface kStyleInterface = {"rt_style_interface", RT_STYLE_ID, RT_STYLE_ON, kStyleFields,
                                       std::size(kStyleFields), true};

// Null means that a set of this token has nothing to mark.
const Marking* markingOf(int id) {
  for (const Marking& m : kMarkings)
    if (m.id == id) return &m;
  return nullptr;
}

void applyMarks(rt_style* s, unsigned marks) {
  // The ramp flag lives on the style, so it is set before the context test and is kept even for a
  // style without a context. The other marks need the context and are dropped without one.
  if (marks & kRamp) s->flags |= RT_STYLE_RAMP_CHANGED;
  rt_context* c = s->context;
  if (!c) return;
  if (marks & kLineWidth) c->change_flags |= RT_SCENE_LINE_WIDTH_CHANGED;
  if (marks & kCreases)
    for (rt_object* o = c->objects; o; o = o->next)
      if (o->style == s) o->flags |= RT_OBJECT_CREASES_STALE;
  if (marks & kSetup) c->change_flags |= RT_SCENE_CHANGED;
  if (marks & kRebuild) {
    rt_invalidate_style_full(c, s);
    rt_lights_invalidate(c);
  }
  if (marks & kRecolour) rt_invalidate_style_shading(c, s);
  if (marks & kRamp) rt_invalidate_lighting(c);
}

void setVector(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

}  // namespace

int rt_style_interface(rt_style* style, ...) {
  va_list ap;
  va_start(ap, style);
  const int result = rt::run(kStyleInterface, style->context, style, ap, [&](int token, int id, bool get, rt::Args& args) {
    // The get bit is not looked at for the id: with or without it, the argument is a place to
    // store the id, so this token cannot change it.
    if (id == RT_STYLE_ID) {
      *static_cast<int32_t*>(args.pointer()) = style->id;
      return rt::Handled::Done;
    }
    if (id == RT_STYLE_DATA) {
      const rt::Handled h = rt::recordToken<rt_style, rt_style_read, rt_style_write>(style, get, args);
      // A style read whole is a new style to everything derived from it.
      if (!get && h == rt::Handled::Done) applyMarks(style, kRebuild | kSetup | kRecolour | kLineWidth | kCreases | kRamp);
      return h;
    }
    // A get has nothing to mark, so it goes back to rt::run with Handled::No, as does a set
    // without a row.
    const Marking* marking = get ? nullptr : markingOf(id);
    if (!marking) return rt::Handled::No;
    const rt::Field& field = *rt::findField(kStyleInterface, id);
    const float scale = field.scaled && (token & RT_COLOUR_SCALE) ? 255.0f : 1.0f;
    // applyChanged stands first because it also stores the value; with the operands swapped, a
    // kAlways token would skip the store. Setting RT_STYLE_COLOR_A to its present value still
    // recolours, while the same with RT_STYLE_OPTION_C marks nothing.
    if (rt::applyChanged(field, style, scale, args) || (marking->marks & kAlways)) applyMarks(style, marking->marks);
    return rt::Handled::Done;
  });
  va_end(ap);
  return result;
}

rt_style* rt_new_style(rt_context* context) {
  auto* s = rt::allocRecord<rt_style>(context, "rt_new_style");
  if (!s) return nullptr;
  s->on = 1;
  s->option_d = 1;
  s->crease_angle = kDefaultCreaseAngle;
  s->line_width = 1;
  s->jitter = 1;
  setVector(s->colour_c, 0, 1, 0);
  setVector(s->colour_d, kDefaultGreyD, kDefaultGreyD, kDefaultGreyD);
  // Every flag bit starts set, RT_STYLE_RAMP_CHANGED among them, so a new style counts as changed.
  s->flags = 0xffffffffu;
  return s;
}

rt_style* rt_find_style(rt_context* context, int id) {
  return context ? rt::findById(context->styles, id) : nullptr;
}

// Unlike rt_find_style this needs a context that is not null, since its style list is read before
// the call.
rt_style* rt_get_style(rt_context* context, int id) { return rt::getById(context, context->styles, id, rt_new_style); }

// This neither unlinks the style nor clears the objects that point to it. A style that belongs to
// a context goes through rt_delete_style.
void rt_free_style(rt_style** style) {
  if (!style || !*style) return;
  rt_free(*style);
  *style = nullptr;
}

// The style leaves the list and the objects before it is freed, so that neither keeps a pointer to
// freed memory. Without a context it is only freed.
void rt_delete_style(rt_context* context, rt_style** style) {
  rt_style* s = style ? *style : nullptr;
  if (!s) return;
  if (context) {
    rt::unlink(&context->styles, s);
    for (rt_object* o = context->objects; o; o = o->next)
      if (o->style == s) {
        // Cleared before styleChanged, which thus sees the object without a style.
        o->style = nullptr;
        rt::styleChanged(o);
      }
  }
  rt_free_style(style);
}

// An unknown id or a null context does nothing. Only the local pointer is nulled, so a pointer the
// caller holds to this style is stale afterwards.
void rt_delete_style_id(rt_context* context, int id) {
  rt_style* s = rt_find_style(context, id);
  if (s) rt_delete_style(context, &s);
}
