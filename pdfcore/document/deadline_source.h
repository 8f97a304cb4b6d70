// A QPDF input source that gives up once a time budget is spent. QPDF has no way to cancel a
// parse, and some damaged files keep its recovery busy for half a minute (thousands of broken
// trailers, each tried against the rest of the file); reading through this source, the parse
// ends at the first read after the deadline.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <qpdf/InputSource.hh>

namespace pdfcore {

// Thrown from a read once the budget is spent. It is no std::exception on purpose: QPDF's
// recovery catches those and goes on reading, while this must end the parse.
struct TimeBudgetSpent {};

class DeadlineSource final : public InputSource {
 public:
  DeadlineSource(std::shared_ptr<InputSource> source, std::chrono::steady_clock::duration budget);

  // From now on reads take as long as they take: the file is open and read through.
  void Disarm() { armed_ = false; }

  qpdf_offset_t findAndSkipNextEOL() override;
  std::string const& getName() const override;
  qpdf_offset_t tell() override;
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override;
  size_t read(char* into, size_t length) override;
  void unreadCh(char ch) override;

 private:
  void CheckDeadline();

  std::shared_ptr<InputSource> source_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = true;
  unsigned calls_ = 0;
};

}  // namespace pdfcore
