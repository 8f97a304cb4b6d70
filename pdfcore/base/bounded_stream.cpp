/*
 * Bounds the decoded size of streams. BoundedSink counts bytes across the streams of one whole and
 * throws once the limit would be passed. DecodeBounded runs QPDF's decoding into the sink and
 * sorts the outcome into complete, damaged or too large.
 */
#include "base/bounded_stream.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace pdfcore {

BoundedSink::BoundedSink(size_t limit, size_t alreadyRead, std::string* out)
    : Pipeline("bounded data", nullptr), limit_(limit), read_(alreadyRead), out_(out) {}

void BoundedSink::write(unsigned char const* data, size_t len) {
  // Taking min before subtracting keeps a read_ already past the limit from wrapping around.
  // Example: limit 100, read 90, len 20 gives 20 > 10, which throws.
  if (tooLarge_ || len > limit_ - std::min(limit_, read_)) {
    tooLarge_ = true;
    throw std::length_error("stream data too large");
  }
  read_ += len;
  if (out_ != nullptr) out_->append(reinterpret_cast<const char*>(data), len);
}

std::string TooLargeMessage(const BoundedDecoding& how) {
  return std::string(how.what) + " larger than " + std::to_string(how.limit >> 20) + " MB";
}

StreamRead DecodeBounded(QPDFObjectHandle stream, size_t& read, std::string* out,
                         std::string& error, const BoundedDecoding& how) {
  // The length of out before this stream is remembered, so a too-large stream's partial bytes can
  // be cut off again.
  const size_t kept = out != nullptr ? out->size() : 0;
  BoundedSink sink(how.limit, read, out);
  bool complete = false;
  try {
    complete = stream.pipeStreamData(&sink, 0, how.level, how.suppressWarnings);
    if (!complete) error = "undecodable stream data";
  } catch (const std::exception& e) {
    error = e.what();
  }
  // This is checked before the plain-failure result, since QPDF reports the thrown length_error
  // only as a failure. The message here replaces that error.
  if (sink.TooLarge()) {
    error = TooLargeMessage(how);
    if (out != nullptr) {
      out->resize(kept);
      out->shrink_to_fit();
    }
    return StreamRead::kTooLarge;
  }
  // read moves only when the stream was not too large, so the caller's total stays as it was.
  read = sink.Read();
  return complete ? StreamRead::kComplete : StreamRead::kDamaged;
}

}  // namespace pdfcore
