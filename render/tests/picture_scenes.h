// Picture scenes for comparison with POV-Ray: one description per scene,
// built both as render records of a test context and as POV-Ray scene text,
// so that both renderers see the same camera, light, surfaces and colours.
//
// Our world is right-handed (a camera at +z looking at the origin with up
// +y has +x on its right); POV-Ray's is left-handed, so z changes sign on
// the way.  Our field of view is vertical, POV-Ray's angle horizontal.
// Every finish is POV-Ray's "ambient 0" with diffuse 1 (or 0 for mirror
// and glass), no highlights, and both sides work in linear colour.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kyrelrender/camera.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "render_fixture.h"

namespace rendertest {

enum class Surface { kMatte, kMirror, kGlass };

struct SceneSphere {
  float centre[3];
  float radius;
  Surface surface;
  float colour[3];
};

// An axis-aligned square: a floor (normal +y at height `at`) or a wall
// (normal +z at depth `at`), of side 2 half, centred on the axis.
struct SceneSquare {
  bool floor;
  float at;
  float half;
  float colour[3];
  // A wall may be checked by a solid texture: cells of one unit, colour
  // and check alternating.
  bool checked;
  float check[3];
};

struct PictureScene {
  std::string name;
  int width = 160, height = 120, oversampling = 3;
  float eye[3], target[3];
  float fieldOfView;  // vertical, degrees
  float background[3];
  int lightKind;  // RT_LIGHT_POINT or RT_LIGHT_SPOT
  float lightPosition[3], lightTarget[3];
  float cone, innerCone;  // full angles, degrees (spot)
  int shadowMethod;       // RT_SHADOW_RAYS, RT_SHADOW_MAP, or 0 for none
  bool rayTracing;
  std::vector<SceneSphere> spheres;
  std::vector<SceneSquare> squares;
  int sphereRings = 32, sphereSegments = 64;
};

constexpr int kTraceDepth = 5;              // POV-Ray's max_trace_level default
constexpr float kTraceThreshold = 1.0f / 255;  // POV-Ray's adc_bailout default

inline PictureScene spherePointScene() {
  PictureScene s;
  s.name = "sphere_point";
  s.eye[0] = 0, s.eye[1] = 2.5f, s.eye[2] = 6;
  s.target[0] = 0, s.target[1] = -0.2f, s.target[2] = 0;
  s.fieldOfView = 40;
  s.background[0] = 0.1f, s.background[1] = 0.12f, s.background[2] = 0.2f;
  s.lightKind = RT_LIGHT_POINT;
  s.lightPosition[0] = 3, s.lightPosition[1] = 5, s.lightPosition[2] = 4;
  s.lightTarget[0] = s.lightTarget[1] = s.lightTarget[2] = 0;
  s.cone = s.innerCone = 0;
  s.shadowMethod = RT_SHADOW_RAYS;
  s.rayTracing = false;
  s.spheres.push_back({{0, 0, 0}, 1, Surface::kMatte, {0.9f, 0.35f, 0.2f}});
  s.squares.push_back({true, -1, 6, {0.7f, 0.7f, 0.7f}, false, {0, 0, 0}});
  return s;
}

// The same scene under a spot light whose inner cone holds everything the
// camera sees, shadowed through a light map.
inline PictureScene sphereSpotScene() {
  PictureScene s = spherePointScene();
  s.name = "sphere_spot";
  s.lightKind = RT_LIGHT_SPOT;
  s.lightPosition[0] = 2, s.lightPosition[1] = 7, s.lightPosition[2] = 3;
  s.lightTarget[0] = 0, s.lightTarget[1] = -1, s.lightTarget[2] = 0;
  s.cone = 130;
  s.innerCone = 120;
  s.shadowMethod = RT_SHADOW_MAP;
  return s;
}

// A mirror sphere and a glass sphere before a checked wall, lit without
// shadows.
inline PictureScene mirrorGlassScene() {
  PictureScene s;
  s.name = "mirror_glass";
  s.eye[0] = 0, s.eye[1] = 0.5f, s.eye[2] = 6;
  s.target[0] = 0, s.target[1] = 0, s.target[2] = 0;
  s.fieldOfView = 40;
  s.background[0] = 0.3f, s.background[1] = 0.5f, s.background[2] = 0.7f;
  s.lightKind = RT_LIGHT_POINT;
  s.lightPosition[0] = 2, s.lightPosition[1] = 4, s.lightPosition[2] = 6;
  s.lightTarget[0] = s.lightTarget[1] = s.lightTarget[2] = 0;
  s.cone = s.innerCone = 0;
  s.shadowMethod = 0;
  s.rayTracing = true;
  s.spheres.push_back({{-1.2f, 0, 0}, 1, Surface::kMirror, {0, 0, 0}});
  s.spheres.push_back({{1.2f, 0, 0.5f}, 1, Surface::kGlass, {1, 1, 1}});
  s.squares.push_back({false, -3.3f, 12, {0.9f, 0.9f, 0.85f}, true, {0.15f, 0.2f, 0.55f}});
  return s;
}

// ---- our side ----

inline rt_material* surfaceMaterial(rt_context* c, const char* name, Surface surface, const float colour[3]) {
  rt_material* m = rt_new_material(c, name);
  if (!m) return nullptr;
  m->properties.shading_model = RT_SHADING_FILTER;
  m->properties.specular = 0;
  m->properties.ambient = 0;
  m->properties.emission = 0;
  m->properties.reflection = 0;
  m->properties.transmission = 0;
  m->properties.diffuse = surface == Surface::kMatte ? 1.0f : 0.0f;
  for (int k = 0; k < 3; ++k) {
    m->properties.colour[k] = colour[k];
    m->properties.reflection_colour[k] = m->properties.transmission_colour[k] = 1;
  }
  if (surface == Surface::kMirror) m->properties.reflection = 1;
  if (surface == Surface::kGlass) {
    m->properties.transmission = 1;
    m->properties.refraction_index = 1.5f;
  }
  return m;
}

// A checked wall: a solid texture of type 3 (checks) replacing the colour,
// one-unit cells, no turbulence; the colour where the cell sum is even, the
// check where it is odd.
inline bool addChecks(rt_material* m, const SceneSquare& q) {
  rt_layer* layer = rt_insert_layer(m, 0);
  rt_texture3d* t = layer ? rt_layer_new_texture3d(layer) : nullptr;
  if (!t) return false;
  layer->channel = 1;
  layer->blend = 1;
  t->type = RT_PATTERN_CHECKS;
  t->frequency = 10;
  t->turbulence = 0;
  t->scale[0] = t->scale[1] = t->scale[2] = 1;
  rt_colormap_clear(t->colormap);
  const rt_colormap_entry even{0, q.colour[0], q.colour[1], q.colour[2], 1};
  const rt_colormap_entry odd{1, q.check[0], q.check[1], q.check[2], 1};
  rt_colormap_add_entry(t->colormap, &even, RT_COLORMAP_LINEAR);
  rt_colormap_add_entry(t->colormap, &odd, RT_COLORMAP_LINEAR);
  return true;
}

inline MeshInput placedSphere(const SceneSphere& s, int rings, int segments) {
  MeshInput m = sphere(rings, segments);
  for (size_t i = 0; i < m.points.size(); ++i) m.points[i] = s.centre[i % 3] + s.radius * m.points[i];
  return m;
}

inline MeshInput placedSquare(const SceneSquare& q) {
  MeshInput m;
  const float h = q.half, a = q.at;
  if (q.floor)
    m.points = {-h, a, -h, h, a, -h, h, a, h, -h, a, h};
  else
    m.points = {-h, -h, a, h, -h, a, h, h, a, -h, h, a};
  m.quads = q.floor ? std::vector<int>{0, 3, 2, 1} : std::vector<int>{0, 1, 2, 3};
  return m;
}

// Fills the context with the scene: objects drawn from both sides, their
// materials, the current camera, environment and light, the shadow and
// ray-tracing switches.  False when a record could not be made.
inline bool buildPictureScene(rt_context* c, const PictureScene& s) {
  int id = 1;
  auto place = [&](const MeshInput& mesh, rt_material* m) {
    rt_object* o = m ? buildObject(c, id++, mesh) : nullptr;
    if (!o || rt_object_interface(o, RT_OBJECT_FLAGS, 3, RT_END) != 0) return false;
    o->smooth = !mesh.vertexNormals.empty();
    o->material = m;
    o->shadow_cast_factor = o->shadow_receive_factor = 1;
    return true;
  };
  for (const SceneSphere& sp : s.spheres) {
    const std::string name = "sphere" + std::to_string(id);
    if (!place(placedSphere(sp, s.sphereRings, s.sphereSegments), surfaceMaterial(c, name.c_str(), sp.surface, sp.colour)))
      return false;
  }
  for (const SceneSquare& q : s.squares) {
    const std::string name = "square" + std::to_string(id);
    rt_material* m = surfaceMaterial(c, name.c_str(), Surface::kMatte, q.colour);
    if (!m || (q.checked && !addChecks(m, q)) || !place(placedSquare(q), m)) return false;
  }
  const float aspect = float(s.width) / float(s.height);
  c->camera = buildCamera(c, 1, s.eye, s.target, s.width, s.height, s.fieldOfView, aspect, s.oversampling);
  c->environment = buildEnv(c, 1, s.background);
  rt_light* light = buildLight(c, 1, s.lightKind, s.lightPosition, s.lightTarget,
                               s.shadowMethod ? s.shadowMethod : RT_SHADOW_RAYS);
  if (!c->camera || !c->environment || !light) return false;
  if (s.lightKind == RT_LIGHT_SPOT &&
      rt_light_interface(light, RT_LIGHT_CONE, double(s.cone), RT_LIGHT_INNER_CONE, double(s.innerCone),
                         RT_LIGHT_MAP_FIELD, double(s.cone), RT_END) != 0)
    return false;
  c->shading_lights = c->lights;
  c->shadows = s.shadowMethod != 0;
  c->traced_shadows = s.shadowMethod == RT_SHADOW_RAYS;
  // Reflected and refracted rays need the ray-tracing triangles, which the
  // light maps ask for only for traced shadows.
  c->render_settings_1_2[RT_SETTING_RAY_TRACING] = s.rayTracing;
  c->traced_rays = s.rayTracing;
  c->max_reflection_depth = c->max_refraction_depth = kTraceDepth;
  for (int k = 0; k < 3; ++k) c->reflection_thresholds[k] = c->refraction_thresholds[k] = kTraceThreshold;
  return true;
}

// ---- POV-Ray's side ----

inline std::string povVector(const float v[3], bool point = true) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%.6g, %.6g, %.6g>", double(v[0]), double(v[1]), double(point ? -v[2] : v[2]));
  return buf;
}

