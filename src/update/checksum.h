// Digests and their hexadecimal spelling, for checking a download against its manifest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane {

using Digest = std::vector<unsigned char>;

/// The SHA-256 digest of `data`.
Digest sha256Digest(std::string_view data);

/// Decodes hexadecimal digits of either case, two per byte. Fails on a character that is not a
/// hexadecimal digit, then on an odd count of digits. An empty text decodes to no bytes.
Result<Digest> decodeHex(std::string_view hex);

/// Lower-case hexadecimal digits, two per byte.
std::string encodeHex(const Digest& bytes);

}  // namespace orvane
