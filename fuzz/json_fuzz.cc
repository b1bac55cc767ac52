// The streaming JSON reader on any bytes: every token to the end or the first error, with small
// limits so that the depth and string bounds are reached too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_stream.h"
#include "base/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvane::StringByteSource source(text);
  orvane::JsonStreamReader reader(source, {.maxString = 256, .maxDepth = 16});
  for (int i = 0; i < 100000; ++i) {
    auto next = reader.Next();
    if (!next || *next == orvane::JsonToken::kEnd) break;
    if (*next == orvane::JsonToken::kNumber) {
      int64_t v;
      (void)orvane::ParseJsonInt(reader.text(), v);
    }
  }
  // The writer: any bytes as a JSON string.
  std::string out;
  orvane::AppendJsonString(out, text);
  return 0;
}
