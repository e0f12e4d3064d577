// Pictures of a window's scene: the render context filled from the scene's
// shapes, lights and view, the preparation steps in their order, the render,
// and the picture file written through the picture writer's output file.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/picture.h"
#include "geokern/projection.h"
#include "geokern/window.h"
#include "kyrelhost/plugins.h"
#include "kyrelhost/render.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/driver.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/lightmap.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/style.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/scene.h"
#include "geokern/vecmath.h"

namespace kyrelhost {
namespace {

constexpr int kMeshFlags =
    kExportSmoothed | kExportCreaseAngle | kExportSplitNormals | kExportVertexNormals | kExportTriLarge | kExportTriWarped;
constexpr int kBothSides = 0x3;  // render flags: back and front
constexpr float kByteToUnit = 1.0f / 255;
// The host's lights are points: one shadow ray each, a hard shadow.
constexpr int kHardShadow = 0;
constexpr float kFullShadow = 1;  // object shadow factors: cast and receive in full
// The background: a mid grey, on which the black strokes of the styles and
// surfaces both light and dark show.  Its alpha is 0 (the picture files
// keep no alpha): a pixel's alpha then tells whether a surface covers any
// of its samples.
constexpr float kBackground[3] = {0.5f, 0.5f, 0.5f};
constexpr double kBackgroundAlpha = 0;

template <class T, class Free>
void freeList(T** head, Free freeOne) {
  while (*head) {
    T* next = (*head)->next;
    freeOne(head);
    *head = next;
  }
}

// The shapes and lights of the tree, groups opened; objects wholly outside
// the view are left out, as the exporters leave them.
void collect(GEN3D* obj, std::vector<GEN3D*>* shapes, std::vector<const SPOT3D*>* lights) {
  if (obj->status & kStatusViewBeyond) return;
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) collect(child, shapes, lights);
  } else if (obj->status & kKindSpot) {
    lights->push_back(static_cast<const SPOT3D*>(obj));
  } else if ((obj->status & kKindShape) && static_cast<REP3D*>(obj)->numFacets > 0) {
    shapes->push_back(obj);
  }
}

void projectScene(WINDOW3D* window) {
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) Project_GEN3D(static_cast<GEN3D*>(window->scene[i]));
}

// The shapes and lights the picture may show, classed against the view of
// the picture as the print page classes them (viewOnPicture: its size, a
// parallel view along its own direction and roll, the near plane round the
// scene, as the camera takes it); the window's view and its classes are put
// back afterwards.
void collectInPicture(WINDOW3D* window, const PictureSettings& settings, std::vector<GEN3D*>* shapes,
                      std::vector<const SPOT3D*>* lights) {
  VIEW3D* view = &window->views[window->viewDepth - 1];
  const VIEW3D saved = *view;
  viewOnPicture(window, settings.width, settings.height);
  projectScene(window);
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) collect(static_cast<GEN3D*>(window->scene[i]), shapes, lights);
  *view = saved;
  projectScene(window);
}

// The material of the shape's colour, shared by every shape of that colour.
rt_material* colourMaterial(rt_context* c, const GEN3D* shape) {
  char name[RT_NAME_SIZE];
  std::snprintf(name, sizeof name, "colour %u %u %u", shape->rgb[0], shape->rgb[1], shape->rgb[2]);
  if (rt_material* m = rt_find_material(c, name)) return m;
  rt_material* m = rt_new_material(c, name);
  if (!m) return nullptr;
  float colour[3] = {shape->rgb[0] * kByteToUnit, shape->rgb[1] * kByteToUnit, shape->rgb[2] * kByteToUnit};
  return rt_material_interface(m, RT_MATERIAL_COLOUR, colour, RT_END) == 0 && giveHostFinish(m) == 0 ? m : nullptr;
}

