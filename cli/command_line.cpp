/*
 * Builds both the parser and the --help text from one CommandLine declaration. ParseArguments
 * reads the words once, in order: first --help or -h, then an option found by TakeOption, then an
 * operand. Each value goes to its `take` callback as soon as it is found, so callbacks run in
 * command-line order and may throw before later words are seen. Required options and operands are
 * checked only after every word has been taken, and only when no --help was given. Help joins
 * UsageLines, the description, OptionsTable and the notes.
 */
#include "command_line.h"

#include <algorithm>
#include <cstddef>

#include "commands.h"

namespace cli {
namespace {

// Usage lines are wrapped to fit a terminal of this width.
constexpr std::size_t kUsageWidth = 80;
// Room between an option and its help in the table.
constexpr std::size_t kTableGap = 3;

bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// A lone "-" is not taken as an option here, and ParseArguments refuses it as an operand too, so
// it ends as "unexpected argument".
bool LooksLikeOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The option `arguments[index]` names, with its value; `index` is moved past a separate value.
const Option* TakeOption(const CommandLine& line, const std::vector<std::string>& arguments,
                         std::size_t& index, std::string& value) {
  const std::string& word = arguments[index];
  for (const Option& option : line.options) {
    if (option.valueName.empty()) {
      if (word == option.name) return &option;
      if (word.starts_with(option.name + "=")) {
        throw UsageError("option " + option.name + " takes no value");
      }
      continue;
    }
    if (word == option.name) {
      if (index + 1 >= arguments.size()) {
        throw UsageError("option " + option.name + " needs a value");
      }
      // The pre-increment moves the caller's loop past the value, so the value is not read again
      // as a word of its own.
      value = arguments[++index];
      return &option;
    }
    if (word.starts_with(option.name + "=")) {
      value = word.substr(option.name.size() + 1);
      return &option;
    }
  }
  return nullptr;
}

std::string OptionWithValue(const Option& option) {
  return option.valueName.empty() ? option.name : option.name + " " + option.valueName;
}

std::string UsageWord(const Option& option) {
  const std::string word = OptionWithValue(option);
  // For example, an optional repeatable --set gives "[--set NAME=VALUE]...", and a required
  // --output gives "--output FILE".
  return (option.required ? word : "[" + word + "]") + (option.repeatable ? "..." : "");
}

std::string UsageLines(const CommandLine& line) {
  if (!line.forms.empty()) {
    const std::string first = "Usage: corvella " + line.command + " ";
    std::string text;
    for (std::size_t i = 0; i < line.forms.size(); ++i) {
      // "       corvella" is as wide as "Usage: corvella", so the later forms line up under the
      // first one.
      text += (i == 0 ? first : "       corvella " + line.command + " ") + line.forms[i] + "\n";
    }
    return text;
  }
  const std::string start = "Usage: corvella " + line.command + " ";
  std::vector<std::string> words;
  for (const Operand& operand : line.operands) words.push_back(operand.name);
  for (const Option& option : line.options) words.push_back(UsageWord(option));
  std::string text = start;
  std::size_t lineLength = start.size();
  bool lineEmpty = true;
  for (const std::string& word : words) {
    // A word that would pass column 80 starts a new line, indented to the width of `start`. Words
    // are never split, so a word longer than the room left still goes on a line by itself.
    if (!lineEmpty && lineLength + 1 + word.size() > kUsageWidth) {
      text += "\n" + std::string(start.size(), ' ');
      lineLength = start.size();
      lineEmpty = true;
    }
    if (!lineEmpty) {
      text += ' ';
      ++lineLength;
    }
    text += word;
    lineLength += word.size();
    lineEmpty = false;
  }
  return text + "\n";
}

std::string OptionsTable(const CommandLine& line) {
  std::size_t column = 0;
  for (const Option& option : line.options) {
    // The help column is the longest "option VALUE" plus the gap: "--values FILE" (13) gives 16.
    column = std::max(column, OptionWithValue(option).size() + kTableGap);
  }
  std::string text;
  for (const Option& option : line.options) {
    const std::string first = OptionWithValue(option);
    text += "  " + first + std::string(column - first.size(), ' ');
    for (const char c : option.help) {
      text += c;
      // A continuation line of help is indented by the two leading blanks plus the column, so it
      // lines up under the first help line.
      if (c == '\n') text += std::string(2 + column, ' ');
    }
    text += "\n";
  }
  return text;
}

}  // namespace

bool ParseArguments(const CommandLine& line, const std::vector<std::string>& arguments) {
  bool help = false;
  std::vector<bool> given(line.options.size(), false);
  std::size_t operandsTaken = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string value;
    const std::string& word = arguments[i];
    if (IsHelp(word)) {
      help = true;
    } else if (const Option* option = TakeOption(line, arguments, i, value)) {
      // The option's position is its pointer offset into `line.options`, which is the index
      // `given` uses.
      given[static_cast<std::size_t>(option - line.options.data())] = true;
      option->take(value);
    } else if (LooksLikeOption(word)) {
      throw UsageError(line.command + ": unknown option '" + word + "'");
    } else if (operandsTaken < line.operands.size() && !word.empty() && word[0] != '-') {
      line.operands[operandsTaken++].take(word);
    } else {
      throw UsageError(line.command + ": unexpected argument '" + word + "'");
    }
  }
  // Returning here skips the required checks, so "--help" alone works even for commands that have
  // required operands.
  if (help) return false;
  if (operandsTaken < line.operands.size()) {
    throw UsageError(line.command + ": " + line.operands[operandsTaken].name + " is required");
  }
  for (std::size_t k = 0; k < line.options.size(); ++k) {
    if (line.options[k].required && !given[k]) {
      throw UsageError(line.command + ": " + OptionWithValue(line.options[k]) + " is required");
    }
  }
  return true;
}

std::string Help(const CommandLine& line) {
  std::string text = UsageLines(line) + "\n" + line.description;
  if (!line.options.empty()) text += "\n" + OptionsTable(line);
  if (!line.notes.empty()) text += "\n" + line.notes;
  return text;
}

}  // namespace cli
