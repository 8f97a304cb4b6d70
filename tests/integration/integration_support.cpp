/*
 * Runs outside programs and turns their output into values the tests can compare. RunProgram
 * starts each tool without a shell and collects its standard output and error through one pipe.
 * The other functions build on it: pdftotext text is split into folded lines, pdftotext's
 * -bbox-layout XML is scanned with plain string searches for line bands and word boxes, pdftoppm's
 * PGM file is read into a GreyImage, and qpdf answers page counts and structural checks. A tool
 * that exits non-zero makes these functions throw, except QpdfCheckClean, which returns false.
 */
#include "integration_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "FileDescriptor.h"
#include "SpawnActions.h"

// Passed to posix_spawnp so each child inherits the test's environment, including its PATH.
extern char** environ;

namespace integration {
namespace {

// A blank is written only before the next visible character, and only once something is already
// kept, so leading and trailing runs vanish: "  a \t b  " becomes "a b". Newlines are absent
// because getline has already removed them.
std::string FoldWhiteSpace(const std::string& line) {
  std::string folded;
  bool pendingBlank = false;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\v') {
      pendingBlank = !folded.empty();
      continue;
    }
    if (pendingBlank) folded += ' ';
    pendingBlank = false;
    folded += c;
  }
  return folded;
}

// Lines that fold to nothing are dropped, so blank lines never affect a comparison.
std::vector<std::string> NormalisedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string folded = FoldWhiteSpace(line);
    if (!folded.empty()) lines.push_back(std::move(folded));
  }
  return lines;
}

// Rejoining lets Substitute search across the whole text and then split and fold again, so an
// empty value or a value with spaces is normalised like PageLines output.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The value of attribute `name` inside the tag that starts at `from` ("" when absent).
std::string AttributeValue(const std::string& xml, size_t from, const std::string& name) {
  const size_t tagEnd = xml.find('>', from);
  const std::string key = " " + name + "=\"";
  const size_t at = xml.find(key, from);
  if (at == std::string::npos || at > tagEnd) return "";
  const size_t start = at + key.size();
  const size_t end = xml.find('"', start);
  return end == std::string::npos ? "" : xml.substr(start, end - start);
}

// Points are 1/72 inch: at 100 dpi, 100 points gives floor(138.9) = row 138.
int PointsToRow(double points) { return static_cast<int>(std::floor(points * kRenderDpi / 72.0)); }

std::string PageArgument(int page) { return std::to_string(page); }

}  // namespace

CommandResult RunProgram(const std::vector<std::string>& arguments) {
  CommandResult result;
  int ends[2] = {-1, -1};
  // With no program or no pipe, the result keeps ExitCode -1 and empty Output.
  if (arguments.empty() || ::pipe(ends) != 0) return result;
  FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDERR_FILENO);
  // The child closes its copy of the read end; only the write end, now its stdout and stderr,
  // stays open there.
  posix_spawn_file_actions_addclose(actions.Get(), readEnd.Get());

  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], actions.Get(), nullptr, argv.data(), environ) != 0) {
    result.Output = "cannot start " + arguments[0];
    return result;
  }
  // The parent's write end must be closed first, or read would never see end of file.
  writeEnd.Reset();
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(readEnd.Get(), buffer, sizeof buffer);
    // Reads interrupted by a signal are retried; any other error ends reading like end of file.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.Output.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1, which no caller accepts as success.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int PageCount(const std::filesystem::path& pdf) {
  const CommandResult r = RunProgram({"qpdf", "--show-npages", pdf.string()});
  if (r.ExitCode != 0) throw std::runtime_error("qpdf --show-npages failed: " + r.Output);
  return std::stoi(r.Output);
}

std::vector<std::string> PageLines(const std::filesystem::path& pdf, int page) {
  const CommandResult r = RunProgram(
      {"pdftotext", "-q", "-f", PageArgument(page), "-l", PageArgument(page), pdf.string(), "-"});
  if (r.ExitCode != 0) throw std::runtime_error("pdftotext failed on " + pdf.string());
  return NormalisedLines(r.Output);
}

