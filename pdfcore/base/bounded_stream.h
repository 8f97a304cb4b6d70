// Decoding a stream with a bound on what it becomes: a compression bomb stops at the bound
// instead of filling memory. Every reader of page and form content, and of the font programs
// and CMaps of fonts, decodes through here.
#pragma once

#include <cstddef>
#include <string>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdfcore {

// Decoded content of one page or form at most.
inline constexpr size_t kMaxContentBytes = size_t{256} << 20;

// How a stream is decoded, and how much of it is taken.
struct BoundedDecoding {
  size_t limit = kMaxContentBytes;  // for all streams of one whole (a page's content streams)
  qpdf_stream_decode_level_e level = qpdf_dl_specialized;
  // QPDF's warnings about the data are kept with the document unless suppressed.
  bool suppressWarnings = true;
  const char* what = "content stream";  // for the message when it is too large
};

// Takes decoded data up to a limit in all, counting from what earlier streams of the same whole
// gave, and appends it to `out` when there is one.
class BoundedSink final : public Pipeline {
 public:
  BoundedSink(size_t limit, size_t alreadyRead, std::string* out);
  void write(unsigned char const* data, size_t len) override;
  void finish() override {}

  size_t Read() const { return read_; }
  // QPDF turns an exception from a pipeline into a plain failure, so the cause is kept here.
  bool TooLarge() const { return tooLarge_; }

 private:
  size_t limit_;
  size_t read_;
  std::string* out_;
  bool tooLarge_ = false;
};

// "content stream larger than 256 MB"
std::string TooLargeMessage(const BoundedDecoding& how = {});

enum class StreamRead { kComplete, kDamaged, kTooLarge };

// Decodes one stream of a whole whose earlier streams gave `read` bytes, and adds what it gives
// to `read` and, when there is one, to `out`. Damaged data is kept as far as it could be read,
// with the reason in `error`; the data of a stream past the bound is dropped whole (it will be at
// every later reading), `read` is left as it was.
StreamRead DecodeBounded(QPDFObjectHandle stream, size_t& read, std::string* out,
                         std::string& error, const BoundedDecoding& how = {});

}  // namespace pdfcore
