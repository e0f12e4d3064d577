// Rays: primary rays against the camera's own raster mapping, mirror and
// refraction directions against Snell's law, the medium kept along a path
// through two glass slabs, total internal reflection, the environment
// ellipsoid and what a ray that hits nothing sees.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kyrelrender/ray.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

using rendertest::kBothSides;

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const float a[3]) { return std::sqrt(dot(a, a)); }

// Divides by the length unguarded, so a zero vector would give NaN components. Callers pass a
// nonzero vector or test for that first.
void setUnit(float out[3], float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  out[0] = x / l, out[1] = y / l, out[2] = z / l;
}

// Sine of the angle between a unit direction and a unit normal.
float sineTo(const float d[3], const float n[3]) {
  // Only the square of the cosine is used below, so a normal pointing to either side of the
  // surface gives the same sine.
  const float c = dot(d, n);
  // Rounding can bring c * c slightly above 1 when the two vectors are parallel. The clamp keeps
  // the root from turning into NaN.
  return std::sqrt(std::max(0.0f, 1 - c * c));
}

// Where a world point falls on the camera's sample raster (camera.h).
void rasterOf(const rt_camera* c, const float p[3], float* x, float* y) {
  float rel[3], cam[3];
  for (int k = 0; k < 3; ++k) rel[k] = p[k] - c->eye[k];
  // The rotation holds three rows of three floats, one per camera axis, so each dot product gives
  // the point's coordinate along one axis.
  for (int r = 0; r < 3; ++r) cam[r] = dot(rel, c->rotation + 3 * r);
  // Only a perspective view divides by depth. The point must not lie in the plane through the eye,
  // where cam[2] is 0.
  if (c->projection != RT_PARALLEL) cam[0] /= cam[2], cam[1] /= cam[2];
  *x = cam[0] * c->x_scale + c->x_offset;
  *y = cam[1] * c->y_scale + c->y_offset;
}

// ---- primary rays ----

struct PrimaryRow {
  const char* name;
  int projection;
  double fieldOfView, aspect;
  float eye[3];
  int width, height;
  // Zeros in the perspective rows. The test passes the window on for those rows too, along with
  // the projection.
  float window[4];  // left, right, bottom, top
};

const PrimaryRow kPrimaryRows[] = {
    {"perspective", 0, 50, 1.5, {1, 2, 6}, 40, 30, {}},
    {"perspective_narrow", 0, 5, 1, {-3, 1, -4}, 40, 30, {}},
    {"parallel", RT_PARALLEL, 0, 1, {2, -1, 5}, 30, 30, {-2, 2, -2, 2}},
};

class PrimaryRay : public ::testing::TestWithParam<PrimaryRow> {};

