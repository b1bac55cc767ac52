/*
 * Compares two addresses as plain text, each cut at its first '#'.
 */
#include "window/navigation_policy.h"

namespace orvane {

// An empty `pageAddress` matches nothing, not even an empty target; a differing query also fails.
bool NavigationStaysOnPage(std::string_view target, std::string_view pageAddress) {
  auto withoutFragment = [](std::string_view uri) { return uri.substr(0, uri.find('#')); };
  return !pageAddress.empty() && withoutFragment(target) == withoutFragment(pageAddress);
}

}  // namespace orvane
