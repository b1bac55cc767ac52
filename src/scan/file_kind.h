// What kind of file a name is, judged from its extension.
//
// The kinds are the ones a user sorts space into when cleaning up a disk: pictures, films,
// music, archives and disk images, documents, source code, programs and their libraries, and
// what the system keeps for itself (logs, caches, databases). The treemap colours files by kind
// and the space-by-kind summary totals them, so both must agree on one table: this one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane {

enum class FileKind : uint8_t {
  kImage,
  kVideo,
  kAudio,
  kArchive,
  kDocument,
  kCode,
  kApplication,  // applications and libraries
  kSystem,       // system files and caches
  kOther,
};

inline constexpr int kFileKindCount = 9;

/// The kind's name on the wire, in the order of the enumeration: "image", "video", "audio",
/// "archive", "document", "code", "application", "system", "other".
std::string_view FileKindName(FileKind kind);

/// The kind of a file called `name` (a base name, not a path). The extension is what follows
/// the last full stop, compared without regard to ASCII case; a leading full stop alone (a
/// hidden file such as ".profile") is no extension. Versioned shared libraries ("libc.so.6")
/// are libraries.
FileKind KindOfFileName(std::string_view name);

/// Bytes per kind, indexed by the kind's number.
using KindSizes = std::array<uint64_t, kFileKindCount>;

}  // namespace orvane
