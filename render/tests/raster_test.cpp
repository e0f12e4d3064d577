/*
 * Drives polygon clipping, face set-up, row stepping and the render driver, and checks what each
 * leaves behind. The clip tests work on bare corner lists; the others need a context whose current
 * camera is set up and has its row buckets sized, which rasterCamera does in that order. Set-up
 * files polygons into the buckets, filed reads them back, and rt_scan_rows walks them and hands
 * each span to a callback. The sample test compares those spans with a separate double-precision
 * projection, inside test and plane intersection built from the same camera constants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kyrelrender/camera.h"
#include "kyrelrender/driver.h"
#include "kyrelrender/raster.h"
#include "render_fixture.h"

namespace {

using rendertest::Context;

// A checked camera with its row buckets sized to the sample raster.
rt_camera* rasterCamera(rt_context* context, bool parallel, int w, int h) {
  // The eye stands 10 units up the z axis and looks back at the origin, so a face near the origin
  // that faces +z is seen from its front.
  const float eye[3] = {0, 0, 10}, target[3] = {0, 0, 0};
  rt_camera* c = rendertest::buildCamera(context, 1, eye, target, w, h);
  if (!c) return nullptr;
  // The window is changed before rt_camera_setup runs, so the scales and offsets that the tests
  // read afterwards already belong to the parallel projection.
  if (parallel && rt_camera_interface(c, RT_CAMERA_PROJECTION, int(RT_PARALLEL), RT_CAMERA_WINDOW, -2.0, 2.0, -2.0,
                                      2.0, RT_END) != 0)
    return nullptr;
  if (rt_camera_setup(c) != 0) return nullptr;
  // One bucket per sample row, not per pixel row: a subregion 16 rows high at an oversampling of 3
  // would need 48.
  if (rt_row_buckets_reset(&c->row_buckets, c->subregion_height * c->oversampling) != 0) return nullptr;
  // rt_add_object_polygons and rt_render receive only the context, so they reach this camera and
  // its buckets through it.
  context->camera = c;
  return c;
}

// Walks the buckets from row 0 down and each bucket along its links. The pointers are borrowed
// from the buckets, so they must not be used after a reset.
std::vector<rt_polygon*> filed(const rt_camera* c) {
  std::vector<rt_polygon*> all;
  for (int i = 0; i < c->row_buckets.count; ++i)
    for (rt_polygon* p = c->row_buckets.buckets[i]; p; p = p->bucket_link) all.push_back(p);
  return all;
}

// Each point fills slots 0 to 2 of a corner. The other slots stay zero, and only the point bit is
// set in the mask, so a test that wants more components has to add both.
rt_corner_list cornerList(std::initializer_list<std::array<float, 3>> xyz) {
  rt_corner_list list{};
  list.mask = RT_CORNER_POINT;
  for (const auto& p : xyz) {
    float* c = list.corners[list.count++];
    c[0] = p[0];
    c[1] = p[1];
    c[2] = p[2];
  }
  return list;
}

// A result of 1 means the polygon was dropped and its list left untouched, so count is then the
// input's count. A result of 0 means something remains, cut or not.
struct ClipCase {
  const char* name;
  bool perspective;
  rt_corner_list list;
  int result;
  int count;  // corners after the clip
};

// Frustum: slopes or bounds -1 .. 1 on both axes, near 1.
TEST(RasterClip, Table) {
  // In across_near one corner lies before the near plane and both its edges are cut, giving 3 - 1
  // + 2 = 4 corners. In parallel_across_corner the remaining outline is (0,0), (1,1), (0.6,1),
  // (0,0.5), so the expected five corners include one that adds nothing to the shape.
  const ClipCase cases[] = {
      {"inside", true, cornerList({{0, 0, 2}, {0.5f, 0, 2}, {0, 0.5f, 3}}), 0, 3},
      {"left_of_frustum", true, cornerList({{-5, 0, 2}, {-4, 1, 2}, {-3, 0, 2.5f}}), 1, 3},
      {"across_near", true, cornerList({{0, 0, 0.5f}, {0.5f, 0, 3}, {0, 0.5f, 3}}), 0, 4},
      {"behind_near", true, cornerList({{0, 0, 0.5f}, {0.1f, 0, 0.2f}, {0, 0.1f, -1}}), 1, 3},
      {"parallel_across_right", false, cornerList({{0, 0, 2}, {3, 0, 2}, {0, 0.5f, 2}}), 0, 4},
      {"parallel_across_corner", false, cornerList({{0, 0, 2}, {3, 3, 2}, {0, 0.5f, 2}}), 0, 5},
  };
  for (const ClipCase& k : cases) {
    SCOPED_TRACE(k.name);
    // The clip rewrites its list in place, so it gets a copy and the table's list stays available
    // for the comparison of dropped polygons.
    rt_corner_list list = k.list;
    const int result = k.perspective ? rt_clip_perspective(&list, -1, 1, -1, 1, 1)
                                     : rt_clip_parallel(&list, -1, 1, -1, 1, 1);
    EXPECT_EQ(result, k.result);
    ASSERT_EQ(list.count, k.count);
    if (result == 1) {
      // Dropped by the count test: the list is as it came.
      for (int i = 0; i < list.count; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(list.corners[i][j], k.list.corners[i][j]);
      continue;
    }
    int onNear = 0;
    for (int i = 0; i < list.count; ++i) {
      const float* c = list.corners[i];
      // Perspective bounds are slopes, so the limit on x and y grows with the corner's depth: at z
      // = 3 a corner may reach 3. Parallel bounds are plain coordinates, so the limit stays 1.
      const float z = k.perspective ? c[2] : 1.0f;
      EXPECT_GE(c[2], 1.0f);
      EXPECT_LE(std::fabs(c[0]), z * (1 + 1e-6f));
      EXPECT_LE(std::fabs(c[1]), z * (1 + 1e-6f));
      // The comparison is exact on purpose: a cut corner has to be given the plane's depth itself,
      // not a value that rounds close to it.
      if (c[2] == 1.0f) ++onNear;
    }
    // The corner at z = 0.5 is replaced by the cuts of its two edges, here (0.1, 0, 1) and (0,
    // 0.1, 1), hence two corners on the plane.
    if (std::string(k.name) == "across_near") {
      EXPECT_EQ(onNear, 2);
    }
  }
}

// Interpolated components of the clip: a corner on the near plane carries the
// point of its edge at that depth.
TEST(RasterClip, InterpolatesEveryMaskedComponent) {
  rt_corner_list list = cornerList({{0, 0, 0}, {0, 0, 4}, {1, 1, 4}});
  list.mask = RT_CORNER_POINT | RT_CORNER_UVS;
  // Because u is linear in z at the corners, it must remain so at the cuts. The edge from z = 0 to
  // z = 4 meets the near plane a quarter of the way along, where u goes from 0 to 40 and so must
  // be 10.
  for (int i = 0; i < 3; ++i) list.corners[i][9] = list.corners[i][2] * 10;  // u = 10 z
  ASSERT_EQ(rt_clip_perspective(&list, -1, 1, -1, 1, 1), 0);
  for (int i = 0; i < list.count; ++i) EXPECT_NEAR(list.corners[i][9], list.corners[i][2] * 10, 1e-4);
}

// Faces of 2 and 11 corners file nothing but still count in the face index;
// the face numbering of every record is done before the material lookup.
TEST(RasterSetup, FaceIndexAndMaterialFallback) {
  Context ctx;
  rt_material fallback{};
  ctx.c.default_material = &fallback;
  ASSERT_NE(rasterCamera(ctx.get(), false, 32, 32), nullptr);
  std::vector<float> points;
  for (int i = 0; i < 11; ++i) {
    const double a = 2 * M_PI * i / 11;
    points.insert(points.end(), {float(std::cos(a)), float(std::sin(a)), 0});
  }
  // Counted faces are stored as a corner count followed by that many point indices, so the three
  // faces here have the indices 0, 1 and 2 and only the last has a usable number of corners.
  std::vector<int> faces = {2, 0, 1, 11};
  for (int i = 0; i < 11; ++i) faces.push_back(i);
  faces.insert(faces.end(), {3, 0, 1, 2});
  rt_object* o = rt_get_object(ctx.get(), 1);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_POINTS, 11, RT_OBJECT_N_FACES, 3, RT_OBJECT_FACE_TYPE,
                                int(RT_FACES_COUNTED), RT_OBJET_POINTS, points.data(), RT_OBJECT_FACES, faces.data(),
                                RT_OBJECT_FLAGS, 3, RT_END),
            0)
      << ctx.message();
  ASSERT_EQ(rt_add_object_polygons(ctx.get(), o), 0) << ctx.message();
  const auto all = filed(ctx.c.camera);
  ASSERT_EQ(all.size(), 1u);
  // The index is 2 and not 0: a face that files nothing still uses up its number.
  EXPECT_EQ(all[0]->face_index, 2);
  EXPECT_EQ(all[0]->corner_count, 3);
  EXPECT_EQ(all[0]->material, &fallback);
  EXPECT_EQ(all[0]->object, o);
}

// Side culling: a face turned away is dropped unless its sides allow it or
// rays are traced.
TEST(RasterSetup, SideTest) {
  // The rows show the two side bits at work: 2 draws a face seen from its front, 1 a face seen
  // from its back. With ray tracing on, a turned face is kept although its flags would drop it.
  struct Row {
    const char* name;
    int flags;
    unsigned rayTracing;
    bool turned;
    size_t polygons;
  } rows[] = {
      {"front_seen", 2, 0, false, 1}, {"back_dropped", 2, 0, true, 0}, {"back_drawn", 1, 0, true, 1},
      {"traced_keeps", 2, 1, true, 1}, {"front_not_drawn", 1, 0, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Context ctx;
    rt_camera* c = rasterCamera(ctx.get(), false, 16, 16);
    ASSERT_NE(c, nullptr);
    ctx.c.render_settings_1_2[RT_SETTING_RAY_TRACING] = r.rayTracing;
    rendertest::MeshInput quad = rendertest::unitQuad();
    // Exchanging corners 1 and 3 turns the order 0, 1, 2, 3 into 0, 3, 2, 1, which keeps the
    // outline and reverses the winding, so the quad shows the camera its back.
    if (r.turned) std::swap(quad.quads[1], quad.quads[3]);
    rt_object* o = rendertest::buildObject(ctx.get(), 1, quad);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FLAGS, r.flags, RT_END), 0);
    ASSERT_EQ(rt_add_object_polygons(ctx.get(), o), 0);
    EXPECT_EQ(filed(c).size(), r.polygons);
  }
}

// A triangle whose top corner lies in the last half row of the buffer
// handed to the set-up files in the last bucket and covers no sample.
TEST(RasterSetup, TopBelowLastRowFilesInLastBucket) {
  Context ctx;
  rt_camera* c = rasterCamera(ctx.get(), true, 16, 16);
  ASSERT_NE(c, nullptr);
  const int h = 8;  // a buffer of 8 rows inside the camera's 16
  // In parallel projection a row is y_scale * y + y_offset, with no division by depth. This
  // inverts it, so that corners can be placed at chosen rows; worldX does the same for columns.
  auto worldY = [&](float row) { return (row - c->y_offset) / c->y_scale; };
  auto worldX = [&](float col) { return (col - c->x_offset) / c->x_scale; };
  rt_corner_list list{};
  list.mask = RT_CORNER_POINT;
  list.count = 3;
  // The corners lie at rows 7.7, 7.7 and 7.9, below the centre of row 7 at 7.5 and above the end
  // of the buffer at 8, so no sample centre of the buffer can be covered.
  const float rows[3] = {h - 0.3f, h - 0.3f, h - 0.1f}, cols[3] = {2, 10, 6};
  for (int i = 0; i < 3; ++i) {
    list.corners[i][3] = worldX(cols[i]);
    list.corners[i][4] = worldY(rows[i]);
    list.corners[i][5] = 0;
  }
  // The projection step is called directly, without clipping, and with a height of 8 that differs
  // from the 16 rows the camera's buckets were sized for.
  ASSERT_EQ(rt_project_polygon(ctx.get(), nullptr, nullptr, 0, &list, nullptr, 16, h, 3), 0);
  const auto all = filed(c);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(c->row_buckets.buckets[h - 1], all[0]);
  // The first sample centre below 7.7 is 8.5, which is row 8, while the last one above the edge's
  // end is 7.5, row 7. A first row past the end row marks an empty edge, yet the bucket index must
  // still be held to 7 to stay inside the buffer.
  EXPECT_EQ(all[0]->first_row, h);
  EXPECT_EQ(all[0]->left_end_row, h - 1);
  int spans = 0;
  ASSERT_EQ(rt_scan_rows(
                ctx.get(), c, h,
                [](void* data, rt_polygon*, int, const float*, const float*) {
                  ++*static_cast<int*>(data);
                  return 0;
                },
                &spans),
            0);
  EXPECT_EQ(spans, 0);
}

// One covered sample and the world point recovered for it from the span's stepped values.
struct Sample {
  int col, row;
  float world[3];
};

// The callback gets a row and two edges but no raster width, so the width travels with the results
// through the data pointer.
struct Collected {
  int width;
  std::vector<Sample> samples;
};

// Turns one span into samples: the column range first, then the values at the first column and
// their step per column. The range is inclusive, so last < first means that no sample centre lies
// between the edges. Returning 0 lets the scan go on.
int collectSpan(void* data, rt_polygon* p, int row, const float* l, const float* r) {
  auto* out = static_cast<Collected*>(data);
  int first = 0, last = -1;
  rt_span_columns(l, r, out->width, &first, &last);
  if (last < first) return 0;
  float values[RT_CORNER_FLOATS] = {}, steps[RT_CORNER_FLOATS] = {};
  rt_span_setup(l, r, values, steps, first, p->mask);
  for (int col = first; col <= last; ++col) {
    // Slots 2 to 5 are stepped linearly along the row, but the world point is not linear on the
    // screen. It is the quotient by slot 2, so the division has to be done at each sample and not
    // once per span.
    out->samples.push_back({col, row, {values[3] / values[2], values[4] / values[2], values[5] / values[2]}});
    for (int k = 1; k < RT_CORNER_FLOATS; ++k) values[k] += steps[k];
  }
  return 0;
}

// The samples the row stepping hands out are those whose centres lie inside
// the projected polygon, and the perspective-divided components give back
// the world point where the sample's ray meets the polygon's plane.
TEST(RasterScan, ConvexPolygonsAgainstDirectTest) {
  Context ctx;
  rt_camera* c = rasterCamera(ctx.get(), false, 48, 40);
  ASSERT_NE(c, nullptr);
  const int w = c->subregion_width, h = c->subregion_height;
  // The fixed seed makes a failing trial number mean the same polygon on the next run.
  std::mt19937 rng(96);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    // Gives 3 to 10 corners in turn, staying below the 11 at which a face files nothing.
    const int n = 3 + trial % 8;
    // A plane through a random centre, tilted at most about 70 degrees from
    // facing the camera.
    double centre[3] = {u(rng), u(rng), u(rng)};
    double normal[3] = {0.9 * u(rng), 0.9 * u(rng), 1};
    const double nl = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + 1);
    for (double& v : normal) v /= nl;
    // This vector is perpendicular to the normal. Its length cannot be zero because the normal's z
    // component is positive, so the division below it holds; the cross product then completes an
    // orthonormal frame in the plane.
    double t1[3] = {normal[2], 0, -normal[0]};
    const double t1l = std::hypot(t1[0], t1[2]);
    for (double& v : t1) v /= t1l;
    const double t2[3] = {normal[1] * t1[2] - normal[2] * t1[1], normal[2] * t1[0] - normal[0] * t1[2],
                          normal[0] * t1[1] - normal[1] * t1[0]};
    std::vector<double> angles(static_cast<size_t>(n));
    for (double& a : angles) a = M_PI * (u(rng) + 1);
    // Points taken in angular order around an ellipse form a convex polygon, which the half-plane
    // test in classify relies on.
    std::sort(angles.begin(), angles.end());
    const double rx = 1 + u(rng) * 0.5, ry = 1 + u(rng) * 0.5;
    std::vector<float> points;
    for (int i = 0; i < n; ++i) {
      const int j = trial % 2 ? n - 1 - i : i;  // both windings
      const double a = std::cos(angles[size_t(j)]) * rx, b = std::sin(angles[size_t(j)]) * ry;
      for (int k = 0; k < 3; ++k) points.push_back(float(centre[k] + a * t1[k] + b * t2[k]));
    }
    std::vector<int32_t> idx(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) idx[size_t(i)] = i;
    // Empties the buckets, as otherwise the polygons of earlier trials would be scanned again and
    // their samples counted for this one.
    ASSERT_EQ(rt_row_buckets_reset(&c->row_buckets, h), 0);
    ASSERT_EQ(rt_add_face(ctx.get(), nullptr, nullptr, 0, n, idx.data(), points.data(), nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, 3),
              0);
    Collected got{w, {}};
    ASSERT_EQ(rt_scan_rows(ctx.get(), c, h, collectSpan, &got), 0);

    // The direct test, in double, from the camera's own constants.
    std::vector<std::pair<double, double>> proj;
    // Repeats the camera's mapping in double: subtract the eye, rotate into camera axes, divide by
    // depth, then scale and shift. The points stay within 2.5 units of the origin in z while the
    // eye is at 10, so the depth is positive.
    for (int i = 0; i < n; ++i) {
      double cam[3] = {};
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) cam[r] += (points[size_t(3 * i + k)] - c->eye[k]) * c->rotation[3 * r + k];
      proj.emplace_back(c->x_scale * cam[0] / cam[2] + c->x_offset, c->y_scale * cam[1] / cam[2] + c->y_offset);
    }
    // Twice the signed area on the screen. Only its sign is used, so that both windings pass the
    // same inside test.
    double area = 0;
    for (int i = 0; i < n; ++i) {
      const auto& a = proj[size_t(i)];
      const auto& b = proj[size_t((i + 1) % n)];
      area += a.first * b.second - b.first * a.second;
    }
    auto classify = [&](double x, double y) {  // 1 inside, 0 outside, -1 too near an edge
      bool inside = true;
      for (int i = 0; i < n; ++i) {
        const auto& a = proj[size_t(i)];
        const auto& b = proj[size_t((i + 1) % n)];
        const double ex = b.first - a.first, ey = b.second - a.second;
        const double cross = (ex * (y - a.second) - ey * (x - a.first)) * (area > 0 ? 1 : -1);
        const double len = std::hypot(ex, ey);
        // The cross product divided by the edge length is the distance to the edge's line, so
        // samples within 0.0001 of a line are left undecided, since float and double may disagree
        // there.
        if (std::fabs(cross) < 1e-4 * len) return -1;
        if (cross < 0) inside = false;
      }
      return inside ? 1 : 0;
    };
    std::set<std::pair<int, int>> handed;
    for (const Sample& s : got.samples) {
      // A second insertion of the same column and row fails, which catches a sample given out by
      // two spans.
      EXPECT_TRUE(handed.insert({s.col, s.row}).second) << "sample handed twice";
      const int cls = classify(s.col + 0.5, s.row + 0.5);
      EXPECT_NE(cls, 0) << "outside sample " << s.col << "," << s.row;
      // The ray through the sample centre meets the plane at the world point.
      const double dirCam[3] = {(s.col + 0.5 - c->x_offset) / c->x_scale, (s.row + 0.5 - c->y_offset) / c->y_scale,
                                1};
      // Multiplying by the transposed rotation brings the direction from camera axes back to world
      // axes.
      double dir[3] = {};
      for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r) dir[k] += c->rotation[3 * r + k] * dirCam[r];
      double num = 0, den = 0;
      for (int k = 0; k < 3; ++k) {
        num += (centre[k] - c->eye[k]) * normal[k];
        den += dir[k] * normal[k];
      }
      // Solves for where the ray from the eye meets the plane through centre: the eye's distance
      // to the plane along the normal, divided by the direction's share along it.
      const double t = num / den;
      double err = 0, size = 0;
      for (int k = 0; k < 3; ++k) {
        const double expect = c->eye[k] + t * dir[k];
        err = std::max(err, std::fabs(s.world[k] - expect));
        size = std::max(size, std::fabs(expect));
      }
      EXPECT_LE(err, 1e-4 * std::max(size, 1.0)) << s.col << "," << s.row;
    }
    // The loop above shows that no outside sample was handed out; this one shows that no clearly
    // inside sample was left out. Both are needed for the two sets to agree.
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col)
        if (classify(col + 0.5, row + 0.5) == 1) {
          EXPECT_TRUE(handed.count({col, row})) << "missed sample " << col << "," << row;
        }
  }
}

// The row stepping stops at the context's abort and when a span asks to.
TEST(RasterScan, StopsOnAbortAndOnRequest) {
  Context ctx;
  rt_camera* c = rasterCamera(ctx.get(), false, 16, 16);
  ASSERT_NE(c, nullptr);
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::groundPlane(1, 0));
  ASSERT_NE(o, nullptr);
  const float eye[3] = {0, 5, 5}, target[3] = {0, 0, 0};
  // Moving the eye makes the earlier set-up stale, so rt_camera_setup has to run again before
  // faces are added. The raster size is unchanged and the buckets keep their size.
  ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_EYE, eye, RT_CAMERA_TARGET, target, RT_END), 0);
  ASSERT_EQ(rt_camera_setup(c), 0);
  ASSERT_EQ(rt_add_object_polygons(ctx.get(), o), 0);
  ASSERT_EQ(filed(c).size(), 1u);
  auto count = [](void* data, rt_polygon*, int, const float*, const float*) {
    // Asks to stop at the second span. The scan then returns 0 with a count of 2, so a requested
    // stop is not reported as an error.
    return ++*static_cast<int*>(data) >= 2 ? 1 : 0;
  };
  int spans = 0;
  EXPECT_EQ(rt_scan_rows(ctx.get(), c, c->row_buckets.count, count, &spans), 0);
  EXPECT_EQ(spans, 2);
  // With abort set beforehand the callback is not reached at all, and the scan still returns 0.
  ctx.c.abort = 1;
  spans = 0;
  EXPECT_EQ(rt_scan_rows(ctx.get(), c, c->row_buckets.count, count, &spans), 0);
  EXPECT_EQ(spans, 0);
}

// Filing by the driver: excluded objects and render flags without a drawn
// side add nothing; an object whose material token named no material draws
// with the context's default.
TEST(RasterDriver, FilesVisibleObjectsOnly) {
  // Flag value 4 contains neither side bit 1 nor 2, so it files nothing, just as 0 does.
  struct Row {
    const char* name;
    int flags;
    int excluded;
    size_t polygons;
  } rows[] = {{"flags_0", 0, 0, 0}, {"flags_4", 4, 0, 0}, {"excluded", 2, 1, 0}, {"front", 2, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Context ctx;
    rt_material fallback{};
    ctx.c.default_material = &fallback;
    rt_camera* c = rasterCamera(ctx.get(), false, 16, 16);
    ASSERT_NE(c, nullptr);
    rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad());
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FLAGS, r.flags, RT_OBJECT_MATERIAL, "NoSuchMaterial", RT_END), 0);
    // A name that matches no material leaves the pointer null without failing the call. The
    // default is therefore picked when the polygons are filed, not when the object is described.
    ASSERT_EQ(o->material, nullptr);
    o->excluded = r.excluded;
    ASSERT_EQ(rt_render_file_polygons(ctx.get()), 0);
    const auto all = filed(c);
    ASSERT_EQ(all.size(), r.polygons);
    for (rt_polygon* p : all) EXPECT_EQ(p->material, &fallback);
  }
}

// The driver's own paths: a deferred mode keeps one sample per pixel; an
// aborted context and a missing camera answer -1; the polygons are freed on
// every path, also when the buckets or a polygon cannot be allocated.
TEST(RasterDriver, RenderPaths) {
  for (long refuse : {1L, 2L, 3L, 4L, 5L}) {
    SCOPED_TRACE(refuse);
    rendertest::CountingMemory memory;
    {
      // The inner block destroys the context before the live count is read, so that count covers
      // what rt_render and the fixture left behind after teardown.
      Context ctx;
      rt_camera* c = rasterCamera(ctx.get(), false, 16, 16);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_RENDER_MODE, 1, RT_CAMERA_OVERSAMPLING, 3, RT_END), 0);
      ASSERT_NE(rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad()), nullptr);
      // Refusals are armed only once camera and object exist, so the number counts allocations
      // from the start of rt_render; each round fails at a later one.
      memory.refuseFrom(refuse);
      EXPECT_EQ(rt_render(ctx.get()), -1);
      memory.refuseFrom(0);
      // The mode drops the oversampling from 3 to 1, and this holds even when the render fails for
      // lack of memory.
      EXPECT_EQ(c->oversampling, 1);
      EXPECT_EQ(c->row_buckets.count, 0);
      EXPECT_NE(std::strstr(ctx.message(), "out of memory"), nullptr) << ctx.message();
    }
    EXPECT_EQ(memory.live(), 0);
  }
  Context ctx;
  EXPECT_EQ(rt_render(ctx.get()), -1);
  EXPECT_STREQ(ctx.message(), "rt_render: no current camera");
  rt_camera* c = rasterCamera(ctx.get(), false, 16, 16);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad()), nullptr);
  ctx.c.abort = 1;
  // Cleared because the failed call above left its text there; an empty message afterwards then
  // shows that the aborted render wrote none.
  ctx.c.message[0] = 0;
  EXPECT_EQ(rt_render(ctx.get()), -1);
  EXPECT_STREQ(ctx.message(), "");  // no pass ran
  // rasterCamera had sized these buckets, so a count of 0 shows that the aborted path released
  // them too.
  EXPECT_EQ(c->row_buckets.count, 0);
}

}  // namespace
