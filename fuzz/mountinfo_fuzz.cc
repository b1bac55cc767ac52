// The mount table parser on any bytes (a /proc/self/mountinfo from a strange kernel or a
// container), and the stacking of what it found.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/mountinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = orvane::ParseMountInfo(text);
  for (const auto& e : entries) (void)orvane::IsPseudoFileSystem(e.fsType);
  (void)orvane::TopOfStacks(std::move(entries));
  (void)orvane::DecodeMountField(text);
  return 0;
}
