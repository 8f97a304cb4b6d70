// corvella records: the text records the core library delivers for the pages of a PDF and for
// the templates they draw, as the rebranding engine sees them.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CodePage.h"
#include "TPDF.h"
#include "TemplateWalk.h"
#include "Utf16.h"
#include "command_line.h"
#include "commands.h"

namespace {

// ParsePageNumber never returns 0, so 0 can only mean that --page was not given.
struct RecordsOptions {
  std::string file;
  int32_t page = 0;  // 0: all pages
};

// The whole text must be used by stol. "3x" stops after one character and is refused. stol's
// exceptions, for text that is not a number or is out of the range of long, set `used` to 0, so
// they give the same message. The accepted range is 1 to INT32_MAX.
int32_t ParsePageNumber(const std::string& text) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < 1 || value > INT32_MAX) {
    throw UsageError("records: '" + text + "' is not a page number");
  }
  return static_cast<int32_t>(value);
}

// FILE.pdf is the one operand and is required, because ParseArguments asks for every operand.
cli::CommandLine RecordsCommandLine(RecordsOptions& options) {
  return {
      .command = "records",
      .operands = {{.name = "FILE.pdf",
                    .take = [&options](const std::string& word) { options.file = word; }}},
      .forms = {},
      .options = {{.name = "--page",
                   .valueName = "N",
                   .help = "shows page N only",
                   .take =
                       [&options](const std::string& value) {
                         options.page = ParsePageNumber(value);
                       }}},
      .description =
          "Shows the text records of every page (or of page N only) and of the templates each\n"
          "page draws, nested under it, as the core library delivers them: per record its "
          "index,\n"
          "font, size, origin and width, and where its advance ends (origin and end in device\n"
          "space), then each piece with its advance and width (text space units) and its text\n"
          "as UTF-8, control characters escaped.\n",
      .notes =
          "Exit status: 0 when shown, 2 on a usage error, 1 when the PDF can't be read or "
          "the\n"
          "core library fails.\n",
  };
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD, control characters are escaped.
std::string Utf8(const PDF_WCHAR* text, int32_t length) {
  // A negative length is read as 0, which gives empty text.
  const std::u16string_view units(reinterpret_cast<const char16_t*>(text),
                                  static_cast<size_t>(std::max(length, 0)));
  std::string out;
  for (size_t i = 0; i < units.size();) {
    char32_t c = utf16::Next(units, i);
    // A surrogate that Next returns by itself has no pair, so it becomes U+FFFD.
    if (utf16::IsSurrogate(c)) c = utf16::kReplacementCharacter;
    if (c == '\\') {
      // The backslash is doubled so that a real "\x0A" in the text can't be confused with an
      // escaped control character.
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      // For example, a tab (0x09) becomes "\x09".
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      AppendUTF8(out, c);
    }
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  // The format is always three decimals: 12 becomes "12.000".
  return text;
}

// The library's messages go to standard error, one line each.
int32_t PDF_CALL PrintLibraryError(const void*, int32_t code, const char* message, int32_t type) {
  // Notices are dropped; every other message gets one line with its code.
  if ((type & PDF_E_NOTICE) == 0) {
    cli::Say(std::string("library: ") + (message != nullptr ? message : "") + " (" +
             std::to_string(code) + ")");
  }
  return 0;
}

// Works on whatever content `pdf_` has open for editing. RunRecords opens a page with EditPage
// before PrintContent and closes it with EndPage afterwards.
class RecordPrinter {
 public:
  RecordPrinter(TPDF& pdf, std::ostream& out) : pdf_(pdf), out_(out) {}

  // The records of the content open for editing, then its templates, depth first.
  bool PrintContent(const std::string& indent) {
    if (!PrintRecords(indent)) return false;
    return WalkTemplates(pdf_, [&](const TemplateStep& step) {
      // Each nesting depth adds two blanks, and a template's records go two blanks further in.
      const std::string at = indent + std::string(2 * step.depth, ' ');
      out_ << at << "Template " << step.index << " (handle " << step.handle << ")";
      if (step.drawsItself) {
        out_ << ": draws itself, not shown again\n";
        // A template that draws itself is skipped, so the walk does not enter it again and again.
        return TemplateVisit::kSkip;
      }
      if (step.depth >= kMaxNesting) {
        out_ << ": nested too deeply, not shown\n";
        return TemplateVisit::kSkip;
      }
      out_ << "\n";
      // When a template's records can't be read, the whole walk stops instead of only skipping
      // that template.
      return PrintRecords(at + "  ") ? TemplateVisit::kEnter : TemplateVisit::kStop;
    });
  }

 private:
  static constexpr std::size_t kMaxNesting = 32;

  bool PrintRecords(const std::string& indent) {
    TPDFStack record{};
    // A failed InitStack becomes false, and RunRecords turns that into exit status 1.
    if (pdf_.InitStack(&record) == 0) return false;
    // GetPageText fills `record` with the next record until it returns 0. The index starts at 0
    // for each page or template.
    for (int32_t index = 0; pdf_.GetPageText(&record) != 0; ++index) {
      PrintRecord(indent, index, record);
    }
    return true;
  }

  void PrintRecord(const std::string& indent, int32_t index, const TPDFStack& record) {
    TPDFFontInfo font{};
    std::string fontName = "(unknown)";
    if (record.Font != nullptr && pdf_.GetFont(record.Font, &font) && font.FontName != nullptr) {
      fontName = font.FontName;
    }
    // Points of the record's text space on the device: tm x ctm.
    const TPDFMatrix& tm = record.tm;
    const TPDFMatrix& ctm = record.ctm;
    // Maps a distance `tx` along the text baseline through tm, then through ctm. With identity
    // matrices except tm.e = 100 and tm.f = 700, tx = 0 gives (100, 700) and a width of 50 gives
    // (150, 700).
    auto device = [&](double tx) {
      const double ex = tx * tm.a + tm.e;
      const double ey = tx * tm.b + tm.f;
      return std::pair{ex * ctm.a + ey * ctm.c + ctm.e, ex * ctm.b + ey * ctm.d + ctm.f};
    };
    const auto [x, y] = device(0.0);
    // Where the next text would start: the end of the record's advance on the device.
    const auto [endX, endY] = device(static_cast<double>(record.TextWidth));
    out_ << indent << "Record " << index << ": font " << fontName << ", size "
         << Number(record.FontSize) << ", origin (" << Number(x) << ", " << Number(y) << "), width "
         << Number(record.TextWidth) << ", end (" << Number(endX) << ", " << Number(endY) << ")\n";
    // Pieces are printed only when the record has a kerning array.
    for (int32_t k = 0; k < record.KerningCount && record.Kerning != nullptr; ++k) {
      const TPDFKerning& piece = record.Kerning[k];
      out_ << indent << "  piece " << k << ": advance " << Number(piece.Advance) << ", width "
           << Number(piece.Width) << ", \""
           << (piece.Text != nullptr ? Utf8(piece.Text, piece.Length) : std::string()) << "\"\n";
    }
  }

  TPDF& pdf_;
  std::ostream& out_;
};

}  // namespace

int RunRecords(const std::vector<std::string>& arguments) {
  RecordsOptions options;
  const cli::CommandLine line = RecordsCommandLine(options);
  if (!cli::ParseArguments(line, arguments)) {
    std::cout << cli::Help(line);
    return kExitSuccess;
  }
  TPDF pdf(TPDF::DefaultLibraryName);
  // The error handler is set before the file is opened, so the library's messages about opening it
  // already reach stderr.
  pdf.SetOnErrorProc(nullptr, PrintLibraryError);
  if (pdf.CreateNewPDF("") < 0) return kExitFailure;
  if (pdf.OpenImportFile(options.file, 0, "") < 0) return kExitFailure;
  const int32_t pages = pdf.ImportPDFFile(1, 1.0, 1.0);
  // The import file is closed right after the import and before the page count is checked, so it
  // is closed on both paths.
  pdf.CloseImportFile();
  if (pages <= 0) return kExitFailure;
  // A page past the end is a usage error (exit 2), not a failure of the library.
  if (options.page > pages) {
    throw UsageError("records: the PDF has " + std::to_string(pages) + " pages, not " +
                     std::to_string(options.page));
  }
  const int32_t first = options.page > 0 ? options.page : 1;
  const int32_t last = options.page > 0 ? options.page : pages;
  RecordPrinter printer(pdf, std::cout);
  for (int32_t page = first; page <= last; ++page) {
    // A page that can't be opened ends the run with 1; the pages shown before it are already on
    // stdout.
    if (pdf.EditPage(page) == 0) return kExitFailure;
    std::cout << "Page " << page << "\n";
    const bool shown = printer.PrintContent("  ");
    // EndPage runs before `shown` is tested, so the page is closed even when printing failed.
    pdf.EndPage();
    if (!shown) return kExitFailure;
  }
  return kExitSuccess;
}
