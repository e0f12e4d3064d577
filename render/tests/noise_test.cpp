// Lattice noise: values at lattice points against the documented hash and
// gradients, continuity, the two-dimensional and fractal forms, far and
// broken coordinates, and the same values in every process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "kyrelrender/noise.h"

namespace {

// The gradients every picture depends on, as fixed for the first twelve.
constexpr float kFixedGradients[12] = {-1,       -0.445609, -0.252949, 0.963195, 0.436728,  -0.108354,
                                       0.0293431, 0.710201, 0.620569,  -0.859739, 0.205829, 0.554345};

// The permutation as documented: 0..4095 shuffled from the top down by the
// C standard's sample generator seeded with 0.
std::vector<int> documentedPermutation() {
  std::vector<int> p(4096);
  for (int i = 0; i < 4096; ++i) p[i] = i;
  uint32_t state = 0;
  for (int i = 4095; i >= 0; --i) {
    state = state * 1103515245u + 12345u;
    std::swap(p[i], p[((state >> 16) & 32767) % 4096]);
  }
  return p;
}

// The hash of the lattice corner at the integer point (x, y, z).
int latticeHash(const std::vector<int>& p, int x, int y, int z) {
  auto cell = [](int c) { return int(std::trunc(float(c) + 10000.0f)) & 4095; };
  return p[p[p[cell(x)] ^ cell(y)] ^ cell(z)] & 255;
}

TEST(RenderNoise, LatticePointsCarryTheirCornersGradient) {
  const std::vector<int> p = documentedPermutation();
  int checked = 0, checkedVector = 0;
  // Above and below the lattice's origin (-10000), where cells are negative.
  for (int x0 : {-40, -10100})
    for (int x = x0; x < x0 + 80; ++x)
      for (int y = 0; y < 20; ++y) {
        const int h = latticeHash(p, x, y, 0);
        if (h >= 12) continue;
        const float point[3] = {float(x), float(y), 0};
        EXPECT_EQ(rt_noise3(point), kFixedGradients[h]) << x << " " << y;
        ++checked;
        if (h + 8 >= 12) continue;
        float v[3];
        rt_vnoise3(v, point);
        EXPECT_EQ(v[0], kFixedGradients[h] / 2);
        EXPECT_EQ(v[1], kFixedGradients[h + 4] / 2);
        EXPECT_EQ(v[2], kFixedGradients[h + 8] / 2);
        ++checkedVector;
      }
  EXPECT_GT(checked, 0);
  EXPECT_GT(checkedVector, 0);
}

// The scalar noise is the first component of the vector noise, doubled and
// clamped.
TEST(RenderNoise, ScalarIsTheClampedDoubleOfTheVectorsFirstComponent) {
  std::mt19937 rng(123);
  std::uniform_real_distribution<float> coordinate(-50, 50);
  for (int i = 0; i < 2000; ++i) {
    const float point[3] = {coordinate(rng), coordinate(rng), coordinate(rng)};
    float v[3];
    rt_vnoise3(v, point);
    ASSERT_EQ(rt_noise3(point), std::fmin(1.0f, std::fmax(-1.0f, 2 * v[0])));
  }
}

// Near 10000 floats lie 2^-10 apart, so continuity shows as a second
// difference of order step^2 across a face; a jump would be of order 0.1.
TEST(RenderNoise, ContinuousAcrossCellFaces) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coordinate(-20, 20);
  std::uniform_int_distribution<int> face(-20, 20);
  float worst = 0;
  for (int i = 0; i < 500; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      float point[3] = {coordinate(rng), coordinate(rng), coordinate(rng)};
      point[axis] = float(face(rng));
      float before[3] = {point[0], point[1], point[2]}, after[3] = {point[0], point[1], point[2]};
      before[axis] = std::nextafter(point[axis], -1e9f);
      after[axis] = std::nextafter(point[axis], 1e9f);
      const float second = rt_noise3(after) - 2 * rt_noise3(point) + rt_noise3(before);
      worst = std::fmax(worst, std::fabs(second));
    }
  }
  EXPECT_LT(worst, 1e-4f);
}

TEST(RenderNoise, TwoDimensionalFormsAreTheSlicesAtZ0) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> coordinate(-30, 30);
  for (int i = 0; i < 500; ++i) {
    const float x = coordinate(rng), y = coordinate(rng), point[3] = {x, y, 0};
    ASSERT_EQ(rt_noise2(x, y), rt_noise3(point));
    float v[3];
    rt_vnoise3(v, point);
    const rt_noise_pair pair = rt_vnoise2(x, y);
    ASSERT_EQ(pair.x, v[0]);
    ASSERT_EQ(pair.y, v[1]);
    ASSERT_EQ(rt_fractal2(x, y, 3), rt_fractal3(point, 3));
  }
}

