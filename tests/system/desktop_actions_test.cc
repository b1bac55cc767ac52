// The desktop actions of both platforms, run for real against stand-in tools on a temporary PATH.
#include "system/desktop_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "system/desktop_commands.h"
#include "system/executable_path.h"
#include "system/standin_tools.h"

namespace orvane {
namespace {

using testing::ScopedEnv;
using testing::StandinTools;
using Argv = std::vector<std::string>;

// Paths that must reach each tool as one unchanged argument.
const std::vector<std::string> kPaths = {
    "/Users/ana/My Documents/report.pdf",
    "/tmp/it's \"quoted\"",
    "/tmp/back\\slash\\\"",
    "/tmp/new\nline",
    "/tmp/-dash/-x",
    "/tmp/not utf-8 \xff\xfe",
    "/tmp/$HOME `id` *",
};

/// Runs `op`, which must return while the started tool is still running, and answers the one
/// argument vector the tool recorded.
Argv expectReturnsAtOnce(StandinTools& tools, const std::function<Result<void>()>& op) {
  // The tool is held before `op` runs. Otherwise a quick tool could end by itself before the count
  // is read, and an `op` that rightly did not wait would look as if it had.
  tools.Hold();
  Result<void> r = op();
  EXPECT_TRUE(r.ok()) << r.error();
  // As `op` may return before the tool has got as far as writing down its arguments, the record is
  // awaited here rather than read straight away.
  auto records = tools.AwaitRecords(1);
  EXPECT_EQ(tools.Finished(), 0u) << "the operation waited for its tool";
  tools.Release();
  EXPECT_TRUE(tools.AwaitFinished(1));
  EXPECT_EQ(records.size(), 1u);
  // The expectations above do not stop the function, so an empty list must not be indexed. The
  // empty vector then fails the caller's comparison too.
  return records.empty() ? Argv{} : records[0];
}

/// Runs `op`, which must come back only after its tool has ended, and answers the vector.
Argv expectWaits(StandinTools& tools, const std::function<Result<void>()>& op) {
  tools.Hold();
  // `op` blocks this thread until the tool ends, so the release has to come from a second thread.
  // It first waits for the tool's record, which shows that the tool had started and was being
  // held.
  std::thread releaser([&] {
    tools.AwaitRecords(1);
    tools.Release();
  });
  Result<void> r = op();
  EXPECT_TRUE(r.ok()) << r.error();
  // Read straight after `op` and before the join: a tool that ends later, while the releaser is
  // being joined, must not count as one that `op` waited for.
  EXPECT_EQ(tools.Finished(), 1u) << "the operation returned before its tool ended";
  // Reached whatever the checks above found, as they are expectations and not assertions. The
  // releaser uses `tools` by reference, and destroying a thread that was not joined would end the
  // whole test program.
  releaser.join();
  auto records = tools.Records();
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? Argv{} : records[0];
}

TEST(DesktopActionsTest, MacOpenAndRevealStartOpenWithoutWaiting) {
  for (const std::string& path : kPaths) {
    {
      StandinTools tools({"open"});
      EXPECT_EQ(expectReturnsAtOnce(tools, [&] { return on_macos::openFile(path); }),
                (Argv{"open", path}));
    }
    {
      StandinTools tools({"open"});
      EXPECT_EQ(expectReturnsAtOnce(tools, [&] { return on_macos::reveal(path); }),
                (Argv{"open", "-R", path}));
    }
  }
  // `open` takes no "--": a relative path that looks like an option is made harmless.
  StandinTools tools({"open"});
  EXPECT_EQ(expectReturnsAtOnce(tools, [] { return on_macos::openFile("-a"); }),
            (Argv{"open", "./-a"}));
}

TEST(DesktopActionsTest, MacTrashRunsOsascriptAndWaits) {
  for (const std::string& path : kPaths) {
    StandinTools tools({"osascript"});
    // The expected script is built with the program's own escape function, so this loop checks the
    // argument vector, the waiting and that the path is escaped, but not the escaping itself. The
    // literal after the loop does that.
    EXPECT_EQ(expectWaits(tools, [&] { return on_macos::moveToTrash(path); }),
              (Argv{"osascript", "-e",
                    "tell application \"Finder\" to delete POSIX file \"" +
                        EscapeAppleScriptString(path) + "\""}));
  }
  StandinTools tools({"osascript"});
  ASSERT_TRUE(on_macos::moveToTrash(R"(/tmp/a\b"c)").ok());
  // The records can be read without awaiting them because moveToTrash has already waited for its
  // tool. Index 2 is the script, after "osascript" and "-e"; in it a\b"c has become a\\b\"c.
  EXPECT_EQ(tools.Records()[0][2],
            R"(tell application "Finder" to delete POSIX file "/tmp/a\\b\"c")");
}

TEST(DesktopActionsTest, MacSettingsPaneAndLanguage) {
  {
    StandinTools tools({"open"});
    EXPECT_EQ(
        expectReturnsAtOnce(tools,
                            [] {
                              // This call has no result to pass on, so the lambda answers Ok() to
                              // fit the helper. The checks on the record and on the waiting still
                              // apply.
                              on_macos::openFullDiskAccessSettings();
                              return Ok();
                            }),
        (Argv{"open", "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"}));
  }
  {
    StandinTools tools({"defaults"});
    // A property list as `defaults` prints it. Its first entry, "ro-RO", is cut to "ro"; the
    // second must not matter.
    tools.Print("(\n    \"ro-RO\",\n    \"en-US\"\n)\n");
    EXPECT_EQ(on_macos::detectSystemLanguage(), "ro");
    EXPECT_EQ(tools.Records(), (std::vector<Argv>{{"defaults", "read", "-g", "AppleLanguages"}}));
    EXPECT_EQ(tools.Finished(), 1u);  // it waited for the output's end
  }
  {
    // "The domain/default pair does not exist": a non-zero exit, whatever was printed.
    StandinTools tools({"defaults"});
    tools.Print("(\n    \"ro-RO\"\n)\n");
    // With status 0 the same output would give "ro", so the "en" below shows that the exit status
    // is looked at.
    tools.ExitWith(1);
    EXPECT_EQ(on_macos::detectSystemLanguage(), "en");
  }
  StandinTools none({});
  EXPECT_EQ(on_macos::detectSystemLanguage(), "en");
  on_macos::openFullDiskAccessSettings();  // a missing tool is dropped
}

TEST(DesktopActionsTest, LinuxOpenStartsXdgOpenWithoutWaiting) {
  for (const std::string& path : kPaths) {
    StandinTools tools({"xdg-open"});
    EXPECT_EQ(expectReturnsAtOnce(tools, [&] { return on_linux::openFile(path); }),
              (Argv{"xdg-open", path}));
  }
  // xdg-open takes no "--" either; an absolute path can never start with "-".
  StandinTools tools({"xdg-open"});
  EXPECT_EQ(expectReturnsAtOnce(tools, [] { return on_linux::openFile("--help"); }),
            (Argv{"xdg-open", "./--help"}));
}

TEST(DesktopActionsTest, LinuxRevealAsksTheFileManagerOverDbus) {
  for (const std::string& path : kPaths) {
    // Both tools are present, so a reveal that wrongly went to the fallback would leave an
    // xdg-open record and fail the comparison.
    StandinTools tools({"gdbus", "xdg-open"});
    // ShowItems takes an array of URIs and a startup id, hence the brackets and quotes around the
    // one URI and the empty last argument.
    EXPECT_EQ(expectReturnsAtOnce(tools, [&] { return on_linux::reveal(path); }),
              (Argv{"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                    "--object-path", "/org/freedesktop/FileManager1", "--method",
                    "org.freedesktop.FileManager1.ShowItems", "['" + FileUri(path) + "']", ""}));
  }
  StandinTools tools({"gdbus"});
  auto argv = expectReturnsAtOnce(tools, [] { return on_linux::reveal("/tmp/it's"); });
  // Asserted first because index 9, the URI array, is read next. The apostrophe arrives as %27, so
  // it cannot close the quotes around the URI.
  ASSERT_EQ(argv.size(), 11u);
  EXPECT_EQ(argv[9], "['file:///tmp/it%27s']");
}

TEST(DesktopActionsTest, LinuxRevealFallsBackToOpeningTheFolder) {
  struct Case {
    std::string path, folder;
  };
  // The folder is what stands before the last "/": a path ending in "/" therefore opens that
  // folder itself and not its parent, and "/top" opens the root rather than an empty path.
  for (const Case& c : std::vector<Case>{
           {"/home/ana/My Docs/it's.txt", "/home/ana/My Docs"},
           {"/home/ana/dir/", "/home/ana/dir"},
           {"/tmp/new\nline/x", "/tmp/new\nline"},
           {"/top", "/"},
       }) {
    StandinTools tools({"xdg-open"});  // no gdbus on this PATH
    EXPECT_EQ(expectReturnsAtOnce(tools, [&] { return on_linux::reveal(c.path); }),
              (Argv{"xdg-open", c.folder}));
  }
  // With neither tool there, the error names xdg-open, the last one tried, and not gdbus.
  StandinTools none({});
  auto r = on_linux::reveal("/tmp/x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot start xdg-open: No such file or directory");
}

TEST(DesktopActionsTest, LinuxTrashRunsGioAndWaits) {
  for (const std::string& path : kPaths) {
    StandinTools tools({"gio"});
    EXPECT_EQ(expectWaits(tools, [&] { return on_linux::moveToTrash(path); }),
              (Argv{"gio", "trash", "--", path}));
  }
  StandinTools tools({"gio"});
  // Only an operation that waits can report this: the exit status turns into an error carrying the
  // tool's name and the number.
  tools.ExitWith(2);
  auto r = on_linux::moveToTrash("/tmp/gone");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "gio exited with status 2");
}

TEST(DesktopActionsTest, MissingToolsAreErrors) {
  StandinTools none({});
  // Each operation is paired with the tool its error must name. The Linux reveal is left out, as
  // it tries two tools and has its own test above.
  const std::vector<std::pair<std::string, std::function<Result<void>()>>> ops = {
      {"open", [] { return on_macos::openFile("/x"); }},
      {"open", [] { return on_macos::reveal("/x"); }},
      {"osascript", [] { return on_macos::moveToTrash("/x"); }},
      {"xdg-open", [] { return on_linux::openFile("/x"); }},
      {"gio", [] { return on_linux::moveToTrash("/x"); }},
      {"powershell", [] { return relaunchElevated(); }},
  };
  for (const auto& [tool, op] : ops) {
    auto r = op();
    ASSERT_FALSE(r.ok()) << tool;
    EXPECT_EQ(r.error(), "cannot start " + tool + ": No such file or directory");
  }
  on_linux::openFullDiskAccessSettings();  // nothing to open, nothing to report
}

TEST(DesktopActionsTest, RelaunchStartsPowershellWithTheExecutable) {
  auto exe = ExecutablePath();
  ASSERT_TRUE(exe.ok()) << exe.error();
  StandinTools tools({"powershell"});
  EXPECT_EQ(
      expectReturnsAtOnce(tools, [] { return relaunchElevated(); }),
      (Argv{"powershell", "-WindowStyle", "Hidden", "-Command",
            "Start-Process -FilePath '" + EscapePowerShellSingleQuoted(*exe) + "' -Verb RunAs"}));
}

TEST(DesktopActionsTest, LinuxLanguageFromTheEnvironment) {
  // LC_ALL is unset so that the environment of whoever runs the tests cannot decide the answer.
  // LC_MESSAGES then wins over LANG, giving "ro" and not "de".
  ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", "ro_RO.UTF-8"),
      lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(on_linux::detectSystemLanguage(), "ro");
  {
    // LC_ALL outranks the Romanian LC_MESSAGES, and its C locale means "en". The block ends the
    // override, since the last check needs LC_ALL unset again.
    ScopedEnv override("LC_ALL", "C.UTF-8");
    EXPECT_EQ(on_linux::detectSystemLanguage(), "en");
  }
  // An empty variable counts as unset, so the choice passes on to LANG.
  ScopedEnv noMessages("LC_MESSAGES", "");
  EXPECT_EQ(on_linux::detectSystemLanguage(), "de");
}

}  // namespace
}  // namespace orvane
