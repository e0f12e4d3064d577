#include "dxf_scan.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "dxf/dxf_scanner.h"

namespace dxftest {
namespace {

std::string render(int token, const dxfio::DxfValue& v) {
  char text[64];
  if (token >= dxfio::GC_STRING && token <= dxfio::GC_XBINARY) {
    std::snprintf(text, sizeof text, "%d(%d)", token, v.code);
  } else if (token == dxfio::V_INTEGER) {
    std::snprintf(text, sizeof text, "%d=%d", token, v.integer);
  } else if (token == dxfio::V_REAL) {
    std::snprintf(text, sizeof text, "%d=%g", token, double(v.real));
  } else {
    return std::to_string(token) + "'" + (v.text ? v.text : "(null)") + "'";
  }
  return text;
}

Scan scanStream(std::FILE* file, int readSize) {
  Scan out;
  dxfio::DxfScanner scanner(file, readSize);
  dxfio::DxfValue value;
  while (const int token = scanner.next(&value)) {
    out.tokens.push_back(render(token, value));
    out.lines.push_back(scanner.tokenLine());
    std::free(value.text);
  }
  out.tokens.push_back(scanner.failed() ? std::string("fatal: ") + scanner.error() : "end");
  out.finalLine = scanner.line();
  return out;
}

}  // namespace

Scan scanBytes(const std::string& bytes, int readSize) {
  // fmemopen refuses a zero size; an empty input is a file with no bytes.
  std::FILE* file = bytes.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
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

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace dxftest
