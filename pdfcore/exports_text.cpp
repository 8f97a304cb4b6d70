// The C exports of the text output: font selection, colours, draw mode, size, writing text
// and measuring it. Each one runs inside GuardedCall so no exception leaves the library.
#include <string>
#include <string_view>

#include "document/document.h"
#include "document/editor_text_target.h"
#include "dynapdf_abi.h"
#include "textout/text_output.h"

using pdfcore::GuardedCall;
using pdfcore::Instance;
using pdfcore::TextOutput;

namespace {

// The font of the last text state in the content open for editing, or null when no content is
// open; both font setters below hand it on to the text output.
const pdfcore::PdfFont* RecordFont(Instance& instance) {
  pdfcore::content::TextContent* content = instance.OpenContent();
  return content ? content->LastTextState().font : nullptr;
}

// A null name becomes an empty view, so the text output is never given a null pointer.
std::string_view Name(const char* name) {
  return name ? std::string_view(name) : std::string_view();
}

// The length counts UTF-16 code units, not bytes. PDF_WCHAR units are read in place as char16_t,
// so the view lives only as long as the caller's buffer. A null text or a length of zero or less
// gives an empty view.
std::u16string_view Characters(const PDF_WCHAR* text, int32_t length) {
  if (text == nullptr || length <= 0) return {};
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
}

}  // namespace

extern "C" {

// The embed and code-page arguments are accepted but not used; -1 is the value GuardedCall is
// given for a failed call.
PDF_EXPORT int32_t PDF_CALL pdfSetFontExA(PPDF pdf, const char* name, int32_t style, double size,
                                          int32_t /*embed*/, int32_t /*codePage*/) {
  return GuardedCall(pdf, -1, "pdfSetFontExA", [&](Instance& instance) {
    return instance.TextOut().SetFont(Name(name), style, size, RecordFont(instance),
                                      instance.Errors());
  });
}

PDF_EXPORT int32_t PDF_CALL pdfSetFontA(PPDF pdf, const char* name, int32_t style, double size,
                                        int32_t /*embed*/, int32_t /*codePage*/) {
  return GuardedCall(pdf, -1, "pdfSetFontA", [&](Instance& instance) {
    return instance.TextOut().SetFallbackFont(Name(name), style, size, RecordFont(instance),
                                              instance.Errors());
  });
}

// Each colour setter returns 0 once its TextOutput call has run; -1 is the fallback value given to
// GuardedCall.
PDF_EXPORT int32_t PDF_CALL pdfSetFillColorSpace(PPDF pdf, int32_t space) {
  return GuardedCall(pdf, -1, "pdfSetFillColorSpace", [&](Instance& instance) {
    instance.TextOut().SetFillColorSpace(space);
    return 0;
  });
}

PDF_EXPORT int32_t PDF_CALL pdfSetFillColor(PPDF pdf, uint32_t color) {
  return GuardedCall(pdf, -1, "pdfSetFillColor", [&](Instance& instance) {
    instance.TextOut().SetFillColor(color);
    return 0;
  });
}

PDF_EXPORT int32_t PDF_CALL pdfSetStrokeColorSpace(PPDF pdf, int32_t space) {
  return GuardedCall(pdf, -1, "pdfSetStrokeColorSpace", [&](Instance& instance) {
    instance.TextOut().SetStrokeColorSpace(space);
    return 0;
  });
}

PDF_EXPORT int32_t PDF_CALL pdfSetStrokeColor(PPDF pdf, uint32_t color) {
  return GuardedCall(pdf, -1, "pdfSetStrokeColor", [&](Instance& instance) {
    instance.TextOut().SetStrokeColor(color);
    return 0;
  });
}

// A mode that SetTextDrawMode rejects maps to -1, the same as the fallback, so callers see one
// failure value for both cases.
PDF_EXPORT int32_t PDF_CALL pdfSetTextDrawMode(PPDF pdf, int32_t mode) {
  return GuardedCall(pdf, -1, "pdfSetTextDrawMode", [&](Instance& instance) {
    return instance.TextOut().SetTextDrawMode(mode) ? 0 : -1;
  });
}

PDF_EXPORT int32_t PDF_CALL pdfChangeFontSize(PPDF pdf, double size) {
  return GuardedCall(pdf, -1, "pdfChangeFontSize", [&](Instance& instance) {
    return instance.TextOut().ChangeFontSize(size) ? 0 : -1;
  });
}

PDF_EXPORT int32_t PDF_CALL pdfWriteTextMatrixExW(PPDF pdf, const TPDFMatrix* matrix,
                                                  const PDF_WCHAR* text, int32_t length) {
  return GuardedCall(pdf, -1, "pdfWriteTextMatrixExW", [&](Instance& instance) -> int32_t {
    // A null matrix, a negative length, or a null text with a positive length is reported as a
    // value error. A null text with length 0 passes and is written as empty text.
    if (matrix == nullptr || (text == nullptr && length > 0) || length < 0) {
      throw pdfcore::PdfError(pdfcore::kErrArgument, "pdfWriteTextMatrixExW: invalid argument",
                              PDF_E_VALUE);
    }
    // Writing needs content open for editing, taken through RequireOpenContent; measuring below
    // also works without one.
    pdfcore::EditorTextTarget target(instance.RequireOpenContent(), instance.Fonts());
    const pdfcore::Matrix m{matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f};
    return instance.TextOut().Write(target, m, Characters(text, length), instance.Colors(),
                                    instance.Errors());
  });
}

// With no content open, the width is measured with no target; 0.0 is the fallback value.
PDF_EXPORT double PDF_CALL pdfGetTextWidthExW(PPDF pdf, const PDF_WCHAR* text, int32_t length) {
  return GuardedCall(pdf, 0.0, "pdfGetTextWidthExW", [&](Instance& instance) {
    TextOutput& output = instance.TextOut();
    pdfcore::content::TextContent* content = instance.OpenContent();
    if (content == nullptr) return output.Width(nullptr, Characters(text, length));
    pdfcore::EditorTextTarget target(*content, instance.Fonts());
    return output.Width(&target, Characters(text, length));
  });
}

}  // extern "C"
