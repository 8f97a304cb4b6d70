#include "document/deadline_source.h"

#include <utility>

namespace pdfcore {

DeadlineSource::DeadlineSource(std::shared_ptr<InputSource> source,
                               std::chrono::steady_clock::duration budget)
    : source_(std::move(source)), deadline_(std::chrono::steady_clock::now() + budget) {}

void DeadlineSource::CheckDeadline() {
  // Reading the clock on every call would cost more than most reads; every 64th is soon enough.
  constexpr unsigned kCallsPerLook = 64;
  if (armed_ && ++calls_ % kCallsPerLook == 0 && std::chrono::steady_clock::now() > deadline_) {
    throw TimeBudgetSpent{};
  }
}

// QPDF reads the offset of the last read from the source it holds, this one: it follows the
// wrapped source's after every call that moves it.
qpdf_offset_t DeadlineSource::findAndSkipNextEOL() {
  CheckDeadline();
  const qpdf_offset_t result = source_->findAndSkipNextEOL();
  last_offset = source_->getLastOffset();
  return result;
}

std::string const& DeadlineSource::getName() const { return source_->getName(); }

qpdf_offset_t DeadlineSource::tell() {
  CheckDeadline();
  return source_->tell();
}

void DeadlineSource::seek(qpdf_offset_t offset, int whence) {
  CheckDeadline();
  source_->seek(offset, whence);
}

void DeadlineSource::rewind() {
  CheckDeadline();
  source_->rewind();
}

size_t DeadlineSource::read(char* into, size_t length) {
  CheckDeadline();
  const size_t got = source_->read(into, length);
  last_offset = source_->getLastOffset();
  return got;
}

void DeadlineSource::unreadCh(char ch) { source_->unreadCh(ch); }

}  // namespace pdfcore
