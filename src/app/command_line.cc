/*
 * Parses command lines against a ProgramSpec and renders the same table as usage, help and roff
 * text. TakeCommandLine drives a program's start: it strips the program's name, lets
 * ParseCommandLine sort the arguments into options and operands, then prints or hands back the
 * line according to the outcome. The parser itself prints nothing and checks only that values are
 * present, so judging a value or an unwanted operand is left to the caller. The specs at the end
 * are constants built on first use, and their text views point at string literals.
 */
#include "app/command_line.h"

#include <cstdio>

#include "app/version.h"

namespace orvane {
namespace {

// Shared by all programs, outside their own tables. The parser recognises this and kVersion by
// address, so findOption must return pointers to these very objects, not copies.
constexpr OptionSpec kHelp{"--help", OptionSpec::Takes::nothing, "", "Shows this help and exits.",
                           ""};
constexpr OptionSpec kVersion{"--version", OptionSpec::Takes::nothing, "",
                              "Shows the program's version and exits.", ""};

// The built-in options are tried first, so a program's table can't redefine them. Names must match
// in full: there are no abbreviations. The pointer may lead into spec.options and is good only as
// long as spec is.
const OptionSpec* findOption(const ProgramSpec& spec, std::string_view name) {
  if (name == kHelp.name) return &kHelp;
  if (name == kVersion.name) return &kVersion;
  for (const auto& option : spec.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The size test lets a lone "-" and an empty argument through as operands, while "-5" counts as an
// option.
bool looksLikeOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// The left column of the help, such as "--port N", "--open FILE..." or plain "--help".
std::string optionLabel(const OptionSpec& option) {
  std::string label(option.name);
  if (option.takes == OptionSpec::Takes::one) label += " " + std::string(option.valueName);
  if (option.takes == OptionSpec::Takes::several)
    label += " " + std::string(option.valueName) + "...";
  return label;
}

// Fills lines up to `width` columns, starting at `column`; each further line is indented by
// `indent`.
std::string wrap(std::string_view text, size_t indent, size_t column, size_t width = 79) {
  // Words are split at single spaces and never broken, so one longer than the line sticks out.
  // Widths are counted in bytes, which equals columns only for ASCII text.
  std::string out;
  bool lineStart = true;
  while (!text.empty()) {
    size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    // The end must be tested first: npos + 1 wraps to 0, so substr would return the same text
    // again and the loop would not finish.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The 1 is the space before the word. At column 70 an 8-letter word ends at 79 and still fits;
    // a 9-letter one moves to the next line. The first word of a line is placed without this test,
    // so no empty line arises.
    if (!lineStart && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
  }
  return out;
}

// Keeps at least two spaces between label and help. "  --open FILE..." is 16 characters and is
// padded with 4 more; "  --exclude PATTERN" is 19, and 19 + 2 exceeds 20, so its help starts on
// the next line at the same column.
void addRow(std::string& out, const std::string& label, std::string_view help) {
  constexpr size_t kColumn = 20;
  std::string row = "  " + label;
  if (row.size() + 2 > kColumn) {
    out += row + "\n" + std::string(kColumn, ' ');
  } else {
    out += row + std::string(kColumn - row.size(), ' ');
  }
  out += wrap(help, kColumn, kColumn) + "\n";
}

// Text for roff: backslashes and hyphens escaped, a leading full stop or apostrophe guarded.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A line that starts with one of these characters is read by roff as a request and wouldn't be
  // printed; \& is a zero-width character that prevents it. Only the start of the whole text is
  // guarded, so text with line breaks inside must not have such a line further on.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Changes ASCII letters only, whatever the locale. ManPage applies it before roff(), as escapes
// such as \e must keep their case.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Paragraphs are separated by blank lines.
std::vector<std::string_view> paragraphs(std::string_view text) {
  // The pieces are views into the caller's text, which must outlive them. A blank line at the very
  // end adds no empty paragraph.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t end = text.find("\n\n");
    out.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  }
  return out;
}

}  // namespace

// With "--port 1 --port 2" this gives "2". The pointer leads into this object's map, so it must
// not be kept past the CommandLine or a change to its values.
const std::string* CommandLine::Value(std::string_view option) const {
  auto found = options.find(option);
  if (found == options.end() || found->second.empty()) return nullptr;
  return &found->second.back();
}

// Returns a copy, empty when the option wasn't given, so callers can loop over it without asking
// Has first.
std::vector<std::string> CommandLine::Values(std::string_view option) const {
  auto found = options.find(option);
  return found == options.end() ? std::vector<std::string>() : found->second;
}

// Walks the arguments once, with i moved on by the options that consume following arguments. It
// stops at the first mistake, and the result then still holds what was read before it, which
// callers should ignore.
ParsedCommandLine ParseCommandLine(const ProgramSpec& spec, std::span<const std::string> args) {
  ParsedCommandLine parsed;
  auto misuse = [&](std::string error) {
    parsed.outcome = ParsedCommandLine::Outcome::misuse;
    parsed.error = std::move(error);
    return parsed;
  };
  bool help = false, version = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Reached only when "--" stands where an option or operand could; an option that takes one
    // value has already consumed a "--" right after it.
    if (arg == "--") {
      parsed.line.operands.insert(parsed.line.operands.end(), args.begin() + i + 1, args.end());
      break;
    }
    if (!looksLikeOption(arg)) {
      parsed.line.operands.emplace_back(arg);
      continue;
    }
    // Splits at the first "=" alone: "--export=a=b" gives the name "--export" and the value "a=b".
    // Without "=", find returns npos, the name is the whole argument and inlineValue is false.
    std::string_view name = arg.substr(0, arg.find('='));
    const bool inlineValue = name.size() < arg.size();
    const OptionSpec* option = findOption(spec, name);
    if (!option) return misuse("unknown option " + std::string(name));
    // Creates the entry or finds the one from an earlier use, so repeated options add to the same
    // list in the order given.
    auto& values = parsed.line.options[std::string(name)];
    switch (option->takes) {
      case OptionSpec::Takes::nothing:
        if (inlineValue) return misuse(std::string(name) + " takes no value");
        // The empty string stands for one use of the flag, so Value returns a pointer to it
        // instead of null.
        values.emplace_back();
        help = help || option == &kHelp;
        version = version || option == &kVersion;
        break;
      case OptionSpec::Takes::one:
        if (inlineValue) {
          values.emplace_back(arg.substr(name.size() + 1));
        } else if (i + 1 < args.size()) {
          // The next argument is taken even when it starts with "-"; that is what lets "--export
          // -" name standard output.
          values.push_back(args[++i]);
        } else {
          return misuse(std::string(name) + " takes " + std::string(option->wants));
        }
        break;
      case OptionSpec::Takes::several: {
        // Earlier uses may have filled the list already, so this use is judged by what it adds. In
        // "--open a --open" the second one starts at 1, adds nothing and is a misuse.
        size_t before = values.size();
        if (inlineValue) values.emplace_back(arg.substr(name.size() + 1));
        while (i + 1 < args.size() && !args[i + 1].starts_with("-")) values.push_back(args[++i]);
        // values[before] is the inline value when there is one, so "--open=" is refused even if
        // file names follow it.
        if (values.size() == before || (inlineValue && values[before].empty()))
          return misuse(std::string(name) + " takes " + std::string(option->wants));
        break;
      }
    }
  }
  // Decided after the loop, so a mistake anywhere among the options outranks both: "--help
  // --colour" is a misuse. With both flags given, help wins in either order.
  if (help) {
    parsed.outcome = ParsedCommandLine::Outcome::help;
  } else if (version) {
    parsed.outcome = ParsedCommandLine::Outcome::version;
  }
  return parsed;
}

// The first line carries "usage: " and the later ones seven spaces, which puts the program names
// under each other. With no synopses the closing line gets the "usage: " itself.
std::string UsageText(const ProgramSpec& spec) {
  std::string out;
  std::string lead = "usage: ";
  for (auto synopsis : spec.synopses) {
    out += lead + std::string(spec.name) + " " + std::string(synopsis) + "\n";
    lead = "       ";
  }
  out += lead + std::string(spec.name) + " --help | --version\n";
  return out;
}

// The program's own options come before the two shared ones, the order ManPage keeps as well.
std::string HelpText(const ProgramSpec& spec) {
  std::string out = UsageText(spec);
  out += "\n" + std::string(spec.name) + ": " + std::string(spec.summary) + "\n";
  for (auto paragraph : paragraphs(spec.description)) out += "\n" + wrap(paragraph, 0, 0) + "\n";
  out += "\nOptions:\n";
  for (const auto& option : spec.options) addRow(out, optionLabel(option), option.help);
  addRow(out, optionLabel(kHelp), kHelp.help);
  addRow(out, optionLabel(kVersion), kVersion.help);
  if (!spec.operandName.empty()) {
    out += "\nOperands:\n";
    addRow(out, std::string(spec.operandName), spec.operandHelp);
  }
  return out;
}

std::string VersionText(const ProgramSpec& spec, std::string_view version) {
  return std::string(spec.name) + " " + std::string(version) + "\n";
}

// Requests such as .TH and .SH must start a line, so each piece ends with a newline before the
// next begins. Table text passes through roff(); the date goes in as given, so it must not contain
// a double quote, which would end its argument.
std::string ManPage(const ProgramSpec& spec, std::string_view version, std::string_view date) {
  std::string out;
  out += ".TH " + roff(upper(spec.name)) + " 1 \"" + std::string(date) + "\" \"Orvane Brimlow " +
         roff(version) + "\" \"User Commands\"\n";
  // The "name \- summary" form is what the tools behind whatis and apropos look for in this
  // section.
  out += ".SH NAME\n" + roff(spec.name) + " \\- " + roff(spec.summary) + "\n";
  out += ".SH SYNOPSIS\n";
  // A copy, so that the shared synopsis can be added without touching the constant spec.
  std::vector<std::string_view> synopses = spec.synopses;
  synopses.push_back("--help | --version");
  for (size_t i = 0; i < synopses.size(); ++i) {
    // Roff fills lines, so without the break the synopses would run together into one.
    if (i > 0) out += ".br\n";
    out += ".B " + roff(spec.name) + "\n" + roff(synopses[i]) + "\n";
  }
  out += ".SH DESCRIPTION\n";
  bool first = true;
  for (auto paragraph : paragraphs(spec.description)) {
    // The section heading already starts the first paragraph, hence .PP only between paragraphs.
    if (!first) out += ".PP\n";
    out += roff(paragraph) + "\n";
    first = false;
  }
  out += ".SH OPTIONS\n";
  // .TP takes the next line as the label and what follows as its indented text. .BI sets its
  // arguments in bold and italic by turns and joins them without a space, so the space sits inside
  // the quotes. The value's name is unquoted and must be one word.
  auto item = [&](const OptionSpec& option) {
    if (option.takes == OptionSpec::Takes::nothing) {
      out += ".TP\n.B " + roff(option.name) + "\n";
    } else {
      out += ".TP\n.BI \"" + roff(option.name) + " \" " + roff(option.valueName) +
             (option.takes == OptionSpec::Takes::several ? "..." : "") + "\n";
    }
    out += roff(option.help) + "\n";
  };
  for (const auto& option : spec.options) item(option);
  item(kHelp);
  item(kVersion);
  if (!spec.operandName.empty()) {
    out += ".SH OPERANDS\n.TP\n.I " + roff(spec.operandName) + "\n" + roff(spec.operandHelp) + "\n";
  }
  if (!spec.examples.empty()) {
    out += ".SH EXAMPLES\n";
    for (const auto& [command, meaning] : spec.examples) {
      out += ".TP\n.B " + roff(command) + "\n" + roff(meaning) + "\n";
    }
  }
  // The 0 and 2 described here are what TakeCommandLine returns, so the two must change together.
  // The sentence is left open for the ending chosen next.
  out +=
      ".SH EXIT STATUS\n0 when the program ran or showed its help or version; 2 when the "
      "command line is wrong (the usage then goes to standard error)";
  // Compared with the literal name in ScanProgramSpec; a rename there must be made here too, or
  // the page loses its exit status 1.
  out += spec.name == "orvane-scan" ? "; 1 when the scan or the export failed.\n" : ".\n";
  out += ".SH SEE ALSO\n";
  bool firstOther = true;
  for (const ProgramSpec* other : AllProgramSpecs()) {
    if (other->name == spec.name) continue;
    // The separator goes before every entry but the first, so the list ends without a comma.
    out += std::string(firstOther ? "" : ",\n") + ".BR " + roff(other->name) + " (1)";
    firstOther = false;
  }
  out += "\n";
  return out;
}

std::optional<int> TakeCommandLine(const ProgramSpec& spec, int argc, char** argv,
                                   CommandLine& line) {
  // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start of
  // the range past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParsedCommandLine parsed = ParseCommandLine(spec, args);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::run:
      // The caller's line is written on this path only; with help, version or misuse it stays as
      // it was.
      line = std::move(parsed.line);
      return std::nullopt;
    case ParsedCommandLine::Outcome::help:
      std::fputs(HelpText(spec).c_str(), stdout);
      return 0;
    case ParsedCommandLine::Outcome::version:
      std::fputs(VersionText(spec, AppVersion).c_str(), stdout);
      return 0;
    case ParsedCommandLine::Outcome::misuse:
      // The name is a string_view, which need not end in a null character, so it is copied into a
      // string for %s.
      std::fprintf(stderr, "Error: %s\n%sTry '%s --help' for more.\n", parsed.error.c_str(),
                   UsageText(spec).c_str(), std::string(spec.name).c_str());
      return 2;
  }
  return 2;
}

// A function-local static is built once, on the first call, so the references and the pointers in
// AllProgramSpecs stay valid. No operandName is given, which merely leaves out the operands
// section: the parser still collects operands, and main has to refuse them.
const ProgramSpec& DesktopProgramSpec() {
  static const ProgramSpec spec{
      .name = "orvane-brimlow",
      .summary = "disk space analyzer (desktop window)",
      .synopses = {"[--open FILE...]"},
      .description =
          "Lists the machine's volumes with their capacity and use, scans one volume at a time "
          "and lets you browse its folders by size, with each entry's share of its folder, its "
          "item count and its modification date. From any entry you can open it, show it in "
          "the file manager, copy its path or move it to the Trash.\n\n"
          "The window shows the same page as orvane-brimlow-web, talking to the program over "
          "a private connection on 127.0.0.1. It checks for a newer version at start; a copy "
          "installed by the system's package manager leaves updates to that package manager.",
      .options = {{"--open", OptionSpec::Takes::several, "FILE",
                   "Imports scans exported in ncdu's JSON format at start; each gets a card of "
                   "its own beside the volumes.",
                   "one or more scan files"}},
      .examples = {{"orvane-brimlow", "Opens the window."},
                   {"orvane-brimlow --open home.json",
                    "Opens the window with the scan saved in home.json."}},
  };
  return spec;
}

// The range in the last text of --port is wording for the message about a missing value. The
// parser accepts "--port abc", so the number must be checked where it is used.
const ProgramSpec& WebProgramSpec() {
  static const ProgramSpec spec{
      .name = "orvane-brimlow-web",
      .summary = "disk space analyzer (served to a browser)",
      .synopses = {"[--port N] [--open FILE...]"},
      .description =
          "The backend and the page of orvane-brimlow, for a browser: for machines without a "
          "display and for remote use through an SSH tunnel.\n\n"
          "The first line on standard output is the page's address with its access token; "
          "open it in a browser on this machine, or through a tunnel to 127.0.0.1:N. The "
          "program listens on 127.0.0.1 only and runs until it is interrupted.",
      .options = {{"--port", OptionSpec::Takes::one, "N",
                   "Listens on port N of 127.0.0.1 (0, the default, picks a free one).",
                   "a number from 0 to 65535"},
                  {"--open", OptionSpec::Takes::several, "FILE",
                   "Imports scans exported in ncdu's JSON format before the page is served.",
                   "one or more scan files"}},
      .examples = {{"orvane-brimlow-web --port 8080",
                    "Serves the page on 127.0.0.1:8080; from another machine, ssh -L "
                    "8080:127.0.0.1:8080 HOST and open the printed address."}},
  };
  return spec;
}

// --exclude takes one value per use and is repeated for more. If it took several, "--exclude
// node_modules ~/src" would swallow the folder as a second pattern. Read it with Values, as Value
// gives just the last one.
const ProgramSpec& ScanProgramSpec() {
  static const ProgramSpec spec{
      .name = "orvane-scan",
      .summary = "scan a folder from the command line",
      .synopses = {"[--exclude PATTERN]... [FOLDER]",
                   "[--exclude PATTERN]... --export FILE FOLDER"},
      .description =
          "Scans one folder with the scan engine of orvane-brimlow and prints the listing of "
          "its top folder as JSON on standard output, with the final figures on standard "
          "error.\n\n"
          "With --export it writes the whole tree in ncdu's JSON export format instead, which "
          "ncdu -f, gdu and orvane-brimlow --open read.",
      .options = {{"--export", OptionSpec::Takes::one, "FILE",
                   "Writes the whole tree to FILE in ncdu's JSON export format (- for standard "
                   "output).",
                   "a file name (- for standard output)"},
                  {"--exclude", OptionSpec::Takes::one, "PATTERN",
                   "Lists the entries that PATTERN matches but never opens them nor counts "
                   "them; may be given more than once. As in .gitignore: a name (node_modules), "
                   "a name with * ? [ ] (*.tmp), a trailing / for folders only (build/), a "
                   "leading / for a whole path (/home/*/.cache), ** for any folders between.",
                   "a pattern (node_modules, *.tmp, /home/*/.cache)"}},
      .operandName = "FOLDER",
      .operandHelp =
          "The folder to scan: the current one when none is given. A folder whose "
          "name starts with - is reached after -- or as ./NAME.",
      .examples = {{"orvane-scan /home", "Prints the top listing of /home."},
                   {"orvane-scan --export home.json /home",
                    "Saves the scan of /home for orvane-brimlow --open or ncdu -f."},
                   {"orvane-scan --exclude node_modules --exclude '*.tmp' ~/src",
                    "Scans ~/src, listing each node_modules folder and .tmp file as excluded "
                    "without opening or counting it."}},
  };
  return spec;
}

// The span refers to a static array and may be kept. A program added here gets a manual page from
// the build's generator and a place in the others' SEE ALSO, in this order; its name must be
// unique, as ManPage skips its own entry by name.
std::span<const ProgramSpec* const> AllProgramSpecs() {
  static const ProgramSpec* const all[] = {&DesktopProgramSpec(), &WebProgramSpec(),
                                           &ScanProgramSpec()};
  return all;
}

}  // namespace orvane