inline std::string povColour(const float c[3]) { return "rgb " + povVector(c, false); }

inline std::string povFinish(Surface surface) {
  switch (surface) {
    case Surface::kMirror:
      return "finish { ambient 0 diffuse 0 reflection 1 }";
    case Surface::kGlass:
      return "finish { ambient 0 diffuse 0 }";
    default:
      return "finish { ambient 0 diffuse 1 }";
  }
}

// The triangles of a mesh as a POV-Ray mesh (smooth triangles where the
// mesh has vertex normals); the quads' corners fanned from the first.
inline std::string povMesh(const MeshInput& m, const std::string& texture) {
  std::string out = "mesh {\n";
  char buf[160];
  auto corner = [&](int i) {
    std::snprintf(buf, sizeof buf, "<%.7g, %.7g, %.7g>", double(m.points[3 * i]), double(m.points[3 * i + 1]),
                  double(-m.points[3 * i + 2]));
    std::string s = buf;
    if (!m.vertexNormals.empty()) {
      std::snprintf(buf, sizeof buf, ", <%.7g, %.7g, %.7g>", double(m.vertexNormals[3 * i]),
                    double(m.vertexNormals[3 * i + 1]), double(-m.vertexNormals[3 * i + 2]));
      s += buf;
    }
    return s;
  };
  const char* kind = m.vertexNormals.empty() ? "triangle" : "smooth_triangle";
  for (size_t f = 0; f + 3 < m.quads.size(); f += 4)
    for (int t = 0; t < 2; ++t) {
      const int a = m.quads[f], b = m.quads[f + 1 + t], c = m.quads[f + 2 + t];
      if (a == b || b == c || a == c) continue;
      out += std::string("  ") + kind + " { " + corner(a) + ", " + corner(b) + ", " + corner(c) + " }\n";
    }
  return out + "  " + texture + "\n}\n";
}

