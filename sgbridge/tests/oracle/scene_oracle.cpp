// The scene check held against Coin itself.  For each seed the grammar
// makes a scene (scene_grammar.h); plain Coin reads it, traverses it with a
// callback action as the import does, and releases it in a child process,
// on the stack the import would give it, within a time and memory budget;
// `kyrel convert` reads it in another.  Every scene Coin's read crashes
// on, hangs on or reads past the budget must be refused by the import
// (one that only Coin's traversal fails on may be refused or read); every
// scene Coin reads and traverses within the budget must be read; the
// import itself never crashes nor hangs.  A disagreement is printed, and the scene
// with Coin's and the import's words is kept in --keep's folder
// (scene_oracle_kept in the working directory by default).
//
//   scene_oracle --kyrel PATH [--seeds 0-99,120] [--scale small|full] [--jobs N] [--keep DIR]
//                [--form NAME] [--ok-seconds S] [--hang-seconds S] [--ok-mib M] [--over-mib M]
//
// Exit 0 when Coin and the import agree on every seed, 1 when they do not,
// 2 for a usage error.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zlib.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include "scene_grammar.h"
#include "sgbridge/scene_stack.h"

namespace fs = std::filesystem;
using oracle::LimitSide;
using oracle::Scale;
using oracle::Scene;

namespace {

struct Options {
  std::string kyrel, plugins, form;
  std::string keep = "scene_oracle_kept";  // where a disagreement's scene is kept
  std::vector<uint64_t> seeds;
  Scale scale = Scale::Small;
  int jobs = 1;
  double okSeconds = 5, hangSeconds = 30;
  long okMib = 512, overMib = 1024;
  bool verbose = false;
};

bool parseSeeds(const std::string& text, std::vector<uint64_t>* seeds) {
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    const size_t dash = part.find('-');
    char* end = nullptr;
    const uint64_t first = std::strtoull(part.c_str(), &end, 10);
    uint64_t last = first;
    if (dash != std::string::npos) last = std::strtoull(part.c_str() + dash + 1, &end, 10);
    if (*end || last < first) return false;
    for (uint64_t s = first; s <= last; ++s) seeds->push_back(s);
  }
  return !seeds->empty();
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The bytes the import hands Coin: gzip inflated, a UTF-8 mark dropped.
size_t sceneBytes(const fs::path& path) {
  gzFile gz = gzopen(path.c_str(), "rb");
  size_t bytes = 0;
  if (gz) {
    char buffer[1 << 16];
    int n;
    while ((n = gzread(gz, buffer, sizeof buffer)) > 0) bytes += size_t(n);
    gzclose(gz);
  }
  const std::string head = readAll(path).substr(0, 3);
  if (head == "\xef\xbb\xbf" && bytes >= 3) bytes -= 3;
  return bytes;
}

// ---- children ----

struct Outcome {
  enum Kind { Ok, Error, Crash, Hang, OverMemory, Refused } kind = Ok;
  double seconds = 0;
  long peakMib = 0;
  int status = 0;
  std::string words;  // what the process said
  bool traversal = false;  // Coin failed in the traversal, the scene read
};

const char* named(Outcome::Kind k) {
  switch (k) {
    case Outcome::Ok: return "read";
    case Outcome::Error: return "read error";
    case Outcome::Crash: return "crash";
    case Outcome::Hang: return "hang";
    case Outcome::OverMemory: return "over the memory budget";
    case Outcome::Refused: return "refused";
  }
  return "?";
}

long peakMib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6) / 1024;
  return 0;
}

struct Child {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point start;
  bool done = false, killedForTime = false, killedForMemory = false;
  int status = 0;
  long peak = 0;
  double seconds = 0;
};

