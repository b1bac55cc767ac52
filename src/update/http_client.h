// The one way the update service talks to its server: plain GET requests over HTTPS.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/result.h"

namespace orvane {

struct HttpResponse {
  long status = 0;
  std::string body;
};

/// Time limits of one request; zero means none. Without them a server that accepts the
/// connection and then says nothing would hold the start-up screen for good.
struct HttpLimits {
  /// Until the connection, TLS handshake included, is up.
  std::chrono::milliseconds connect{0};
  /// For the whole request, body included.
  std::chrono::milliseconds total{0};
  /// A transfer slower than `lowSpeedBytesPerSecond` for `lowSpeedTime` is abandoned: a large
  /// download gets no fixed deadline, only a demand that it keeps moving.
  long lowSpeedBytesPerSecond = 0;
  std::chrono::seconds lowSpeedTime{0};
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// GETs `url` and answers the status and the whole body, whatever the status. Fails when no
  /// response arrives: no connection, a refused certificate, a limit reached, a non-https URL.
  virtual Result<HttpResponse> Get(const std::string& url, const HttpLimits& limits) = 0;
};

/// The libcurl client: https only, redirects included (at most 10 are followed); peers checked
/// against the system's certificate store, or against `caFile` alone when it is given.
std::shared_ptr<HttpClient> MakeCurlHttpClient(std::string caFile = {});

}  // namespace orvane
