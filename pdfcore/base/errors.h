// Where the core library sends its errors: the callback registered with pdfSetOnErrorProc.
#pragma once

#include <cstdint>
#include <string>

namespace pdfcore {

// Type flags of a report: how grave it is and what it concerns. The values are those the error
// callback receives.
enum ReportType : int32_t {
  kReportFatal = 0x00000001,
  kReportWarning = 0x00000002,
  kReportFile = 0x00000010,
  kReportSyntax = 0x00000020,
  kReportFont = 0x00000040,
  kReportValue = 0x00000080,
  kReportNotice = 0x02000000,  // may be ignored, for instance a font substitution
};

class ErrorSink {
 public:
  virtual ~ErrorSink() = default;
  // type: ReportType flags; kReportNotice marks a notice that may be ignored.
  virtual void Report(int32_t code, const std::string& message, int32_t type) = 0;
};

// A sink that drops everything (for callers that have nowhere to report).
class NullErrorSink final : public ErrorSink {
 public:
  void Report(int32_t, const std::string&, int32_t) override {}
};

}  // namespace pdfcore
