/*
 * Puts the writer into a known state around each test and turns scene-building callbacks into text
 * that tests can compare. WriteScene opens a scene and product, runs the callback, copies the
 * finished text and releases the scene; PartText wraps that in a part and SubPartText adds a
 * sub-part. The writer's state is global, so only one scene can be open at a time and these
 * helpers must not be nested. ErrorsOf and ExpectGolden work on their own.
 */
#include "writer_fixture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "write/memory.h"
#include "named_scene_text.h"
#include "sgbridge/writer.h"
#include "write/writer_state.h"

namespace sgtest {
namespace {

// The month counts from 0 and the weekday from Sunday, so 11 and 6 give the "Sat Dec" of the
// header constants below; the two must change together.
bool fixedClock(struct tm* out) {
  *out = {};
  out->tm_year = 2026 - 1900;
  out->tm_mon = 11;
  out->tm_mday = 5;
  out->tm_wday = 6;
  out->tm_hour = 9;
  out->tm_min = 7;
  out->tm_sec = 3;
  return true;
}

}  // namespace

const char* const kHeader21 =
    "#Inventor V2.1 ascii\n#@(#)HVQ Translator Interface 0.72 created Sat Dec  5 09:07:03 2026\n\n\n";
const char* const kHeader20 =
    "#Inventor V2.0 ascii\n#@(#)HVQ Translator Interface 0.72 created Sat Dec  5 09:07:03 2026\n\n\n";

void WriterTest::SetUp() {
  unsetenv("TRANSLATOR_MODE");
  wrReleaseScene();
  for (int hint : {1, 7, 9, 11, 12, 15, 21}) wrHint(hint);
  wrPadding(0);
  SetHeaderClock(fixedClock);
  SetAllocationFailure(0);
}

void WriterTest::TearDown() {
  SetAllocationFailure(0);
  wrReleaseScene();
  SetHeaderClock(nullptr);
  unsetenv("TRANSLATOR_MODE");
}

std::string WriteScene(const std::function<void()>& body) {
  wrBeginScene();
  wrBeginProduct("p");
  body();
  wrEndProduct();
  const char* text = wrEndScene();
  // The copy must be made before the release, which ends the life of the writer's text. A null
  // text becomes an empty string.
  std::string copy = text ? NamedSceneText(text, wrNamesBeside()) : "";
  wrReleaseScene();
  return copy;
}

std::string PartText(const std::function<void()>& inside) {
  const std::string text = WriteScene([&] {
    wrBeginPart("q");
    inside();
    wrEndPart();
  });
  const std::string open = "\tDEF q Separator {\n";
  const std::string close = "\t}\n}\n";
  const size_t from = text.find(open);
  // A scene of another shape is returned whole behind a marker, so the caller's comparison fails
  // and shows it.
  if (from == std::string::npos || text.size() < close.size() ||
      text.compare(text.size() - close.size(), close.size(), close) != 0)
    return "unexpected scene:\n" + text;
  std::istringstream lines(text.substr(from + open.size(), text.size() - close.size() - from - open.size()));
  std::string out, line;
  while (std::getline(lines, line)) {
    for (int i = 0; i < 2 && !line.empty() && line[0] == '\t'; ++i) line.erase(0, 1);
    out += line + "\n";
  }
  return out;
}

std::string SubPartText(int type, const std::function<void()>& data) {
  return PartText([&] {
    wrBegin(type);
    data();
    wrEnd(type);
  });
}

std::string ErrorsOf(const std::function<void()>& work) {
  ::testing::internal::CaptureStderr();
  work();
  return ::testing::internal::GetCapturedStderr();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void ExpectGolden(const std::string& text, const std::string& name) {
  const std::string path = std::string(SGBRIDGE_TEST_DATA) + "/" + name;
  const char* update = std::getenv("SGBRIDGE_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, ReadFile(path)) << "golden file " << name;
}

}  // namespace sgtest
