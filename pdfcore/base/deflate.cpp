#include "base/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace pdfcore {

namespace {

// The smallest window (log2 of its size, 9 to 15) that holds all of `size`: a larger one finds no
// more matches in data that short.
int WindowBitsFor(std::size_t size) {
  int bits = 9;
  while (bits < MAX_WBITS && (std::size_t{1} << bits) < size) ++bits;
  return bits;
}

struct DeflateStream {
  z_stream z{};
  bool open = false;
  ~DeflateStream() {
    if (open) deflateEnd(&z);
  }
};

}  // namespace

std::string Deflate(std::string_view data) {
  const int windowBits = WindowBitsFor(data.size());
  // zlib's hash table at the default memory level is as large as its largest window; a smaller
  // window takes a table to match.
  const int memLevel = std::max(1, windowBits - 7);
  DeflateStream stream;
  const int opened =
      deflateInit2(&stream.z, Z_BEST_SPEED, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY);
  if (opened == Z_MEM_ERROR) throw std::bad_alloc();
  if (opened != Z_OK) throw std::runtime_error("zlib could not start compressing");
  stream.open = true;

  std::string out(deflateBound(&stream.z, static_cast<uLong>(data.size())), '\0');
  std::size_t done = 0;
  std::size_t produced = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    // zlib counts in 32-bit units: a larger input goes in parts.
    const std::size_t chunk =
        std::min<std::size_t>(data.size() - done, std::numeric_limits<uInt>::max());
    stream.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + done));
    stream.z.avail_in = static_cast<uInt>(chunk);
    if (produced == out.size()) out.resize(out.size() * 2 + 64);
    const std::size_t room =
        std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max());
    stream.z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.z.avail_out = static_cast<uInt>(room);
    const bool last = done + chunk == data.size();
    result = deflate(&stream.z, last ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      throw std::runtime_error("zlib could not compress a stream");
    }
    done += chunk - stream.z.avail_in;
    produced += room - stream.z.avail_out;
  }
  out.resize(produced);
  return out;
}

}  // namespace pdfcore
