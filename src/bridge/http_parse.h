// The pure parts of the bridge's HTTP: request heads, bodies (by length or chunked) and
// percent-decoding, with no socket in sight, so every rule is tested on tables and fuzzed.
//
// Input is hostile: any local program can connect. Each parser looks at every byte it is given
// once (a head that arrives a byte at a time costs what it costs at once), bounds what it
// keeps, and answers a failure as the HTTP status to refuse with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

struct RequestHead {
  std::string method;
  /// The request target as sent: path and query.
  std::string target;
  /// The target's path, percent-decoded.
  std::string path;
  /// The target's query, as sent.
  std::string query;
  /// In the order received, names lower-cased, values trimmed.
  std::vector<std::pair<std::string, std::string>> headers;
  bool keepAlive = true;

  /// The first header of that (lower-case) name.
  std::optional<std::string_view> Header(std::string_view name) const;
  size_t HeaderCount(std::string_view name) const;
};

/// `%XX` escapes decoded (a `%` not followed by two hex digits stays as it is); with
/// `plusIsSpace`, as in a query, `+` is a space.
std::string PercentDecode(std::string_view s, bool plusIsSpace);

/// A query parameter's value, percent-decoded; nothing when the query has no such name.
std::optional<std::string> QueryParam(std::string_view query, std::string_view name);

/// Parses a request head: the request line and the header lines, without the blank line that
/// ends them. Answers 0, or the status to refuse with (400 for anything malformed).
int ParseRequestHead(std::string_view head, RequestHead& out);

/// Finds a request head in what a connection has sent so far, given more of it each time.
/// Blank lines before the request line are skipped, as HTTP asks, but count against the limit
/// like the head itself: a client cannot send unbounded bytes before its head ends.
class HeadFinder {
 public:
  enum class State { kNotYet, kFound, kTooLarge };
  explicit HeadFinder(size_t maxHeadBytes) : max_(maxHeadBytes) {}

  /// `received` is everything sent since the finder was made (or reset): the earlier text
  /// unchanged, with more after it. Each byte is looked at once however it is cut.
  State Look(std::string_view received);
  /// Once found: where the head begins (after any blank lines) and where its blank line
  /// begins; the body starts 4 bytes after `end`.
  size_t begin() const { return begin_; }
  size_t end() const { return end_; }

 private:
  size_t max_;
  size_t begin_ = 0;
  bool begun_ = false;
  size_t searched_ = 0;
  size_t end_ = 0;
};

/// Reads a request body as it arrives: by Content-Length, chunked, or none. Answers a failure
/// as the status to refuse with; holds at most the limit it was given.
class BodyDecoder {
 public:
  /// Sets the framing from the head and checks what can be checked before any body byte
  /// (conflicting framing, a declared length over `maxBody`). Answers 0, or the status.
  int Begin(const RequestHead& head, size_t maxBody);
  /// Takes bytes that follow the head; answers how many belong to the body (the rest belong
  /// to the next request). After a failure (status() != 0) nothing more is taken.
  size_t Feed(std::string_view data);
  bool done() const { return state_ == State::kDone; }
  /// 0, or the status to refuse with.
  int status() const { return status_; }
  /// Whether the request declares a body at all.
  bool expectsBody() const { return expects_; }
  std::string TakeBody() { return std::move(body_); }

 private:
  enum class State { kLength, kSizeLine, kData, kDataEnd, kTrailer, kDone, kFailed };
  size_t fail(int status);
  /// Adds to the line being read; answers whether it is complete (ended by CRLF, which is
  /// dropped). Fails past the longest line.
  bool takeLine(std::string_view& data, size_t& used);
  void sizeLine();

  State state_ = State::kDone;
  int status_ = 0;
  bool expects_ = false;
  size_t max_ = 0;
  uint64_t remaining_ = 0;
  std::string line_;
  size_t trailerBytes_ = 0;
  std::string body_;
};

/// For a body its handler reads itself: it must declare its length (411 without one, or with
/// chunked framing), be no longer than `maxBody` (413), and be framed once (400). Answers 0 and
/// sets `length`, or the status.
int CheckStreamedLength(const RequestHead& head, uint64_t maxBody, uint64_t& length);

}  // namespace orvane
