#include "app/window/address_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

TEST(AddressPolicy, OnlyThePlayersServerIsShownAndOnlyWebAddressesLeave) {
  struct Case {
    const char* address;
    TAddressKind kind;
  };
  for (const Case& c : std::vector<Case>{
           {"http://127.0.0.1:1004/", TAddressKind::kPlayer},
           {"http://127.0.0.1:1004/?action=print_script&x=1", TAddressKind::kPlayer},
           {"HTTP://127.0.0.1:1004/stats.html#top", TAddressKind::kPlayer},
           {"http://127.0.0.1:1004", TAddressKind::kPlayer},
           {"about:blank", TAddressKind::kPlayer},
           // Other servers, however close their address looks.
           {"http://127.0.0.1:10040/", TAddressKind::kOutside},
           {"http://127.0.0.1:1005/", TAddressKind::kOutside},
           {"http://127.0.0.1:1004@example.com/", TAddressKind::kOutside},
           {"http://127.0.0.1:1004.example.com/", TAddressKind::kOutside},
           {"http://localhost:1004/", TAddressKind::kOutside},
           {"https://127.0.0.1:1004/", TAddressKind::kOutside},
           {"https://example.com/knots", TAddressKind::kOutside},
           {"mailto:trainer@example.com", TAddressKind::kOutside},
           // Neither shown nor handed on.
           {"file:///etc/passwd", TAddressKind::kRefused},
           {"data:text/html,<p>x</p>", TAddressKind::kRefused},
           {"javascript:alert(1)", TAddressKind::kRefused},
           {"about:config", TAddressKind::kRefused},
           {"", TAddressKind::kRefused},
       }) {
    EXPECT_EQ(ClassifyAddress(c.address, 1004), c.kind) << c.address;
  }
  // Before any content is served only the empty pages are the player's.
  EXPECT_EQ(ClassifyAddress("http://127.0.0.1:1004/", 0), TAddressKind::kOutside);
  EXPECT_EQ(ClassifyAddress("about:blank", 0), TAddressKind::kPlayer);
}

}  // namespace
}  // namespace app
