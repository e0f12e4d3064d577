// Which files are empty for a reader: nothing, or only the blanks it
// passes over; the file is left at its start for the reader either way.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "kyrelplugin/empty_file.h"

namespace {

TEST(EmptyFile, OnlyTheGivenBlanks) {
  const struct {
    const char* name;
    std::string bytes;
    const char* blanks;
    bool empty;
  } rows[] = {
      {"nothing", "", kyrelplugin::kTextBlanks, true},
      {"nothing, no blank passed over", "", "", true},
      {"text blanks", " \t\r\n\r\n ", kyrelplugin::kTextBlanks, true},
      {"a blank not passed over", "\n \n", "\r\n", false},
      {"a NUL byte among blanks", std::string(" \0 ", 3), kyrelplugin::kTextBlanks, false},
      {"a form feed", " \f", kyrelplugin::kTextBlanks, false},
      {"a word after blanks past the first chunk", std::string(10000, ' ') + "v", kyrelplugin::kTextBlanks, false},
      {"blanks past the first chunk", std::string(10000, '\n'), kyrelplugin::kTextBlanks, true},
  };
  for (const auto& row : rows) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(row.bytes.data(), 1, row.bytes.size(), file), row.bytes.size());
    std::rewind(file);
    EXPECT_EQ(kyrelplugin::holdsOnlyBlanks(file, row.blanks), row.empty) << row.name;
    EXPECT_EQ(std::ftell(file), 0L) << row.name;
    EXPECT_FALSE(std::feof(file)) << row.name;
    std::fclose(file);
  }
  // A file that cannot be read is left to its reader to name.
  EXPECT_FALSE(kyrelplugin::holdsOnlyBlanks("/nonexistent/e.obj", kyrelplugin::kTextBlanks));
  EXPECT_FALSE(kyrelplugin::holdsOnlyBlanks("/", kyrelplugin::kTextBlanks));
}

}  // namespace
