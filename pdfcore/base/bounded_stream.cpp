#include "base/bounded_stream.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace pdfcore {

BoundedContentSink::BoundedContentSink(size_t alreadyRead, std::string* out)
    : Pipeline("content data", nullptr), read_(alreadyRead), out_(out) {}

void BoundedContentSink::write(unsigned char const* data, size_t len) {
  if (len > kMaxContentBytes - std::min(kMaxContentBytes, read_)) {
    tooLarge_ = true;
    throw std::length_error(TooLargeMessage());
  }
  read_ += len;
  if (out_ != nullptr) out_->append(reinterpret_cast<const char*>(data), len);
}

std::string BoundedContentSink::TooLargeMessage() {
  return "content stream larger than " + std::to_string(kMaxContentBytes >> 20) + " MB";
}

StreamRead DecodeBounded(QPDFObjectHandle stream, size_t& read, std::string* out,
                         std::string& error, bool suppressWarnings) {
  const size_t kept = out != nullptr ? out->size() : 0;
  BoundedContentSink sink(read, out);
  bool complete = false;
  try {
    complete = stream.pipeStreamData(&sink, 0, qpdf_dl_specialized, suppressWarnings);
    if (!complete) error = "undecodable stream data";
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (sink.TooLarge()) {
    error = BoundedContentSink::TooLargeMessage();
    if (out != nullptr) {
      out->resize(kept);
      out->shrink_to_fit();
    }
    return StreamRead::kTooLarge;
  }
  read = sink.Read();
  return complete ? StreamRead::kComplete : StreamRead::kDamaged;
}

}  // namespace pdfcore
