// The units byte counts are set and named in: caps on memory and on the
// text a reader takes are written as multiples of them, and their messages
// name them so.
#pragma once

#include <cstddef>

// Bytes in a mebibyte.
constexpr size_t kMiB = size_t(1) << 20;
