/*
 * Turns scanner output into strings that tests can compare, and counts entities from those
 * strings. A byte string or a file is opened as a stdio stream, drained token by token, and closed
 * with one last entry that says whether the scan ended or failed. The entity counting matches the
 * rendered text literally, so a change to the rendering or to a token number has to be made there
 * too. The remaining helpers read and write whole files, parse count lists and send the read log
 * to a temporary file for as long as an object lives.
 */
#include "dxf_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dxf/dxf_scanner.h"
#include "sgbridge/support.h"

namespace dxftest {
namespace {

// Group classes form one unbroken range of token numbers, so two comparisons pick them out. Reals
// print with six significant digits: 99999999999 appears as 1e+11.
std::string render(int token, const dxfio::DxfValue& v) {
  char text[64];
  if (token >= dxfio::GC_STRING && token <= dxfio::GC_XBINARY) {
    std::snprintf(text, sizeof text, "%d(%d)", token, v.code);
  } else if (token == dxfio::V_INTEGER) {
    std::snprintf(text, sizeof text, "%d=%d", token, v.integer);
  } else if (token == dxfio::V_REAL) {
    std::snprintf(text, sizeof text, "%d=%g", token, double(v.real));
  } else {
    // Built as a string and not in the 64-byte buffer, so a long text value is not cut off.
    return std::to_string(token) + "'" + (v.text ? v.text : "(null)") + "'";
  }
  return text;
}

Scan scanStream(std::FILE* file, int readSize) {
  Scan out;
  dxfio::DxfScanner scanner(file, readSize);
  dxfio::DxfValue value;
  // Zero ends the loop both at the end of the input and on a fatal error; failed() tells them
  // apart afterwards.
  while (const int token = scanner.next(&value)) {
    out.tokens.push_back(render(token, value));
    out.lines.push_back(scanner.tokenLine());
    // The text belongs to the caller and is freed once it has been rendered. This runs for tokens
    // without text too, so they must carry a null pointer.
    std::free(value.text);
  }
  // This closing entry has no line, so tokens is one longer than lines.
  out.tokens.push_back(scanner.failed() ? std::string("fatal: ") + scanner.error() : "end");
  out.finalLine = scanner.line();
  return out;
}

}  // namespace

Scan scanBytes(const std::string& bytes, int readSize) {
  // fmemopen refuses a zero size; an empty input is a file with no bytes.
  std::FILE* file = bytes.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  // A result without any token means the stream could not be opened; an empty input still gives
  // "end".
  if (!file) return {};
  Scan out = scanStream(file, readSize);
  std::fclose(file);
  return out;
}

Scan scanFile(const std::string& path, int readSize) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  Scan out = scanStream(file, readSize);
  std::fclose(file);
  return out;
}

LogFile::LogFile() {
  static int counter = 0;
  // The counter separates logs within one process, the process id those of processes running side
  // by side.
  path_ = testing::TempDir() + "dxf_read_log_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".txt";
  std::remove(path_.c_str());
  xavSetLogFile(path_.c_str());
}

LogFile::~LogFile() {
  // The log is switched off before its file is removed, so nothing is written to that path
  // afterwards.
  xavSetLogFile(nullptr);
  std::remove(path_.c_str());
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string textOf(const std::string& token) {
  const size_t open = token.find('\'');
  // Measures from the first quote to the end, so quotes inside the text survive. For "291'Walls'"
  // the quote is at 3 and the size is 10, which leaves 10 - 3 - 2 = 5 characters.
  return open == std::string::npos ? "" : token.substr(open + 1, token.size() - open - 2);
}

std::map<std::string, int> sectionEntities(const Scan& scan, const std::string& section, Space space) {
  std::map<std::string, int> out;
  bool inside = false;
  std::string current;
  bool paper = false;
  // Counts the entity collected so far. This has to wait until the next 0 group, because the paper
  // space mark comes after the entity's keyword.
  const auto close = [&] {
    const bool counted = space == Space::kAll || (paper == (space == Space::kPaper));
    if (!current.empty() && counted && current != "VERTEX" && current != "SEQEND" && current != "BLOCK" &&
        current != "ENDBLK")
      ++out[current];
    current.clear();
    paper = false;
  };
  const std::vector<std::string>& t = scan.tokens;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    // Only a group 2 directly after the SECTION keyword names a section; elsewhere the same group
    // names blocks and other things.
    if (t[i] == "267(2)" && i >= 2 && t[i - 1] == "292'SECTION'") inside = textOf(t[i + 1]) == section;
    if (!inside) continue;
    if (t[i] == "266(0)") {
      close();
      const std::string name = textOf(t[i + 1]);
      if (name == "ENDSEC") inside = false;
      else current = name;
    } else if (t[i] == "279(67)" && t[i + 1] == "288=1") {
      paper = true;
    }
  }
  return out;
}

std::map<std::string, int> manifestCounts(const std::string& note, const std::string& marker) {
  std::map<std::string, int> out;
  const size_t at = note.find(marker);
  if (at == std::string::npos) return out;
  const size_t begin = at + marker.size();
  // With no closing mark the length becomes huge and substr stops at the end of the note.
  std::istringstream words(note.substr(begin, note.find_first_of(";)", begin) - begin));
  for (std::string word; words >> word;) {
    const size_t eq = word.find('=');
    // Repeated keys add up: "LINE=2 LINE=3" gives 5. Words without "=" are passed over.
    if (eq != std::string::npos) out[word.substr(0, eq)] += std::stoi(word.substr(eq + 1));
  }
  return out;
}

}  // namespace dxftest
