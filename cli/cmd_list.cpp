// corvella list: check the package and show its variables.

#include <iostream>

#include "PackageCheck.h"
#include "UGeneral.h"
#include "command_line.h"
#include "commands.h"

namespace {

struct ListOptions {
  std::string packageFolder;
};

// The package option writes into `options`, so `options` must outlive the returned description
// while the arguments are parsed.
cli::CommandLine ListCommandLine(ListOptions& options) {
  return {
      .command = "list",
      .operands = {},
      .forms = {},
      .options = {cli::PackageOption(options.packageFolder)},
      .description =
          "Checks the package (\"variables.dat\" and \"file.dat\" in DIR; without --package, "
          "the\n"
          "current folder when it holds a package, else the program's folder; the folder used is\n"
          "named on stderr) and lists its variables: one row per occurrence, then one row per "
          "distinct\n"
          "variable (names compared without regard to letter case). Rows are tab-separated; text\n"
          "is shown as UTF-8 with backslash and control characters escaped.\n",
      .notes =
          "Exit status: 0 when listed, 2 when the package fails its check or on a usage "
          "error,\n"
          "1 on an unexpected error (such as an unreadable variables file).\n",
  };
}

// Prints one row per loaded record, in the order the variables file holds them. Every text field
// passes through cli::DisplayText, so tabs and line breaks inside a value cannot split a row.
void PrintOccurrences(std::ostream& out, const TFormats& formats) {
  out << "Occurrences: " << formats.Count() << "\n";
  out << "Enabled\tTagged text\tDefault value\tType\tPage\tLink handle\tVariable name\n";
  for (std::size_t i = 0; i < formats.Count(); ++i) {
    const TFormat& record = formats.Objects(i);
    out << (record.Enabled ? "1" : "0") << '\t' << cli::DisplayText(record.TaggedText) << '\t'
        << cli::DisplayText(record.Value) << '\t' << cli::DisplayText(record.Kind) << '\t'
        << cli::DisplayText(record.Page) << '\t' << cli::DisplayText(record.LinkHandle) << '\t'
        << cli::DisplayText(record.VariableName) << '\n';
  }
}

// DistinctVariables returns record indices. Each row shows the name, value, type and page of the
// record at that index, so the values come from that one occurrence.
void PrintVariables(std::ostream& out, const TFormats& formats) {
  const std::vector<std::size_t> distinct = DistinctVariables(formats);
  out << "Variables: " << distinct.size() << "\n";
  out << "Variable name\tDefault value\tType\tPage\n";
  for (const std::size_t index : distinct) {
    const TFormat& record = formats.Objects(index);
    out << cli::DisplayText(record.VariableName) << '\t' << cli::DisplayText(record.Value) << '\t'
        << cli::DisplayText(record.Kind) << '\t' << cli::DisplayText(record.Page) << '\n';
  }
}

}  // namespace

int RunList(const std::vector<std::string>& arguments) {
  ListOptions options;
  const cli::CommandLine line = ListCommandLine(options);
  // A false result from the parser means help was asked for. The help text is printed to stdout
  // and the command exits with success.
  if (!cli::ParseArguments(line, arguments)) {
    std::cout << cli::Help(line);
    return kExitSuccess;
  }
  const std::string folder = cli::PackageFolder(options.packageFolder);
  // The package is checked before the variables file is read. A failing check stops the command
  // with the usage status, and nothing is listed.
  const PackageCheckResult check = CheckPackage(folder, folder + kPDFFileName);
  if (!check.ok) {
    cli::Say(check.message);
    return kExitUsage;
  }
  TFormats formats;
  std::vector<std::string> notices;
  formats.LoadAll(VariablesFilePath(folder), &notices);
  // Notices gathered while loading do not stop the listing. Each one is passed on with a "notice:
  // " prefix before the tables are printed.
  for (const std::string& notice : notices) cli::Say("notice: " + notice);
  PrintOccurrences(std::cout, formats);
  // A blank line separates the occurrence table from the variable table.
  std::cout << "\n";
  PrintVariables(std::cout, formats);
  return kExitSuccess;
}
