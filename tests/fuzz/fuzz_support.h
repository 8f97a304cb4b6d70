// Shared pieces of the fuzz targets: the input as text. Temporary folders and files come from
// the tests' support library (TestSupport.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "TestSupport.h"

namespace fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