// The material of a shape: its render material when the context holds one of
// that name, else the material of its colour.  A style draws every shape flat
// in its own colour, which a render material's colour need not be (a texture's
// material is white, the image standing in for it where the surface is
// shaded): a styled shape always takes the material of its colour.
rt_material* materialOf(rt_context* c, GEN3D* shape, bool styled) {
  if (const char* name = styled ? nullptr : renderMaterialOf(shape))
    if (rt_material* m = rt_find_material(c, name)) return m;
  return colourMaterial(c, shape);
}

// An index list in the facet list's layout (each facet's count slot holding
// anything) with the counts of the facets put back, as the render object's
// counted lists want them.
std::vector<int32_t> countedIndices(const EXPORT_MESH& mesh, const int32_t* indices) {
  std::vector<int32_t> list(indices, indices + mesh.facetLen);
  for (int p = 0; p < mesh.facetLen; p += mesh.facets[p] + 1) list[p] = mesh.facets[p];
  return list;
}

// The points as the render records take them: x, y, z after each other.
std::vector<float> floatsOf(const POINT3D* points, int count) {
  std::vector<float> out(size_t(count) * 3);
  for (int i = 0; i < count; ++i) {
    out[3 * i] = points[i].x;
    out[3 * i + 1] = points[i].y;
    out[3 * i + 2] = points[i].z;
  }
  return out;
}

// The mesh's texture coordinates as the render object takes them.  The
// scene's v runs up the image, as OBJ, VRML and Inventor files have it and
// as the OBJ writer writes it back; a render object's surface v runs down
// it (its surface projection turns v over, and sampling turns it over
// again, so that 0 is the image's top row).
std::vector<float> renderUVs(const EXPORT_MESH& mesh) {
  std::vector<float> out(size_t(mesh.uvCount) * 2);
  for (int i = 0; i < mesh.uvCount; ++i) {
    out[2 * i] = mesh.uvs[i][0];
    out[2 * i + 1] = 1 - mesh.uvs[i][1];
  }
  return out;
}

// A smoothed shape or a NURBS surface: a smooth surface whose facets only
// sample it.  It is shaded with the export mesh's vertex normals, each
// point's normal blended across its facets, as the display shows it; the
// split normals of the other shapes keep their edges sharp.
bool smoothSurface(const GEN3D& shape) { return (shape.status & (kCtrlSmoothing | kStatusNurbs)) != 0; }

