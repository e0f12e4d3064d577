// What an outside reader (yaswfp, through swf_check.py) makes of a movie,
// for the writer's and the Flash driver's tests.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace swftest {

struct ShapeFacts {
  std::map<std::string, long long> values;  // the "key=value" facts of its line
  std::vector<std::array<int, 4>> colours;  // RGBA of its fill styles
  long long operator[](const std::string& key) const {
    const auto it = values.find(key);
    return it == values.end() ? -1 : it->second;
  }
};

struct MovieFacts {
  int status = -1;   // the reader's exit status
  std::string out;   // everything it printed
  std::map<std::string, std::vector<std::string>> facts;  // key -> its words
  std::vector<ShapeFacts> shapes;
  // The words of a fact, joined by single spaces.
  std::string operator[](const std::string& key) const;
};

MovieFacts readMovie(const std::string& path);

}  // namespace swftest
