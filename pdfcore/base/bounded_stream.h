// Decoding a content stream with a bound on what it becomes: a compression bomb stops at the
// bound instead of filling memory. Every reader of page and form content decodes through here.
#pragma once

#include <cstddef>
#include <string>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdfcore {

// Decoded content of one page or form at most.
inline constexpr size_t kMaxContentBytes = size_t{256} << 20;

// Takes the decoded data of a content's streams up to kMaxContentBytes in all, counting from
// what earlier streams of the same content gave, and appends it to `out` when there is one.
class BoundedContentSink final : public Pipeline {
 public:
  BoundedContentSink(size_t alreadyRead, std::string* out);
  void write(unsigned char const* data, size_t len) override;
  void finish() override {}

  size_t Read() const { return read_; }
  // QPDF turns an exception from a pipeline into a plain failure, so the cause is kept here.
  bool TooLarge() const { return tooLarge_; }
  static std::string TooLargeMessage();

 private:
  size_t read_;
  std::string* out_;
  bool tooLarge_ = false;
};

enum class StreamRead { kComplete, kDamaged, kTooLarge };

// Decodes one stream of a content whose earlier streams gave `read` bytes, and adds what it
// gives to `read` and, when there is one, to `out`. Damaged data is kept as far as it could be
// read, with the reason in `error`; the data of a stream past the bound is dropped whole (it
// will be at every later reading), `read` is left as it was. QPDF's warnings about the data
// are kept with the document unless `suppressWarnings`.
StreamRead DecodeBounded(QPDFObjectHandle stream, size_t& read, std::string* out,
                         std::string& error, bool suppressWarnings = true);

}  // namespace pdfcore