std::vector<std::string> Substitute(const std::vector<std::string>& lines, const std::string& tag,
                                    const std::string& value) {
  std::string text = JoinLines(lines);
  // Searching resumes past the inserted value, so a value that contains the tag, such as the tag
  // itself, is not replaced again and the loop ends.
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) {
    text.replace(at, tag.size(), value);
    at += value.size();
  }
  return NormalisedLines(text);
}

GreyImage RenderPage(const std::filesystem::path& pdf, int page,
                     const std::filesystem::path& work) {
  // With -singlefile, pdftoppm writes prefix.pgm with no page number, which is the file opened
  // below.
  const std::filesystem::path prefix = work / (pdf.stem().string() + "-p" + std::to_string(page));
  const CommandResult r = RunProgram({"pdftoppm", "-q", "-gray", "-r", std::to_string(kRenderDpi),
                                      "-f", PageArgument(page), "-l", PageArgument(page),
                                      "-singlefile", pdf.string(), prefix.string()});
  if (r.ExitCode != 0) throw std::runtime_error("pdftoppm failed on " + pdf.string());

  std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
  std::string magic;
  int maxValue = 0;
  GreyImage image;
  in >> magic >> image.Width >> image.Height >> maxValue;
  // Only binary 8-bit greyscale is accepted, and the size bound keeps the resize below reasonable.
  if (!in || magic != "P5" || maxValue != 255 || image.Width <= 0 || image.Height <= 0 ||
      image.Width > 20000 || image.Height > 20000) {
    throw std::runtime_error("unexpected image from pdftoppm for " + pdf.string());
  }
  // The header's last number is followed by exactly one white-space byte, then the pixel bytes.
  in.get();  // the single white-space character before the pixels
  image.Pixels.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
  in.read(reinterpret_cast<char*>(image.Pixels.data()),
          static_cast<std::streamsize>(image.Pixels.size()));
  if (!in) throw std::runtime_error("truncated image from pdftoppm for " + pdf.string());
  return image;
}

std::vector<RowBand> BandsOfWords(const std::filesystem::path& pdf, int page,
                                  const std::string& marker) {
  const CommandResult r = RunProgram({"pdftotext", "-q", "-bbox-layout", "-f", PageArgument(page),
                                      "-l", PageArgument(page), pdf.string(), "-"});
  if (r.ExitCode != 0) throw std::runtime_error("pdftotext -bbox-layout failed on " + pdf.string());
  const std::string& xml = r.Output;
  constexpr int kPadRows = 3;  // accents and descenders may leave the font's box
  std::vector<RowBand> bands;
  for (size_t line = xml.find("<line "); line != std::string::npos;
       line = xml.find("<line ", line + 1)) {
    const size_t end = xml.find("</line>", line);
    // Without a closing tag the body runs to the end. The marker is searched in the whole line
    // markup, not just the word text.
    const std::string body = xml.substr(line, end == std::string::npos ? end : end - line);
    if (body.find(marker) == std::string::npos) continue;
    const double top = std::stod(AttributeValue(xml, line, "yMin"));
    const double bottom = std::stod(AttributeValue(xml, line, "yMax"));
    // The band is padded by three rows on each side, and one more below. Example: yMin 100 and
    // yMax 112 give rows 138 and 155, so the band is [135, 159].
    bands.push_back({PointsToRow(top) - kPadRows, PointsToRow(bottom) + 1 + kPadRows});
  }
  return bands;
}

