// The update server's version manifest, version.json.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

/// One platform's download: a file beside the manifest on the server, and its SHA-256 digest.
struct platformInfo {
  std::string filename;
  std::string checksum;  // hexadecimal digits, either case
};

/// The published state of the program. Missing keys read as empty texts.
struct versionManifest {
  std::string version;
  platformInfo darwin;
  platformInfo windows;
  // Under the key "linux". Not named `linux`: that is a predefined macro in GNU C++ modes.
  platformInfo linuxEntry;

  /// The entry under a platform key ("darwin", "windows" or "linux"); nullptr for any other key.
  const platformInfo* entryFor(std::string_view platform) const;
};

/// Decodes a manifest document. Keys match the fields without regard to ASCII letter case, a
/// later duplicate wins, and unknown keys are ignored whatever their value. Only the first JSON
/// value of `text` is read; whatever follows it is not looked at, so a server that appends a
/// newline or junk after the object still works. A known key whose value has the wrong kind
/// (a number for "version", a text for "darwin") fails the decode; null leaves the field empty.
Result<versionManifest> decodeManifest(std::string_view text);

}  // namespace orvane
