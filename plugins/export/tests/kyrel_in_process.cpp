#include "kyrel_in_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "cli.h"
#include "geokern/binding.h"
#include "kyrelhost/host.h"

namespace exporttest {
namespace {

// The plug-in folder the command line names is the build's: by --plugins,
// else by default.
bool namesBuildPlugins(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size() && words[i] != "--"; ++i)
    if (words[i] == "--plugins") return i + 1 < words.size() && words[i + 1] == KYREL_PLUGIN_DIR;
  const char* env = std::getenv("KYREL_PLUGIN_PATH");
  return !env || !*env;
}

// While a run's standard error goes to its file: the file and the test's
// own standard error, so that a sanitizer ending the process shows what the
// run said.
int gCapturedErr = -1;
int gTestErr = -1;

void showCapturedError() {
  if (gCapturedErr < 0 || gTestErr < 0) return;
  static const char kHead[] = "---- the kyrel run's standard error ----\n";
  (void)!write(gTestErr, kHead, sizeof kHead - 1);
  char block[4096];
  off_t at = 0;
  for (ssize_t n; (n = pread(gCapturedErr, block, sizeof block, at)) > 0; at += n) (void)!write(gTestErr, block, size_t(n));
}

// Every sanitizer runtime loaded (AddressSanitizer's and UndefinedBehavior-
// Sanitizer's keep a callback each) shows the run's standard error before it
// ends the process.
void showCapturedErrorOnSanitizerDeath() {
  static const bool set = [] {
    using SetCallback = void (*)(void (*)());
    for (const char* runtime : {"libasan.so.8", "libubsan.so.1"})
      if (void* module = dlopen(runtime, RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto setCallback = reinterpret_cast<SetCallback>(dlsym(module, "__sanitizer_set_death_callback")))
          setCallback(showCapturedError);
        dlclose(module);
      }
    return true;
  }();
  (void)set;
}

}  // namespace

bool shellWords(const std::string& text, std::vector<std::string>* words) {
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) return false;
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '$' || text[i] == '`') return false;
        if (text[i] == '\\' && i + 1 < text.size() && std::strchr("$`\"\\\n", text[i + 1])) ++i;
        word += text[i];
      }
      if (i >= text.size()) return false;
    } else if (c == '\\') {
      if (i + 1 >= text.size() || text[i + 1] == '\n') return false;
      word += text[++i];
    } else if (std::strchr("|&;<>()$`*?[~#\n", c)) {
      return false;
    } else {
      word += c;
    }
  }
  if (inWord) words->push_back(word);
  return true;
}

namespace {

// What a kyrel command sets for its whole process, beside its output: the
// current window, the emergency exit, the alert and progress slots and the
// application folder it sets up; the environment and the working directory
// a run is given; and the floating-point traps, which the test's main sets
// and kyrel does not.  Taken before a run and put back after it, then taken
// again: a run that leaves any of it changed fails the test, naming what.
struct ProcessState {
  int traps = 0;
  std::string home;
  WINDOW3D* window = nullptr;
  bool throws = false;
  KRUN_AlrtAlert alert = nullptr;
  KRUN_InitWait initWait = nullptr;
  KRUN_DoWait doWait = nullptr;
  KRUN_CloseWait closeWait = nullptr;
  std::map<std::string, std::string> environment;
  std::string cwd;
  bool cwdKnown = false;

  static ProcessState current() {
    ProcessState s;
    s.traps = fegetexcept();
    s.home.assign(VOSTPATH, strnlen(VOSTPATH, sizeof VOSTPATH));
    s.window = gWindow;
    s.throws = kyrelhost::gEmergencyExitThrows;
    s.alert = _KRUN_alrtAlert;
    s.initWait = _KRUN_InitWait;
    s.doWait = _KRUN_DoWait;
    s.closeWait = _KRUN_CloseWait;
    for (char** entry = environ; *entry; ++entry) {
      const char* equals = std::strchr(*entry, '=');
      if (equals) s.environment.emplace(std::string(*entry, size_t(equals - *entry)), equals + 1);
    }
    char cwd[PATH_MAX];
    s.cwdKnown = getcwd(cwd, sizeof cwd) != nullptr;
    if (s.cwdKnown) s.cwd = cwd;
    return s;
  }

