// A pull reader of JSON text that never holds more than one token in memory.
//
// Files written by other programs can be gigabytes long and need not be trustworthy, so the
// reader works from a fixed buffer refilled from a byte source, checks the grammar as it goes,
// and bounds everything that could grow: the length of one string or number and the nesting
// depth. Every error names the byte offset (counted from 0) where the input went wrong.
//
// Strings come back as bytes. Besides standard JSON, bytes that are not UTF-8 are accepted raw
// inside strings (file names on Linux are bytes, and that is how ncdu writes them), and the lone
// low surrogate escapes \udc80..\udcff stand for the single bytes 0x80..0xff, as in the rest of
// the backend. A caller that wants text checks `textIsUtf8()`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane {

/// Where the reader's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `buf`: the count, 0 at the end, or an error.
  virtual Result<size_t> Read(char* buf, size_t size) = 0;
};

/// Reads a file descriptor (not closed by the source).
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  Result<size_t> Read(char* buf, size_t size) override;

 private:
  int fd_;
};

/// Reads a string held by the caller.
class StringByteSource : public ByteSource {
 public:
  explicit StringByteSource(std::string_view text) : text_(text) {}
  Result<size_t> Read(char* buf, size_t size) override;

 private:
  std::string_view text_;
};

enum class JsonToken {
  kBeginArray,
  kEndArray,
  kBeginObject,
  kEndObject,
  kKey,     // an object member's name; text() holds it
  kString,  // text() holds the bytes
  kNumber,  // text() holds the literal as written
  kTrue,
  kFalse,
  kNull,
  kEnd,    // the document ended and only white space followed
  kError,  // the input is broken: see the reader's error
};

/// What Next answers: a token, or kError with the reader's message. A plain value, so a token
/// costs no allocation and no string.
class JsonNext {
 public:
  JsonNext(JsonToken token, const std::string& error) : token_(token), error_(&error) {}
  explicit operator bool() const { return token_ != JsonToken::kError; }
  bool ok() const { return token_ != JsonToken::kError; }
  JsonToken operator*() const { return token_; }
  const std::string& error() const { return *error_; }

 private:
  JsonToken token_;
  const std::string* error_;
};

class JsonStreamReader {
 public:
  struct Limits {
    size_t maxString = size_t{64} * 1024;
    size_t maxDepth = 512;
  };

  JsonStreamReader(ByteSource& source, Limits limits);
  explicit JsonStreamReader(ByteSource& source) : JsonStreamReader(source, Limits{}) {}

  /// The next token. After an error every later call fails with the same error.
  JsonNext Next() { return JsonNext(nextToken(), error_); }
  /// Skips the rest of the value whose first token Next just returned (a no-op for scalars).
  Result<void> SkipValue(JsonToken first);

  /// The bytes of the last key or string, or the literal of the last number.
  const std::string& text() const { return text_; }
  /// The last key or string is valid UTF-8 and used no byte escape.
  bool textIsUtf8() const { return textUtf8_; }
  /// The last number is whole and fits a signed 64-bit integer; its value is intValue().
  bool numberIsInt() const { return isInt_; }
  int64_t intValue() const { return intValue_; }
  /// Offset of the first byte of the last token.
  uint64_t tokenOffset() const { return tokenStart_; }
  /// Nesting depth after the last token (1 inside the outermost container).
  size_t depth() const { return stack_.size(); }

  /// An error at `offset` in this reader's words: "<what> at byte <offset>".
  static Error ErrorAt(std::string_view what, uint64_t offset);

 private:
  enum class Expect : uint8_t { kValue, kKeyOrEnd, kKey, kColon, kCommaOrEnd, kValueOrEnd, kDone };

  JsonToken nextToken();
  JsonToken fail(std::string_view what, uint64_t offset);
  bool fill();  // false at the end of input or on a read error (kept in readError_)
  bool skipSpace();
  JsonToken readString(bool key);
  JsonToken readNumber();
  JsonToken readWord(std::string_view word, JsonToken token);
  void afterValue();
  int peekByte();
  Result<uint32_t> readHex4();

  ByteSource& source_;
  Limits limits_;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0;
  uint64_t base_ = 0;  // file offset of buf_[0]
  bool eof_ = false;
  std::string readError_;

  std::vector<char> stack_;  // '[' or '{' per open container
  Expect expect_ = Expect::kValue;
  std::string text_;
  bool textUtf8_ = true;
  bool isInt_ = false;
  int64_t intValue_ = 0;
  uint64_t tokenStart_ = 0;
  std::string error_;
};

/// Parses a JSON integer literal into a signed 64-bit value; false when the literal has a
/// fraction or exponent or lies outside the range.
bool ParseJsonInt(std::string_view literal, int64_t& out);

}  // namespace orvane
