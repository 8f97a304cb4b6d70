/*
 * Reads and writes variables files through TFormats, an ordered list of (text, record) entries
 * that owns its records. LoadAll reads the file whole, cuts it at the first NUL, converts it to
 * UTF-8, skips the fingerprint line and blank lines, and parses each other line with
 * ParseOccurrenceLine. It appends the records only once all are parsed. SaveAll builds the whole
 * text, checking every field, before one atomic write. ForEachTextLine is the line cutter under
 * LoadAll, SplitTextLines and ReadTextFileLines.
 */
#include "UGeneral.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "AtomicFile.h"
#include "CodePage.h"
#include "FileBytes.h"

namespace {

constexpr char kFieldDelimiter = '^';

bool FieldCanBeWritten(const std::string& field) {
  // The view is given length 4 so the NUL byte is searched for too; as a plain C string the
  // literal would end before it.
  return field.find_first_of(std::string_view("^\r\n\0", 4)) == std::string::npos;
}

void RequireWritableField(const std::string& field, const char* what, std::size_t recordIndex) {
  if (!FieldCanBeWritten(field)) {
    // recordIndex counts from 0, so the message adds 1 to match the user's count.
    throw std::invalid_argument("Record " + std::to_string(recordIndex + 1) + ": " + what +
                                " holds \"^\", a line break or a NUL byte and can't be written");
  }
}

std::string OccurrenceLine(const TFormat& record, std::size_t recordIndex) {
  const std::pair<const std::string*, const char*> fields[] = {
      {&record.TaggedText, "tagged text"},
      {&record.Value, "value"},
      {&record.Kind, "kind"},
      {&record.Page, "page"},
      {&record.LinkHandle, "link handle"},
      {&record.VariableName, "variable name"},
  };
  // Every field, the last included, is followed by "^". ParseOccurrenceLine then reads an empty
  // variable name back as empty: after that last delimiter the loop has already taken seven
  // fields.
  std::string line = record.Enabled ? "1" : "0";
  line += kFieldDelimiter;
  for (const auto& [field, what] : fields) {
    // Each field is checked before it is appended, so the first unwritable field throws while
    // nothing has been written yet.
    RequireWritableField(*field, what, recordIndex);
    line += *field;
    line += kFieldDelimiter;
  }
  line += "\r\n";
  return line;
}

}  // namespace

const std::string& TFormats::Strings(std::size_t index) const { return entries_.at(index).text; }

TFormat& TFormats::Objects(std::size_t index) { return *entries_.at(index).record; }

const TFormat& TFormats::Objects(std::size_t index) const { return *entries_.at(index).record; }

// Returns the new entry's index: the list had size() - 1 entries before the push, so the new one
// sits at that position.
std::size_t TFormats::AddObject(std::string text, std::unique_ptr<TFormat> record) {
  if (!record) {
    throw std::invalid_argument("TFormats::AddObject: a null record can't be appended");
  }
  entries_.push_back(Entry{std::move(text), std::move(record)});
  return entries_.size() - 1;
}

void TFormats::ClearAll() { entries_.clear(); }

void TFormats::LoadAll(const std::string& path, std::vector<std::string>* notices) {
  const std::optional<std::string> bytes = ReadWholeFile(path, kMaxVariablesFileSize);
  if (!bytes) {
    return;
  }
  // The code page is decided once for the whole file (the text up to its first NUL, which is all
  // that is read), so every field of one package is read alike.
  std::string_view raw = *bytes;
  raw = raw.substr(0, raw.find('\0'));
  // Example: 10 bytes with a NUL at offset 4 keep 4 bytes, and the notice names byte 5 and 6
  // ignored bytes.
  if (raw.size() < bytes->size() && notices != nullptr) {
    notices->push_back("\"" + path + "\": a NUL byte at byte " + std::to_string(raw.size() + 1) +
                       " ends the text; the " + std::to_string(bytes->size() - raw.size()) +
                       " bytes from it on were ignored");
  }
  const std::string text = FileTextToUTF8(raw);
  // Records are built apart and appended at the end, so a failure half way leaves the list as it
  // was.
  std::vector<Entry> loaded;
  bool firstLine = true;
  ForEachTextLine(text, [&](std::string_view line) {
    // The first line is skipped even when it is blank, since it is the fingerprint, not a record.
    if (firstLine) {
      firstLine = false;  // the fingerprint
      return true;
    }
    if (IsBlankLine(line)) {
      return true;
    }
    // The check comes before the push, so exactly kMaxVariableRecords records are accepted, and
    // one more non-blank line throws while entries_ is still untouched.
    if (loaded.size() == kMaxVariableRecords) {
      throw std::runtime_error("Cannot read file \"" + path + "\": more than " +
                               std::to_string(kMaxVariableRecords) + " records");
    }
    std::unique_ptr<TFormat> record = ParseOccurrenceLine(line);
    // Blank lines and the fingerprint are not counted, so this is the record's position among the
    // records, not its line number.
    record->Record = loaded.size() + 1;
    std::string key = record->TaggedText;
    loaded.push_back(Entry{std::move(key), std::move(record)});
    return true;
  });
  // Reserving first means the moves that follow cannot reallocate mid-way.
  entries_.reserve(entries_.size() + loaded.size());
  for (Entry& entry : loaded) {
    entries_.push_back(std::move(entry));
  }
}

