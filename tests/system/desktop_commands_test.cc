/*
 * Checks the text functions behind the desktop actions against literal results: escaping for
 * AppleScript and PowerShell, file URIs, path arguments, parent folders and the choice of a
 * language. The inputs are passed in as strings, so the cases depend on neither the tools nor the
 * environment of the machine. Most tests walk a table of inputs and wanted outputs and print the
 * input of a case that fails. Where one function builds on another, as the trash script and the
 * relaunch command do on their escapes, the whole text is compared as well.
 */
#include "system/desktop_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

struct Case {
  std::string in, out;
};

TEST(DesktopCommandsTest, AppleScriptEscapeDoublesBackslashesFirst) {
  // The order matters for \" as input: doubling the backslash first gives \\" and then escaping
  // the quote gives \\\". The other way round would end in four backslashes and a bare quote,
  // which would close the AppleScript string.
  for (const Case& c : std::vector<Case>{
           {R"(/Users/ana/a\b"c)", R"(/Users/ana/a\\b\"c)"},
           {R"(\")", R"(\\\")"},  // the backslash added before the quote is not doubled again
           {R"("\)", R"(\"\\)"},
           {"/plain path/it's", "/plain path/it's"},
           {"line\nbreak", "line\nbreak"},
           {"", ""},
       }) {
    EXPECT_EQ(EscapeAppleScriptString(c.in), c.out) << c.in;
  }
  EXPECT_EQ(TrashScript(R"(/tmp/x\"y)"),
            R"(tell application "Finder" to delete POSIX file "/tmp/x\\\"y")");
}

TEST(DesktopCommandsTest, PowerShellQuotesCannotEndTheString) {
  // PowerShell also accepts the curly quotes U+2018 to U+201B as single quotes, so each of them is
  // doubled with itself, just like the plain one. The last case ends after two of such a quote's
  // three bytes and must come through unchanged.
  for (const Case& c : std::vector<Case>{
           {"/Applications/Orvane.app/Contents/MacOS/orvane",
            "/Applications/Orvane.app/Contents/MacOS/orvane"},
           {"/opt/it's/app", "/opt/it''s/app"},
           {"''", "''''"},
           {"/opt/\xE2\x80\x98smart\xE2\x80\x99/\xE2\x80\x9A\xE2\x80\x9B",
            "/opt/\xE2\x80\x98\xE2\x80\x98smart\xE2\x80\x99\xE2\x80\x99/"
            "\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B"},
           {"/opt/\xE2\x80\x9C\"dq\"", "/opt/\xE2\x80\x9C\"dq\""},  // double quotes are inert
           {"/opt/$(x) `y`", "/opt/$(x) `y`"},  // nothing expands inside single quotes
           {"cut\xE2\x80", "cut\xE2\x80"},
       }) {
    EXPECT_EQ(EscapePowerShellSingleQuoted(c.in), c.out) << c.in;
  }
  EXPECT_EQ(RelaunchCommandText("/opt/it's/app"),
            "Start-Process -FilePath '/opt/it''s/app' -Verb RunAs");
  // The whole script is one argument after -Command, so the spaces in it need no further quoting.
  EXPECT_EQ(RelaunchCommand("/x"),
            (std::vector<std::string>{"powershell", "-WindowStyle", "Hidden", "-Command",
                                      "Start-Process -FilePath '/x' -Verb RunAs"}));
}

TEST(DesktopCommandsTest, FileUriIsPlainAscii) {
  EXPECT_EQ(FileUri("/home/ana/Docs/report-1_v2.~txt"), "file:///home/ana/Docs/report-1_v2.~txt");
  // Escaping goes byte by byte, with upper-case hex digits: é becomes %C3%A9, and a lone \xff,
  // which is not UTF-8, still gives %FF. The apostrophe is escaped too, because the Linux reveal
  // puts the URI between single quotes.
  EXPECT_EQ(FileUri("/a b/it's/\"q\"/back\\slash/\n/%/\xff/\xC3\xA9/['x']"),
            "file:///a%20b/it%27s/%22q%22/back%5Cslash/%0A/%25/%FF/%C3%A9/%5B%27x%27%5D");
}

