// The leak check's suppressions of the outside libraries' own leaks: each
// pattern must name one function of those libraries and nothing of ours.
// The sanitizers match a pattern against every frame's function name, its
// source file and its module, anywhere in the name, so a short pattern
// ("createInstance") hides far more than the leak it was written for: every
// node Coin reads for a scene we never release, or a function of ours that
// happens to share the name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace leaksuppressionstest {
namespace {

namespace fs = std::filesystem;

// Whether pattern matches text as the sanitizers' suppressions match: the
// parts between '*' are found in turn, each at its first place after the
// last; a leading '^' pins the first part to the start of the text, and
// '$' ends the text there unless a '*' stands just before it.  An empty
// text matches nothing.
bool suppressionMatches(std::string_view pattern, std::string_view text) {
  if (text.empty()) return false;
  bool pinned = !pattern.empty() && pattern.front() == '^';
  if (pinned) pattern.remove_prefix(1);
  bool afterStar = false;
  size_t at = 0;
  while (!pattern.empty()) {
    if (pattern.front() == '*') {
      pattern.remove_prefix(1);
      pinned = false;
      afterStar = true;
      continue;
    }
    if (pattern.front() == '$') return at == text.size() || afterStar;
    if (at == text.size()) return false;
    const size_t end = pattern.find_first_of("*$");
    const std::string_view part = pattern.substr(0, end);
    const size_t found = text.find(part, at);
    if (found == std::string_view::npos || (pinned && found != at)) return false;
    at = found + part.size();
    pattern.remove_prefix(part.size());
    pinned = afterStar = false;
  }
  return true;
}

struct MatchRow {
  const char* name;
  const char* pattern;
  const char* text;
  bool matches;
};

const MatchRow kMatchRows[] = {
    {"part_of_a_name", "createInstance", "SoCube::createInstance()", true},
    {"whole_name", "so_eval_create_reg", "so_eval_create_reg", true},
    {"longer_name_shares_the_start", "so_eval_create_reg", "so_eval_create_reg_comp", true},
    {"end_stops_a_longer_name", "so_eval_create_reg$", "so_eval_create_reg_comp", false},
    {"end_at_the_end", "so_eval_create_reg$", "so_eval_create_reg", true},
    {"start_pinned", "^SoSFTime", "SoSFTime::createInstance()", true},
    {"start_pinned_elsewhere", "^createInstance", "SoCube::createInstance()", false},
    {"star_between_parts", "Standard_*::Allocate", "Standard_MMgrRaw::Allocate(unsigned long)", true},
    {"parts_out_of_order", "Allocate*Standard", "Standard_MMgrRaw::Allocate(unsigned long)", false},
    {"no_such_part", "Reallocate", "Standard_MMgrRaw::Allocate(unsigned long)", false},
    {"empty_text", "x", "", false},
};

class SuppressionMatch : public ::testing::TestWithParam<MatchRow> {};

TEST_P(SuppressionMatch, AsTheSanitizersMatch) {
  const MatchRow& row = GetParam();
  EXPECT_EQ(suppressionMatches(row.pattern, row.text), row.matches);
}

INSTANTIATE_TEST_SUITE_P(Rows, SuppressionMatch, ::testing::ValuesIn(kMatchRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The patterns of the leak suppressions, in file order.
std::vector<std::string> leakPatterns() {
  std::ifstream file(KYREL_LSAN_SUPPRESSIONS);
  std::vector<std::string> patterns;
  constexpr std::string_view kLeak = "leak:";
  for (std::string line; std::getline(file, line);)
    if (line.starts_with(kLeak)) patterns.push_back(line.substr(kLeak.size()));
  return patterns;
}

// The demangled names of the functions the binaries define; dynamic: only
// those they export (an outside library's symbol table is stripped), else
// every one of their symbol tables.
std::set<std::string> functionsOf(const std::vector<std::string>& paths, bool dynamic) {
  std::string command = std::string("nm -C --defined-only ") + (dynamic ? "-D" : "");
  for (const std::string& path : paths) command += " '" + path + "'";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    // "address type name": a function is of type T, t, W or w.
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const size_t type = line.find(' ');
    if (type == std::string::npos || type + 2 >= line.size()) continue;
    if (std::string_view("TtWw").find(line[type + 1]) != std::string_view::npos) names.insert(line.substr(type + 3));
  }
  pclose(pipe);
  return names;
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> items;
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find('|', start), list.size());
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Our binaries: the command line, the shared libraries and the plug-ins,
// by every name they are loaded by (a library's links included).
std::vector<std::string> ourBinaries() {
  std::vector<std::string> binaries = {KYREL_BIN};
  for (const char* folder : {KYREL_LIBRARY_DIR, KYREL_PLUGIN_DIR})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename().string().find(".so") != std::string::npos)
        binaries.push_back(entry.path().string());
  return binaries;
}

// Our sources, by the absolute paths the debug information names them by.
std::vector<std::string> ourSources() {
  std::vector<std::string> sources;
  const fs::path root(KYREL_SOURCE_DIR);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == "build" || name.starts_with("."))) it.disable_recursion_pending();
    const std::string extension = it->path().extension().string();
    if (it->is_regular_file() && (extension == ".cpp" || extension == ".c" || extension == ".h"))
      sources.push_back(it->path().string());
  }
  return sources;
}

// The names among names that pattern matches.
std::vector<std::string> matched(const std::string& pattern, const std::set<std::string>& names) {
  std::vector<std::string> hits;
  for (const std::string& name : names)
    if (suppressionMatches(pattern, name)) hits.push_back(name);
  return hits;
}

// The first few names, one a line, and how many more.
std::string listed(const std::vector<std::string>& names) {
  constexpr size_t kShown = 4;
  std::string text;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) text += "\n  " + names[i];
  if (names.size() > kShown) text += "\n  and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

TEST(LeakSuppressions, EachNamesOneOutsideFunctionAndNothingOfOurs) {
  const std::vector<std::string> patterns = leakPatterns();
  ASSERT_FALSE(patterns.empty()) << KYREL_LSAN_SUPPRESSIONS;
  const std::set<std::string> outside = functionsOf(split(KYREL_OUTSIDE_LIBRARIES), true);
  const std::vector<std::string> binaries = ourBinaries();
  std::set<std::string> files;  // each binary once, whatever links to it
  for (const std::string& binary : binaries) files.insert(fs::canonical(binary).string());
  const std::set<std::string> ours = functionsOf({files.begin(), files.end()}, false);
  std::set<std::string> places(binaries.begin(), binaries.end());
  for (std::string& source : ourSources()) places.insert(std::move(source));
  ASSERT_FALSE(outside.empty());
  ASSERT_FALSE(ours.empty());
  for (const std::string& pattern : patterns) {
    const std::vector<std::string> theirs = matched(pattern, outside);
    EXPECT_EQ(theirs.size(), 1u) << "leak:" << pattern << " names outside functions:" << listed(theirs);
    EXPECT_EQ(listed(matched(pattern, ours)), "") << "leak:" << pattern << " names functions of ours";
    EXPECT_EQ(listed(matched(pattern, places)), "") << "leak:" << pattern << " names our modules or sources";
  }
}

}  // namespace
}  // namespace leaksuppressionstest