// One render object from the shape's export mesh: points, counted facets,
// the normals (a smooth surface's by point, else the split normals by
// corner), the texture coordinates by corner, and its material.
bool addShape(rt_context* c, GEN3D* shape, int id, bool styled, std::string* why) {
  EXPORT_MESH* mesh = Generate_New(shape, kMeshFlags | kExportUVs, nullptr);
  if (!mesh) mesh = Generate_New(shape, kMeshFlags, nullptr);
  if (!mesh) {
    *why = "the mesh of a shape could not be made";
    return false;
  }
  bool ok = true;
  if (mesh->pointCount > 0 && mesh->facetCount > 0) {
    const std::vector<float> points = floatsOf(mesh->points, mesh->pointCount);
    rt_object* o = rt_get_object(c, id);
    // Both sides drawn: open shapes are seen from either side.  A new
    // render object neither casts nor receives shadows: every shape does
    // both in full.
    ok = o && rt_object_interface(o, RT_OBJECT_FLAGS, kBothSides, RT_OBJECT_CAST_SHADOWS, double(kFullShadow),
                                  RT_OBJECT_RECEIVE_SHADOWS, double(kFullShadow), RT_OBJECT_N_POINTS,
                                  mesh->pointCount, RT_OBJECT_N_FACES, mesh->facetCount, RT_OBJECT_FACE_TYPE,
                                  int(RT_FACES_COUNTED), RT_OBJET_POINTS, points.data(), RT_OBJECT_FACES,
                                  mesh->facets, RT_END) == 0;
    if (ok && smoothSurface(*shape) && mesh->vertexNormals) {
      const std::vector<float> normals = floatsOf(mesh->vertexNormals, mesh->pointCount);
      ok = rt_object_interface(o, RT_OBJET_NORM_POINTS, normals.data(), RT_OBJECT_SMOOTH, 1, RT_END) == 0;
    } else if (ok && mesh->splitNormals && mesh->normalIndices && mesh->splitCount > 0) {
      const std::vector<float> normals = floatsOf(mesh->splitNormals, mesh->splitCount);
      const std::vector<int32_t> indices = countedIndices(*mesh, mesh->normalIndices);
      ok = rt_object_interface(o, RT_OBJECT_N_NORMALS, mesh->splitCount, RT_OBJECT_NORMAL_TYPE, int(RT_FACES_COUNTED),
                               RT_OBJET_NORMALS, normals.data(), RT_OBJECT_NORMAL_INDICES, indices.data(),
                               RT_OBJECT_SMOOTH, 1, RT_END) == 0;
    }
    if (ok && mesh->uvs && mesh->uvIndices && mesh->uvCount > 0) {
      const std::vector<int32_t> indices = countedIndices(*mesh, mesh->uvIndices);
      const std::vector<float> uvs = renderUVs(*mesh);
      ok = rt_object_interface(o, RT_OBJECT_N_UVS, mesh->uvCount, RT_OBJECT_UV_TYPE, int(RT_FACES_COUNTED),
                               RT_OBJET_UVS, uvs.data(), RT_OBJECT_UV_INDICES, indices.data(), RT_END) == 0;
      // No token sets it: the triangles carry the coordinates that a
      // mapping of the surface's own projection reads.
      o->uv_option = 1;
    }
    rt_material* material = ok ? materialOf(c, shape, styled) : nullptr;
    ok = material && rt_object_interface(o, RT_OBJECT_MATERIAL, material->name, RT_END) == 0;
    if (!ok) *why = c->message[0] ? c->message : "a render object could not be made";
  }
  Generate_Close(mesh);
  return ok;
}

// The render light's kind and cone from the host light's type and control
// points (HostLightType).
struct LightShape {
  int kind = RT_LIGHT_POINT;
  float range = 0;
  float cone = float(kDefaultSpotConeDegrees);
  float innerCone = 0;
};

