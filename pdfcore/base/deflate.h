// zlib compression of a stream the library writes, sized to the data: page contents are a few
// kilobytes, and zlib's default window and hash table (64 KiB each, cleared for every stream)
// would cost more to set up than to compress them.
#pragma once

#include <string>
#include <string_view>

namespace pdfcore {

// `data` in the zlib format (/FlateDecode), at zlib's fastest level: on rebranded books it
// compresses the whole file to within a few per cent of the default level in two thirds of the
// time the default takes for page contents. Throws std::bad_alloc when
// zlib can't get its memory, std::runtime_error on any other zlib failure.
std::string Deflate(std::string_view data);

}  // namespace pdfcore
