#include "window/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(NavigationPolicy, OnlyThePageItselfMayBeShown) {
  const std::string page = "http://127.0.0.1:41234/?token=abc123";
  struct Case {
    std::string target;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{
           {page, true},                        // the first load, a reload
           {page + "#details", true},           // a move within the page
           {"http://127.0.0.1:41234/", false},  // the same server, another address
           {"http://127.0.0.1:41234/?token=abc1234", false},
           {"http://127.0.0.1:41234/assets/index.js", false},
           {"http://127.0.0.1:41235/?token=abc123", false},
           {"http://localhost:41234/?token=abc123", false},
           {"file:///home/ana/Downloads/report.pdf", false},  // a dropped file
           {"https://example.com/", false},                   // a followed link
           {"about:blank", false},
           {"javascript:alert(1)", false},
           {"", false},
       }) {
    EXPECT_EQ(NavigationStaysOnPage(c.target, page), c.allowed) << c.target;
  }
  EXPECT_FALSE(NavigationStaysOnPage("", ""));
  EXPECT_FALSE(NavigationStaysOnPage("#x", ""));
}

}  // namespace
}  // namespace orvane