TEST(DesktopCommandsTest, PathArgumentNeverLooksLikeAnOption) {
  for (const Case& c : std::vector<Case>{
           {"/abs/-x", "/abs/-x"},
           {"-rf", "./-rf"},
           {"--help", "./--help"},
           {"http://example", "./http://example"},
           {"rel/file", "./rel/file"},
           {"", ""},
       }) {
    EXPECT_EQ(PathArgument(c.in), c.out) << c.in;
  }
}

TEST(DesktopCommandsTest, ParentPathIsLexical) {
  // The path is cut at its last "/" and the rest is cleaned as text, without asking the disk.
  // "/Users/./ana/../bob/x" is cut to "/Users/./ana/../bob" and cleaned to "/Users/bob". A ".."
  // cannot climb above "/", but is kept at the front of a relative path.
  for (const Case& c : std::vector<Case>{
           {"/Users/ana/Documents", "/Users/ana"},
           {"/Users", "/"},
           {"/", "/"},
           {"/Users/ana/", "/Users/ana"},
           {"name", "."},
           {"", "."},
           {"//Users//ana//x", "/Users/ana"},
           {"/Users/./ana/../bob/x", "/Users/bob"},
           {"/../x", "/"},
           {"a/b", "a"},
           {"../../x", "../.."},
           {"a/../../x", ".."},
           {"./x", "."},
           {"/a/b/..", "/a/b"},  // only the part before the last "/" is cleaned
           {"/with space/\xff/x", "/with space/\xff"},
       }) {
    EXPECT_EQ(ParentPath(c.in), c.out) << c.in;
  }
}

TEST(DesktopCommandsTest, AppleLanguagesFirstQuotedEntry) {
  // The first quoted entry decides, even an empty one: "" is answered and "fr" is not tried.
  // Without a closed pair of quotes the answer is "en".
  for (const Case& c : std::vector<Case>{
           {"(\n    \"ro-RO\",\n    \"en-US\"\n)\n", "ro"},
           {"(\n    \"zh-Hans-CN\"\n)\n", "zh"},
           {"(\n    en,\n    \"de-DE\"\n)\n", "de"},  // unquoted entries do not count
           {"(\n    \"\",\n    \"fr\"\n)\n", ""},
           {"(\n    \"FR-ca\"\n)\n", "fr"},
           {"(\n    \"\xC3\x89S-x\"\n)", "\xC3\xA9s"},  // Unicode lower-casing
           {"(\n    en\n)\n", "en"},
           {"(\n    \"unterminated\n)\n", "en"},
           {"", "en"},
       }) {
    EXPECT_EQ(ParseAppleLanguages(c.in), c.out) << c.in;
  }
}

TEST(DesktopCommandsTest, LanguageFromLocaleVariables) {
  struct LocaleCase {
    const char *lcAll, *lcMessages, *lang, *want;
  };
  // The first non-empty value is cut at "_", "." or "@" and lower-cased. "_RO" has nothing before
  // the cut and so gives "en", as C and POSIX do.
  for (const LocaleCase& c : std::vector<LocaleCase>{
           {"", "", "ro_RO.UTF-8", "ro"},
           {"de_DE.UTF-8", "fr_FR", "ro_RO", "de"},
           {"", "fr_FR@euro", "ro_RO", "fr"},
           {"", "", "sr@latin", "sr"},
           {"", "", "EN.utf8", "en"},
           {"", "", "C.UTF-8", "en"},
           {"C", "", "ro_RO", "en"},  // the first non-empty decides, even when it is C
           {"", "", "POSIX", "en"},
           {"", "", "", "en"},
           {"", "", "_RO", "en"},
           {"", "", "pt_BR", "pt"},
       }) {
    EXPECT_EQ(LanguageFromLocale(c.lcAll, c.lcMessages, c.lang), c.want)
        << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
  }
}

}  // namespace
}  // namespace orvane
