// Render styles: illustration settings named by an integer id that render
// objects refer to (outline kind, line width and jitter, the colours of the
// flat and ramp-shaded materials).  The context's list owns them.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

// Tokens of rt_style_interface.  Colours are float[3] and honour
// RT_COLOUR_SCALE; a set equal to the current value marks nothing, except
// for RT_STYLE_OPTION_I and the colours, which always mark the style's
// objects' shading.
enum rt_style_token {
  RT_STYLE_ID = 134,    // int*: always reads, set or get
  RT_STYLE_USER = 135,  // u32
  RT_STYLE_DATA = 136,  // data: the serialised style
  RT_STYLE_TYPE = 137,  // int: 1 to 6 an outline kind
  RT_STYLE_OPTION_G = 138,
  RT_STYLE_SEED = 139,
  RT_STYLE_OPTION_H = 140,
  RT_STYLE_OPTION_I = 141,
  RT_STYLE_OPTION_A = 142,
  RT_STYLE_OPTION_B = 143,
  RT_STYLE_HIDDEN_LINES = 144,
  RT_STYLE_SILHOUETTE_LINES = 145,
  RT_STYLE_COLOR_B = 146,
  RT_STYLE_COLOR_C = 147,
  RT_STYLE_COLOR_D = 148,
  RT_STYLE_NAME = 149,  // string, cut to RT_NAME_SIZE - 1 characters
  RT_STYLE_COLOR_A = 150,
  RT_STYLE_LINE_WIDTH = 151,     // float
  RT_STYLE_JITTER = 152,         // float
  RT_STYLE_CREASE_ANGLE = 153,   // float, radians
  RT_STYLE_OPTION_C = 154,
  RT_STYLE_OPTION_D = 155,
  RT_STYLE_OPTION_E = 156,
  RT_STYLE_RAMP = 157,  // int: 1 to 7 a ramp kind, 0 none
  RT_STYLE_ON = 158,
};

constexpr uint32_t RT_STYLE_RAMP_CHANGED = 0x1;  // a style's flags
// The crease angle a new style starts with, and outlines drawn without a
// style take (radians).
constexpr float kDefaultCreaseAngle = 0.55f;

struct rt_style {
  rt_style* next;
  rt_context* context;
  uint32_t user_word;
  int32_t id;
  int32_t type;
  int32_t on;
  int32_t outline_mode;  // derived from the type
  int32_t jitter_mode;   // derived from the type
  int32_t seed;
  int32_t option_a;
  int32_t option_b;
  int32_t silhouette_lines;
  int32_t hidden_lines;
  int32_t ramp_kind;
  int32_t option_c;
  int32_t option_d;
  int32_t option_e;
  float crease_angle;  // radians
  float line_width;    // times the object's stroke width unit
  float jitter;        // times the object's stroke width unit
  float colour_a[3];
  float colour_b[3];
  float colour_c[3];
  float colour_d[3];
  int32_t word_25;  // carried and serialised
  char name[RT_NAME_SIZE];
  int32_t option_g;
  int32_t option_h;
  int32_t option_i;
  float slot_colours[4][3];  // derived
  int32_t edge_shape;        // derived
  int32_t derived_word;
  int32_t word_33;
  uint32_t flags;  // RT_STYLE_RAMP_CHANGED; all ones when new
};

RT_BEGIN_C

// Token interface: (style, token, value, ..., RT_END); 0, or -1 at an
// unknown token or a data token (message written).
RT_API int rt_style_interface(rt_style* style, ...);
// A style of the context with the defaults, not linked; null when memory
// runs out.
RT_API rt_style* rt_new_style(rt_context* context);
RT_API rt_style* rt_find_style(rt_context* context, int id);
// rt_find_style, else a new style of that id at the head of the list.
RT_API rt_style* rt_get_style(rt_context* context, int id);
// Frees the record without unlinking it; nulls the pointer.
RT_API void rt_free_style(rt_style** style);
// Unlinks the style (when a context is given): every object of the context
// that used it loses it and is marked as by RT_OBJECT_STYLE; then frees it.
RT_API void rt_delete_style(rt_context* context, rt_style** style);
RT_API void rt_delete_style_id(rt_context* context, int id);

RT_END_C