TEST(RenderNoise, FractalSumsOverOctaves) {
  const float point[3] = {1.3f, -2.7f, 0.45f};
  EXPECT_EQ(rt_fractal3(point, 0), 0);
  EXPECT_EQ(rt_fractal3(point, -5), 0);
  EXPECT_EQ(rt_fractal3(point, 1), rt_noise3(point));
  const float doubled[3] = {2 * point[0], 2 * point[1], 2 * point[2]};
  EXPECT_EQ(rt_fractal3(point, 2), rt_noise3(point) + rt_noise3(doubled) / 2);
  // A count no render could finish stops where the terms stop counting.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rt_fractal3(point, 1000000000), rt_fractal3(point, RT_NOISE_MAX_OCTAVES));
  EXPECT_EQ(rt_fractal2(point[0], point[1], 1000000000), rt_fractal2(point[0], point[1], RT_NOISE_MAX_OCTAVES));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Far coordinates keep the low twelve bits of their cell and their
// fraction: they give the value of the point reduced modulo 4096.
TEST(RenderNoise, FarPointsRepeatTheirReducedPoint) {
  const float y = 0.375f, z = -1.25f;
  for (float far : {1e9f, -1e9f, 5000000.5f, -5000000.5f, 3e20f, -3.4e38f, 2147483648.0f}) {
    const float shifted = far + 10000.0f;
    const float near = float(std::fmod(double(shifted), 4096.0)) - 10000.0f;
    ASSERT_EQ(near + 10000.0f, float(std::fmod(double(shifted), 4096.0))) << far;
    const float a[3] = {far, y, z}, b[3] = {near, y, z};
    EXPECT_EQ(rt_noise3(a), rt_noise3(b)) << far;
    EXPECT_TRUE(std::isfinite(rt_fractal3(a, 6))) << far;
  }
  // Below the lattice's origin the fraction is negative and the pattern
  // repeats every 4096 cells on that side.
  const float below[3] = {-10005.25f, y, z}, further[3] = {-10005.25f - 4096, y, z};
  EXPECT_EQ(rt_noise3(below), rt_noise3(further));
}

TEST(RenderNoise, BrokenCoordinatesCountAsZero) {
  const float zero[3] = {0, 2.5f, 0.5f};
  for (float broken : {NAN, INFINITY, -INFINITY}) {
    const float point[3] = {broken, 2.5f, 0.5f};
    EXPECT_EQ(rt_noise3(point), rt_noise3(zero));
    float v[3], w[3];
    EXPECT_EQ(rt_vnoise3(v, point), v);
    rt_vnoise3(w, zero);
    EXPECT_EQ(v[2], w[2]);
    EXPECT_TRUE(std::isfinite(rt_fractal3(point, 8)));
  }
}

TEST(RenderNoise, FiniteAndBoundedEverywhere) {
  std::mt19937 rng(90);
  std::uniform_real_distribution<float> exponent(-3, 12), unit(-1, 1);
  auto coordinate = [&] { return unit(rng) * std::pow(10.0f, exponent(rng)); };
  for (int i = 0; i < 1000000; ++i) {
    const float point[3] = {coordinate(), coordinate(), coordinate()};
    const float n = rt_noise3(point);
    ASSERT_TRUE(n >= -1 && n <= 1) << point[0] << " " << point[1] << " " << point[2];
  }
  for (int i = 0; i < 10000; ++i) {
    const float point[3] = {coordinate(), coordinate(), coordinate()};
    float v[3];
    rt_vnoise3(v, point);
    ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
    ASSERT_TRUE(std::isfinite(rt_fractal3(point, 12)));
  }
}

// Values sampled with the table built afresh, after the process's own rand()
// sequence was used: a child process and this one agree, and the library
// neither reads nor reseeds that sequence.
std::vector<float> freshSamples() {
  rt_noise_release();
  std::vector<float> out;
  for (int i = 0; i < 64; ++i) {
    const float point[3] = {i * 0.37f - 11, i * 1.91f, -i * 0.23f};
    float v[3];
    out.push_back(rt_noise3(point));
    rt_vnoise3(v, point);
    out.insert(out.end(), v, v + 3);
  }
  return out;
}

TEST(RenderNoise, EveryProcessBuildsTheSameTable) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    srand(4242);
    for (int i = 0; i < 100; ++i) (void)rand();
    const std::vector<float> values = freshSamples();
    const auto bytes = ssize_t(values.size() * sizeof(float));
    _exit(write(fds[1], values.data(), size_t(bytes)) == bytes ? 0 : 1);
  }
  close(fds[1]);
  srand(77);
  const int first = rand();
  srand(77);
  const std::vector<float> mine = freshSamples();
  EXPECT_EQ(rand(), first);
  std::vector<float> theirs(mine.size());
  size_t got = 0;
  for (ssize_t n; got < theirs.size() * sizeof(float) &&
                  (n = read(fds[0], reinterpret_cast<char*>(theirs.data()) + got, theirs.size() * sizeof(float) - got)) > 0;)
    got += size_t(n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, theirs.size() * sizeof(float));
  EXPECT_EQ(theirs, mine);
}

}  // namespace