float distance(const POINT3D& a, const POINT3D& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

LightShape shapeOf(const SPOT3D& spot) {
  LightShape shape;
  const POINT3D* p = spot.ctrlPts;
  const float reach = distance(p[0], p[1]);
  switch (spot.lightType) {
    case kLightPointWithReach:
      // A light whose second point sits on it has nothing to reach: it
      // lights as a plain point light.
      if (reach > 0) {
        shape.kind = RT_LIGHT_POINT_RANGE;
        shape.range = reach;
      }
      break;
    case kLightDistant:
      shape.kind = RT_LIGHT_DISTANT;
      break;
    case kLightSpot: {
      shape.kind = RT_LIGHT_SPOT;
      const float inner = distance(p[2], p[1]), edge = distance(p[3], p[1]);
      if (reach > 0 && edge > 0) {
        shape.cone = float(2 * std::atan(edge / reach) * kDegreesPerRadian);
        shape.innerCone = float(2 * std::atan(std::min(inner, edge) / reach) * kDegreesPerRadian);
      }
      break;
    }
    default:
      break;
  }
  return shape;
}

// A light of the host light's type and colour.  It lights the side of a
// surface it faces: the renderer turns a surface's normals towards the eye
// before shading, so the back of an open shape seen from behind is lit only
// from behind, and the far side of a closed one stays unlit.  A light that
// casts no shadows traces none.
bool addLight(rt_context* c, const SPOT3D& spot, int number, bool shadows = true) {
  rt_light* light = rt_get_light(c, number);
  if (!light) return false;
  const LightShape shape = shapeOf(spot);
  float position[3] = {spot.ctrlPts[0].x, spot.ctrlPts[0].y, spot.ctrlPts[0].z};
  float target[3] = {spot.ctrlPts[1].x, spot.ctrlPts[1].y, spot.ctrlPts[1].z};
  float colour[3] = {spot.params[0], spot.params[1], spot.params[2]};
  return rt_light_interface(light, RT_LIGHT_KIND, shape.kind, RT_LIGHT_POSITION, position, RT_LIGHT_TARGET, target,
                            RT_LIGHT_COLOUR, colour, RT_LIGHT_RANGE, double(shape.range), RT_LIGHT_CONE,
                            double(shape.cone), RT_LIGHT_INNER_CONE, double(shape.innerCone),
                            RT_LIGHT_SHADOW_METHOD, shadows ? int(RT_SHADOW_RAYS) : 0, RT_LIGHT_SOFTNESS, kHardShadow,
                            RT_END) == 0;
}

// A parallel view shows on the picture's smaller side what the host's
// lens sees at its target's distance; a perspective view keeps the
// camera's perspective.
bool setProjection(rt_camera* camera, const VIEW3D& view, double distance, const ViewTangents& lens) {
  if (view.perspective) return rt_camera_interface(camera, RT_CAMERA_PROJECTION, 0, RT_END) == 0;
  const double across = distance * lens.across, down = distance * lens.down;
  return rt_camera_interface(camera, RT_CAMERA_PROJECTION, int(RT_PARALLEL), RT_CAMERA_WINDOW, -across, across,
                             -down, down, RT_END) == 0;
}

// A parallel view shows the same picture from anywhere along its way: an
// eye far off, whose depths to the shapes differ by less than the floats
// of the renderer's depths hold (a shape ten million of its sizes away),
// moves along the way to kSlideTo of the scene's diagonal before its
// middle, so that those depths are measured in the scene's own size, and
// the depths round the scene follow it.  An eye nearer than that stays.
// The window's size is the view's own (setProjection); the lights stay
// where they are.
constexpr double kSlideTo = 2;

void slideParallelEye(const rt_context* c, const VIEW3D& view, const double way[3], double length, float eye[3],
                      float target[3], ViewDepths* depths) {
  const double diagonal = c->scene_diagonal > 0 ? double(c->scene_diagonal) : 1.0;
  double ahead = 0;  // the scene's middle's depth, in double
  for (int k = 0; k < 3; ++k) ahead += (double(c->scene_centre[k]) - eye[k]) * way[k] / length;
  const double slide = ahead - kSlideTo * diagonal;
  if (!(slide > 0 && std::isfinite(slide)) || !(double(depths->near) > diagonal)) return;
  VIEW3D moved = view;
  for (int k = 0; k < 3; ++k) {
    const double along = way[k] / length * slide;
    eye[k] = float(eye[k] + along);
    target[k] = float(target[k] + along);
  }
  moved.eye = POINT3D{eye[0], eye[1], eye[2]};
  moved.target = POINT3D{target[0], target[1], target[2]};
  *depths = depthsAround(moved, c->scene_centre, float(diagonal / 2));
}

// The camera of the window's current view with the host's lens, the one
// the exporters receive: its angle spans the picture's smaller side (the
// render's angle is the one down the picture's height).
bool addCamera(rt_context* c, const WINDOW3D* window, const VIEW3D& view, const PictureSettings& settings) {
  rt_camera* camera = rt_get_camera(c, 1);
  if (!camera) return false;
  c->camera = camera;
  const float aspect = float(settings.width) / float(settings.height);
  const ViewTangents lens = lensTangents(settings.width, settings.height);
  const float fov = float(2 * std::atan(lens.down) * kDegreesPerRadian);
  float eye[3] = {view.eye.x, view.eye.y, view.eye.z};
  // The camera takes only its direction from the target, the way the
  // host's projection takes (viewWay: an eye on its target looks a unit
  // along -z): a target nearer than a unit moves one unit along it, clear
  // of the renderer's zero guard on lengths.
  double way[3];
  viewWay(view, way);
  const double length = std::sqrt(way[0] * way[0] + way[1] * way[1] + way[2] * way[2]);
  float target[3] = {view.target.x, view.target.y, view.target.z};
  if (length <= 1)
    for (int k = 0; k < 3; ++k) target[k] = float(eye[k] + way[k] / length);
  const POINT3D top = viewUp(view);
  float up[3] = {top.x, top.y, top.z};
  // Near and far round the scene, as the shapes were classed and as every
  // print takes them; a scene of no extent, round the render's own.
  rt_update_scene_bounds(c);
  ViewDepths depths;
  if (!sceneDepths(window, &depths))
    depths = depthsAround(view, c->scene_centre, c->scene_diagonal > 0 ? c->scene_diagonal / 2 : 1);
  if (!view.perspective) slideParallelEye(c, view, way, length, eye, target, &depths);
  return rt_camera_interface(camera, RT_CAMERA_EYE, eye, RT_CAMERA_TARGET, target, RT_CAMERA_UP, up,
                             RT_CAMERA_FIELD_OF_VIEW, double(fov), RT_CAMERA_ASPECT, double(aspect), RT_CAMERA_NEAR,
                             double(depths.near), RT_CAMERA_FAR, double(depths.far), RT_CAMERA_SIZE, settings.width,
                             settings.height, RT_CAMERA_SUBREGION, 0, 0, settings.width - 1, settings.height - 1,
                             RT_CAMERA_OVERSAMPLING, settings.oversample, RT_END) == 0 &&
         setProjection(camera, view, length, lens);
}

struct NamedStyle {
  const char* name;
  int type;  // outline kind
  int ramp;  // ramp kind, 0 none
};

constexpr NamedStyle kStyles[] = {
    {"outline", 1, 0}, {"spindle", 2, 0}, {"sketch", 3, 0}, {"tubes", 5, 0}, {"toon", 1, 1},
};
constexpr int kStyleId = 1;
// Stroke width and, for the sketch, the reach of the jitter of each line's
// ends, in stroke width units: one unit for every shape, this share of the
// scene's diagonal, so that a small shape's strokes show as well as a large
// one's.
constexpr float kStrokeUnitPerDiagonal = 0.008f;
constexpr double kStrokeWidth = 2.0;
constexpr double kSketchJitter = 1.0;
constexpr int kJitterSeed = 1;  // the same sketch on every run

// The named style as style kStyleId of the context: the shape's own colour
// (option C) and black strokes (colour B, the strokes' slot when option A is
// off) along silhouettes and borders in the shape of the style's outline
// kind.  The separate silhouette lines are left off: they are cylinders of
// four times the width for every kind, which would hide the kind's own.
bool addStyle(rt_context* c, const char* name, std::string* why) {
  for (const NamedStyle& named : kStyles) {
    if (std::strcmp(named.name, name) != 0) continue;
    rt_style* style = rt_get_style(c, kStyleId);
    const float paper[3] = {1, 1, 1}, ink[3] = {0, 0, 0};
    if (style && rt_style_interface(style, RT_STYLE_TYPE, named.type, RT_STYLE_RAMP, named.ramp, RT_STYLE_OPTION_C, 1,
                                    RT_STYLE_SILHOUETTE_LINES, 0, RT_STYLE_LINE_WIDTH, kStrokeWidth,
                                    RT_STYLE_JITTER, kSketchJitter, RT_STYLE_SEED, kJitterSeed, RT_STYLE_COLOR_A,
                                    paper, RT_STYLE_COLOR_B, ink, RT_STYLE_COLOR_C, ink, RT_STYLE_ON, 1, RT_END) == 0)
      return true;
    *why = c->message[0] ? c->message : "the style could not be made";
    return false;
  }
  *why = std::string("no render style named '") + name + "'";
  return false;
}

}  // namespace

