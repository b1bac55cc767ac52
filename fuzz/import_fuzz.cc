// The importer on any bytes: an export file from anywhere must fail cleanly or give a tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_stream.h"
#include "scan/scan_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::StringByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
  auto imported = orvane::ImportScan(source);
  (void)imported;
  return 0;
}
