// The writer's tests share one fixture: every test starts from the state of
// a fresh process (options at their initial values, nothing open, no gap)
// with the header's clock fixed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sgtest {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The header line written for the fixed clock.
extern const char* const kHeader21;
extern const char* const kHeader20;

// A whole scene: product "p" around body.
std::string WriteScene(const std::function<void()>& body);
// The text inside part "q" (written around inside), each line stripped of
// the two tabs of its depth.
std::string PartText(const std::function<void()>& inside);
// One sub-part of type in part "q", filled by data.
std::string SubPartText(int type, const std::function<void()>& data);
// What the writer printed on the standard error stream during work.
std::string ErrorsOf(const std::function<void()>& work);

std::string ReadFile(const std::string& path);
// Compares text with tests/data/<name>; SGBRIDGE_UPDATE_GOLDEN=1 rewrites
// the file instead (to be reviewed before it is committed).
void ExpectGolden(const std::string& text, const std::string& name);

}  // namespace sgtest
