// Who may talk to the bridge. The server listens on the loopback address, but every local
// process and every web page in the user's browser can reach that address too, so each request
// must prove it comes from our page: it carries the process's secret token, names our own
// address as its Host (a page on another site that rebinds its name to 127.0.0.1 cannot), and,
// when it changes something (POST), comes from our own origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane {

/// 256 random bits from the operating system, as 64 lower-case hexadecimal digits.
Result<std::string> MakeToken();

/// Compares in time that depends only on the lengths, so the token cannot be guessed byte by
/// byte from response times.
bool SameSecret(std::string_view a, std::string_view b);

/// The value of the cookie `name` in a Cookie header ("a=1; b=2"), if present.
std::optional<std::string_view> CookieValue(std::string_view cookieHeader, std::string_view name);

/// The token of an "Authorization: Bearer <token>" header, if it has that form.
std::optional<std::string_view> BearerToken(std::string_view authorization);

class RequestGuard {
 public:
  RequestGuard(std::string token, int port);

  /// Host must be 127.0.0.1:PORT or localhost:PORT.
  bool HostAllowed(std::string_view host) const;
  /// An Origin header, when present, must be http://127.0.0.1:PORT or http://localhost:PORT.
  /// A request without one is not from a web page of another site (browsers send Origin with
  /// every POST), so the token alone decides.
  bool OriginAllowed(std::optional<std::string_view> origin) const;
  /// The token arrives by cookie, by bearer header, or (page load only) by ?token=.
  bool TokenAllowed(std::optional<std::string_view> cookieHeader,
                    std::optional<std::string_view> authorization,
                    std::optional<std::string_view> queryToken) const;

  /// The cookie that carries the token after the first page load. Its name holds the port:
  /// cookies are shared by every port of a host, so two running copies must not overwrite each
  /// other's.
  std::string CookieName() const;
  std::string SetCookieHeader() const;

  const std::string& token() const { return token_; }
  int port() const { return port_; }

 private:
  std::string token_;
  int port_;
};

}  // namespace orvane
