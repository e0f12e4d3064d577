// Scanning for the tests: a whole input as readable token strings.
#pragma once

#include <string>
#include <vector>

namespace dxftest {

// Tokens rendered as text: group classes "266(0)", integers "288=5", reals
// "289=1500" (%g), texts and keywords "291'Walls'"; then "end" or
// "fatal: <message>".
struct Scan {
  std::vector<std::string> tokens;
  std::vector<int> lines;  // the line of each token
  int finalLine = 0;       // the scanner's line count at the end
};

// Scans bytes with reads of at most readSize bytes.
Scan scanBytes(const std::string& bytes, int readSize);
// Scans a file whole; empty tokens when it cannot be opened.
Scan scanFile(const std::string& path, int readSize);

std::string readWhole(const std::string& path);

}  // namespace dxftest