// a = b = 0 is the centre of the top-left pixel, a = b = 1 that of the
// bottom-right one, as the camera's own raster mapping places them.
TEST_P(PrimaryRay, PassesThroughThePixelCentres) {
  const PrimaryRow& row = GetParam();
  Context ctx;
  const float target[3] = {0.5f, 0.25f, 0};
  const int width = row.width, height = row.height;
  rt_camera* c = rendertest::buildCamera(ctx.get(), 1, row.eye, target, width, height, row.fieldOfView, row.aspect);
  ASSERT_NE(c, nullptr);
  const float* window = row.window;
  // The projection and window go in before rt_camera_setup, so the raster scales and offsets read
  // by rasterOf belong to this row.
  ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_PROJECTION, row.projection, RT_CAMERA_WINDOW, double(window[0]),
                                double(window[1]), double(window[2]), double(window[3]), RT_END),
            0);
  ASSERT_EQ(rt_camera_setup(c), 0) << ctx.message();
  // The range 0 to 1 spans the distance between the first and last pixel centres, that is size - 1
  // pixels: x = a * (width - 1) + 0.5. For width 40, a = 0.5 gives 20, which is width / 2; for
  // height 30, b = 0.25 gives 7.75.
  const struct {
    float a, b, x, y;
  } corners[] = {{0, 0, 0.5f, 0.5f},
                 {1, 1, float(width) - 0.5f, float(height) - 0.5f},
                 {0.5f, 0.25f, float(width) / 2, 0.25f * float(height - 1) + 0.5f}};
  for (const auto& k : corners) {
    const rt_shading_record ray = rt_primary_ray(c, k.a, k.b);
    EXPECT_NEAR(length(ray.direction), 1, 1e-6);
    float p[3], x, y;
    // The distance of 3 is arbitrary, since every point ahead on a ray through the pixel projects
    // to the same raster position.
    for (int j = 0; j < 3; ++j) p[j] = ray.origin[j] + 3 * ray.direction[j];
    rasterOf(c, p, &x, &y);
    EXPECT_NEAR(x, k.x, 2e-3) << k.a << " " << k.b;
    EXPECT_NEAR(y, k.y, 2e-3) << k.a << " " << k.b;
  }
  const rt_shading_record ray = rt_primary_ray(c, 0, 0);
  // A fresh camera ray carries full weight in all channels and travels in a medium of index 1,
  // with index 1 also set for the exit and for the surface. The values are assigned rather than
  // computed, so they are compared exactly.
  const float expected[] = {ray.weight[0], ray.weight[1],   ray.weight[2],       ray.current_index,
                            ray.exit_index, ray.properties.refraction_index};
  for (float v : expected) EXPECT_EQ(v, 1);
  EXPECT_EQ(ray.inside, 0);
  EXPECT_EQ(ray.reflection_depth + ray.refraction_depth, 0);
  EXPECT_EQ(ray.origin_object, nullptr);
  EXPECT_FLOAT_EQ(ray.min_distance, 0.000001f);
  EXPECT_FLOAT_EQ(ray.max_distance, 1e30f);
}

// The row name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cameras, PrimaryRay, ::testing::ValuesIn(kPrimaryRows),
                         [](const ::testing::TestParamInfo<PrimaryRow>& i) { return std::string(i.param.name); });

