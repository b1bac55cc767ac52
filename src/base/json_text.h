// The one JSON text codec of the backend.
//
// File names on Linux are bytes, not text: a name need not be valid UTF-8. Every string we send
// is written with the "surrogate escape" rule: valid UTF-8 passes through unchanged, and each
// byte of an invalid sequence (always 0x80..0xFF) becomes the lone low surrogate \udcXX. JSON
// allows such escapes and JavaScript strings hold them, so the page keeps them and sends them
// back unchanged (JSON.stringify writes lone surrogates as escapes). The reader turns \udcXX back
// into the byte XX, so a path taken from a listing addresses the same bytes on disk. A real
// U+DC80..U+DCFF cannot occur in a valid UTF-8 name, so the mapping is one to one.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane {

/// Appends `bytes` to `out` as a quoted JSON string, with the surrogate escape rule above.
void AppendJsonString(std::string& out, std::string_view bytes);

/// Appends the shortest decimal that reads back to the same double (null for NaN or infinity).
void AppendJsonDouble(std::string& out, double value);

/// Writes a JSON text left to right; commas are placed for the caller. Keys come out in the
/// order written, which is how our records fix their key order.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view bytes);
  JsonWriter& Uint(uint64_t v);
  JsonWriter& Int(int64_t v);
  JsonWriter& Double(double v);
  JsonWriter& Bool(bool v);
  JsonWriter& Null();
  /// Appends an already encoded JSON value.
  JsonWriter& Raw(std::string_view json);

  std::string& str() { return out_; }
  std::string Take() { return std::move(out_); }
  void Reserve(size_t n) { out_.reserve(n); }

 private:
  void separate();
  std::string out_;
  bool needComma_ = false;
};

struct JsonParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Parses one JSON document. Strings come back as bytes, with \udcXX turned back into the byte
/// XX. Throws JsonParseError on malformed input, trailing content or nesting deeper than 256.
nlohmann::json ParseJson(std::string_view text);

/// Encodes a value; strings are written with the surrogate escape rule, object keys in the
/// value's own order.
std::string DumpJson(const nlohmann::json& value);
void AppendJson(std::string& out, const nlohmann::json& value);

}  // namespace orvane
