// The programs' shared command-line parser, their help and manual pages, and the three
// programs answering --help, --version and a wrong option as a user would see them.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "app/child_process.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using Outcome = ParsedCommandLine::Outcome;

struct ParseCase {
  std::vector<std::string> args;
  Outcome outcome;
  /// The options as "NAME=value" in name order, then "| operand" for each operand; or the
  /// error with misuse.
  std::string seen;
};

std::string describe(const ParsedCommandLine& parsed) {
  if (parsed.outcome == Outcome::misuse) return parsed.error;
  std::string out;
  for (const auto& [name, values] : parsed.line.options) {
    for (const auto& v : values) out += (out.empty() ? "" : " ") + name + "=" + v;
  }
  for (const auto& operand : parsed.line.operands) out += (out.empty() ? "| " : " | ") + operand;
  return out;
}

void expectTable(const ProgramSpec& spec, const std::vector<ParseCase>& cases) {
  for (const auto& c : cases) {
    auto parsed = ParseCommandLine(spec, c.args);
    std::string args;
    for (const auto& a : c.args) args += " " + a;
    EXPECT_EQ(parsed.outcome, c.outcome) << spec.name << args;
    EXPECT_EQ(describe(parsed), c.seen) << spec.name << args;
  }
}

TEST(CommandLine, ScanProgramTable) {
  const std::vector<ParseCase> cases = {
      {{}, Outcome::run, ""},
      {{"/home"}, Outcome::run, "| /home"},
      {{"--export", "out.json", "/home"}, Outcome::run, "--export=out.json | /home"},
      {{"/home", "--export", "-"}, Outcome::run, "--export=- | /home"},
      {{"--export=a b.json", "/home"}, Outcome::run, "--export=a b.json | /home"},
      // A value that looks like an option is still the value of one that takes one.
      {{"--export", "--help"}, Outcome::run, "--export=--help"},
      // --help is never a folder to scan; a folder called that is reached after "--".
      {{"--help"}, Outcome::help, "--help="},
      {{"/home", "--help"}, Outcome::help, "--help= | /home"},
      {{"--", "--help"}, Outcome::run, "| --help"},
      {{"./--help"}, Outcome::run, "| ./--help"},
      {{"--", "-x", "--"}, Outcome::run, "| -x | --"},
      {{"-"}, Outcome::run, "| -"},
      {{"--version"}, Outcome::version, "--version="},
      {{"--version", "--help"}, Outcome::help, "--help= --version="},
      {{"--colour"}, Outcome::misuse, "unknown option --colour"},
      {{"-h"}, Outcome::misuse, "unknown option -h"},
      {{"--colour=red"}, Outcome::misuse, "unknown option --colour"},
      // A mistake before --help is still a mistake.
      {{"--bogus", "--help"}, Outcome::misuse, "unknown option --bogus"},
      {{"--help=yes"}, Outcome::misuse, "--help takes no value"},
      {{"/home", "--export"},
       Outcome::misuse,
       "--export takes a file name (- for standard output)"},
      // --exclude takes one pattern each time, so the folder after it stays the folder.
      {{"--exclude", "node_modules", "--exclude=*.tmp", "/home"},
       Outcome::run,
       "--exclude=node_modules --exclude=*.tmp | /home"},
      {{"/home", "--exclude"},
       Outcome::misuse,
       "--exclude takes a pattern (node_modules, *.tmp, /home/*/.cache)"},
  };
  expectTable(ScanProgramSpec(), cases);
}