// The scene as POV-Ray 3.7 text; spheres as true spheres, or with
// meshSpheres as the same meshes we render.
inline std::string povScene(const PictureScene& s, bool meshSpheres = false) {
  const double pi = std::acos(-1.0), aspect = double(s.width) / s.height;
  const double horizontal = 2 * std::atan(std::tan(s.fieldOfView * pi / 360) * aspect) * 180 / pi;
  std::string out = "#version 3.7;\nglobal_settings { assumed_gamma 1.0 max_trace_level " +
                    std::to_string(kTraceDepth) + " }\n";
  char buf[256];
  std::snprintf(buf, sizeof buf, "camera { perspective location %s look_at %s right x*%.8g up y angle %.8g }\n",
                povVector(s.eye).c_str(), povVector(s.target).c_str(), aspect, horizontal);
  out += buf;
  out += "background { color " + povColour(s.background) + " }\n";
  const float white[3] = {1, 1, 1};
  out += "light_source { " + povVector(s.lightPosition) + " color " + povColour(white);
  if (s.lightKind == RT_LIGHT_SPOT) {
    std::snprintf(buf, sizeof buf, " spotlight point_at %s radius %.6g falloff %.6g tightness 0",
                  povVector(s.lightTarget).c_str(), double(s.innerCone / 2), double(s.cone / 2));
    out += buf;
  }
  if (!s.shadowMethod) out += " shadowless";
  out += " }\n";
  for (const SceneSphere& sp : s.spheres) {
    std::string texture = "texture { pigment { color " + povColour(sp.colour) +
                          (sp.surface == Surface::kGlass ? " filter 1" : "") + " } " + povFinish(sp.surface) + " }";
    if (sp.surface == Surface::kGlass) texture += " interior { ior 1.5 }";
    if (meshSpheres) {
      out += povMesh(placedSphere(sp, s.sphereRings, s.sphereSegments), texture);
    } else {
      std::snprintf(buf, sizeof buf, "sphere { %s, %.6g ", povVector(sp.centre).c_str(), double(sp.radius));
      out += buf + texture + " }\n";
    }
  }
  for (const SceneSquare& q : s.squares) {
    std::string pigment = "color " + povColour(q.colour);
    if (q.checked) {
      // Our checks count floor(p - 0.5) per axis: POV-Ray's checker moved by
      // half a cell, and along z (which changes sign) by as much as keeps the
      // wall's cell parity.
      const float shift[3] = {0.5f, 0.5f, -2 * q.at + 0.5f};
      pigment = "checker color " + povColour(q.colour) + " color " + povColour(q.check) + " translate " +
                povVector(shift, false);
    }
    out += povMesh(placedSquare(q), "texture { pigment { " + pigment + " } " + povFinish(Surface::kMatte) + " }");
  }
  return out;
}

}  // namespace rendertest
