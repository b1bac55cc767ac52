// The update manifest decoder on any bytes: whatever the server sends, a manifest or an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto manifest =
      orvane::decodeManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (manifest.ok()) (void)manifest->entryFor("linux");
  return 0;
}
