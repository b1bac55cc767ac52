// The programs' command lines: one table per program gives its options, and from it come the
// parser, --help, --version, the short usage shown on a mistake, and the manual page. The three
// programs share this, so they read and explain their options alike.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct OptionSpec {
  enum class Takes { nothing, one, several };
  /// With its dashes: "--port".
  std::string_view name;
  Takes takes = Takes::nothing;
  /// The value's name in the help: "N", "FILE".
  std::string_view valueName;
  /// What the option does, one sentence or two.
  std::string_view help;
  /// What it wants when the value is missing: "--open takes " + wants ("one or more scan
  /// files").
  std::string_view wants;
};

struct ProgramSpec {
  std::string_view name;
  /// One line: "disk space analyzer (desktop window)".
  std::string_view summary;
  /// The lines after "usage: NAME", without the name: "[--port N] [--open FILE...]".
  std::vector<std::string_view> synopses;
  /// What the program does, a paragraph or two, blank lines between them.
  std::string_view description;
  /// Its options other than --help and --version, which every program has.
  std::vector<OptionSpec> options;
  /// The operands, as "FOLDER", with what they mean; empty when the program takes none.
  std::string_view operandName;
  std::string_view operandHelp;
  /// Examples for the manual page: a command line, then what it does.
  std::vector<std::pair<std::string_view, std::string_view>> examples;
};

/// What was given: each option's values (a flag has one empty value) and the operands.
struct CommandLine {
  std::map<std::string, std::vector<std::string>, std::less<>> options;
  std::vector<std::string> operands;

  bool Has(std::string_view option) const { return options.contains(option); }
  /// The last value given for an option that takes one; null when not given.
  const std::string* Value(std::string_view option) const;
  /// Every value of an option that takes several, in order.
  std::vector<std::string> Values(std::string_view option) const;
};

struct ParsedCommandLine {
  enum class Outcome { run, help, version, misuse };
  Outcome outcome = Outcome::run;
  CommandLine line;
  /// With misuse: what is wrong, as "unknown option --colour".
  std::string error;
};

/// Reads the arguments after the program's name. Options may come in any order and before or
/// after operands; "--" ends the options (what follows is an operand even when it starts with
/// "-"); "--name=value" and "--name value" are the same; a lone "-" is an operand. An option
/// that takes several values takes every following argument up to the next one that starts
/// with "-" (a lone "-" included). --help and --version win over everything else but a
/// mistake found before them.
ParsedCommandLine ParseCommandLine(const ProgramSpec& spec, std::span<const std::string> args);

/// The whole help: usage, summary, options, operands.
std::string HelpText(const ProgramSpec& spec);
/// The help's first lines (the usage) and where to find the rest.
std::string UsageText(const ProgramSpec& spec);
/// "NAME VERSION" and a newline.
std::string VersionText(const ProgramSpec& spec, std::string_view version);
/// The manual page (section 1) in roff, from the same table as the help.
std::string ManPage(const ProgramSpec& spec, std::string_view version, std::string_view date);

/// For a program's main: parses argv. Help and version go to standard output and the answer
/// is 0; a mistake prints "Error: " with it and the usage to standard error and the answer is
/// 2; empty when the program should run with `line`.
std::optional<int> TakeCommandLine(const ProgramSpec& spec, int argc, char** argv,
                                   CommandLine& line);

/// The three programs' tables.
const ProgramSpec& DesktopProgramSpec();
const ProgramSpec& WebProgramSpec();
const ProgramSpec& ScanProgramSpec();
std::span<const ProgramSpec* const> AllProgramSpecs();

}  // namespace orvane
