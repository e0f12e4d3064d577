#include "kyrel_in_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool runKyrelHere(const std::string& dir, const std::vector<std::string>& words, const std::string& out,
                  const std::string& err, int* status) {
  if (!namesBuildPlugins(words)) return false;
  showCapturedErrorOnSanitizerDeath();
  std::vector<std::string> args{KYREL_BIN};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return false;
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
    // The test's main stops at invalid operations, kyrel does not; and what
    // the command line sets for its process (the application folder, the
    // current window, the emergency exit, the alert and progress slots) is
    // put back for the test's.
    const int traps = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    char home[sizeof VOSTPATH];
    std::memcpy(home, VOSTPATH, sizeof home);
    WINDOW3D* const window = gWindow;
    const bool throws = kyrelhost::gEmergencyExitThrows;
    const KRUN_AlrtAlert alert = _KRUN_alrtAlert;
    const KRUN_InitWait initWait = _KRUN_InitWait;
    const KRUN_DoWait doWait = _KRUN_DoWait;
    const KRUN_CloseWait closeWait = _KRUN_CloseWait;
    // An exception the command line lets out would end the program.
    try {
      *status = kyrelcli::commandLine(int(argv.size()) - 1, argv.data());
    } catch (...) {
      *status = -1;
    }
    gWindow = window;
    kyrelhost::gEmergencyExitThrows = throws;
    _KRUN_alrtAlert = alert;
    _KRUN_InitWait = initWait;
    _KRUN_DoWait = doWait;
    _KRUN_CloseWait = closeWait;
    std::memcpy(VOSTPATH, home, sizeof home);
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(traps);
    std::fflush(nullptr);
    std::clearerr(stdout);
    gCapturedErr = gTestErr = -1;
    for (int fd = 0; fd < 3; ++fd) dup2(saved[fd], fd);
    ok = chdir(cwd) == 0;
  }
  for (const int fd : {in, o, e, saved[0], saved[1], saved[2]})
    if (fd >= 0) close(fd);
  return ok;
}

}  // namespace exporttest
