/*
 * Computes SHA-256 digests with OpenSSL and converts digests to and from hexadecimal text.
 * Decoding reports the first bad character it meets, so the complaint about odd length is left for
 * a text made of digits alone. The functions share no state.
 */
#include "update/checksum.h"

#include <openssl/evp.h>

#include <cstdio>

namespace orvane {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works on the unsigned value because char may be signed: the byte 0xe9 would otherwise be
// negative and miss the "0x%02x" form.
std::string invalidDigit(char c) {
  auto byte = static_cast<unsigned char>(c);
  char text[48];
  if (byte >= 0x20 && byte < 0x7f) {
    std::snprintf(text, sizeof text, "invalid hex digit '%c'", c);
  } else {
    std::snprintf(text, sizeof text, "invalid hex digit 0x%02x", byte);
  }
  return text;
}

}  // namespace

Digest sha256Digest(std::string_view data) {
  // Sized for OpenSSL's largest digest; the length EVP_Digest reports, 32 for SHA-256, trims it
  // below.
  Digest out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  // EVP_Digest only fails when the library cannot allocate; an empty result then cannot match
  // any expected digest, so the caller refuses the file rather than trusting it.
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  out.resize(length);
  return out;
}

Result<Digest> decodeHex(std::string_view hex) {
  Digest out;
  out.reserve(hex.size() / 2);
  size_t i = 0;
  // Written as i + 1 < size because size - 1 would wrap round for an empty text. "4f" gives high 4
  // and low 15, hence the byte 0x4f.
  for (; i + 1 < hex.size(); i += 2) {
    int high = hexValue(hex[i]);
    if (high < 0) return Error{invalidDigit(hex[i])};
    int low = hexValue(hex[i + 1]);
    if (low < 0) return Error{invalidDigit(hex[i + 1])};
    out.push_back(static_cast<unsigned char>(high << 4 | low));
  }
  if (i < hex.size()) {
    if (hexValue(hex[i]) < 0) return Error{invalidDigit(hex[i])};
    return Error{"odd length hex string"};
  }
  return out;
}

std::string encodeHex(const Digest& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

}  // namespace orvane
