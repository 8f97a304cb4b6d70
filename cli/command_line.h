// What a subcommand takes on the command line, declared once: its parser and its --help text
// are both made from the declaration, so neither can forget an option the other knows.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// An option that takes one value, `--name VALUE` or `--name=VALUE`, or a switch that takes none.
struct Option {
  std::string name;       // with its dashes: "--output"
  std::string valueName;  // what the value is, in the usage line and the table: "FILE"; none
                          // for a switch, whose `take` gets an empty text
  // Its line(s) in the table of options; "\n" between lines, which are indented to the column.
  std::string help;
  bool required = false;    // the command refuses to run without it
  bool repeatable = false;  // may be given more than once: "[--set NAME=VALUE]..."
  // Takes the value; may throw UsageError for a value it refuses.
  std::function<void(const std::string& value)> take;
};

// One word that is not an option, such as the PDF a command reads.
struct Operand {
  std::string name;  // in the usage line and in "COMMAND: NAME is required": "INPUT.pdf"
  std::function<void(const std::string& word)> take;
};

struct CommandLine {
  std::string command;            // "rebrand"
  std::vector<Operand> operands;  // in the order they come; each one required
  // The usage lines, each after "corvella COMMAND", for a command whose options go together in
  // more than one way; none: one line made from the operands and options.
  std::vector<std::string> forms;
  std::vector<Option> options;  // in the order of the usage line and of the table
  std::string description;      // the paragraphs between the usage line and the options
  std::string notes;            // the paragraphs after the options ("" for none)
};

// Hands every word to the option or operand it belongs to, in order. Returns false when --help
// (or -h) was among them: the caller prints Help and does nothing else; the other words are
// still checked, but required ones are not asked for. Throws UsageError for an unknown option, a
// word too many, an option without its value, or a missing required option or operand.
bool ParseArguments(const CommandLine& line, const std::vector<std::string>& arguments);

// The command's --help: usage line, description, the table of options and the notes.
std::string Help(const CommandLine& line);

}  // namespace cli
