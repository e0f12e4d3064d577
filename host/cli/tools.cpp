// kyrel tools: the plug-in tools, one line each.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "cli.h"
#include "kyrelhost/plugins.h"

namespace kyrelcli {

namespace {

struct ToolsArgs {
  const char* plugins = nullptr;
  bool quiet = false;
};

// The options after the command: --plugins DIR and --quiet.  False, after
// saying why, for an operand, an option it does not know, a missing value
// or a repeated option.
bool toolsArgs(int argc, char** argv, ToolsArgs* a) {
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char** value = options && arg == "--plugins" ? &a->plugins : nullptr;
    bool* flag = options && arg == "--quiet" ? &a->quiet : nullptr;
    const ArgKind kind = readArg(argc, argv, &i, &options, value, flag);
    if (kind == ArgKind::kFailed) return false;
    if (kind == ArgKind::kOperand) {
      std::fprintf(stderr, "kyrel: unexpected argument '%s'\n", argv[i]);
      return false;
    }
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
int tools(const ToolsArgs& a) {
  if (const int status = loadPluginFolder(a.plugins, a.quiet)) return status;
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
  ToolsArgs args;
  if (!toolsArgs(argc, argv, &args)) return usageError(argv[1]);
  return helpAfterUsageError(tools(args), argv[1]);
}

}  // namespace kyrelcli
