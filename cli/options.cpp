// Helpers shared by the subcommands.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "CodePage.h"
#include "PackageCheck.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "UGeneral.h"
#include "commands.h"

namespace cli {

// The take callback writes into the caller's `folder` through a reference capture, so that string
// must outlive every use of the returned Option. An empty value is refused with UsageError; it
// does not select the automatic choice of PackageFolder.
Option PackageOption(std::string& folder) {
  return {.name = "--package",
          .valueName = "DIR",
          .help = "the folder that holds the package",
          .take = [&folder](const std::string& value) {
            if (value.empty()) throw UsageError("option --package needs a folder");
            folder = value;
          }};
}

// Makes stored text printable on one line. The text is first made UTF-8, read as Windows-1252 when
// it is not valid UTF-8. Backslash, tab, CR and LF then get C-style escapes, and other control
// bytes become \xNN: byte 0x01 gives "\x01". Bytes 0x80 and above pass through, so UTF-8
// characters stay readable.
std::string DisplayText(const std::string& stored) {
  std::string out;
  for (const char byte : SystemToUTF8(stored)) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (code < 0x20 || code == 0x7F) {
      // Five bytes hold the four characters of "\xNN" plus the terminator.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      out += escaped;
    } else {
      out += byte;
    }
  }
  return out;
}

void Say(const std::string& message) { std::cerr << kMessagePrefix << message << "\n"; }

namespace {

bool HoldsPackage(const std::string& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(VariablesFilePath(folder), error) ||
         std::filesystem::is_regular_file(folder + kPDFFileName, error);
}

std::string CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  // A working directory that can't be read yields "", so PackageFolder falls back to the program's
  // folder.
  if (error || folder.empty()) return {};
  return WithTrailingSeparator(folder);
}

}  // namespace

// Chooses the given folder; else the working directory when it holds a variables file or the PDF;
// else the program's folder. The result always ends in a separator and is reported on stderr.
std::string PackageFolder(const std::string& given) {
  std::string folder = given;
  if (folder.empty()) {
    const std::string current = CurrentFolder();
    folder = !current.empty() && HoldsPackage(current) ? current : ProgramFolder();
  }
  folder = WithTrailingSeparator(folder);
  Say("package: " + DisplayText(folder));
  return folder;
}

}  // namespace cli