  // False when the working directory could not be entered again.
  bool restore() const {
    gWindow = window;
    kyrelhost::gEmergencyExitThrows = throws;
    _KRUN_alrtAlert = alert;
    _KRUN_InitWait = initWait;
    _KRUN_DoWait = doWait;
    _KRUN_CloseWait = closeWait;
    std::memset(VOSTPATH, 0, sizeof VOSTPATH);
    std::memcpy(VOSTPATH, home.data(), home.size());
    const ProcessState now = current();
    for (const auto& [name, value] : now.environment)
      if (!environment.contains(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : environment) {
      const auto at = now.environment.find(name);
      if (at == now.environment.end() || at->second != value) setenv(name.c_str(), value.c_str(), 1);
    }
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(traps);
    return cwdKnown && chdir(cwd.c_str()) == 0;
  }

  // The names of what differs from other.
  std::string differences(const ProcessState& other) const {
    std::string names;
    const auto differ = [&](bool different, const char* name) {
      if (different) names += names.empty() ? name : std::string(", ") + name;
    };
    differ(traps != other.traps, "the floating-point traps");
    differ(home != other.home, "the application folder");
    differ(window != other.window, "the current window");
    differ(throws != other.throws, "the emergency exit");
    differ(alert != other.alert, "the alert slot");
    differ(initWait != other.initWait || doWait != other.doWait || closeWait != other.closeWait,
           "the progress slots");
    differ(environment != other.environment, "the environment");
    differ(cwdKnown != other.cwdKnown || cwd != other.cwd, "the working directory");
    return names;
  }
};

// NAME=value as sh takes it before a command.
bool assignment(const std::string& word, std::pair<std::string, std::string>* named) {
  const size_t equals = word.find('=');
  if (equals == 0 || equals == std::string::npos) return false;
  for (size_t i = 0; i < equals; ++i) {
    const char c = word[i];
    if (!(c == '_' || std::isalpha(static_cast<unsigned char>(c)) || (i > 0 && std::isdigit(static_cast<unsigned char>(c)))))
      return false;
  }
  *named = {word.substr(0, equals), word.substr(equals + 1)};
  return true;
}

}  // namespace

bool environmentWords(const std::string& text, Assignments* assignments) {
  std::vector<std::string> words;
  if (!shellWords(text, &words)) return false;
  Assignments named(words.size());
  for (size_t i = 0; i < words.size(); ++i)
    if (!assignment(words[i], &named[i])) return false;
  *assignments = std::move(named);
  return true;
}

bool runKyrelHere(const std::string& dir, const std::vector<std::string>& words, const Assignments& environment,
                  const std::string& out, const std::string& err, int* status) {
  for (const auto& [name, value] : environment)
    if (name == "KYREL_PLUGIN_PATH" && !value.empty()) return false;
  if (!namesBuildPlugins(words)) return false;
  showCapturedErrorOnSanitizerDeath();
  std::vector<std::string> args{KYREL_BIN};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const ProcessState before = ProcessState::current();
  if (!before.cwdKnown) return false;
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int e = open(err.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int saved[3] = {dup(0), dup(1), dup(2)};
  std::fflush(nullptr);
  bool ok = in >= 0 && o >= 0 && e >= 0 && saved[0] >= 0 && saved[1] >= 0 && saved[2] >= 0 && chdir(dir.c_str()) == 0;
  if (ok) {
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    gCapturedErr = e;
    gTestErr = saved[2];
    // The test's main stops at invalid operations, kyrel does not.
    fedisableexcept(FE_ALL_EXCEPT);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // An exception the command line lets out would end the program.
    try {
      *status = kyrelcli::commandLine(int(argv.size()) - 1, argv.data());
    } catch (...) {
      *status = -1;
    }
    ok = before.restore();
    std::fflush(nullptr);
    std::clearerr(stdout);
    gCapturedErr = gTestErr = -1;
    for (int fd = 0; fd < 3; ++fd) dup2(saved[fd], fd);
    if (const std::string left = before.differences(ProcessState::current()); !left.empty())
      ADD_FAILURE() << "a kyrel run in this process left changed: " << left;
  }
  for (const int fd : {in, o, e, saved[0], saved[1], saved[2]})
    if (fd >= 0) close(fd);
  return ok;
}

}  // namespace exporttest