// With no opening angle the image plane shrinks towards a point, where a division by its size
// could yield infinity or NaN. Opposite corners must still give unit rays along the view
// direction, here -z.
TEST(PrimaryRay, ZeroFieldOfViewStaysFinite) {
  Context ctx;
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  rt_camera* c = rendertest::buildCamera(ctx.get(), 1, eye, target, 20, 20, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(rt_camera_setup(c), 0) << ctx.message();
  for (float v : c->image_plane) EXPECT_TRUE(std::isfinite(v));
  for (float a : {0.0f, 1.0f}) {
    const rt_shading_record ray = rt_primary_ray(c, a, a);
    EXPECT_NEAR(length(ray.direction), 1, 1e-6);
    EXPECT_NEAR(ray.direction[2], -1, 1e-6);  // the pixels all but coincide
  }
}

// ---- directions ----

// A hit on the plane y = 0 seen from above, normals +y.
rt_shading_record hitAbove(float dx, float dy, float dz) {
  // Zeroing the record means outside any medium (inside = 0), no bounces so far and a hit point at
  // the origin. Tests then change just the fields they are about. dy has to be negative for the
  // ray to come from above.
  rt_shading_record r{};
  setUnit(r.direction, dx, dy, dz);
  // Shading and geometric normal start out equal; a test that needs them to differ overwrites
  // r.normal alone.
  r.normal[1] = r.geometric_normal[1] = 1;
  r.weight[0] = r.weight[1] = r.weight[2] = 1;
  r.current_index = r.exit_index = r.properties.refraction_index = 1;
  // This value returns as a bound in the tests below: corrected directions stay within 0.001 of
  // the surface, and a reflected ray starts with it as its min_distance.
  r.offset_epsilon = 0.001f;
  return r;
}

TEST(RayDirections, MirrorAndItsFixAboveTheSurface) {
  rt_shading_record r = hitAbove(1, -1, 0);
  float out[3];
  rt_mirror_direction(&r, out, 0);
  EXPECT_NEAR(out[0], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(out[1], std::sqrt(0.5f), 1e-6);
  // A shading normal tipped far enough mirrors a grazing ray below the
  // surface; the fix lays it back above.
  r = hitAbove(1, -0.1f, 0);
  // The tilt puts the ray behind the shading normal: the direction is about (0.995, -0.100), the
  // normal (0.447, 0.894) and their dot product +0.356. Mirroring then gives about (0.677,
  // -0.736), which points into the surface.
  setUnit(r.normal, 0.5f, 1, 0);
  rt_mirror_direction(&r, out, 0);
  ASSERT_LT(out[1], 0);
  rt_mirror_direction(&r, out, 1);
  EXPECT_GT(out[1], 0);
  // The corrected ray only just clears the surface, by less than offset_epsilon, and is still of
  // unit length.
  EXPECT_LT(out[1], 0.001f);
  EXPECT_NEAR(length(out), 1, 1e-6);
}

TEST(RayDirections, RefractionObeysSnellsLaw) {
  for (float degrees : {0.0f, 10.0f, 30.0f, 60.0f, 85.0f}) {
    const float a = degrees * 3.14159265f / 180;
    rt_shading_record r = hitAbove(std::sin(a), -std::cos(a), 0);
    // With inside = 0 this is the index of the medium being entered. At 30 degrees the sine drops
    // from 0.5 to 0.333, an angle of about 19.5 degrees.
    r.properties.refraction_index = 1.5f;
    float out[3] = {};
    ASSERT_EQ(rt_refraction_direction(&r, out), 0) << degrees;
    EXPECT_NEAR(length(out), 1, 1e-5);
    EXPECT_LT(out[1], 0) << degrees;                 // through the surface
    // Not strictly greater, because at 0 degrees the ray goes straight on and has no sideways
    // part.
    EXPECT_GE(out[0], 0) << degrees;                 // in the plane of incidence, onwards
    EXPECT_NEAR(out[2], 0, 1e-6);
    EXPECT_NEAR(1.5f * sineTo(out, r.normal), sineTo(r.direction, r.normal), 1e-5) << degrees;
  }
}

TEST(RayDirections, RefractionSentBackByTheShadingNormalCrossesTheSurface) {
  // Leaving a medium of 1.1 at a grazing angle, with a shading normal
  // tipped away from the geometric one.
  rt_shading_record r = hitAbove(1, -0.05f, 0);
  // The sine to this normal is about 0.909, and times 1.1 it stays just under 1, so the ray is
  // still refracted. Snell's law about this normal alone would give a y of about +0.35, back above
  // the surface, and the result has to be brought below it.
  setUnit(r.normal, -0.4f, 1, 0);
  // When leaving, the medium beyond is given by exit_index, which hitAbove set to 1.
  r.inside = 1;
  r.current_index = 1.1f;
  float out[3];
  ASSERT_EQ(rt_refraction_direction(&r, out), 0);
  EXPECT_LT(out[1], 0);
  EXPECT_GT(out[1], -0.001f);
  EXPECT_NEAR(length(out), 1, 1e-6);
}

TEST(RayBuilders, ReflectedRayLeavesTheHit) {
  rt_shading_record r = hitAbove(1, -1, 0);
  rt_object hit{};
  rt_object* self = &hit;
  r.object = self;
  r.face_index = 4;
  r.hit_point[0] = 2;
  r.weight[1] = 0.5f;
  r.reflection_depth = 2;
  // A limit on the parent that the new ray must not inherit; its max_distance is expected to be
  // 1e30 again.
  r.max_distance = 3;
  const float colour[3] = {0.5f, 0.5f, 1};
  const rt_shading_record ray = rt_reflected_ray(&r, colour, 1);
  EXPECT_FLOAT_EQ(ray.origin[0], 2);
  EXPECT_GT(ray.direction[1], 0);
  EXPECT_FLOAT_EQ(ray.weight[0], 0.5f);
  // The parent's weight times the colour, channel by channel: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(ray.weight[1], 0.25f);
  EXPECT_EQ(ray.reflection_depth, 3);
  EXPECT_EQ(ray.refraction_depth, 0);
  EXPECT_EQ(ray.origin_object, self);
  EXPECT_EQ(ray.origin_face, 4);
  // Taken from the parent's offset_epsilon, so that the new ray does not meet the surface it
  // starts on.
  EXPECT_FLOAT_EQ(ray.min_distance, 0.001f);
  EXPECT_FLOAT_EQ(ray.max_distance, 1e30f);
  EXPECT_EQ(r.reflection_depth, 2);  // the parent is not written
}

TEST(RayBuilders, LeavingBeyondTheCriticalAngleReflectsInTheSameMedium) {
  // Inside glass of 1.5 towards air: the critical angle is 41.8 degrees.
  rt_shading_record r = hitAbove(std::sin(1.05f), -std::cos(1.05f), 0);
  r.inside = 1;
  r.current_index = 1.5f;
  r.exit_index = 1.0f;
  r.properties.refraction_index = 1.5f;
  r.refraction_depth = 1;
  r.reflection_depth = 1;
  // Marker values: on total internal reflection the output has to be left as it was.
  float untouched[3] = {7, 7, 7};
  // The angle of 1.05 radians is about 60 degrees. Its sine of 0.867 times 1.5 is 1.30, more than
  // any refracted sine can be, so the return value is 1 instead of 0.
  EXPECT_EQ(rt_refraction_direction(&r, untouched), 1);
  EXPECT_EQ(untouched[0], 7);
  const float white[3] = {1, 1, 1};
  const rt_shading_record ray = rt_refracted_ray(&r, white);
  float mirror[3];
  rt_mirror_direction(&r, mirror, 1);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(ray.direction[k], mirror[k]);
  // Total reflection inside a refracted ray adds to both depths, so each goes from 1 to 2.
  EXPECT_EQ(ray.refraction_depth, 2);
  EXPECT_EQ(ray.reflection_depth, 2);
  // The ray has not crossed the surface, so it is still inside and both indices carry over
  // unchanged.
  EXPECT_EQ(ray.inside, 1);
  EXPECT_FLOAT_EQ(ray.current_index, 1.5f);
  EXPECT_FLOAT_EQ(ray.exit_index, 1.0f);
}

// Two slabs of glass in a row, z in [0, 1] and [2, 3]: a ray bends at all
// four surfaces, each time by Snell's law from the medium it travels in to
// the one beyond, and leaves parallel to the way it came.
TEST(RayBuilders, TwoGlassSlabsBendAtAllFourSurfaces) {
  Context ctx;
  ctx.c.traced_rays = 1;
  rt_material* glass = rt_new_material(ctx.get(), "glass");
  ASSERT_NE(glass, nullptr);
  glass->properties.refraction_index = 1.5f;
  // The slabs name no material of their own, so the hits get this one through the default.
  ctx.c.default_material = glass;
  for (int s = 0; s < 2; ++s) {
    rendertest::MeshInput slab = rendertest::cube();
    // Points are stored as flat x, y, z triples. Depth -1 to 1 is mapped to 0 to 1 and shifted by
    // 2 for the second slab. The tenfold width keeps the ray off the side walls: it drifts by at
    // most 0.63 per unit of depth, about 2.5 over the whole way.
    for (size_t i = 0; i < slab.points.size(); i += 3) {
      slab.points[i] *= 10;
      slab.points[i + 1] *= 10;
      slab.points[i + 2] = 2.0f * float(s) + (slab.points[i + 2] + 1) / 2;
    }
    rt_object* o = rendertest::buildObject(ctx.get(), s + 1, slab);
    ASSERT_NE(o, nullptr);
    // The ray meets the far face of each slab from within the glass, so both sides have to count
    // as hits.
    ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FLAGS, kBothSides, RT_END), 0);
  }
  rt_prepare_triangles(ctx.get());
  rt_shading_record ray{};
  ray.origin[2] = -1;
  setUnit(ray.direction, 0.6f, 0.2f, 1);
  const float initial[3] = {ray.direction[0], ray.direction[1], ray.direction[2]};
  ray.weight[0] = ray.weight[1] = ray.weight[2] = 1;
  ray.current_index = ray.exit_index = 1;
  ray.max_distance = 1e30f;
  // The ray starts in free space, so there is no face for it to have left.
  ray.origin_face = -1;
  // The index of the medium behind each surface in turn: glass, air, glass, air.
  const float beyond[4] = {1.5f, 1.0f, 1.5f, 1.0f};
  const float white[3] = {1, 1, 1};
  for (int surface = 0; surface < 4; ++surface) {
    ASSERT_EQ(rt_intersect_scene(&ray, ctx.c.objects, 0), 1) << surface;
    EXPECT_NEAR(ray.hit_point[2], float(surface), 1e-4) << surface;
    // rt_intersect_scene is called directly here, so the test itself turns the normals against the
    // ray. The geometric normal decides, and both are flipped together so that they stay on the
    // same side.
    if (dot(ray.direction, ray.geometric_normal) > 0)
      for (int k = 0; k < 3; ++k) ray.normal[k] = -ray.normal[k], ray.geometric_normal[k] = -ray.geometric_normal[k];
    // Must come before rt_refracted_ray, which needs the glass index in ray.properties to know
    // what it enters.
    rt_load_properties(&ray, ray.material);
    const float from = ray.current_index;
    const rt_shading_record next = rt_refracted_ray(&ray, white);
    EXPECT_FLOAT_EQ(next.current_index, beyond[surface]) << surface;
    EXPECT_EQ(next.inside, (surface + 1) % 2) << surface;
    EXPECT_NEAR(beyond[surface] * sineTo(next.direction, ray.normal), from * sineTo(ray.direction, ray.normal),
                1e-5)
        << surface;
    // Makes sure the ray really bends. In air the sine is about 0.535 and in glass 0.356, a change
    // of 0.18 at each surface.
    EXPECT_GT(std::fabs(sineTo(next.direction, ray.normal) - sineTo(ray.direction, ray.normal)), 0.05f) << surface;
    // The new ray brings its own origin, medium and depths, so the next round continues from this
    // surface.
    ray = next;
  }
  EXPECT_EQ(ray.refraction_depth, 4);
  // Both faces of a slab are parallel, so the bend on entry is undone on exit and the first
  // direction returns.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ray.direction[k], initial[k], 1e-5);
}

