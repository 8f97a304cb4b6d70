// The C exports of the core library: instance, document, import/output, pages, templates,
// text records and links. Each one runs inside GuardedCall so no exception leaves the library.
//
// Only the exports know the records of the C interface: they fill them from the library's own
// records and keep the memory a record points into.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/color_table.h"
#include "base/errors.h"
#include "document/document.h"
#include "dynapdf_abi.h"
#include "fonts/pdf_font.h"

using pdfcore::GuardedCall;
using pdfcore::Instance;
using pdfcore::content::TextRecord;

// The library's own values are the interface's, so they pass through unchanged.
constexpr bool Same(int32_t own, int32_t abi) { return own == abi; }
static_assert(Same(pdfcore::kReportFatal, PDF_E_FATAL) &&
              Same(pdfcore::kReportWarning, PDF_E_WARNING) &&
              Same(pdfcore::kReportFile, PDF_E_FILE) &&
              Same(pdfcore::kReportSyntax, PDF_E_SYNTAX) &&
              Same(pdfcore::kReportFont, PDF_E_FONT) && Same(pdfcore::kReportValue, PDF_E_VALUE) &&
              Same(pdfcore::kReportNotice, PDF_E_NOTICE));
static_assert(Same(pdfcore::kErrOutOfMemory, PDF_ERR_OUT_OF_MEMORY));
static_assert(Same(pdfcore::kDeviceGray, PDF_CS_DEVICE_GRAY) &&
              Same(pdfcore::kDeviceRgb, PDF_CS_DEVICE_RGB) &&
              Same(pdfcore::kDeviceCmyk, PDF_CS_DEVICE_CMYK));
static_assert(Same(pdfcore::kFixedPitchFlag, PDF_FF_FIXED_PITCH) &&
              Same(pdfcore::kItalicFlag, PDF_FF_ITALIC) &&
              Same(pdfcore::kForceBoldFlag, PDF_FF_FORCE_BOLD));
static_assert(Same(static_cast<int32_t>(pdfcore::FontType::kUnknown), PDF_FT_UNKNOWN) &&
              Same(static_cast<int32_t>(pdfcore::FontType::kTrueType), PDF_FT_TRUETYPE) &&
              Same(static_cast<int32_t>(pdfcore::FontType::kType0), PDF_FT_TYPE0) &&
              Same(static_cast<int32_t>(pdfcore::FontType::kType1), PDF_FT_TYPE1) &&
              Same(static_cast<int32_t>(pdfcore::FontType::kType3), PDF_FT_TYPE3));

