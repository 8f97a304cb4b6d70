// Writes a paper-like document for the rebranding benchmark: PAGES pages (14 by default) set
// as pdfTeX sets them, two columns of justified lines, each line one TJ array whose word spaces
// are TJ numbers and with kerns inside some words, a title, section headings in bold and page
// numbers. The running text is English-like, so that a package made with
// `make-package --pattern '(the)'` holds several hundred records, dozens on every page.
//
//   make_bench_paper OUT.pdf [PAGES=14]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// Common words of technical English, "the" and words holding it among them about as often as
// in a real paper.
const char* const kWords[] = {
    "the",          "of",      "and",       "to",       "in",       "a",        "is",
    "that",         "for",     "we",        "on",       "with",     "as",       "are",
    "by",           "this",    "be",        "from",     "an",       "which",    "it",
    "can",          "not",     "at",        "or",       "these",    "other",    "there",
    "model",        "data",    "results",   "method",   "each",     "two",      "time",
    "number",       "show",    "between",   "first",    "approach", "using",    "based",
    "where",        "set",     "value",     "function", "system",   "analysis", "given",
    "large",        "small",   "problem",   "than",     "also",     "into",     "both",
    "however",      "our",     "used",      "under",    "shown",    "figure",   "table",
    "section",      "error",   "training",  "sample",   "proposed", "network",  "performance",
    "distribution", "order",   "structure", "process",  "paper",    "further",  "although",
    "within",       "without",
};
constexpr int kWordCount = static_cast<int>(sizeof(kWords) / sizeof(kWords[0]));

class Random {
 public:
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_ = 20240611u;
};

// Advance widths of Times-Roman (1/1000 em) for the letters the words use; enough to justify.
double CharWidth(char c) {
  if (c >= 'a' && c <= 'z') {
    static const int kLower[] = {444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778,
                                 500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444};
    return kLower[c - 'a'];
  }
  if (c >= 'A' && c <= 'Z') return 667;
  if (c >= '0' && c <= '9') return 500;
  return 250;
}

double WordWidth(const std::string& word, double size) {
  double width = 0;
  for (char c : word) width += CharWidth(c);
  return width * size / 1000;
}

// A word as pdfTeX writes it in a TJ array: kerns between some letter pairs.
std::string KernedWord(const std::string& word) {
  std::string out = "(";
  for (size_t i = 0; i < word.size(); ++i) {
    out += word[i];
    if (i + 1 < word.size()) {
      const char a = word[i];
      const char b = word[i + 1];
      if ((a == 'f' && b == 'o') || (a == 'r' && b == 'y') || (a == 'w' && b == 'o') ||
          (a == 'v' && b == 'e')) {
        out += ")27(";
      }
    }
  }
  return out + ")";
}

struct Column {
  double x;
  double top;
  int lines;
};

int gCounted = 0;  // occurrences of "the" written

int CountThe(const std::string& word) {
  int n = 0;
  for (size_t at = word.find("the"); at != std::string::npos; at = word.find("the", at + 1)) ++n;
  return n;
}

// One justified line of `width` points: its TJ array.
std::string JustifiedLine(Random& random, double width, double size, bool capitalise) {
  std::vector<std::string> words;
  double used = 0;
  for (;;) {
    std::string word = kWords[random.Below(kWordCount)];
    if (capitalise && words.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    const double w = WordWidth(word, size);
    const double space = words.empty() ? 0 : 0.25 * size;
    if (used + space + w > width) break;
    used += space + w;
    words.push_back(word);
  }
  const double stretch =
      words.size() > 1 ? (width - used) / static_cast<double>(words.size() - 1) : 0;
  const double spaceNumber = -(0.25 * size + stretch) * 1000 / size;
  std::string array = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) array += std::to_string(static_cast<int>(spaceNumber));
    array += KernedWord(words[i]);
    gCounted += CountThe(words[i]);
  }
  return array + "]TJ\n";
}

QPDFObjectHandle PageContent(QPDF& pdf, int page, Random& random) {
  constexpr double kSize = 9.9626;
  constexpr double kLeading = 11.955;
  constexpr double kColumnWidth = 236;
  std::string content = "BT\n";
  std::vector<Column> columns = {{72, 720, 56}, {318, 720, 56}};
  if (page == 0) {
    content +=
        "/F2 14.3462 Tf 1 0 0 1 150 740 Tm [(A)-250(Study)-250(of)-250(Benchmark)-250("
        "Papers)]TJ\n";
    content += "/F1 9.9626 Tf 1 0 0 1 230 716 Tm [(Anonymous)-250(Authors)]TJ\n";
    for (Column& column : columns) {
      column.top = 690;
      column.lines = 54;
    }
  }
  for (const Column& column : columns) {
    content += "/F1 9.9626 Tf 1 0 0 1 " + std::to_string(column.x) + " " +
               std::to_string(column.top) + " Tm\n";
    bool paragraphStart = true;
    for (int line = 0; line < column.lines; ++line) {
      if (line > 0) content += "0 -" + std::to_string(kLeading) + " Td\n";
      if (random.Below(23) == 0) {
        content += "/F2 11.9552 Tf [(" + std::to_string(page + 1) + "." +
                   std::to_string(line % 7 + 1) + ")-1000(" + kWords[random.Below(kWordCount)] +
                   ")-250(" + kWords[random.Below(kWordCount)] + ")]TJ\n/F1 9.9626 Tf\n";
        paragraphStart = true;
        continue;
      }
      content += JustifiedLine(random, kColumnWidth, kSize, paragraphStart);
      paragraphStart = random.Below(9) == 0;
    }
  }
  content += "/F1 9.9626 Tf 1 0 0 1 295 40 Tm [(" + std::to_string(page + 1) + ")]TJ\nET\n";
  return QPDFObjectHandle::newStream(&pdf, content);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.pdf [PAGES]\n", argv[0]);
    return 2;
  }
  const int pages = argc > 2 ? std::atoi(argv[2]) : 14;

  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle regular = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                              "/Encoding /WinAnsiEncoding >>"));
  QPDFObjectHandle bold = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold "
                              "/Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper pages_helper(pdf);
  Random random;
  for (int page = 0; page < pages; ++page) {
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", regular);
    fonts.replaceKey("/F2", bold);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle dict = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    dict.replaceKey("/Resources", resources);
    dict.replaceKey("/Contents", PageContent(pdf, page, random));
    pages_helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
  }
  QPDFWriter writer(pdf, argv[1]);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  std::fprintf(stderr, "%s: %d pages, %d occurrences of \"the\"\n", argv[1], pages, gCounted);
  return 0;
}
