/*
 * Gives macOS builds the manifest key "darwin" for their download.
 */
#include "update/update_service.h"

namespace orvane {

std::string_view UpdatePlatformKey() { return "darwin"; }

}  // namespace orvane