TEST(CommandLine, WebProgramTable) {
  const std::vector<ParseCase> cases = {
      {{"--port", "8080"}, Outcome::run, "--port=8080"},
      {{"--port=0"}, Outcome::run, "--port=0"},
      // The last --port counts; Value answers it.
      {{"--port", "1", "--port", "2"}, Outcome::run, "--port=1 --port=2"},
      {{"--open", "a.json", "b.json", "--port", "0"},
       Outcome::run,
       "--open=a.json --open=b.json --port=0"},
      {{"--open", "a.json", "--open", "b.json"}, Outcome::run, "--open=a.json --open=b.json"},
      {{"--open", "a.json", "--", "-c.json"}, Outcome::run, "--open=a.json | -c.json"},
      {{"--open"}, Outcome::misuse, "--open takes one or more scan files"},
      {{"--open", "--port", "0"}, Outcome::misuse, "--open takes one or more scan files"},
      {{"--open="}, Outcome::misuse, "--open takes one or more scan files"},
      {{"--port"}, Outcome::misuse, "--port takes a number from 0 to 65535"},
      {{"--export", "x"}, Outcome::misuse, "unknown option --export"},
      {{"stray"}, Outcome::run, "| stray"},
  };
  expectTable(WebProgramSpec(), cases);
  auto twice =
      ParseCommandLine(WebProgramSpec(), std::vector<std::string>{"--port", "1", "--port", "2"});
  ASSERT_NE(twice.line.Value("--port"), nullptr);
  EXPECT_EQ(*twice.line.Value("--port"), "2");
  EXPECT_EQ(twice.line.Value("--open"), nullptr);
}

// Every option of every program is in its help, its usage lines open the help, and the manual
// page tells the same: each option with its value's name and its whole help text.
TEST(CommandLine, HelpAndManualPageTellEveryOption) {
  for (const ProgramSpec* spec : AllProgramSpecs()) {
    SCOPED_TRACE(std::string(spec->name));
    const std::string help = HelpText(*spec);
    const std::string usage = UsageText(*spec);
    EXPECT_EQ(help.rfind(usage, 0), 0u) << help;
    EXPECT_EQ(usage.rfind("usage: " + std::string(spec->name) + " ", 0), 0u) << usage;
    const std::string man = ManPage(*spec, "1.8.0", "2026-12-17");
    std::string flatHelp = help;  // the help wraps lines; the page leaves that to man
    for (size_t at; (at = flatHelp.find("\n ")) != std::string::npos;) flatHelp.erase(at, 1);
    for (size_t at; (at = flatHelp.find("  ")) != std::string::npos;) flatHelp.erase(at, 1);
    std::vector<OptionSpec> all = spec->options;
    all.push_back({"--help", OptionSpec::Takes::nothing, "", "Shows this help and exits.", ""});
    all.push_back({"--version", OptionSpec::Takes::nothing, "",
                   "Shows the program's version and exits.", ""});
    for (const auto& option : all) {
      std::string name(option.name), text(option.help);
      EXPECT_NE(help.find("  " + name), std::string::npos) << name;
      EXPECT_NE(flatHelp.find(text), std::string::npos) << text;
      auto roffed = [](std::string s) {
        for (size_t at = 0; (at = s.find('-', at)) != std::string::npos; at += 2)
          s.insert(at, "\\");
        return s;
      };
      EXPECT_NE(man.find(roffed(name)), std::string::npos) << name;
      EXPECT_NE(man.find(roffed(text)), std::string::npos) << text;
      if (!option.valueName.empty()) {
        EXPECT_NE(help.find(name + " " + std::string(option.valueName)), std::string::npos);
      }
    }
    EXPECT_EQ(man.rfind(".TH ", 0), 0u);
    EXPECT_NE(man.find(".SH SYNOPSIS"), std::string::npos);
    EXPECT_EQ(VersionText(*spec, "1.8.0"), std::string(spec->name) + " 1.8.0\n");
    for (std::string_view line : {std::string_view(help)}) {
      size_t start = 0;
      for (size_t end; (end = line.find('\n', start)) != std::string_view::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << line.substr(start, end - start);
    }
  }
}

// man itself reads each page without a warning (lintian runs the same check on the package).
TEST(CommandLine, ManualPagesReadCleanlyWithMan) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is missing";
  testing::TempDir dir;
  for (const ProgramSpec* spec : AllProgramSpecs()) {
    std::string file = dir.path() + "/" + std::string(spec->name) + ".1";
    std::ofstream(file) << ManPage(*spec, "1.8.0", "2026-12-17");
    testing::ChildProcess man({"man", "--warnings", "-E", "UTF-8", "-l", file},
                              {"MANWIDTH=80", "MAN_KEEP_FORMATTING=0", "MANPAGER=cat"});
    std::string out = man.ReadAll(1);
    std::string err = man.ReadAll(2);
    int status = man.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    EXPECT_EQ(err, "") << spec->name;
    // man marks bold by overstriking ("O\bO"); the text is what is left.
    for (size_t at; (at = out.find('\b')) != std::string::npos;) out.erase(at - 1, 2);
    EXPECT_NE(out.find("OPTIONS"), std::string::npos) << out;
  }
}

