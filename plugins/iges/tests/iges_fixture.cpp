/*
 * Builds IGES files as text, reads them back with the reader's messages recorded, and supplies the
 * classes, scenes and knot vectors that tests need. Entity data goes from igesText through a
 * temporary file into readFile, which returns the exit code, the messages and the file object.
 * Messages arrive through a process-wide hook that appends to one shared list, and readFile and
 * outcome each hold a recording while they run. Classes must be registered before a read, and
 * scene text must be copied out before the scene is released.
 */
#include "iges_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "iges/iges_color.h"
#include "iges/iges_entity.h"
#include "iges/iges_params.h"
#include "iges/iges_settings.h"
#include "named_scene_text.h"
#include "sgbridge/writer.h"

namespace igestest {

const char* const kGlobal =
    "1H,,1H;,4HSEND,5Hp.igs,3HSYS,3H1.0,32,38,6,308,15,4HRECV,1.0,2,2HMM,1,0.1,"
    "15H20240101.120000,0.001,100.0,6HAuthor,3HOrg,11,0,15H20240102.120000;";

namespace {

// Null unless a MessageLog is alive, and that log owns the list. With a single pointer, recordings
// cannot nest: a call handed to outcome must not use readFile or a MessageLog of its own.
std::vector<iges::IgesMessage>* gLog = nullptr;

void record(const iges::IgesMessage& m) {
  if (gLog) gLog->push_back(m);
}

// Right-aligns value in 8 columns: 308 becomes five blanks and 308. The digits and any minus sign
// must fit in 8 characters, or the unsigned blank count wraps around.
std::string field(long value) {
  std::string s = std::to_string(value);
  return std::string(8 - s.size(), ' ') + s;
}

// text cut into lines of width columns.
std::vector<std::string> chunks(const std::string& text, size_t width) {
  // The last piece may be shorter, and empty text gives no piece: 150 characters at width 64 give
  // 64, 64 and 22.
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); i += width) out.push_back(text.substr(i, width));
  return out;
}

// Longer text is cut to width, so a ten-character label keeps its first eight.
std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

iges::EntityClass gTestClass;
TestRecord gTestPrototype;

}  // namespace

std::string igesLine(const std::string& data, char letter, int sequence) {
  std::string s = std::to_string(sequence);
  return pad(data, iges::kDataColumns) + letter + std::string(7 - s.size(), ' ') + s;
}

std::string igesText(const std::vector<TestEntity>& entities, const std::string& global,
                     const std::string& lineEnd) {
  std::string out = igesLine("test file", 'S', 1) + lineEnd;
  int g = 0;
  for (const std::string& c : chunks(global, iges::kDataColumns)) out += igesLine(c, 'G', ++g) + lineEnd;
  // Both sections grow in one loop because each directory entry points to its parameter lines, yet
  // all D lines must precede the first P line.
  std::string directory, parameters;
  int d = 0, p = 0;
  for (size_t i = 0; i < entities.size(); ++i) {
    const TestEntity& e = entities[i];
    const auto lines = chunks(std::to_string(e.type) + "," + e.params, iges::kParameterColumns);
    const int pointer = int(2 * i + 1);
    // p still counts only earlier entities' lines here, so p + 1 is this entity's first P line:
    // after one entity with three lines, the next gets 4. Eight fields and the status fill the 72
    // data columns.
    directory += igesLine(field(e.type) + field(p + 1) + field(0) + field(1) + field(0) + field(e.view) + field(e.matrix) +
                              field(0) + e.status,
                          'D', ++d) +
                 lineEnd;
    directory += igesLine(field(e.type) + field(0) + field(e.colour) + field(long(lines.size())) + field(e.form) +
                              std::string(16, ' ') + pad(e.label, 8) + field(0),
                          'D', ++d) +
                 lineEnd;
    for (const std::string& c : lines) parameters += igesLine(pad(c, iges::kParameterColumns) + field(pointer), 'P', ++p) + lineEnd;
  }
  char counts[64];
  std::snprintf(counts, sizeof counts, "S%7dG%7dD%7dP%7d", 1, g, d, p);
  return out + directory + parameters + igesLine(counts, 'T', 1) + lineEnd;
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The process id keeps test processes running side by side apart; within one process, the same
// name overwrites the earlier file.
std::string writeTemp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "igestest-" + std::to_string(getpid()) + "-" + name;
  writeText(path, text);
  return path;
}

std::vector<int> ReadResult::numbers() const {
  std::vector<int> out;
  for (const auto& m : messages) out.push_back(m.number);
  return out;
}

MessageLog::MessageLog() {
  gLog = new std::vector<iges::IgesMessage>();
  iges::igesSetMessageHook(record);
}

MessageLog::~MessageLog() {
  // Unhooked before the list is freed, so no message can reach a deleted vector.
  iges::igesSetMessageHook(nullptr);
  delete gLog;
  gLog = nullptr;
}

const std::vector<iges::IgesMessage>& MessageLog::messages() const { return *gLog; }

ReadResult readFile(const std::string& path) {
  iges::igesRegisterClasses();
  registerTestClass();
  iges::igesSetExitHook(nullptr);
  ReadResult result;
  MessageLog log;
  result.file.reset(iges::igesCloneAs(iges::gIgesFilePrototype));
  // The path must outlive the read: the file keeps a pointer to it.
  static std::string kept;
  kept = path;
  const iges::IgesFileClass& cls = iges::fileClass(result.file.get());
  cls.init(result.file.get(), kept.c_str(), "");
  result.code = cls.read(result.file.get());
  // Copied, because the list dies with log when this function returns.
  result.messages = log.messages();
  return result;
}