// Starts body in a child of its own process group, its output to log.
template <class Body>
Child spawn(const fs::path& dir, const fs::path& log, Body body) {
  Child c;
  c.start = std::chrono::steady_clock::now();
  c.pid = fork();
  if (c.pid == 0) {
    setpgid(0, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    if (chdir(dir.c_str()) != 0) _exit(99);
    body();
    _exit(98);
  }
  return c;
}

// Waits for the children, killing one that passes the time or (watch
// memory) the memory limit.
void watch(std::vector<Child*> children, double hangSeconds, long overMib, size_t watchMemory) {
  for (;;) {
    bool running = false;
    for (size_t i = 0; i < children.size(); ++i) {
      Child& c = *children[i];
      if (c.done) continue;
      const long peak = peakMib(c.pid);
      if (peak > c.peak) c.peak = peak;
      int status = 0;
      const pid_t r = waitpid(c.pid, &status, WNOHANG);
      c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
      if (r == c.pid) {
        c.done = true;
        c.status = status;
        continue;
      }
      running = true;
      if (c.seconds > hangSeconds) {
        c.killedForTime = true;
        kill(-c.pid, SIGKILL);
      } else if (i == watchMemory && c.peak > overMib) {
        c.killedForMemory = true;
        kill(-c.pid, SIGKILL);
      }
    }
    if (!running) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Said by the Coin child once the scene is read, before its traversal.
constexpr std::string_view kTraversing = "coin: read; traversing\n";

void onTriangle(void*, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
                const SoPrimitiveVertex*) {}

// Plain Coin: SoDB::readAll, a callback action with triangle callbacks over
// the scene as the import traverses it (Coin's nodes cast some node fields
// only there), and the release, on a thread whose stack is the one the
// import gives a scene of these bytes.
[[noreturn]] void coinRead(const std::string& file, size_t bytes) {
  struct Job {
    std::string file;
    int code = 2;
  } job{file};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, sgbridge::sceneStackBytes(bytes));
  pthread_t thread;
  const auto run = [](void* data) -> void* {
    auto* j = static_cast<Job*>(data);
    SoInput input;
    if (!input.openFile(j->file.c_str())) return nullptr;
    SoSeparator* root = SoDB::readAll(&input);
    j->code = root ? 0 : 3;
    if (root) {
      root->ref();
      std::fwrite(kTraversing.data(), 1, kTraversing.size(), stdout);
      std::fflush(stdout);
      SoCallbackAction traversal;
      traversal.addTriangleCallback(SoShape::getClassTypeId(), onTriangle, nullptr);
      traversal.apply(root);
      root->unref();
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, run, &job) != 0) _exit(97);
  pthread_join(thread, nullptr);
  std::fflush(nullptr);
  _exit(job.code);
}

// Coin's own binary of the text: read, then written by SoWriteAction.
[[noreturn]] void coinBinary(const std::string& text, const std::string& binary) {
  SoInput input;
  if (!input.openFile(text.c_str())) _exit(3);
  SoSeparator* root = SoDB::readAll(&input);
  if (!root) _exit(3);
  root->ref();
  SoOutput out;
  out.setBinary(TRUE);
  if (!out.openFile(binary.c_str())) _exit(4);
  SoWriteAction write(&out);
  write.apply(root);
  out.closeFile();
  root->unref();
  _exit(0);
}

[[noreturn]] void runImport(const Options& o, const std::string& file) {
  std::vector<std::string> args = {o.kyrel, "convert", "--quiet"};
  if (!o.plugins.empty()) args.insert(args.end(), {"--plugins", o.plugins});
  args.insert(args.end(), {"--", file, "out.stl"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(96);
}

// What a child took and said.
Outcome measured(const Child& c, const fs::path& log) {
  Outcome out;
  out.seconds = c.seconds;
  out.peakMib = c.peak;
  out.status = c.status;
  out.words = readAll(log);
  return out;
}

Outcome coinOutcome(const Child& c, const fs::path& log, const Options& o) {
  Outcome out = measured(c, log);
  if (c.killedForTime) out.kind = Outcome::Hang;
  else if (c.killedForMemory || c.peak > o.overMib) out.kind = Outcome::OverMemory;
  else if (WIFSIGNALED(c.status) || WEXITSTATUS(c.status) > 3) out.kind = Outcome::Crash;
  else if (c.seconds > o.hangSeconds) out.kind = Outcome::Hang;
  else out.kind = WEXITSTATUS(c.status) == 0 ? Outcome::Ok : Outcome::Error;
  out.traversal = out.kind != Outcome::Ok && out.words.find(kTraversing) != std::string::npos;
  return out;
}

// The import's refusals: the scene check's words, and running out of the
// memory the stack or Coin asks for.
bool refusal(const std::string& words) {
  for (const char* w : {"the scene is refused", "cannot be checked", "Out of memory", "is larger than"})
    if (words.find(w) != std::string::npos) return true;
  return false;
}

Outcome importOutcome(const Child& c, const fs::path& log) {
  Outcome out = measured(c, log);
  if (c.killedForTime) out.kind = Outcome::Hang;
  else if (WIFSIGNALED(c.status) || (WEXITSTATUS(c.status) != 0 && WEXITSTATUS(c.status) != 1)) out.kind = Outcome::Crash;
  else if (WEXITSTATUS(c.status) == 0) out.kind = Outcome::Ok;
  else out.kind = refusal(out.words) ? Outcome::Refused : Outcome::Error;
  return out;
}

std::string described(const Outcome& o) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (%.2f s, %ld MiB, status %d)", named(o.kind), o.seconds, o.peakMib, o.status);
  return text;
}

// Why Coin's outcome and the import's disagree; empty when they agree.
std::string disagreement(const Scene& scene, const Outcome& coin, const Outcome& import, const Options& o,
                         const fs::path& dir) {
  if (import.kind == Outcome::Crash) return "the import crashed";
  if (import.kind == Outcome::Hang) return "the import did not end within " + std::to_string(int(o.hangSeconds)) + " s";
  const std::string absolute = fs::absolute(dir).string();
  if (scene.marked("externproto") && import.words.find(absolute) != std::string::npos) return "the import's message names the working directory";
  const bool coinFails = coin.kind == Outcome::Crash || coin.kind == Outcome::Hang || coin.kind == Outcome::OverMemory;
  // The import declines includes (File, Inline, WWWInline), which plain
  // Coin follows; its own traversal reads what plain Coin's traversal fails
  // on (a refusal there agrees: the scene would fail the import's); an
  // EXTERNPROTO's URL holding directives is never seen by Coin's message
  // formatting in the import (a missing file stands in empty), where plain
  // Coin formats it into its messages.
  const bool standsIn = scene.marked("percent");
  if (coinFails && import.kind == Outcome::Ok && !scene.marked("include") && !coin.traversal && !standsIn)
    return std::string("Coin's read ends in a ") + named(coin.kind) + ", but the import read the scene";
  if (coin.kind == Outcome::Ok && coin.seconds <= o.okSeconds && coin.peakMib <= o.okMib) {
    // Binary the scan does not follow is refused as README says.
    // So is a scene whose strings and nodes pass the records' stated cap,
    // whatever the form that made them.
    const bool statedLimit = scene.side == LimitSide::Over ||
                             import.words.find("cannot be checked before it is read") != std::string::npos ||
                             import.words.find(" MiB of memory, past ") != std::string::npos;
    // A node that holds itself through a node field: Coin reads the cycle
    // and never frees it, and every walk of the graph that follows the
    // field goes round it; the import refuses it as its words say.
    const bool cycle = import.words.find("inside its own DEF") != std::string::npos;
    // Where Coin's read is undefined, whether it crashes depends on what
    // lies in memory, not on the scene: a name Coin passes to its message
    // formatting as the format (a '%' directive reads arguments never
    // given), and a Text whose fontStyle holds another node type, which
    // Coin reads as a FontStyle unchecked (197 of 206 node types crash it;
    // the others by their values and the process's memory).  The import
    // refuses both whatever one run of Coin did.
    const bool undefined = import.words.find("which Coin's message about the file would take for a format") !=
                               std::string::npos ||
                           import.words.find("the field fontStyle of a VRMLText takes") != std::string::npos;
    if (import.kind == Outcome::Refused && !statedLimit && !cycle && !undefined)
      return "Coin reads the scene within the budget, the import refused it";
    // An EXTERNPROTO's library is read as the scene's own file.
    if (import.kind == Outcome::Error && import.words.find("cannot be read as") != std::string::npos)
      return "Coin reads the scene, the import says Coin could not";
  }
  if (scene.side == LimitSide::Within && import.kind == Outcome::Refused && coin.kind == Outcome::Ok)
    return "the scene stands within the stated limit " + scene.limit + ", the import refused it";
  if (scene.side == LimitSide::Over && import.kind == Outcome::Ok)
    return "the scene passes the stated limit " + scene.limit + ", the import read it";
  return "";
}

// The faults a disagreement on a marked scene or with these words belongs
// to, as far as the oracle can tell.
std::string knownFault(const Scene& scene, const Outcome& import) {
  std::string tags;
  const auto tag = [&](const char* t) { tags += tags.empty() ? t : std::string(", ") + t; };
  if (scene.marked("binary")) tag("binary road");
  if (scene.marked("externproto")) tag("EXTERNPROTO followed");
  if (scene.marked("mixed-chain") || scene.marked("proto-route") || scene.marked("fan-in") ||
      scene.marked("proto-nest") || import.words.find("notifications") != std::string::npos)
    tag("notification count");
  if (scene.marked("kit-part-type")) tag("node kit part of another type");
  if (import.words.find("inside its own DEF") != std::string::npos) tag("USE inside its own DEF");
  if (import.kind == Outcome::Crash && import.words.find("LeakSanitizer") != std::string::npos) tag("sanitized leak");
  return tags;
}

struct Verdict {
  uint64_t seed;
  std::string line;
  bool agree;
};

Verdict runSeed(uint64_t seed, const Options& o, const fs::path& work) {
  Scene scene = o.form.empty() ? oracle::generate(seed, o.scale) : oracle::generateForm(o.form, seed, o.scale);
  const fs::path dir = work / ("seed-" + std::to_string(seed));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& side : scene.sideFiles) writeAll(dir / side.name, side.bytes);
  writeAll(dir / scene.fileName, scene.bytes);
  if (scene.toBinary) {
    Child c = spawn(dir, dir / "binary.log", [&] { coinBinary(scene.fileName, "binary.iv"); });
    watch({&c}, o.hangSeconds, o.overMib, 0);
    if (WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0 && fs::exists(dir / "binary.iv")) {
      fs::rename(dir / scene.fileName, dir / "text-source");
      scene.fileName = "binary.iv";
    } else {
      scene.form += ":text";  // Coin could not read the text: the text goes on
      scene.marks.erase(std::remove(scene.marks.begin(), scene.marks.end(), "binary"), scene.marks.end());
    }
  }
  const size_t bytes = sceneBytes(dir / scene.fileName);
  Outcome coinSaid, importSaid;
  std::string why;
  // Time depends on the machine's load: a disagreement that involves a
  // process's time is asked again, each process alone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Child coin = spawn(dir, dir / "coin.log", [&] { coinRead(scene.fileName, bytes); });
    if (attempt) watch({&coin}, o.hangSeconds, o.overMib, 0);
    Child import = spawn(dir, dir / "import.log", [&] { runImport(o, scene.fileName); });
    watch({&coin, &import}, o.hangSeconds, o.overMib, 0);
    coinSaid = coinOutcome(coin, dir / "coin.log", o);
    importSaid = importOutcome(import, dir / "import.log");
    why = disagreement(scene, coinSaid, importSaid, o, dir);
    const bool timed = coinSaid.kind == Outcome::Hang || importSaid.kind == Outcome::Hang ||
                       coinSaid.seconds > o.okSeconds / 2 || importSaid.seconds > o.okSeconds / 2;
    if (why.empty() || !timed) break;
  }
  std::string line = "seed " + std::to_string(seed) + " " + scene.form + ": Coin " + described(coinSaid) +
                     ", import " + described(importSaid);
  if (!why.empty()) {
    const std::string known = knownFault(scene, importSaid);
    line += "\n  DISAGREE: " + why + (known.empty() ? "" : " [" + known + "]");
    {
      const fs::path kept = fs::path(o.keep) / ("seed-" + std::to_string(seed));
      fs::remove_all(kept);
      fs::create_directories(kept);
      fs::copy(dir, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      writeAll(kept / "why.txt", line + "\n");
      line += "\n  kept: " + (kept / scene.fileName).string();
    }
    const std::string first = importSaid.words.substr(0, importSaid.words.find('\n'));
    if (!first.empty()) line += "\n  import said: " + first;
  }
  fs::remove_all(dir);
  return {seed, line, why.empty()};
}

int usage(const char* why) {
  std::fprintf(stderr, "scene_oracle: %s\nusage: scene_oracle --kyrel PATH [--plugins DIR] [--seeds LIST] "
                       "[--scale small|full] [--jobs N] [--keep DIR] [--form NAME] [--ok-seconds S] "
                       "[--hang-seconds S] [--ok-mib M] [--over-mib M] [--verbose]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string seeds = "0-99";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--kyrel") o.kyrel = next();
    else if (a == "--plugins") o.plugins = next();
    else if (a == "--seeds") seeds = next();
    else if (a == "--scale") o.scale = next() == "full" ? Scale::Full : Scale::Small;
    else if (a == "--jobs") o.jobs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--keep") o.keep = next();
    else if (a == "--form") o.form = next();
    else if (a == "--ok-seconds") o.okSeconds = std::atof(next().c_str());
    else if (a == "--hang-seconds") o.hangSeconds = std::atof(next().c_str());
    else if (a == "--ok-mib") o.okMib = std::atol(next().c_str());
    else if (a == "--over-mib") o.overMib = std::atol(next().c_str());
    else if (a == "--verbose") o.verbose = true;
    else return usage(("unknown option " + a).c_str());
  }
  if (o.kyrel.empty()) return usage("--kyrel is needed");
  o.kyrel = fs::absolute(o.kyrel).string();
  if (!o.plugins.empty()) o.plugins = fs::absolute(o.plugins).string();
  o.keep = fs::absolute(o.keep).string();
  if (!parseSeeds(seeds, &o.seeds)) return usage("--seeds takes a list such as 0-99,120");
  if (!o.form.empty() && std::find(oracle::formNames().begin(), oracle::formNames().end(), o.form) ==
                             oracle::formNames().end())
    return usage(("no form " + o.form).c_str());

  SoDB::init();
  SoNodeKit::init();
  char pattern[] = "/tmp/scene_oracle.XXXXXX";
  if (!mkdtemp(pattern)) return usage("no temporary folder");
  const fs::path work = pattern;

  // Workers take every jobs-th seed; each prints its lines whole.
  std::vector<pid_t> workers;
  for (int w = 0; w < o.jobs; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      bool agree = true;
      for (size_t k = size_t(w); k < o.seeds.size(); k += size_t(o.jobs)) {
        const Verdict v = runSeed(o.seeds[k], o, work);
        agree = agree && v.agree;
        if (o.verbose || !v.agree) {
          const std::string line = v.line + "\n";
          if (write(1, line.data(), line.size()) < 0) break;
        }
      }
      _exit(agree ? 0 : 1);
    }
    workers.push_back(pid);
  }
  bool agree = true;
  for (pid_t pid : workers) {
    int status = 0;
    waitpid(pid, &status, 0);
    agree = agree && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  fs::remove_all(work);
  std::printf("%zu seeds: %s\n", o.seeds.size(), agree ? "Coin and the import agree on every one"
                                                        : "disagreements above");
  return agree ? 0 : 1;
}
