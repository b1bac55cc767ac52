/*
 * Reads a JSON document as a stream of tokens through one fixed buffer, so the document need not
 * fit in memory. fill brings in bytes from the source when the buffer runs dry, and nextToken
 * chooses the reader for a value by its first byte. expect_ holds what may come next and stack_
 * the open brackets; the two must change in step. A syntax or read error is stored with its byte
 * offset, and later calls to nextToken keep answering with the error token.
 */
#include "base/json_stream.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/text_scan.h"
#include "base/utf8.h"

namespace orvane {
namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr size_t kMaxNumber = 64;

// Bytes that stand for themselves inside a string: all but the quote, the backslash and the
// control characters.
constexpr auto kPlain = [] {
  // Bytes from 0x80 up count as plain too; whether they form valid UTF-8 is settled once the whole
  // string is read.
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 256; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool validUtf8(std::string_view s) {
  uint32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

Result<size_t> FdByteSource::Read(char* buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buf, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Error{std::string("read failed: ") + std::strerror(errno)};
  }
}

Result<size_t> StringByteSource::Read(char* buf, size_t size) {
  size_t n = std::min(size, text_.size());
  std::memcpy(buf, text_.data(), n);
  text_.remove_prefix(n);
  return n;
}

JsonStreamReader::JsonStreamReader(ByteSource& source, Limits limits)
    : source_(source), limits_(limits), buf_(new char[kBufferSize]) {}

Error JsonStreamReader::ErrorAt(std::string_view what, uint64_t offset) {
  return Error{std::string(what) + " at byte " + std::to_string(offset)};
}

JsonToken JsonStreamReader::fail(std::string_view what, uint64_t offset) {
  error_ = ErrorAt(what, offset).message;
  return JsonToken::kError;
}

// Refills only when the buffered bytes are used up, because new bytes overwrite the old; a token
// that crosses the edge must already be copied to text_. base_ grows by the length just used, so
// base_ + pos_ stays the offset in the whole input: after a first read of 1000 bytes, the next
// byte has base_ 1000 and pos_ 0.
bool JsonStreamReader::fill() {
  if (pos_ < end_) return true;
  if (eof_) return false;
  base_ += end_;
  pos_ = end_ = 0;
  auto n = source_.Read(buf_.get(), kBufferSize);
  if (!n) {
    // A failed read also sets eof_, so the source is not asked again; readError_ tells callers a
    // failure from a true end.
    readError_ = n.error();
    eof_ = true;
    return false;
  }
  if (*n == 0) {
    eof_ = true;
    return false;
  }
  end_ = *n;
  return true;
}

bool JsonStreamReader::skipSpace() {
  for (;;) {
    while (pos_ < end_ && isSpace(buf_[pos_])) ++pos_;
    if (pos_ < end_) return true;
    if (!fill()) return false;
  }
}

int JsonStreamReader::peekByte() {
  if (!fill()) return -1;
  // The cast keeps byte 0xFF at 255, apart from the -1 that means the end.
  return static_cast<unsigned char>(buf_[pos_]);
}

Result<uint32_t> JsonStreamReader::readHex4() {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = HexDigitValue(peekByte());
    if (h < 0) return ErrorAt("malformed \\u escape", base_ + pos_);
    ++pos_;
    v = v << 4 | static_cast<uint32_t>(h);
  }
  return v;
}

JsonToken JsonStreamReader::readString(bool key) {
  ++pos_;  // the opening quote
  text_.clear();
  bool highBytes = false, byteEscape = false;
  for (;;) {
    if (!fill()) {
      if (!readError_.empty()) return fail(readError_, base_ + pos_);
      return fail("unexpected end of file inside a string", base_ + pos_);
    }
    size_t run = pos_;
    unsigned char seen = 0;
    // Plain bytes are copied a run at a time. seen gathers their bits, so one test of the top bit
    // tells whether the run held anything beyond ASCII.
    while (run < end_) {
      const unsigned char c = static_cast<unsigned char>(buf_[run]);
      if (!kPlain[c]) break;
      seen |= c;
      ++run;
    }
    highBytes |= (seen & 0x80) != 0;
    text_.append(buf_.get() + pos_, run - pos_);
    pos_ = run;
    // Checked after each run, so text_ can pass the limit by little more than one buffer before
    // the reader gives up.
    if (text_.size() > limits_.maxString)
      return fail("string longer than " + std::to_string(limits_.maxString) + " bytes",
                  tokenStart_);
    if (pos_ == end_) continue;
    const unsigned char c = static_cast<unsigned char>(buf_[pos_]);
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c < 0x20) return fail("control character inside a string", base_ + pos_);
    // An escape.
    const uint64_t escapeAt = base_ + pos_;
    ++pos_;
    const int e = peekByte();
    if (e < 0) return fail("unexpected end of file inside a string", base_ + pos_);
    ++pos_;
    switch (e) {
      case '"':
        text_ += '"';
        break;
      case '\\':
        text_ += '\\';
        break;
      case '/':
        text_ += '/';
        break;
      case 'b':
        text_ += '\b';
        break;
      case 'f':
        text_ += '\f';
        break;
      case 'n':
        text_ += '\n';
        break;
      case 'r':
        text_ += '\r';
        break;
      case 't':
        text_ += '\t';
        break;
      case 'u': {
        auto cp = readHex4();
        if (!cp) return fail("malformed \\u escape", escapeAt);
        uint32_t v = *cp;
        if (v >= 0xD800 && v <= 0xDBFF) {
          if (peekByte() != '\\') return fail("unpaired surrogate escape", escapeAt);
          ++pos_;
          if (peekByte() != 'u') return fail("unpaired surrogate escape", escapeAt);
          ++pos_;
          auto low = readHex4();
          if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return fail("unpaired surrogate escape", escapeAt);
          AppendUtf8(text_, 0x10000 + ((v - 0xD800) << 10) + (*low - 0xDC00));
        } else if (v >= 0xDC80 && v <= 0xDCFF) {
          text_ += static_cast<char>(v - 0xDC00);  // a byte that is not UTF-8
          byteEscape = true;
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
          return fail("unpaired surrogate escape", escapeAt);
        } else {
          AppendUtf8(text_, v);
        }
        break;
      }
      default:
        return fail("malformed escape", escapeAt);
    }
  }
  textUtf8_ = !byteEscape && (!highBytes || validUtf8(text_));
  if (key) {
    expect_ = Expect::kColon;
    return JsonToken::kKey;
  }
  afterValue();
  return JsonToken::kString;
}