const std::vector<std::string>& renderStyleNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const NamedStyle& s : kStyles) n.push_back(s.name);
    return n;
  }();
  return names;
}

bool fillRenderScene(WINDOW3D* window, const PictureSettings& settings, std::string* why) {
  rt_context* c = window ? window->renderContext : nullptr;
  if (!c || window->viewDepth < 1) {
    *why = "the window has no render context or no view";
    return false;
  }
  freeList(&c->objects, rt_free_object);
  freeList(&c->lights, rt_free_light);
  freeList(&c->cameras, rt_free_camera);
  freeList(&c->environments, rt_free_env);
  freeList(&c->styles, rt_free_style);
  c->camera = nullptr;
  c->light = nullptr;
  c->environment = nullptr;
  c->message[0] = 0;

  if (settings.style && !addStyle(c, settings.style, why)) return false;
  std::vector<GEN3D*> shapes;
  std::vector<const SPOT3D*> lights;
  collectInPicture(window, settings, &shapes, &lights);
  for (size_t i = 0; i < shapes.size(); ++i)
    if (!addShape(c, shapes[i], int(i) + 1, settings.style != nullptr, why)) return false;
  if (settings.style)
    for (rt_object* o = c->objects; o; o = o->next)
      if (rt_object_interface(o, RT_OBJECT_STYLE, kStyleId, RT_END) != 0) {
        *why = c->message;
        return false;
      }

  const VIEW3D& view = window->views[window->viewDepth - 1];
  if (!addCamera(c, window, view, settings)) {
    *why = c->message[0] ? c->message : "the camera could not be made";
    return false;
  }
  // addCamera has brought the scene's bounds up to date.
  c->render_settings_3_8[RT_SETTING_STROKE_WIDTH_MODE] = RT_STROKE_FIXED;
  c->render_settings_3_8[RT_SETTING_FIXED_STROKE_WIDTH] =
      std::bit_cast<uint32_t>(std::max(c->scene_diagonal, 0.0f) * kStrokeUnitPerDiagonal);
  // A scene without lights is lit from the eye as a viewer's headlight
  // lights it: a perspective view from a point light at the eye, a parallel
  // one by a light along the view.  Either's shadows lie behind what casts
  // them along the very rays the picture sees, so that none could show; the
  // parallel one casts none, since its eye may stand anywhere along the way
  // and a point there would shade what lies behind a nearer shape.
  SPOT3D eyeLight{};
  const bool headlight = lights.empty();
  if (headlight) {
    eyeLight.lightType = view.perspective ? kLightPoint : kLightDistant;
    eyeLight.ctrlPts[0] = view.eye;
    eyeLight.ctrlPts[1] = view.target;
    eyeLight.params[0] = eyeLight.params[1] = eyeLight.params[2] = 1;
    lights.push_back(&eyeLight);
  }
  for (size_t i = 0; i < lights.size(); ++i)
    if (!addLight(c, *lights[i], int(i) + 1, !headlight || view.perspective)) {
      *why = c->message[0] ? c->message : "a light could not be made";
      return false;
    }
  c->shading_lights = c->lights;
  c->environment = rt_get_env(c, 1);
  if (!c->environment ||
      rt_env_interface(c->environment, RT_ENV_BACKGROUND, kBackground, RT_ENV_BACKGROUND_ALPHA, kBackgroundAlpha,
                       RT_END) != 0) {
    *why = "the environment could not be made";
    return false;
  }
  // Both switches: the lights' shadow set-up reads the first, the traced
  // test the second.
  c->shadows = 1;
  c->traced_shadows = 1;
  return true;
}