std::vector<std::vector<PlacedWord>> PageWordLines(const std::filesystem::path& pdf, int page) {
  const CommandResult r = RunProgram({"pdftotext", "-q", "-bbox-layout", "-f", PageArgument(page),
                                      "-l", PageArgument(page), pdf.string(), "-"});
  if (r.ExitCode != 0) throw std::runtime_error("pdftotext -bbox-layout failed on " + pdf.string());
  const std::string& xml = r.Output;
  std::vector<std::vector<PlacedWord>> lines;
  for (size_t line = xml.find("<line "); line != std::string::npos;
       line = xml.find("<line ", line + 1)) {
    // Clamping npos to the size keeps the word loop bounded on an unclosed line.
    const size_t end = std::min(xml.find("</line>", line), xml.size());
    std::vector<PlacedWord> words;
    for (size_t word = xml.find("<word ", line); word < end; word = xml.find("<word ", word + 1)) {
      const size_t textStart = xml.find('>', word) + 1;
      const size_t textEnd = xml.find("</word>", textStart);
      if (textEnd == std::string::npos) break;
      words.push_back({xml.substr(textStart, textEnd - textStart),
                       std::stod(AttributeValue(xml, word, "xMin")),
                       std::stod(AttributeValue(xml, word, "xMax")),
                       std::stod(AttributeValue(xml, word, "yMin"))});
    }
    // A line with no words still gives an empty entry, so callers must skip empty lines.
    lines.push_back(std::move(words));
  }
  return lines;
}

std::vector<int> DifferingRowsOutside(const GreyImage& a, const GreyImage& b,
                                      const std::vector<RowBand>& bands, int tolerance) {
  std::vector<int> rows;
  const int height = std::max(a.Height, b.Height);
  const bool sameSize = a.Width == b.Width && a.Height == b.Height;
  for (int y = 0; y < height; ++y) {
    const bool inBand = std::any_of(bands.begin(), bands.end(), [y](const RowBand& band) {
      return y >= band.First && y <= band.Last;
    });
    if (inBand) continue;
    // If the sizes differ, every row outside the bands is reported without reading any pixels. The
    // rows go up to the taller height, so At is never reached for a row that does not exist.
    bool differs = !sameSize;
    for (int x = 0; !differs && x < a.Width; ++x) {
      differs = std::abs(int{a.At(x, y)} - int{b.At(x, y)}) > tolerance;
    }
    if (differs) rows.push_back(y);
  }
  return rows;
}

namespace {

// A pixel is explained when some pixel of b in its 3x3 neighbourhood, clipped at b's edges, is
// within tolerance. This absorbs a one-pixel shift or an antialiasing difference.
int PixelsWithoutNeighbour(const GreyImage& a, const GreyImage& b, int tolerance) {
  int unexplained = 0;
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) {
      bool explained = false;
      for (int dy = -1; dy <= 1 && !explained; ++dy) {
        for (int dx = -1; dx <= 1 && !explained; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= b.Width || ny >= b.Height) continue;
          explained = std::abs(int{a.At(x, y)} - int{b.At(nx, ny)}) <= tolerance;
        }
      }
      if (!explained) ++unexplained;
    }
  }
  return unexplained;
}

}  // namespace

int PixelsUnexplained(const GreyImage& a, const GreyImage& b, int tolerance) {
  // width*height+1 is never zero, not even for empty images, so a size mismatch always fails a
  // check against 0.
  if (a.Width != b.Width || a.Height != b.Height) return a.Width * a.Height + 1;
  // Both directions are counted, so ink that appears only in a, or only in b, is caught.
  return PixelsWithoutNeighbour(a, b, tolerance) + PixelsWithoutNeighbour(b, a, tolerance);
}

bool QpdfCheckClean(const std::filesystem::path& pdf, std::string& report) {
  const CommandResult r = RunProgram({"qpdf", "--check", pdf.string()});
  report = r.Output;
  // All three conditions must hold: exit 0, no warning text, and qpdf's success sentence.
  return r.ExitCode == 0 && r.Output.find("WARNING") == std::string::npos &&
         r.Output.find("No syntax or stream encoding errors found") != std::string::npos;
}

}  // namespace integration
