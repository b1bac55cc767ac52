// The command lines, escapes and parsers behind the desktop actions, for both platforms. They are
// plain functions of their inputs so every one of them is tested on any machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// The System Settings address of the Full Disk Access list.
inline constexpr const char* kFullDiskAccessAddress =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

/// `path` as an argument that names the same file and cannot be read as an option or a URL:
/// absolute paths are unchanged, a relative one gets a leading "./" ("-x" becomes "./-x").
/// For tools that take no "--" (open, xdg-open) and tools that take "foo:bar" as a URI (gio).
std::string PathArgument(std::string_view path);

/// `text` for the inside of an AppleScript string literal: every backslash doubled, then
/// every double quote preceded by a backslash (the order keeps the added backslashes single).
std::string EscapeAppleScriptString(std::string_view text);
/// The script that has Finder move `path` to the Trash.
std::string TrashScript(std::string_view path);

/// `text` for the inside of a PowerShell single-quoted string: each single quote doubled,
/// including the typographic ones (U+2018..U+201B) that PowerShell also accepts as quotes.
std::string EscapePowerShellSingleQuoted(std::string_view text);
/// "Start-Process -FilePath '<exe>' -Verb RunAs", the path escaped as above.
std::string RelaunchCommandText(std::string_view executable);
/// powershell -WindowStyle Hidden -Command <the command above>.
std::vector<std::string> RelaunchCommand(std::string_view executable);

/// A file:// URI of an absolute path; every byte but A-Z a-z 0-9 - . _ ~ / is percent-encoded,
/// so the URI is plain ASCII with no quote or backslash, whatever bytes the path holds.
std::string FileUri(std::string_view absolutePath);

/// The parent of `path`, lexically: everything up to the last "/", cleaned as CleanPath does
/// (runs of "/" collapsed, "." dropped, ".." removing the element before it; "." when empty).
std::string ParentPath(std::string_view path);

/// The user's primary language from the output of `defaults read -g AppleLanguages`: the first
/// double-quoted entry, its part before the first "-", lower-cased; "en" when no entry is quoted.
std::string ParseAppleLanguages(std::string_view output);
/// The user's primary language from the locale variables: the first non-empty of LC_ALL,
/// LC_MESSAGES and LANG, its part before "_", "." or "@", lower-cased; "en" for "C", "POSIX"
/// or nothing.
std::string LanguageFromLocale(std::string_view lcAll, std::string_view lcMessages,
                               std::string_view lang);

namespace on_macos {
std::vector<std::string> RevealCommand(std::string_view path);
std::vector<std::string> OpenCommand(std::string_view path);
std::vector<std::string> TrashCommand(std::string_view path);
std::vector<std::string> FullDiskAccessCommand();
std::vector<std::string> LanguageCommand();
}  // namespace on_macos

namespace on_linux {
/// Asks the desktop's file manager over D-Bus to show `absolutePath` selected.
std::vector<std::string> RevealCommand(std::string_view absolutePath);
/// Opens the folder that holds `absolutePath`, for desktops without a FileManager1 service.
std::vector<std::string> RevealFallbackCommand(std::string_view absolutePath);
std::vector<std::string> OpenCommand(std::string_view path);
std::vector<std::string> TrashCommand(std::string_view path);
}  // namespace on_linux

}  // namespace orvane