int prepareStyles(rt_context* c) {
  const auto styled = [](const rt_object* o) { return o->style && o->style->on && !o->excluded; };
  for (rt_object* o = c->objects; o; o = o->next)
    if (styled(o) && rt_prepare_outline(o, o->style) != 0) return -1;
  rt_unify_stroke_widths(c);
  for (rt_object* o = c->objects; o; o = o->next) {
    if (!styled(o)) continue;
    if (rt_prepare_style_lighting(o, o->style) != 0) return -1;
    for (int r = 1; r < RT_GEOMETRY_COUNT; ++r) rt_clear_geometry(&o->geometry[r]);
    if (rt_build_style_outlines(o) != 0 || rt_apply_style_materials(o, o->style) != 0) return -1;
    // No list holds the range materials: they are prepared here.
    for (rt_material* m : o->private_materials)
      if (rt_prepare_material(m) != 0) return -1;
    o->flags |= RT_OBJECT_BOUNDS_STALE;
    c->change_flags |= RT_SCENE_BOUNDS_STALE;
  }
  return 0;
}

int prepareRender(rt_context* c) {
  if (!c->shading_lights) c->shading_lights = c->lights;
  for (rt_light* light = c->lights; light; light = light->next)
    if (rt_light_setup(c, light) != 0) return -1;
  if (c->environment && rt_env_setup(c->environment, c->camera) != 0) return -1;
  if (prepareStyles(c) != 0) return -1;
  for (rt_material* m = c->materials; m; m = m->next)
    if (rt_prepare_material(m) != 0) return -1;
  if (c->default_material && rt_prepare_material(c->default_material) != 0) return -1;
  if (rt_make_light_maps(c) != 0) return -1;
  return rt_prepare_triangles(c);
}