JsonToken JsonStreamReader::readNumber() {
  // Fast path: a whole number that ends inside the buffer, read and valued in one pass. Anything
  // else (a fraction, an exponent, a number cut by the buffer's end) takes the careful path.
  {
    size_t p = pos_;
    const bool negative = buf_[p] == '-';
    if (negative) ++p;
    const size_t first = p;
    uint64_t v = 0;
    bool overflow = false;
    while (p < end_ && buf_[p] >= '0' && buf_[p] <= '9') {
      const uint64_t d = static_cast<uint64_t>(buf_[p] - '0');
      overflow |= v > (UINT64_MAX - d) / 10;
      v = v * 10 + d;
      ++p;
    }
    const size_t n = p - first;
    // A digit run that reaches the buffer's end may go on in the next one. A leading zero is left
    // to the careful path, which takes just the 0, so that the digit after it fails in the next
    // call.
    if (p < end_ && n > 0 && !(n > 1 && buf_[first] == '0') && p - pos_ <= kMaxNumber &&
        buf_[p] != '.' && buf_[p] != 'e' && buf_[p] != 'E') {
      text_.assign(buf_.get() + pos_, p - pos_);
      pos_ = p;
      constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
      // The negative side reaches one further: -9223372036854775808 fits an int64_t, its positive
      // twin does not. A larger literal is still a number token with its digits in text_, but
      // intValue_ then does not hold its value.
      isInt_ = !overflow && v <= kMax + (negative ? 1 : 0);
      if (isInt_) intValue_ = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
      afterValue();
      return JsonToken::kNumber;
    }
  }
  text_.clear();
  auto take = [&] {
    text_ += static_cast<char>(buf_[pos_]);
    ++pos_;
  };
  auto digits = [&] {
    size_t n = 0;
    for (int c = peekByte(); c >= '0' && c <= '9' && text_.size() <= kMaxNumber; c = peekByte()) {
      take();
      ++n;
    }
    return n;
  };
  if (peekByte() == '-') take();
  int c = peekByte();
  if (c == '0') {
    take();
  } else if (c >= '1' && c <= '9') {
    digits();
  } else {
    return fail("malformed number", tokenStart_);
  }
  if (peekByte() == '.') {
    take();
    if (digits() == 0) return fail("malformed number", tokenStart_);
  }
  c = peekByte();
  if (c == 'e' || c == 'E') {
    take();
    c = peekByte();
    if (c == '+' || c == '-') take();
    if (digits() == 0) return fail("malformed number", tokenStart_);
  }
  if (text_.size() > kMaxNumber) return fail("number too long", tokenStart_);
  isInt_ = ParseJsonInt(text_, intValue_);
  afterValue();
  return JsonToken::kNumber;
}