ReadResult readText(const std::string& text) { return readFile(writeTemp("read.igs", text)); }

void registerTestClass() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  iges::igesRegisterClasses();
  using iges::memberOffset;
  iges::deriveEntityClass(&gTestClass, &gTestPrototype, sizeof(TestRecord), "TestRecord", kTestType);
  iges::Record* layout = iges::newEntityLayout(5);
  // Members are added in the order of the parameter text: "777,5,3Habc,2,10,20;" gives value 5,
  // text abc, count 2 and the list 10, 20. Count has to come before the list it sizes.
  iges::addMember(layout, iges::newParameter(iges::gIntegerPrototype, memberOffset(&TestRecord::value), "Value"));
  iges::addMember(layout, iges::newParameter(iges::gStringPointerPrototype, memberOffset(&TestRecord::text), "Text"));
  iges::addMember(layout, iges::newParameter(iges::gIntegerPrototype, memberOffset(&TestRecord::count), "Count"));
  auto* list = iges::newParameter(iges::gArrayPrototype, memberOffset(&TestRecord::list), "List");
  iges::gArrayClass.setCount(list, memberOffset(&TestRecord::count), 1, memberOffset(&TestRecord::count), 0, 0);
  iges::gArrayClass.setElement(list, iges::newParameter(iges::gIntegerPrototype, 0, "List"), true);
  iges::addMember(layout, list);
  gTestClass.parameterLayout = layout;
}

namespace {
iges::EntityClass gColourClass;
iges::ColorDefinition gColourPrototype;
}  // namespace

void registerColourClass() {
  iges::igesRegisterClasses();
  // Looked up after igesRegisterClasses, so a class the reader registers itself is found and kept.
  if (iges::entityClassOfType(iges::kColorDefinitionType).typeNumber >= 0) return;
  using iges::ColorDefinition;
  using iges::memberOffset;
  iges::deriveEntityClass(&gColourClass, &gColourPrototype, sizeof(ColorDefinition), "ColorDefinition",
                          iges::kColorDefinitionType);
  iges::Record* layout = iges::newEntityLayout(5);
  iges::addMember(layout,
                  iges::newParameter(iges::gRealPrototype, memberOffset(&ColorDefinition::red), "ColorVal.R"));
  iges::addMember(layout,
                  iges::newParameter(iges::gRealPrototype, memberOffset(&ColorDefinition::green), "ColorVal.G"));
  iges::addMember(layout,
                  iges::newParameter(iges::gRealPrototype, memberOffset(&ColorDefinition::blue), "ColorVal.B"));
  iges::addMember(layout,
                  iges::newParameter(iges::gStringPointerPrototype, memberOffset(&ColorDefinition::name), "ColorName"));
  gColourClass.parameterLayout = layout;
}

Outcome outcome(const std::function<void()>& call) {
  iges::igesSetExitHook(nullptr);
  Outcome result;
  MessageLog log;
  try {
    call();
  } catch (const iges::IgesExit& e) {
    result.code = e.code;
  }
  result.messages = log.messages();
  for (const iges::IgesMessage& m : result.messages) result.numbers.push_back(m.number);
  return result;
}

}  // namespace igestest

namespace igestest {

GuardedObjectsTest::GuardedObjectsTest() {
  iges::igesSetExitHook(nullptr);
  iges::igesRegisterClasses();
  iges::igesResetSettings();
  // Taken after registration and reset, so blocks those calls allocate do not count as left over.
  liveAtStart_ = iges::igesLiveBlocks();
}

// Runs after the derived test's members are destroyed, so blocks they free are already gone from
// the count.
GuardedObjectsTest::~GuardedObjectsTest() {
  EXPECT_EQ(iges::igesLiveBlocks(), liveAtStart_) << "guarded blocks left";
}

std::string sceneOf(const std::function<void()>& write) {
  wrBeginScene();
  wrBeginProduct("nurbs");
  write();
  wrEndProduct();
  const char* text = wrEndScene();
  // NamedSceneText's result is stored before wrReleaseScene; a null scene gives an empty string.
  std::string out = text ? NamedSceneText(text, wrNamesBeside()) : "";
  wrReleaseScene();
  return out;
}

// Returns count + p + 1 knots in rising order. Clamped vectors need count >= p + 1 for both end
// runs to fit: p = 3 and count = 6 give 4 zeros, 2 inner knots and 4 equal end knots.
std::vector<float> randomKnots(std::mt19937& rng, int p, int count, bool clamped) {
  std::uniform_real_distribution<float> step(0.2f, 1.0f);
  std::uniform_int_distribution<int> repeat(1, std::max(1, p));
  std::vector<float> t;
  const int n = count + p + 1;
  float value = 0;
  if (clamped) t.assign(size_t(p + 1), value);
  while (int(t.size()) < n - (clamped ? p + 1 : 0)) {
    value += step(rng);
    // About one run in three draws a multiplicity from 1 to p; the cap on remaining places keeps
    // the total exact.
    const int copies = std::min(rng() % 3 == 0 ? repeat(rng) : 1, n - (clamped ? p + 1 : 0) - int(t.size()));
    t.insert(t.end(), size_t(copies), value);
  }
  // The extra step puts the end above the last inner knot, so its multiplicity stays p + 1.
  if (clamped) t.insert(t.end(), size_t(p + 1), value + step(rng));
  return t;
}

}  // namespace igestest