void TFormats::SaveAll(const std::string& path, const std::string& firstLine) const {
  if (!FieldCanBeWritten(firstLine)) {
    throw std::invalid_argument("The first line holds \"^\", a line break or a NUL byte");
  }
  // The whole file text is built in memory first, so a refused field leaves the target untouched.
  std::string text = firstLine + "\r\n";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    text += OccurrenceLine(*entries_[i].record, i);
  }
  WriteFileAtomically(path, text);
}

// Example: "a^^b" gives "a", "", "b"; "a^" gives only "a", because an empty last piece is not
// pushed.
void SplitFields(char delimiter, std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::string piece;
  for (const char byte : line) {
    if (byte == delimiter) {
      fields.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += byte;
    }
  }
  if (!piece.empty()) {
    fields.push_back(std::move(piece));
  }
}

void ForEachTextLine(std::string_view text, const std::function<bool(std::string_view)>& visit) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      // The visitor's answer on the last line is ignored, since nothing follows it anyway.
      visit(text.substr(start));
      return;
    }
    if (!visit(text.substr(start, end - start))) {
      return;
    }
    start = end + 1;
    // CR LF counts as one break, but "\n\r" is two. Example: "a\r\n\nb" gives "a", "", "b", while
    // "a\n" gives only "a", because start reaches the end.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
      ++start;
    }
  }
}

std::vector<std::string> SplitTextLines(std::string_view text, std::size_t maxLines) {
  std::vector<std::string> lines;
  // Without this early return the visitor would push one line before it ever compared the count
  // with a zero limit.
  if (maxLines == 0) {
    return lines;
  }
  ForEachTextLine(text, [&](std::string_view line) {
    lines.emplace_back(line);
    return lines.size() < maxLines;
  });
  return lines;
}

bool IsBlankLine(std::string_view line) {
  for (const char byte : line) {
    // The byte is compared as unsigned, so bytes from 0x80 up, such as those of non-ASCII text,
    // make a line non-blank.
    if (static_cast<unsigned char>(byte) > 0x20) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<TFormat> ParseOccurrenceLine(std::string_view line) {
  // Only the first seven fields are taken: a line of millions of "^" must not become millions of
  // strings. A missing field and an empty one read the same, so this agrees with SplitFields.
  auto record = std::make_unique<TFormat>();
  std::string* const textFields[] = {&record->TaggedText, &record->Value,
                                     &record->Kind,       &record->Page,
                                     &record->LinkHandle, &record->VariableName};
  constexpr std::size_t kFieldCount = 7;
  std::size_t start = 0;
  // Field 0 is the flag and fields 1 to 6 fill textFields. Example: "1^abc^^x" gives Enabled true,
  // TaggedText "abc", Value "", Kind "x", and the rest empty. Only the exact text "1" enables.
  for (std::size_t field = 0; field < kFieldCount && start <= line.size(); ++field) {
    std::size_t end = line.find(kFieldDelimiter, start);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    const std::string_view piece = line.substr(start, end - start);
    if (field == 0) {
      record->Enabled = piece == "1";
    } else {
      textFields[field - 1]->assign(piece);
    }
    // A field that runs to the end of the line ends the loop. After a trailing "^", start equals
    // size() and one more empty field is read before this break.
    if (end == line.size()) {
      break;
    }
    start = end + 1;
  }
  return record;
}

std::vector<std::string> ReadTextFileLines(const std::string& path, std::size_t maxLines) {
  const std::optional<std::string> bytes = ReadWholeFile(path, kMaxVariablesFileSize);
  // Unlike LoadAll, a missing file here is an error. The bytes are not cut at a NUL here, but
  // ForEachTextLine cuts them.
  if (!bytes) {
    throw std::runtime_error("Cannot read file \"" + path + "\": no such file");
  }
  return SplitTextLines(*bytes, maxLines);
}