int prepareAndRender(rt_context* c) {
  if (prepareRender(c) != 0) return -1;
  return rt_render(c);
}

namespace {

struct PictureRows {
  int width, height;
  std::vector<unsigned char> rgb;  // top row first
  int done;
  bool covered;  // some pixel's alpha says a surface covers it
  bool mirrored;  // the lens's: each row kept right to left
};

// Keeps each finished row's colours, notes whether a surface covers a pixel
// (alpha above the background's 0; the alpha is then dropped) and shows the
// progress; a progress display that answers non-zero stops the render.
int keepRow(rt_context*, unsigned char* pixels, int count, int row, void* data) {
  auto* rows = static_cast<PictureRows*>(data);
  if (_KRUN_DoWait(rows->done++) != 0) return 1;
  if (row < 0 || row >= rows->height) return 0;
  unsigned char* out = rows->rgb.data() + size_t(row) * size_t(rows->width) * 3;
  for (int x = 0; x < std::min(count, rows->width); ++x) {
    const int at = rows->mirrored ? rows->width - 1 - x : x;
    out[3 * at] = pixels[4 * x];
    out[3 * at + 1] = pixels[4 * x + 1];
    out[3 * at + 2] = pixels[4 * x + 2];
    rows->covered |= pixels[4 * x + 3] != 0;
  }
  return 0;
}

}  // namespace

namespace {

// What a shape with facets holds in extent, groups opened: whether the
// tree has such a shape, and whether one has extent; whether it holds a
// curve, which the renderer does not draw.
struct Extents {
  bool facets = false;
  bool extent = false;
  bool curves = false;
};

void surveyExtents(GEN3D* obj, Extents* e) {
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) surveyExtents(child, e);
  } else if (obj->status & kKindCurve) {
    e->curves = true;
  } else if ((obj->status & kKindShape) && static_cast<REP3D*>(obj)->numFacets > 0) {
    POINT3D size;
    Dimensions(&size, obj);
    e->facets = true;
    e->extent = e->extent || size.x != 0 || size.y != 0 || size.z != 0;
  }
}

// Why the render context holds no object.
const char* nothingRenders(WINDOW3D* window) {
  Extents e;
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) surveyExtents(static_cast<GEN3D*>(window->scene[i]), &e);
  if (e.facets && !e.extent) return "the scene holds nothing that renders: its shapes have no extent (all their points coincide)";
  return e.curves ? "the scene holds nothing that renders: no surface in view (curves are not drawn)"
                  : "the scene holds nothing that renders: no surface in view";
}

