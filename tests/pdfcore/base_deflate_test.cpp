// Stored streams come back byte for byte through any zlib reader, whatever their size: below the
// smallest window, at a window's edge, past the largest window and empty.

#include <zlib.h>

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "base/deflate.h"

namespace {

std::string Inflate(const std::string& compressed, std::size_t size) {
  std::string out(size, '\0');
  uLongf length = static_cast<uLongf>(size);
  const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                reinterpret_cast<const Bytef*>(compressed.data()),
                                static_cast<uLong>(compressed.size()));
  EXPECT_EQ(result, Z_OK);
  out.resize(length);
  return out;
}

// Content-like text with some variety, so matches are found near and far.
std::string PageLike(std::size_t size) {
  std::string data;
  unsigned seed = 7;
  while (data.size() < size) {
    seed = seed * 1103515245u + 12345u;
    data += "BT /F1 10 Tf 72 " + std::to_string(seed % 700) + " Td [(word)-250(" +
            std::to_string(seed >> 16) + ")]TJ ET\n";
  }
  data.resize(size);
  return data;
}

class DeflateSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DeflateSizes, InflatesToTheSameBytes) {
  const std::string data = PageLike(GetParam());
  EXPECT_EQ(Inflate(pdfcore::Deflate(data), data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DeflateSizes,
                         ::testing::Values(0, 1, 100, 512, 513, 4096, 40000, 32768 + 1,
                                           3 * 1024 * 1024));

}  // namespace
