// Test names for the rows of a parameter table: the row's label with every
// character that is not a letter or a digit turned into '_'.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace rendertest {

template <class Row>
std::string rowName(const testing::TestParamInfo<Row>& info) {
  std::string name = info.param.label;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

}  // namespace rendertest