// The renderer squares lengths in single precision: a scene whose size,
// or the eye's distance of a few sizes, squares beyond the normal floats
// has no pixel it can place.
constexpr double kEyeReach = 4;
const double kSmallestScene = std::sqrt(double(FLT_MIN));
const double kLargestScene = std::sqrt(double(FLT_MAX)) / kEyeReach;

// Why no pixel shows a surface.  The scene's size is measured again in
// double precision, where the renderer's own may have left the floats.
std::string nothingShows(const rt_context* c) {
  const float* box = c->scene_box;  // minima, then maxima
  const double size = std::hypot(double(box[3]) - box[0], double(box[4]) - box[1], double(box[5]) - box[2]);
  if (size < kSmallestScene || size > kLargestScene) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "nothing shows in the picture: the scene is %.3g units across, beyond the sizes the renderer's "
                  "single precision places (%.3g to %.3g)",
                  size, kSmallestScene, kLargestScene);
    return text;
  }
  return "nothing shows in the picture: no pixel is covered by a surface (facets without area, or too small or "
         "outside the view)";
}

}  // namespace

const char* pictureSettingsFault(const PictureSettings& s) {
  if (s.width < kMinPictureSide || s.height < kMinPictureSide || s.width > kMaxPictureSide ||
      s.height > kMaxPictureSide || s.oversample < 1 || s.oversample > kMaxOversample)
    return "the picture size or oversampling is out of range";
  if (int64_t(s.width) * s.oversample * int64_t(s.height) * s.oversample > RT_CAMERA_MAX_SAMPLES)
    return "the oversampled picture holds more samples than the camera counts";
  if (int64_t(s.width) * s.height * 3 > kPictureMaxBytes) return "the picture is larger than a picture file may be";
  return nullptr;
}

bool renderPicture(WINDOW3D* window, const PictureSettings& settings, const std::string& path, int format,
                   std::string* why) {
  if (const char* fault = pictureSettingsFault(settings)) {
    *why = fault;
    return false;
  }
  const int64_t bytes = int64_t(settings.width) * settings.height * 3;
  // A record the render library could not allocate fails the render as
  // memory running out anywhere else does.
  const long failures = renderAllocationFailures();
  const auto ranOutOfMemory = [failures] {
    if (renderAllocationFailures() != failures) throw std::bad_alloc();
  };
  if (!fillRenderScene(window, settings, why)) {
    ranOutOfMemory();
    return false;
  }
  rt_context* c = window->renderContext;
  if (!c->objects) {
    *why = nothingRenders(window);
    return false;
  }
  PictureRows rows{settings.width, settings.height, std::vector<unsigned char>(size_t(bytes)), 0, false, lensMirrored()};
  rt_camera_interface(c->camera, RT_CAMERA_ROW_CALLBACK, reinterpret_cast<void*>(&keepRow), RT_CAMERA_CALLBACK_DATA,
                      static_cast<void*>(&rows), RT_END);
  c->abort = 0;
  _KRUN_InitWait(msgAddTempMessage("Rendering"), 1, settings.height, 0);
  const int rendered = prepareAndRender(c);
  _KRUN_CloseWait();
  if (rendered != 0 || c->abort) {
    ranOutOfMemory();
    *why = c->message[0] ? c->message : "the render failed";
    return false;
  }
  if (!rows.covered) {
    *why = nothingShows(c);
    return false;
  }

  // The picture writer's output file refuses what the exporters refuse and
  // replaces the path only with the whole picture.
  PICSPOOL* spool = SpoolBeginPICINFO(path.c_str(), format, settings.width, settings.height);
  if (spool)
    for (int y = 0; y < settings.height; ++y)
      SpoolRowPICINFO(spool, rows.rgb.data() + size_t(y) * size_t(settings.width) * 3);
  if (!spool || SpoolClosePICINFO(spool) != 1) {
    *why = errGetLongError();
    return false;
  }
  return true;
}

}  // namespace kyrelhost