#if defined(ORVANE_WEB_PROGRAM)

std::string programPath(std::string_view name) {
  return (std::filesystem::path(ORVANE_WEB_PROGRAM).parent_path() / std::string(name)).string();
}

struct Ran {
  int status = -1;
  std::string out, err;
};

Ran run(std::vector<std::string> argv, const std::string& cwd = "") {
  if (!cwd.empty()) argv.insert(argv.begin(), {"env", "-C", cwd});
  testing::ChildProcess child(argv, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  Ran r;
  r.out = child.ReadAll(1);
  r.err = child.ReadAll(2);
  int s = child.Wait();
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return r;
}

// Each program as a user calls it: help and version on standard output with status 0, a
// wrong option as an error line and the usage on standard error with status 2.
TEST(CommandLine, EveryProgramAnswersHelpVersionAndAWrongOption) {
  for (const ProgramSpec* spec : AllProgramSpecs()) {
    const std::string program = programPath(spec->name);
    if (!std::filesystem::exists(program)) continue;  // a build without the window
    SCOPED_TRACE(program);
    Ran help = run({program, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, HelpText(*spec));
    EXPECT_EQ(help.err, "");
    Ran version = run({program, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(spec->name) + " " ORVANE_APP_VERSION "\n");
    Ran wrong = run({program, "--no-such-option"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "Error: unknown option --no-such-option\n" + UsageText(*spec) + "Try '" +
                             std::string(spec->name) + " --help' for more.\n");
  }
}

// A folder literally called --help: --help shows the help and scans nothing; "--" or ./--help
// scan the folder.
TEST(CommandLine, ScanProgramReachesAFolderCalledHelpOnlyOnPurpose) {
  const std::string program = programPath("orvane-scan");
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() + "/--help");
  std::ofstream(dir.path() + "/--help/inside.bin") << std::string(5000, 'x');

  Ran help = run({program, "--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, HelpText(ScanProgramSpec()));
  for (auto argv :
       std::vector<std::vector<std::string>>{{program, "--", "--help"}, {program, "./--help"}}) {
    Ran scan = run(argv, dir.path());
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("inside.bin"), std::string::npos) << scan.out;
  }
  // An excluded folder is listed as such; a pattern that cannot be parsed scans nothing.
  Ran excluded = run({program, "--exclude", "--help", "--", "."}, dir.path());
  EXPECT_EQ(excluded.status, 0) << excluded.err;
  EXPECT_NE(excluded.out.find("\"excludedBy\":\"--help\""), std::string::npos) << excluded.out;
  EXPECT_EQ(excluded.out.find("inside.bin"), std::string::npos);
  Ran bad = run({program, "--exclude", "[ab", "."}, dir.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("Error: cannot use the pattern \"[ab\": [ without its ]\n", 0), 0u)
      << bad.err;
  Ran two = run({program, "a", "b"}, dir.path());
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err.rfind("Error: one folder at a time: b\nusage: orvane-scan ", 0), 0u) << two.err;
}

#endif

}  // namespace
}  // namespace orvane
