/*
 * Makes random tokens and judges a request by three separate checks: its Host, its Origin and its
 * token. Each check only returns a verdict, so the caller runs those that apply and combines the
 * answers. The header parsers return views into the text they are given, so a result must not
 * outlive that text.
 */
#include "bridge/request_guard.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text_case.h"
#include "base/text_scan.h"

namespace orvane {

Result<std::string> MakeToken() {
  unsigned char bytes[32];
  // getentropy either fills the whole buffer or fails (for up to 256 bytes), so there is no short
  // read to loop over.
  if (getentropy(bytes, sizeof bytes) != 0) {
    return Error{std::string("cannot get random bytes: ") + std::strerror(errno)};
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // A differing bit stays set in diff to the end, so the loop never stops early.
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

std::optional<std::string_view> CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t semi = header.find(';');
    std::string_view pair = TrimBlanks(header.substr(0, semi));
    // Advanced before any `continue`, so a pair without "=" cannot stall the loop; the last pair
    // empties the header.
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (TrimBlanks(pair.substr(0, eq)) == name) {
      std::string_view value = TrimBlanks(pair.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> BearerToken(std::string_view authorization) {
  authorization = TrimBlanks(authorization);
  // "Bearer" with nothing but blanks after it is trimmed to six characters and refused here.
  if (authorization.size() < 7 || !EqualsIgnoringAsciiCase(authorization.substr(0, 7), "bearer ")) {
    return std::nullopt;
  }
  return TrimBlanks(authorization.substr(7));
}

RequestGuard::RequestGuard(std::string token, int port) : token_(std::move(token)), port_(port) {}

bool RequestGuard::HostAllowed(std::string_view host) const {
  std::string port = ":" + std::to_string(port_);
  // The whole text must match: with port 8080, "localhost" alone fails.
  return EqualsIgnoringAsciiCase(host, "127.0.0.1" + port) ||
         EqualsIgnoringAsciiCase(host, "localhost" + port);
}

bool RequestGuard::OriginAllowed(std::optional<std::string_view> origin) const {
  if (!origin) return true;
  std::string port = ":" + std::to_string(port_);
  return EqualsIgnoringAsciiCase(*origin, "http://127.0.0.1" + port) ||
         EqualsIgnoringAsciiCase(*origin, "http://localhost" + port);
}

bool RequestGuard::TokenAllowed(std::optional<std::string_view> cookieHeader,
                                std::optional<std::string_view> authorization,
                                std::optional<std::string_view> queryToken) const {
  // A wrong token in one place does not refuse the request; the next place is still tried.
  if (queryToken && SameSecret(*queryToken, token_)) return true;
  if (authorization) {
    auto bearer = BearerToken(*authorization);
    if (bearer && SameSecret(*bearer, token_)) return true;
  }
  if (cookieHeader) {
    auto value = CookieValue(*cookieHeader, CookieName());
    if (value && SameSecret(*value, token_)) return true;
  }
  return false;
}

std::string RequestGuard::CookieName() const { return "orvane_token_" + std::to_string(port_); }

std::string RequestGuard::SetCookieHeader() const {
  return CookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace orvane