JsonToken JsonStreamReader::readWord(std::string_view word, JsonToken token) {
  // Goes through peekByte, so a word may be cut by the buffer's end. What follows is left to the
  // next call: in [nullx] the x fails where a comma or bracket is due.
  for (char w : word) {
    if (peekByte() != static_cast<unsigned char>(w))
      return fail("unexpected character", tokenStart_);
    ++pos_;
  }
  afterValue();
  return token;
}

void JsonStreamReader::afterValue() {
  // kCommaOrEnd is set only while a bracket is open, which is what lets nextToken use
  // stack_.back() there without a test.
  expect_ = stack_.empty() ? Expect::kDone : Expect::kCommaOrEnd;
}

// Commas and colons give no token; they move expect_ on and go round the loop. {"a":1} passes from
// kKeyOrEnd through kColon and kValue to kCommaOrEnd, and the closing brace then leads to kDone.
JsonToken JsonStreamReader::nextToken() {
  if (!error_.empty()) return JsonToken::kError;
  for (;;) {
    if (!skipSpace()) {
      if (!readError_.empty()) return fail(readError_, base_ + pos_);
      if (expect_ == Expect::kDone) return JsonToken::kEnd;
      return fail("unexpected end of file", base_ + pos_);
    }
    tokenStart_ = base_ + pos_;
    const char c = buf_[pos_];
    auto close = [&](char open) -> JsonToken {
      if (stack_.empty() || stack_.back() != open) return fail("unexpected character", tokenStart_);
      ++pos_;
      stack_.pop_back();
      afterValue();
      return open == '[' ? JsonToken::kEndArray : JsonToken::kEndObject;
    };
    switch (expect_) {
      case Expect::kDone:
        return fail("content after the end of the document", tokenStart_);
      case Expect::kColon:
        if (c != ':') return fail("expected ':'", tokenStart_);
        ++pos_;
        expect_ = Expect::kValue;
        continue;
      case Expect::kCommaOrEnd:
        if (c == ',') {
          ++pos_;
          // After a comma a closing bracket is no longer allowed, hence kKey and kValue rather
          // than their OrEnd forms: [] passes, [1,] fails.
          expect_ = stack_.back() == '{' ? Expect::kKey : Expect::kValue;
          continue;
        }
        if (c == (stack_.back() == '{' ? '}' : ']')) return close(stack_.back());
        return fail(stack_.back() == '{' ? "expected ',' or '}'" : "expected ',' or ']'",
                    tokenStart_);
      case Expect::kKeyOrEnd:
        if (c == '}') return close('{');
        [[fallthrough]];
      case Expect::kKey:
        if (c != '"') return fail("expected a key", tokenStart_);
        return readString(true);
      case Expect::kValueOrEnd:
        if (c == ']') return close('[');
        [[fallthrough]];
      case Expect::kValue:
        break;
    }
    switch (c) {
      case '[':
      case '{':
        if (stack_.size() >= limits_.maxDepth)
          return fail("nesting deeper than " + std::to_string(limits_.maxDepth) + " levels",
                      tokenStart_);
        ++pos_;
        stack_.push_back(c);
        expect_ = c == '[' ? Expect::kValueOrEnd : Expect::kKeyOrEnd;
        return c == '[' ? JsonToken::kBeginArray : JsonToken::kBeginObject;
      case '"':
        return readString(false);
      case 't':
        return readWord("true", JsonToken::kTrue);
      case 'f':
        return readWord("false", JsonToken::kFalse);
      case 'n':
        return readWord("null", JsonToken::kNull);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return readNumber();
        return fail("unexpected character", tokenStart_);
    }
  }
}

Result<void> JsonStreamReader::SkipValue(JsonToken first) {
  if (first != JsonToken::kBeginArray && first != JsonToken::kBeginObject) return Ok();
  // first must be the token just read, so its own bracket is already on stack_, and reading goes
  // on until that one is popped. Inside one open object, skipping [1,[2]] starts at depth 2 and
  // stops at 1.
  const size_t target = stack_.size() - 1;
  while (stack_.size() > target) {
    auto t = Next();
    if (!t) return Error{t.error()};
  }
  return Ok();
}

bool ParseJsonInt(std::string_view literal, int64_t& out) {
  // Goes by the spelling, not the value: 1.0 and 1e3 are refused although they are whole. A
  // literal outside int64_t answers false as well.
  if (literal.find_first_of(".eE") != std::string_view::npos) return false;
  auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
  return ec == std::errc() && ptr == literal.data() + literal.size();
}

}  // namespace orvane
