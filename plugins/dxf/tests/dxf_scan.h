// Scanning for the tests: a whole input as readable token strings.
#pragma once

#include <map>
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
void writeWhole(const std::string& path, const std::string& bytes);

// The text between the quotes of a rendered text token.
std::string textOf(const std::string& token);

// Which entities sectionEntities counts: group 67 = 1 marks paper space.
enum class Space { kModel, kPaper, kAll };
// The entities of the named section by keyword, counted from the tokens:
// the entities that follow a POLYLINE (VERTEX, SEQEND) are its own, and
// BLOCK and ENDBLK are none.
std::map<std::string, int> sectionEntities(const Scan& scan, const std::string& section, Space space);
// "K=N K=N" after marker in a manifest note, up to ";" or ")".
std::map<std::string, int> manifestCounts(const std::string& note, const std::string& marker);

// A temporary read-log file for one test; the log is off again afterwards.
// Named by process as well: CTest may run the cases of a file at once.
class LogFile {
 public:
  LogFile();
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  std::string text() const { return readWhole(path_); }

 private:
  std::string path_;
};

}  // namespace dxftest
