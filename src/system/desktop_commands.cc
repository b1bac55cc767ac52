/*
 * Builds the argument vectors for the macOS and Linux desktop tools and for a PowerShell relaunch,
 * and parses the two sources of the user's language. The functions here only turn inputs into
 * strings; none of them starts a process. A path goes through the escape that fits where it lands:
 * PathArgument for a plain argument, EscapeAppleScriptString or EscapePowerShellSingleQuoted
 * inside script text, FileUri inside the D-Bus call. Both language parsers end in LowerCase and
 * fall back to "en".
 */
#include "system/desktop_commands.h"

#include "base/path.h"
#include "base/text_case.h"

namespace orvane {

std::string PathArgument(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  return "./" + std::string(path);
}

std::string EscapeAppleScriptString(std::string_view text) {
  std::string doubled;
  for (char c : text) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  // For the two characters \" the first pass gives \\" and this one \\\", which AppleScript reads
  // back as the original two.
  std::string out;
  for (char c : doubled) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string TrashScript(std::string_view path) {
  return "tell application \"Finder\" to delete POSIX file \"" + EscapeAppleScriptString(path) +
         "\"";
}

std::string EscapePowerShellSingleQuoted(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
    } else if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
               static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      // U+2018..U+201B: PowerShell ends a single-quoted string at these too.
      std::string_view quote = text.substr(i, 3);
      // Doubles the whole three-byte character, because repeating single bytes would break the
      // UTF-8; the loop's own step and the 2 below then pass over it.
      out.append(quote).append(quote);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string RelaunchCommandText(std::string_view executable) {
  return "Start-Process -FilePath '" + EscapePowerShellSingleQuoted(executable) + "' -Verb RunAs";
}

std::vector<std::string> RelaunchCommand(std::string_view executable) {
  return {"powershell", "-WindowStyle", "Hidden", "-Command", RelaunchCommandText(executable)};
}

std::string FileUri(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char ch : absolutePath) {
    // Where char is signed, a byte above 0x7F would be negative and c >> 4 would index before
    // kHex. Example: 0xC3 becomes "%C3".
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

std::string ParentPath(std::string_view path) {
  size_t slash = path.rfind('/');
  // Keeping the slash makes the parent of "/a" come out as "/"; cut before it, the empty rest
  // would clean to ".". A path ending in "/" yields itself without that slash.
  return CleanPath(slash == std::string_view::npos ? std::string_view()
                                                   : path.substr(0, slash + 1));
}

std::string ParseAppleLanguages(std::string_view output) {
  size_t open = output.find('"');
  if (open == std::string_view::npos) return "en";
  size_t close = output.find('"', open + 1);
  if (close == std::string_view::npos) return "en";
  std::string_view entry = output.substr(open + 1, close - open - 1);
  return LowerCase(entry.substr(0, entry.find('-')));
}

std::string LanguageFromLocale(std::string_view lcAll, std::string_view lcMessages,
                               std::string_view lang) {
  // Only emptiness passes the choice on: LC_ALL "C" wins over LANG "de_DE.UTF-8" and answers "en".
  std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
  std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
  if (code.empty() || code == "C" || code == "POSIX") return "en";
  return LowerCase(code);
}

namespace on_macos {

std::vector<std::string> RevealCommand(std::string_view path) {
  return {"open", "-R", PathArgument(path)};
}
std::vector<std::string> OpenCommand(std::string_view path) { return {"open", PathArgument(path)}; }
std::vector<std::string> TrashCommand(std::string_view path) {
  return {"osascript", "-e", TrashScript(path)};
}
// The address skips PathArgument on purpose: a leading "./" would turn the URL into a file name.
std::vector<std::string> FullDiskAccessCommand() { return {"open", kFullDiskAccessAddress}; }
std::vector<std::string> LanguageCommand() { return {"defaults", "read", "-g", "AppleLanguages"}; }

}  // namespace on_macos

namespace on_linux {

// The bracketed text is an array of strings in GVariant notation. FileUri writes ' as %27, so a
// path cannot end the quoted element early.
std::vector<std::string> RevealCommand(std::string_view absolutePath) {
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "['" + FileUri(absolutePath) + "']",
          ""};
}
std::vector<std::string> RevealFallbackCommand(std::string_view absolutePath) {
  return {"xdg-open", PathArgument(ParentPath(absolutePath))};
}
std::vector<std::string> OpenCommand(std::string_view path) {
  return {"xdg-open", PathArgument(path)};
}
std::vector<std::string> TrashCommand(std::string_view path) {
  return {"gio", "trash", "--", PathArgument(path)};
}

}  // namespace on_linux

}  // namespace orvane
