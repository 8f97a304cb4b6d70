// The subcommands of the command-line companion. A subcommand is one file with one Run function,
// which declares its command line (command_line.h), and one line in the table of main.cpp.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;     // an unexpected error
inline constexpr int kExitUsage = 2;       // bad command line, or a package the command refuses
inline constexpr int kExitNotApplied = 3;  // saved, with records that could not be applied
inline constexpr int kExitDoesNotFit = 4;  // checked: some values don't fit their lines

// A mistake on the command line; main prints it with a pointer to the help and exits with
// kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `arguments` are the words after the subcommand's name. Returns the exit status; may throw
// UsageError or any std::exception.
using CommandFunction = int (*)(const std::vector<std::string>& arguments);

int RunList(const std::vector<std::string>& arguments);
int RunRebrand(const std::vector<std::string>& arguments);
int RunRecords(const std::vector<std::string>& arguments);
int RunMakePackage(const std::vector<std::string>& arguments);

// Helpers shared by subcommands.
namespace cli {
// --package DIR, into `folder`: the folder that holds the package (see PackageFolder).
Option PackageOption(std::string& folder);
// A stored 8-bit text made printable on one line of a tab-separated table: converted to UTF-8 and
// with backslash and control characters escaped (\\, \t, \r, \n, \xNN).
std::string DisplayText(const std::string& stored);

// Every message of the program starts with this, on stderr.
inline constexpr const char* kMessagePrefix = "corvella: ";
// Writes one message line to stderr, with the prefix.
void Say(const std::string& message);

// The package a command works on without --package: the current folder when it holds a
// package (a variables file or a rebrandable PDF), else the program's folder. Says on stderr
// which folder it took. `given` (from --package) wins when not empty. Ends with '/'.
std::string PackageFolder(const std::string& given);
}  // namespace cli
