/*
 * Turns JSON text into a value tree and writes trees or single values back as text. ParseJson runs
 * a Parser whose methods call each other recursively over one shared cursor, and the first syntax
 * error leaves the whole parse by exception. On the way out, AppendJson walks a finished tree
 * while JsonWriter builds text call by call. Both hand strings to AppendJsonString and doubles to
 * AppendJsonDouble, so the two ways of writing encode bytes alike.
 */
#include "base/json_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace orvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Holds a view of the text and the cursor `i_`, which never passes the end. Each method starts at
// the cursor and leaves it just behind what it consumed, so the callers need no lengths back.
// Nothing is returned on failure: `fail` throws.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  nlohmann::json Document() {
    nlohmann::json v = value(0);
    skipSpace();
    if (i_ != s_.size()) fail("trailing content");
    return v;
  }

 private:
  // The offset reported is where the cursor stands, which for a bad escape or hex digit is already
  // one past the offending character.
  [[noreturn]] void fail(const char* what) {
    throw JsonParseError(std::string("invalid JSON: ") + what + " at offset " + std::to_string(i_));
  }

  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  bool literal(std::string_view word) {
    // `substr` clips at the end of the text, so a cut-off word such as `tru` simply compares
    // unequal.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  nlohmann::json value(int depth) {
    // The outermost value has depth 0 and each container passes depth + 1 to its members. The
    // bound keeps the recursion from using up the stack on deeply nested input.
    if (depth > 256) fail("nesting too deep");
    skipSpace();
    if (i_ >= s_.size()) fail("unexpected end");
    char c = s_[i_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') return string();
    if (literal("true")) return true;
    if (literal("false")) return false;
    if (literal("null")) return nullptr;
    // Numbers are the fallback, so a character that can start no value is reported from there as
    // unexpected.
    return number();
  }

  nlohmann::json object(int depth) {
    ++i_;
    nlohmann::json obj = nlohmann::json::object();
    skipSpace();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return obj;
    }
    // A comma leads back to the top, where a key is required, so `{"a":1,}` fails. The empty
    // object has to be handled before the loop for the same reason.
    for (;;) {
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != '"') fail("expected a key");
      std::string key = string();
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != ':') fail("expected ':'");
      ++i_;
      // A repeated key overwrites the earlier value: `{"a":1,"a":2}` gives 2.
      obj[key] = value(depth + 1);
      skipSpace();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return obj;
      }
      fail("expected ',' or '}'");
    }
  }

  nlohmann::json array(int depth) {
    ++i_;
    nlohmann::json arr = nlohmann::json::array();
    skipSpace();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return arr;
    }
    for (;;) {
      // After a comma a value must follow, so in `[1,]` the bracket reaches `number` and is
      // refused.
      arr.push_back(value(depth + 1));
      skipSpace();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        return arr;
      }
      fail("expected ',' or ']'");
    }
  }

  uint32_t hex4() {
    if (i_ + 4 > s_.size()) fail("short \\u escape");
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        fail("bad \\u escape");
    }
    return v;
  }

  std::string string() {
    ++i_;  // opening quote
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail("unterminated string");
      // Unsigned matters: where char is signed, bytes from 0x80 up would compare below 0x20 and be
      // refused as control characters.
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c < 0x20) fail("control character in string");
      if (c != '\\') {
        // Bytes are copied without a UTF-8 check, so raw invalid sequences survive as they are.
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      ++i_;
      if (i_ >= s_.size()) fail("unterminated escape");
      char e = s_[i_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
            size_t save = i_;
            i_ += 2;
            uint32_t lo = hex4();
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
              AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
              break;
            }
            i_ = save;  // a lone high surrogate; the next escape stands on its own
          }
          // Tested before the general surrogate range, which includes these values and would turn
          // the byte into U+FFFD.
          if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp & 0xFF);  // a raw byte of a non-UTF-8 name
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
          } else {
            AppendUtf8(out, cp);
          }
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  nlohmann::json number() {
    size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    size_t digits = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    if (i_ == digits) fail("unexpected character");
    // `digits` lies behind the sign, so `-01` is refused as well as `01`, while `0` and `0.5`
    // pass.
    if (s_[digits] == '0' && i_ - digits > 1) fail("leading zero");
    bool integral = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      integral = false;
      ++i_;
      size_t frac = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == frac) fail("bad fraction");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      size_t exp = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == exp) fail("bad exponent");
    }
    const char* b = s_.data() + start;
    const char* e = s_.data() + i_;
    // The sign picks the type: `-5` is stored signed and `5` unsigned, which covers whole numbers
    // up to 18446744073709551615. A literal too large for its type falls through and becomes a
    // double, losing precision. A fraction or exponent means a double even when the value is
    // whole, as in `1e3`.
    if (integral) {
      if (*b == '-') {
        int64_t v;
        if (std::from_chars(b, e, v).ec == std::errc()) return v;
      } else {
        uint64_t v;
        if (std::from_chars(b, e, v).ec == std::errc()) return v;
      }
    }
    double d;
    auto r = std::from_chars(b, e, d);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) fail("bad number");
    return d;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Copy the longest run that needs no escaping in one go.
    size_t run = i;
    while (run < n && p[run] >= 0x20 && p[run] < 0x80 && p[run] != '"' && p[run] != '\\') ++run;
    if (run > i) {
      out.append(bytes.data() + i, run - i);
      i = run;
      continue;
    }
    unsigned char c = p[i];
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
      ++i;
      continue;
    }
    uint32_t cp;
    size_t len = DecodeUtf8(bytes, i, cp);
    if (len) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out += "\\udc";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    }
  }
  out += '"';
}

void AppendJsonDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[32];
  // `to_chars` adds no terminating NUL, hence the append up to `r.ptr`. The shortest form of a
  // double needs at most 24 characters. 2.0 is written as `2`, which ParseJson reads back as an
  // integer.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// Runs before each key, value and opening bracket. One flag is enough for any nesting: it is
// cleared after an opening bracket or a key and set after a value or closing bracket. So Key,
// Uint, Key, Null inside an object gives `{"a":1,"b":null}`. The caller must nest the calls
// properly, as nothing here checks it.
void JsonWriter::separate() {
  if (needComma_) out_ += ',';
  needComma_ = true;
}

JsonWriter& JsonWriter::BeginObject() {
  separate();
  out_ += '{';
  needComma_ = false;
  return *this;
}
JsonWriter& JsonWriter::EndObject() {
  out_ += '}';
  // The closed container is itself a value of its parent, so whatever follows needs a comma.
  needComma_ = true;
  return *this;
}
JsonWriter& JsonWriter::BeginArray() {
  separate();
  out_ += '[';
  needComma_ = false;
  return *this;
}
JsonWriter& JsonWriter::EndArray() {
  out_ += ']';
  needComma_ = true;
  return *this;
}
JsonWriter& JsonWriter::Key(std::string_view key) {
  separate();
  AppendJsonString(out_, key);
  out_ += ':';
  needComma_ = false;
  return *this;
}
JsonWriter& JsonWriter::String(std::string_view bytes) {
  separate();
  AppendJsonString(out_, bytes);
  return *this;
}
JsonWriter& JsonWriter::Uint(uint64_t v) {
  separate();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  return *this;
}
JsonWriter& JsonWriter::Int(int64_t v) {
  separate();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  return *this;
}
JsonWriter& JsonWriter::Double(double v) {
  separate();
  AppendJsonDouble(out_, v);
  return *this;
}
JsonWriter& JsonWriter::Bool(bool v) {
  separate();
  out_ += v ? "true" : "false";
  return *this;
}
JsonWriter& JsonWriter::Null() {
  separate();
  out_ += "null";
  return *this;
}
// `json` must be exactly one complete value, because it is copied unchecked and counts as one for
// the commas.
JsonWriter& JsonWriter::Raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

nlohmann::json ParseJson(std::string_view text) { return Parser(text).Document(); }

// The library's own `dump` throws by default on strings that are not UTF-8, whereas this walk can
// write them. Signed and unsigned integers are kept apart so that values above the signed range
// come out right. Kinds that JSON cannot express become null.
void AppendJson(std::string& out, const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded:
      out += "null";
      break;
    case T::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case T::number_integer: {
      char buf[24];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, v.get<int64_t>()).ptr);
      break;
    }
    case T::number_unsigned: {
      char buf[24];
      out.append(buf, std::to_chars(buf, buf + sizeof buf, v.get<uint64_t>()).ptr);
      break;
    }
    case T::number_float:
      AppendJsonDouble(out, v.get<double>());
      break;
    case T::string:
      AppendJsonString(out, v.get_ref<const std::string&>());
      break;
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        AppendJson(out, e);
      }
      out += ']';
      break;
    }
    case T::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, it.key());
        out += ':';
        AppendJson(out, it.value());
      }
      out += '}';
      break;
    }
    case T::binary:
      out += "null";
      break;
  }
}

std::string DumpJson(const nlohmann::json& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

}  // namespace orvane