// ---- tracing and the environment ----

TEST(RayEnvironment, HitPointLiesOnTheEllipsoid) {
  rt_env env{};
  const float a = 2, b = 3, c = 0.5f;
  env.ellipsoid_centre[0] = 1, env.ellipsoid_centre[1] = -1, env.ellipsoid_centre[2] = 0.5f;
  // The equation x²/a² + y²/b² + z²/c² = 1 multiplied by a²b²c², which avoids the divisions. With
  // half axes 2, 3 and 0.5 the factors are 2.25, 1 and 36, and the right-hand side is 9.
  env.axis_factors[0] = b * b * c * c, env.axis_factors[1] = a * a * c * c, env.axis_factors[2] = a * a * b * b;
  env.squared_radius = a * a * b * b * c * c;
  struct Row {
    const char* name;
    float origin[3], direction[3];
    bool onEllipsoid;
  } rows[] = {
      {"from the centre", {1, -1, 0.5f}, {0.3f, 0.5f, -0.2f}, true},
      {"from inside off centre", {2, 0, 0.6f}, {-1, 0.1f, 0.05f}, true},
      {"from outside towards it", {10, -1, 0.5f}, {-1, 0.01f, 0}, true},
      {"along an axis", {1, -1, 0.5f}, {0, 0, 1}, true},
      {"from outside away from it", {10, -1, 0.5f}, {1, 0, 0}, false},
      {"no direction", {10, -1, 0.5f}, {0, 0, 0}, false},
  };
  for (const Row& row : rows) {
    rt_shading_record r{};
    for (int k = 0; k < 3; ++k) r.origin[k] = row.origin[k];
    // The row without a direction skips setUnit, which would divide by zero, and keeps the zeroed
    // direction.
    if (length(row.direction) > 0) setUnit(r.direction, row.direction[0], row.direction[1], row.direction[2]);
    rt_hit_environment(&r, &env);
    float e[3];
    for (int k = 0; k < 3; ++k) e[k] = r.hit_point[k] - env.ellipsoid_centre[k];
    const float value = env.axis_factors[0] * e[0] * e[0] + env.axis_factors[1] * e[1] * e[1] +
                        env.axis_factors[2] * e[2] * e[2];
    if (row.onEllipsoid) {
      EXPECT_NEAR(value / env.squared_radius, 1, 1e-4) << row.name;
      // A line through the ellipsoid crosses it twice, and from inside one crossing lies behind
      // the origin. The hit has to be one ahead of the ray.
      float ahead[3];
      for (int k = 0; k < 3; ++k) ahead[k] = r.hit_point[k] - r.origin[k];
      EXPECT_GT(dot(ahead, r.direction), 0) << row.name;
    } else {
      // Without a crossing ahead, the hit point falls back to one step along the direction, or to
      // the origin itself when the direction is zero.
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(r.hit_point[k], r.origin[k] + r.direction[k]) << row.name;
    }
  }
}