namespace {

// What a text record points into: its kerning array and its pieces' texts, refilled by the next
// call that fills the same record.
struct RecordMemory {
  std::vector<TPDFKerning> kerning;
  std::vector<PDF_WCHAR> texts;
};

// One memory per record of the caller, as the interface promises: a caller that reads a
// template's records into a second record keeps the arrays of the page's record.
struct RecordMemories {
  std::unordered_map<const TPDFStack*, RecordMemory> byRecord;
  RecordMemory& Of(const TPDFStack& record) { return byRecord[&record]; }
};

float ToFloat(double value) {
  if (std::isnan(value)) return 0.0f;
  return static_cast<float>(
      std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

TPDFMatrix ToAbi(const pdfcore::Matrix& m) { return TPDFMatrix{m.a, m.b, m.c, m.d, m.e, m.f}; }

pdfcore::Matrix FromAbi(const TPDFMatrix& m) {
  return pdfcore::Matrix{m.a, m.b, m.c, m.d, m.e, m.f};
}

void FillKerning(const TextRecord& record, RecordMemory& memory, TPDFStack& stack) {
  memory.kerning.clear();
  memory.texts.clear();
  size_t units = 0;
  for (const pdfcore::content::TextPiece& piece : record.pieces) units += piece.text.size();
  memory.texts.reserve(units + 1);  // no reallocation below: the kerning array points into it
  memory.texts.push_back(0);        // a valid pointer for empty pieces
  memory.kerning.reserve(record.pieces.size());
  for (const pdfcore::content::TextPiece& piece : record.pieces) {
    TPDFKerning kerning{};
    kerning.Advance = ToFloat(piece.advance);
    kerning.Width = ToFloat(piece.width);
    kerning.Length = static_cast<int32_t>(std::min<size_t>(piece.text.size(), INT32_MAX));
    const size_t start = memory.texts.size();
    memory.texts.insert(memory.texts.end(), piece.text.begin(), piece.text.end());
    kerning.Text = piece.text.empty() ? memory.texts.data() : memory.texts.data() + start;
    memory.kerning.push_back(kerning);
  }
  stack.Kerning = memory.kerning.empty() ? nullptr : memory.kerning.data();
  stack.KerningCount = static_cast<int32_t>(std::min<size_t>(memory.kerning.size(), INT32_MAX));
}

// The whole record as the interface shows it; the caller's DeleteKerningAt starts at 0.
void ToAbi(const TextRecord& record, RecordMemory& memory, TPDFStack& stack) {
  stack.ctm = ToAbi(record.ctm);
  stack.tm = ToAbi(record.tm);
  stack.FontSize = record.fontSize;
  stack.DrawMode = record.drawMode;
  stack.FillColorSpace = record.fillColorSpace;
  stack.FillColor = record.fillColor;
  stack.StrokeColorSpace = record.strokeColorSpace;
  stack.StrokeColor = record.strokeColor;
  stack.TextIndicator = record.hasText ? 1 : 0;
  FillKerning(record, memory, stack);
  stack.TextWidth = ToFloat(record.textWidth);
  stack.Font = record.font;
  stack.SpaceWidth = ToFloat(record.spaceWidth);
  stack.DeleteKerningAt = 0;
  for (size_t i = 0; i < 4; ++i)
    stack.VisibleBox[i] = record.visibleBox ? (*record.visibleBox)[i] : 0.0;
  stack.Internal = record.source;
}

// The record a caller hands back, pieces aside: they are named by their index.
TextRecord FromAbi(const TPDFStack& stack) {
  TextRecord record;
  record.ctm = FromAbi(stack.ctm);
  record.tm = FromAbi(stack.tm);
  record.fontSize = stack.FontSize;
  record.drawMode = stack.DrawMode;
  record.fillColorSpace = stack.FillColorSpace;
  record.fillColor = stack.FillColor;
  record.strokeColorSpace = stack.StrokeColorSpace;
  record.strokeColor = stack.StrokeColor;
  record.hasText = stack.TextIndicator != 0;
  record.textWidth = stack.TextWidth;
  record.font = static_cast<pdfcore::PdfFont*>(stack.Font);
  record.spaceWidth = stack.SpaceWidth;
  // Only compared with the content open for editing, never followed.
  record.source = static_cast<pdfcore::content::TextContent*>(stack.Internal);
  return record;
}

// C strings from callers may be null; a null string reads as empty.
std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Record arguments must be present; a null record is reported like any other bad argument.
TPDFStack& RequireRecord(TPDFStack* record) {
  if (record == nullptr) {
    throw pdfcore::PdfError(pdfcore::kErrArgument, "The content-parsing record is null",
                            PDF_E_VALUE);
  }
  return *record;
}

}  // namespace

extern "C" {

PDF_EXPORT PPDF PDF_CALL pdfNewPDF(void) {
  try {
    return new Instance();
  } catch (...) {
    return nullptr;
  }
}

PDF_EXPORT int32_t PDF_CALL pdfDeletePDF(PPDF pdf) {
  Instance* instance = pdfcore::InstanceFromHandle(pdf);
  if (instance == nullptr) return 0;
  delete instance;
  return 1;
}

PDF_EXPORT int32_t PDF_CALL pdfSetOnErrorProc(PPDF pdf, const void* data, TErrorProc proc) {
  return GuardedCall(pdf, 0, "pdfSetOnErrorProc", [&](Instance& instance) {
    Instance::ErrorCallback callback;
    if (proc != nullptr) {
      callback = [data, proc](int32_t code, const char* message, int32_t type) {
        proc(data, code, message, type);
      };
    }
    instance.SetErrorCallback(std::move(callback));
    return 1;
  });
}

PDF_EXPORT int32_t PDF_CALL pdfCreateNewPDFA(PPDF pdf, const char* outputFileName) {
  return GuardedCall(pdf, 0, "pdfCreateNewPDFA", [&](Instance& instance) {
    return instance.CreateNewPDF(Text(outputFileName));
  });
}

PDF_EXPORT int32_t PDF_CALL pdfSetImportFlags(PPDF pdf, uint32_t flags) {
  return GuardedCall(pdf, 0, "pdfSetImportFlags",
                     [&](Instance& instance) { return instance.SetImportFlags(flags); });
}

PDF_EXPORT int32_t PDF_CALL pdfOpenImportFileA(PPDF pdf, const char* fileName, int32_t mode,
                                               const char* password) {
  return GuardedCall(pdf, -1, "pdfOpenImportFileA", [&](Instance& instance) {
    return instance.OpenImportFile(Text(fileName), mode, Text(password));
  });
}

PDF_EXPORT int32_t PDF_CALL pdfImportPDFFile(PPDF pdf, int32_t destPage, double scaleX,
                                             double scaleY) {
  return GuardedCall(pdf, -1, "pdfImportPDFFile", [&](Instance& instance) {
    return instance.ImportPDFFile(destPage, scaleX, scaleY);
  });
}

PDF_EXPORT int32_t PDF_CALL pdfCloseImportFile(PPDF pdf) {
  return GuardedCall(pdf, 0, "pdfCloseImportFile",
                     [&](Instance& instance) { return instance.CloseImportFile(); });
}

PDF_EXPORT int32_t PDF_CALL pdfEditPage(PPDF pdf, int32_t pageNumber) {
  return GuardedCall(pdf, 0, "pdfEditPage",
                     [&](Instance& instance) { return instance.EditPage(pageNumber); });
}

PDF_EXPORT int32_t PDF_CALL pdfEndPage(PPDF pdf) {
  return GuardedCall(pdf, 0, "pdfEndPage", [&](Instance& instance) { return instance.EndPage(); });
}

PDF_EXPORT int32_t PDF_CALL pdfHaveOpenDoc(PPDF pdf) {
  return GuardedCall(pdf, 0, "pdfHaveOpenDoc",
                     [&](Instance& instance) { return instance.HaveOpenDoc(); });
}

PDF_EXPORT int32_t PDF_CALL pdfOpenOutputFileA(PPDF pdf, const char* fileName) {
  return GuardedCall(pdf, 0, "pdfOpenOutputFileA",
                     [&](Instance& instance) { return instance.OpenOutputFile(Text(fileName)); });
}

PDF_EXPORT int32_t PDF_CALL pdfCloseFile(PPDF pdf) {
  return GuardedCall(pdf, 0, "pdfCloseFile",
                     [&](Instance& instance) { return instance.CloseFile(); });
}

PDF_EXPORT int32_t PDF_CALL pdfChangeLinkAnnot(PPDF pdf, int32_t handle, const char* newTarget) {
  return GuardedCall(pdf, -1, "pdfChangeLinkAnnot", [&](Instance& instance) {
    return instance.ChangeLinkAnnot(handle, Text(newTarget));
  });
}

// The record is reset even when restarting fails, as soon as the content has reset its own.
PDF_EXPORT int32_t PDF_CALL pdfInitStack(PPDF pdf, TPDFStack* stack) {
  return GuardedCall(pdf, 0, "pdfInitStack", [&](Instance& instance) {
    TPDFStack& out = RequireRecord(stack);
    TextRecord record;
    auto deliver = [&] {
      if (record.source != nullptr) {
        ToAbi(record, instance.DocumentState<RecordMemories>().Of(out), out);
      }
    };
    int32_t result = 0;
    try {
      result = instance.InitStack(record);
    } catch (...) {
      deliver();
      throw;
    }
    deliver();
    return result;
  });
}

// At the end of the content only the text of the record goes; the rest stays as it was.
PDF_EXPORT int32_t PDF_CALL pdfGetPageText(PPDF pdf, TPDFStack* stack) {
  return GuardedCall(pdf, 0, "pdfGetPageText", [&](Instance& instance) {
    TPDFStack& out = RequireRecord(stack);
    TextRecord record;
    const int32_t result = instance.GetPageText(record);
    RecordMemory& memory = instance.DocumentState<RecordMemories>().Of(out);
    if (result == 1) {
      ToAbi(record, memory, out);
      return 1;
    }
    memory.kerning.clear();
    memory.texts.clear();
    out.TextIndicator = 0;
    out.Kerning = nullptr;
    out.KerningCount = 0;
    out.DeleteKerningAt = 0;
    return 0;
  });
}

PDF_EXPORT int32_t PDF_CALL pdfReplacePageTextA(PPDF pdf, const char* newText, TPDFStack* stack) {
  return GuardedCall(pdf, 0, "pdfReplacePageTextA", [&](Instance& instance) {
    const TPDFStack& record = RequireRecord(stack);
    return instance.ReplacePageText(Text(newText), FromAbi(record), record.DeleteKerningAt);
  });
}

PDF_EXPORT int32_t PDF_CALL pdfFlushPageContent(PPDF pdf, TPDFStack* /*stack*/) {
  return GuardedCall(pdf, 0, "pdfFlushPageContent",
                     [&](Instance& instance) { return instance.FlushPageContent(); });
}

PDF_EXPORT int32_t PDF_CALL pdfGetTemplCount(PPDF pdf) {
  return GuardedCall(pdf, -1, "pdfGetTemplCount",
                     [&](Instance& instance) { return instance.GetTemplCount(); });
}

PDF_EXPORT int32_t PDF_CALL pdfEditTemplate(PPDF pdf, int32_t index) {
  return GuardedCall(pdf, 0, "pdfEditTemplate",
                     [&](Instance& instance) { return instance.EditTemplate(index); });
}

PDF_EXPORT int32_t PDF_CALL pdfEditTemplate2(PPDF pdf, int32_t handle) {
  return GuardedCall(pdf, 0, "pdfEditTemplate2",
                     [&](Instance& instance) { return instance.EditTemplate2(handle); });
}

// 0 is never an object number, so it cannot be mistaken for a template.
PDF_EXPORT int32_t PDF_CALL pdfGetTemplHandle(PPDF pdf) {
  return GuardedCall(pdf, 0, "pdfGetTemplHandle",
                     [&](Instance& instance) { return instance.GetTemplHandle(); });
}

PDF_EXPORT int32_t PDF_CALL pdfEndTemplate(PPDF pdf) {
  return GuardedCall(pdf, 0, "pdfEndTemplate",
                     [&](Instance& instance) { return instance.EndTemplate(); });
}

// The font handle is the PdfFont* of the record; there is no instance to report to.
PDF_EXPORT int32_t PDF_CALL fntGetFont(void* font, TPDFFontInfo* info) {
  if (font == nullptr || info == nullptr) return 0;
  try {
    const pdfcore::FontInfo& own = static_cast<const pdfcore::PdfFont*>(font)->Info();
    info->Flags = own.flags;
    info->FontName = own.name.empty() ? nullptr : own.name.c_str();
    info->FontType = static_cast<int32_t>(own.type);
    info->ItalicAngle = own.italicAngle;
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
