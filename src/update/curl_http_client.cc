/*
 * Performs HTTPS GET requests with libcurl, collecting each body in memory. Every request gets a
 * handle of its own, so calls share only the CA file path, which no request changes. The result is
 * an error when the transfer fails, and otherwise the status with the body.
 */
#include <curl/curl.h>

#include <mutex>

#include "update/http_client.h"

namespace orvane {
namespace {

// libcurl hands over the body in pieces and takes any return value other than the piece's size as
// a write error that ends the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(std::string caFile) : caFile_(std::move(caFile)) {
    // The library's global set-up has to come before the first handle and is needed once per
    // process, however many clients are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Result<HttpResponse> Get(const std::string& url, const HttpLimits& limits) override {
    // The deleter frees the handle on every return path below.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Error{"GET " + url + ": cannot create a request"};
    CURL* h = curl.get();
    HttpResponse response;
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // The download becomes our executable: no plain-text hop may ever carry it, not even one a
    // redirect asks for.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else  // libcurl before 7.85 (older macOS SDKs) knows only the bit-mask form
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) {
      curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
      // Dropping the default certificate directory too leaves the given file as the only source of
      // roots.
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // Requests run on the bridge's worker threads; signals are the process's business.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    // libcurl needs both the speed and the time for this check, so a zero in either leaves it off.
    if (limits.lowSpeedBytesPerSecond > 0 && limits.lowSpeedTime.count() > 0) {
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);

    CURLcode code = curl_easy_perform(h);
    // An HTTP error status is no failure to libcurl with these options: a 404 reaches the caller
    // as a response. The detail buffer starts out zeroed, so an empty one means libcurl wrote
    // nothing and the generic text for the code is used.
    if (code != CURLE_OK) {
      return Error{"GET " + url + ": " + (detail[0] ? detail : curl_easy_strerror(code))};
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
  }

 private:
  std::string caFile_;
};

}  // namespace

std::shared_ptr<HttpClient> MakeCurlHttpClient(std::string caFile) {
  return std::make_shared<CurlHttpClient>(std::move(caFile));
}

}  // namespace orvane