TEST(RayTrace, MissShowsTheEnvironment) {
  Context ctx;
  const float background[3] = {0.1f, 0.2f, 0.3f};
  rt_env* env = rendertest::buildEnv(ctx.get(), 1, background);
  ASSERT_NE(env, nullptr);
  env->background_alpha = 0.25f;
  rt_shading_record ray{};
  ray.direction[2] = 1;
  ray.max_distance = 1e30f;
  // A leftover alpha, to show that a miss without an environment clears all four channels.
  ray.result_colour[3] = 0.75f;
  EXPECT_EQ(rt_trace_ray(&ray), 0);  // no environment: nothing
  for (float v : ray.result_colour) EXPECT_EQ(v, 0);

  ray.environment = env;
  EXPECT_EQ(rt_trace_ray(&ray), 0);
  const float seen[4] = {0.1f, 0.2f, 0.3f, 0.25f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(ray.result_colour[k], seen[k]);

  // The environment's material: its colour where the ray leaves, the alpha
  // kept.  The environment's ellipsoid comes with its set-up.
  rt_material* sky = rt_new_material(ctx.get(), "sky");
  ASSERT_NE(sky, nullptr);
  sky->properties.colour[0] = 0.2f, sky->properties.colour[1] = 0.4f, sky->properties.colour[2] = 0.8f;
  ASSERT_EQ(rt_env_interface(env, RT_ENV_MATERIAL, "sky", RT_END), 0);
  ASSERT_EQ(rt_env_setup(env, nullptr), 0) << ctx.message();
  // Set again because the trace before wrote 0.25. The material supplies only the colour, so this
  // value has to survive, and background_alpha must not replace it.
  ray.result_colour[3] = 0.75f;
  ray.origin[0] = 100;  // the environment is looked up from its centre
  EXPECT_EQ(rt_trace_ray(&ray), 0);
  const float painted[4] = {0.2f, 0.4f, 0.8f, 0.75f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(ray.result_colour[k], painted[k]);
  EXPECT_EQ(ray.object, nullptr);
}

// A hit turns its normals to the ray and forgets the mirror vector of the
// hit before; its shading is the surface shading's own business.
TEST(RayTrace, HitFacesTheRay) {
  Context ctx;
  ctx.c.traced_rays = 1;
  rt_material* matte = rt_new_material(ctx.get(), "matte");
  ASSERT_NE(matte, nullptr);
  matte->properties.specular = 0;
  ctx.c.default_material = matte;
  rt_object* quad = rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad());
  ASSERT_NE(quad, nullptr);
  ASSERT_EQ(rt_object_interface(quad, RT_OBJECT_FLAGS, kBothSides, RT_END), 0);
  rt_prepare_triangles(ctx.get());
  // One ray comes from z = 1 downwards and one from z = -1 upwards. Both meet the quad at z = 0
  // after a distance of 1, so only the side differs.
  for (float dz : {-1.0f, 1.0f}) {
    rt_shading_record ray{};
    ray.context = ctx.get();
    ray.scene_objects = ctx.c.objects;
    ray.origin[0] = 0.3f, ray.origin[1] = 0.6f, ray.origin[2] = -dz;
    ray.direction[2] = dz;
    ray.max_distance = 1e30f;
    ray.origin_face = -1;
    // A leftover flag from an earlier hit, which the trace has to clear.
    ray.mirror_valid = 1;
    rt_trace_ray(&ray);
    EXPECT_EQ(ray.object, quad) << dz;
    EXPECT_EQ(ray.material, matte) << dz;
    EXPECT_FLOAT_EQ(ray.depth, 1) << dz;
    // The normal opposes the ray on either side: +1 for a ray going down, -1 for one going up.
    EXPECT_FLOAT_EQ(ray.geometric_normal[2], -dz) << dz;
    EXPECT_FLOAT_EQ(ray.normal[2], -dz) << dz;
    EXPECT_EQ(ray.mirror_valid, 0) << dz;
  }
}

TEST(RayTrace, SampleViewWithoutCameraIsGrey) {
  float colour[4] = {};
  EXPECT_EQ(rt_sample_view(nullptr, 0.5f, 0.5f, colour), 0);
  for (float v : colour) EXPECT_EQ(v, 0.5f);
  Context ctx;
  // Cleared so that the grey of the call with a null context cannot pass for the result of this
  // one.
  for (float& v : colour) v = 0;
  EXPECT_EQ(rt_sample_view(ctx.get(), 0.5f, 0.5f, colour), 0);
  for (float v : colour) EXPECT_EQ(v, 0.5f);
}

TEST(RayTrace, SampleViewSeesTheBackgroundPastTheObjects) {
  Context ctx;
  ctx.c.traced_rays = 1;
  const float eye[3] = {0.5f, 0.5f, 5}, target[3] = {0.5f, 0.5f, 0};
  ctx.c.camera = rendertest::buildCamera(ctx.get(), 1, eye, target, 20, 20);
  ASSERT_NE(ctx.c.camera, nullptr);
  ASSERT_EQ(rt_camera_setup(ctx.c.camera), 0) << ctx.message();
  const float background[3] = {0.3f, 0.6f, 0.9f};
  ctx.c.environment = rendertest::buildEnv(ctx.get(), 1, background);
  ASSERT_NE(ctx.c.environment, nullptr);
  ctx.c.environment->background_alpha = 1;
  // Puts real geometry in the middle of the view, so the background is reached by missing an
  // object and not because the scene is empty.
  ASSERT_NE(rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad()), nullptr);
  rt_prepare_triangles(ctx.get());
  float colour[4];
  EXPECT_EQ(rt_sample_view(ctx.get(), 0, 0, colour), 0);  // the corner misses the quad
  const float seen[4] = {0.3f, 0.6f, 0.9f, 1};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(colour[k], seen[k]);
}

}  // namespace
