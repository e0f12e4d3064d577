// The exporters' shared test fixture.
#include "export_fixture.h"

#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "kyrelhost/command.h"
#include "kyrelhost/samples.h"
#include "kyrel_in_process.h"

namespace fs = std::filesystem;

namespace exporttest {
namespace {

// Writer cores call the host's tool services directly: bind them before any
// test, whichever test runs first (or alone).
class ToolServices : public ::testing::Environment {
 public:
  void SetUp() override { kyrelhost::bindTools(); }
};

// Registered by a namespace-scope initialiser, so it is in place before RUN_ALL_TESTS; googletest
// takes ownership of the environment, and the pointer exists only to hold the call.
[[maybe_unused]] const ::testing::Environment* const kToolServices =
    ::testing::AddGlobalTestEnvironment(new ToolServices);

}  // namespace

int pluginTool(const char* library) {
  // The static's initialiser loads the folder on the first call only; later calls go straight to
  // the lookup.
  static const bool loaded = [] {
    kyrelhost::loadPlugins(KYREL_PLUGIN_DIR);
    return true;
  }();
  (void)loaded;
  const int id = kyrelhost::findToolByName(library);
  // The id counts only if its library name is exactly the one asked for; any other answer of the
  // lookup becomes 0.
  return kyrelhost::libraryName(id) == library ? id : 0;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kyrel-export-XXXXXX").string();
  // mkdtemp writes the chosen letters over the X's, so it needs the string's own buffer. On
  // failure dir_ stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data())) dir_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal instead of throwing out of a destructor.
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ok ends true only if the stream reached its end and used up all the input, so a truncated file
// and bytes after the end both give false.
std::string gunzip(const std::string& gz, bool* ok) {
  z_stream z{};
  *ok = inflateInit2(&z, 31) == Z_OK;
  std::string out;
  if (!*ok) return out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = uInt(gz.size());
  int result = Z_OK;
  char block[1 << 14];
  // Each pass yields up to 16384 bytes, appended before the result is tested so that the last,
  // partly filled block is kept. Input that stops early ends the loop too: inflate reports an
  // error once it can make no progress.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(block, sizeof block - z.avail_out);
  }
  *ok = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

CommandRun runCommand(const std::string& command) {
  CommandRun run;
  // The parentheses make 2>&1 cover the whole line: in "a && b" the errors of a are caught as well
  // as those of b.
  FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The first write only discovers which files the set has; their contents are then overwritten with
// recognisable old text before failures are injected.
void checkSetReplacedWhole(const TempDir& dir, const std::function<bool()>& write) {
  ASSERT_TRUE(write()) << errGetLongError();
  const std::vector<std::string> names = dir.names();
  ASSERT_GT(names.size(), 1u) << "a set of several files";
  std::map<std::string, std::string> old;
  for (const std::string& name : names) {
    old[name] = "old " + name;
    std::ofstream(dir.path(name), std::ios::binary) << old[name];
  }
  // Names and bytes together, so a leftover temporary file breaks the comparison as surely as a
  // changed old one.
  const auto contents = [&] {
    std::map<std::string, std::string> now;
    for (const std::string& name : dir.names()) now[name] = readFile(dir.path(name));
    return now;
  };
  // For a set of three files the counts are 0, 1 and 2: the first, second and third rename fails
  // in turn, each run starting from the same old set.
  for (int renames = 0; renames < int(names.size()); ++renames) {
    kyrelplugin::failRenameAfter(renames);
    EXPECT_FALSE(write()) << "a rename failing after " << renames;
    // Reset before the checks, so that the injection does not reach a later write.
    kyrelplugin::failRenameAfter(-1);
    EXPECT_EQ(contents(), old) << "a rename failing after " << renames;
  }
  ASSERT_TRUE(write()) << errGetLongError();
  EXPECT_EQ(dir.names(), names);
  for (const std::string& name : names) EXPECT_NE(readFile(dir.path(name)), old[name]) << name;
}

std::string writtenBy(const std::function<void(kyrelplugin::OutputFile&)>& write) {
  TempDir dir;
  // Declared after dir, so it is destroyed first, while the directory still exists.
  kyrelplugin::OutputFile out;
  const std::string path = dir.path("written");
  EXPECT_TRUE(out.open(path.c_str()));
  write(out);
  EXPECT_TRUE(out.commit());
  return readFile(path);
}

// at_ never passes the end, which keeps the subtraction in has() from wrapping. A short read moves
// to the end and clears ok_, which nothing sets again.
std::string_view BigEndianReader::take(size_t n) {
  if (!has(n)) {
    ok_ = false;
    at_ = s_.size();
    return {};
  }
  at_ += n;
  return s_.substr(at_ - n, n);
}

uint32_t BigEndianReader::u(int width) {
  uint32_t v = 0;
  // The bytes 01 02 give 1 << 8 | 2 = 258. The cast keeps a byte such as FF from being
  // sign-extended over the higher bits; after a short read the view is empty and v stays 0.
  for (char c : take(size_t(width))) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

float BigEndianReader::f() {
  const uint32_t bits = u(4);
  float v;
  // Copies the bit pattern rather than converting the number: 3F 80 00 00 becomes 1.0.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

SampleWindow::SampleWindow() { kyrelhost::showSampleScene(kyrelhost::sampleScenes().front()); }

kyrelhost::RunReport runExport(int tool, const std::string& path, const std::string& more) {
  kyrelhost::CommandText cmd;
  cmd.addString("save", path);
  // more is appended as it stands, after one space, so it must already be valid command text.
  return kyrelhost::runPlugin(tool, more.empty() ? cmd.text() : cmd.text() + " " + more);
}

kyrelhost::RunReport runImport(int tool, const std::string& path) {
  kyrelhost::CommandText cmd;
  cmd.addString("open", path);
  return kyrelhost::runPlugin(tool, cmd.text());
}

std::string shapesCommand(std::initializer_list<const GEN3D*> objects) {
  std::vector<int> ids;
  for (const GEN3D* obj : objects) ids.push_back(obj->id);
  kyrelhost::CommandText cmd;
  cmd.addShapes("shapes", ids);
  return cmd.text();
}

GEN3D* addNamed(WINDOW3D* window, GEN3D* obj, const char* name, uint8_t r, uint8_t g, uint8_t b) {
  // A name longer than the field is cut to fit and still terminated.
  std::snprintf(obj->name, sizeof obj->name, "%s", name);
  obj->rgb[0] = r;
  obj->rgb[1] = g;
  obj->rgb[2] = b;
  kyrelhost::addToScene(window, obj);
  return obj;
}

namespace {

bool gInThisProcess = false;

// kyrel in this process when it may, else the program started by a shell.
KyrelRun runKyrel(const TempDir& dir, std::string args, const std::string& limits, bool here) {
  const std::string home = dir.path("");
  // The search restarts from the front after each replacement, so every "{dir}" is replaced; 5 is
  // its length.
  for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, home);
  // The output files get a directory of their own, so that they do not show up in dir, whose
  // entries the tests compare.
  TempDir logs;
  const std::string out = logs.path("out"), err = logs.path("err");
  std::vector<std::string> words;
  int status = -1;
  Assignments environment;
  // The order matters: kyrel is run here only after the limits and the arguments have both been
  // parsed. A false from any of the calls falls through to the shell.
  if (here && gInThisProcess && environmentWords(limits, &environment) && shellWords(args, &words) &&
      runKyrelHere(home, words, environment, out, err, &status))
    return {status, readFile(out), readFile(err)};
  // limits stands directly before the program, where both a command ending in "&& " and an
  // environment assignment work. args comes last and unquoted, for the shell to split; standard
  // input is empty, so a question finds no answer there.
  const std::string command =
      "cd '" + home + "' && " + limits + "'" KYREL_BIN "' >'" + out + "' 2>'" + err + "' </dev/null " + args;
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
}

}  // namespace

std::vector<Exporter> declaredExporters() {
  pluginTool("ribx");  // loads the folder
  std::vector<Exporter> list;
  for (int tool : kyrelhost::declaredTools())
    if (kyrelhost::findDeclaration(tool)->exporter)
      list.push_back({tool, kyrelhost::libraryName(tool), kyrelhost::findDeclaration(tool)->extension});
  return list;
}

// saved_ takes the old path before the body overwrites it. The destructor puts it back before
// dir_, a member, is removed.
ApplicationDirectory::ApplicationDirectory() : saved_(VOSTPATH) { std::strcpy(VOSTPATH, dir_.path("").c_str()); }

ApplicationDirectory::~ApplicationDirectory() { std::strcpy(VOSTPATH, saved_.c_str()); }

uintmax_t bytesBelow(const std::string& dir) {
  uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

bool runKyrelInThisProcess() {
  gInThisProcess = true;
  return true;
}

KyrelRun kyrelCommand(const TempDir& dir, std::string args, const std::string& limits) {
  return runKyrel(dir, std::move(args), limits, true);
}

KyrelRun kyrelProgram(const TempDir& dir, std::string args, const std::string& limits) {
  return runKyrel(dir, std::move(args), limits, false);
}

KyrelRun kyrelExport(const TempDir& dir, const std::string& args) {
  return kyrelCommand(dir, "export --plugins '" KYREL_PLUGIN_DIR "' " + args);
}

std::vector<std::string> sampleNames() {
  std::vector<std::string> names;
  for (const kyrelhost::SampleScene& sample : kyrelhost::sampleScenes()) names.push_back(sample.name);
  return names;
}

std::vector<std::string> exportSample(const TempDir& dir, const std::string& sample, const std::string& args,
                                      std::initializer_list<SampleRefusal> refusals,
                                      std::initializer_list<const char*> writesNothing) {
  const KyrelRun run = kyrelExport(dir, "--quiet --sample " + sample + " " + args);
  // The first refusal naming this sample decides: its checks run and the function returns no
  // files, skipping the checks for a successful export.
  for (const SampleRefusal& refusal : refusals)
    if (sample == refusal.sample) {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(refusal.reason), std::string::npos) << run.err;
      EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "a refused export writes nothing";
      return {};
    }
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> files;
  std::istringstream lines(run.out);
  // Listed as OUTPUT names them: relative to the directory the run was in.
  for (std::string line; std::getline(lines, line);)
    files.push_back(std::filesystem::path(line).is_absolute() ? line : dir.path(line));
  const bool nothing =
      std::find_if(writesNothing.begin(), writesNothing.end(), [&](const char* s) { return sample == s; }) !=
      writesNothing.end();
  // The printed list and the directory are checked separately, so a file written but not listed,
  // or listed but not written, is noticed when the other side is empty.
  EXPECT_EQ(files.empty(), nothing) << run.out;
  EXPECT_EQ(dir.names().empty(), nothing);
  return files;
}

// Used unchanged, so sample names have to be valid googletest names: letters, digits and
// underscores.
std::string sampleParamName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

::testing::AssertionResult matchesGolden(const std::string& actual, const std::string& path) {
  // Being set is enough, whatever the value; the comparison is then skipped and the result is a
  // success.
  if (std::getenv("KYREL_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess() << "rewritten";
  }
  if (!fs::exists(path)) return ::testing::AssertionFailure() << path << " is missing";
  const std::string golden = readFile(path);
  if (golden == actual) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < golden.size() && at < actual.size() && golden[at] == actual[at]) ++at;
  const size_t line = std::count(golden.begin(), golden.begin() + long(at), '\n') + 1;
  return ::testing::AssertionFailure() << "differs from " << path << " at byte " << at << " (line " << line
                                       << "); sizes " << actual.size() << " and " << golden.size();
}

}  // namespace exporttest
