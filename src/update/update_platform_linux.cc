#include "update/update_service.h"

namespace orvane {

// Linux builds publish their own download; the macOS entry would be the wrong binary.
std::string_view UpdatePlatformKey() { return "linux"; }

}  // namespace orvane
