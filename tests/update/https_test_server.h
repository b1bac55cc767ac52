// A real HTTPS server on 127.0.0.1 for the update tests, with a certificate authority made on
// the spot: the client under test trusts it through a CA file, as it trusts the system store in
// the program.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orvane::testing {

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace detail {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

inline void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

inline void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`; self-signed when there is no issuer.
inline Cert makeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                     EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer) {
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  check(X509_sign(cert.get(), issuer ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

}  // namespace detail

/// An HTTPS server on 127.0.0.1 and a free port. Routes can be set at any time; a path without
/// one answers 404. Every request's path is kept, so a test can tell what was downloaded.
class HttpsTestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  HttpsTestServer() {
    detail::Pkey caKey(EVP_EC_gen("P-256"));
    detail::Pkey serverKey(EVP_EC_gen("P-256"));
    detail::check(caKey && serverKey, "key");
    detail::Cert ca = detail::makeCert(caKey.get(), "Orvane test CA", 1, nullptr, nullptr);
    detail::Cert leaf = detail::makeCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());

    caFile_ = dir_ / "ca.pem";
    FILE* f = std::fopen(caFile_.c_str(), "w");
    detail::check(f != nullptr, "CA file");
    PEM_write_X509(f, ca.get());
    std::fclose(f);

    server_ = std::make_unique<httplib::SSLServer>(leaf.get(), serverKey.get());
    detail::check(server_->is_valid(), "server context");
    server_->Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
      Handler handler;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(req.path);
        if (auto it = routes_.find(req.path); it != routes_.end()) handler = it->second;
      }
      if (handler) {
        handler(req, res);
      } else {
        res.status = 404;
      }
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    detail::check(port_ > 0, "bind");
    // The socket already listens: requests made before the loop runs wait in its backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }

  ~HttpsTestServer() {
    release();
    // stop() is a no-op until the loop has started, so wait for that first.
    while (!server_->is_running()) std::this_thread::yield();
    server_->stop();
    thread_.join();
  }

  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  int port() const { return port_; }
  /// "https://127.0.0.1:PORT/"
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& caFile() const { return caFile_; }

  void route(const std::string& path, Handler handler) {
    std::lock_guard lock(mu_);
    routes_[path] = std::move(handler);
  }
  void route(const std::string& path, int status, std::string body) {
    route(path, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/octet-stream");
    });
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

  /// Blocks a handler until the test ends (or release() is called), for servers that stall.
  void waitForRelease() {
    std::unique_lock lock(mu_);
    releasedCv_.wait(lock, [this] { return released_; });
  }
  void release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    releasedCv_.notify_all();
  }

 private:
  TempDir dir_;
  std::string caFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mu_;
  std::map<std::string, Handler> routes_;
  std::vector<std::string> requests_;
  std::condition_variable releasedCv_;
  bool released_ = false;
};

}  // namespace orvane::testing
