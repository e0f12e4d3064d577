/*
 * Runs the checker script on a movie and sorts its printed lines by their first word. A "shape"
 * line starts a new entry, and a "colours" line joins the shape started last, so the order of
 * lines matters. Other lines go into the map, where a repeated key keeps its last words.
 */
#include "movie_facts.h"

#include <sstream>

#include "export_fixture.h"

namespace swftest {

std::string MovieFacts::operator[](const std::string& key) const {
  const auto it = facts.find(key);
  std::string joined;
  // An unknown key gives the same empty string as a key printed without words.
  if (it != facts.end())
    for (const std::string& w : it->second) joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

MovieFacts readMovie(const std::string& path) {
  MovieFacts m;
  const exporttest::CommandRun run =
      exporttest::runCommand("command -p python3 '" KYREL_SWF_CHECK "' '" + path + "' 2>&1");
  m.status = run.status;
  m.out = run.out;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, word;
    words >> key;
    std::vector<std::string> rest;
    while (words >> word) rest.push_back(word);
    if (key == "shape") {
      ShapeFacts s;
      for (const std::string& w : rest)
        if (const size_t eq = w.find('='); eq != std::string::npos) s.values[w.substr(0, eq)] = std::stoll(w.substr(eq + 1));
      m.shapes.push_back(s);
    } else if (key == "colours" && !m.shapes.empty()) {
      for (const std::string& w : rest) {
        std::array<int, 4> c{};
        std::istringstream channels(w);
        char comma;
        channels >> c[0] >> comma >> c[1] >> comma >> c[2] >> comma >> c[3];
        m.shapes.back().colours.push_back(c);
      }
    } else {
      m.facts[key] = rest;
    }
  }
  return m;
}

}  // namespace swftest
