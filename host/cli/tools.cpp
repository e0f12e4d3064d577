// kyrel tools: the plug-in tools, one line each.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "cli.h"
#include "kyrelhost/plugins.h"

namespace kyrelcli {

namespace {

// The value of "--plugins DIR" among the arguments after the command; null
// when absent.  False, after saying why, for an option it does not know, a
// missing value or a repeated option.
bool pluginOption(int argc, char** argv, const char** dir) {
  *dir = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugins") == 0 && i + 1 < argc && !*dir) {
      *dir = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--plugins") == 0)
      std::fprintf(stderr, "kyrel: --plugins %s\n", *dir ? "given twice" : "needs a value");
    else
      std::fprintf(stderr, "kyrel: unexpected argument '%s'\n", argv[i]);
    return false;
  }
  return true;
}

// What a declared tool does, as `kyrel tools` shows it: its kinds joined
// by commas.
std::string toolKinds(const kyrelhost::ToolDeclaration& d) {
  std::string kinds;
  const std::pair<bool, const char*> all[] = {
      {d.importer, "import"}, {d.exporter, "export"}, {d.driver, "driver"}, {d.grab, "grab"}};
  for (const auto& [is, word] : all) {
    if (!is) continue;
    if (!kinds.empty()) kinds += ',';
    kinds += word;
  }
  return kinds.empty() ? "-" : kinds;
}

// One line per tool; the display name, which may hold blanks, comes last.
int tools(const char* option) {
  if (const int status = loadPluginFolder(option, false)) return status;
  const char* row = "%-12s %-14s %-24s %-10s %s\n";
  std::printf(row, "library", "does", "name", "extension", "display name");
  for (int id : kyrelhost::declaredTools()) {
    const kyrelhost::ToolDeclaration* d = kyrelhost::findDeclaration(id);
    std::printf(row, kyrelhost::libraryName(id).c_str(), toolKinds(*d).c_str(), d->name.c_str(),
                d->extension.empty() ? "-" : d->extension.c_str(), d->realName.c_str());
  }
  return 0;
}

}  // namespace

int toolsCommand(int argc, char** argv) {
  const char* dir = nullptr;
  if (!pluginOption(argc, argv, &dir)) return usageError(argv[1]);
  return tools(dir);
}

}  // namespace kyrelcli
