/*
 * Checks that WebPages::Open hands an address to the opener exactly when IsSafeAddress accepts it.
 * The opener is replaced by one that records each address, so no page is opened. Only lowercase
 * http or https addresses with a host and a plain path pass.
 */
#include "platform/WebPages.h"

#include <gtest/gtest.h>

namespace
{
struct AddressCase
{
    const char* address;
    bool safe;
};

class WebPagesAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P (WebPagesAddress, OnlyPlainWebAddressesAreOpened)
{
    const auto& c = GetParam();
    juce::StringArray opened;
    // The lambda captures the local list, so the opener must be reset before the test ends.
    WebPages::SetOpenerForTests ([&opened] (const juce::String& a) { opened.add (a); });
    EXPECT_EQ (WebPages::IsSafeAddress (c.address), c.safe) << c.address;
    EXPECT_EQ (WebPages::Open (c.address), c.safe) << c.address;
    EXPECT_EQ (opened.size(), c.safe ? 1 : 0);
    if (c.safe)
        EXPECT_EQ (opened[0], juce::String (c.address));
    // Leaves no opener that still refers to the finished test's list.
    WebPages::SetOpenerForTests (nullptr);
}

// Names are built from the outcome and the row index, because gtest names may hold only letters,
// digits and underscores, and the addresses hold other characters.
INSTANTIATE_TEST_SUITE_P (
    Cases, WebPagesAddress,
    ::testing::Values (AddressCase { "http://192.168.1.20", true }, AddressCase { "http://192.168.1.20/", true },
                       AddressCase { "https://example.invalid/download/file_2.zip", true },
                       AddressCase { "https://example.invalid:8443/a?b=c", true },
                       AddressCase { "ftp://example.invalid/", false }, AddressCase { "file:///etc/passwd", false },
                       AddressCase { "javascript:alert(1)", false }, AddressCase { "http://", false },
                       AddressCase { "http:///path", false }, AddressCase { "https://user@evil.invalid/", false },
                       AddressCase { "https://good.invalid//evil.invalid/", false },
                       AddressCase { "https://good.invalid/a b", false },
                       AddressCase { "https://good.invalid/a\nb", false },
                       AddressCase { "https://good.invalid\\@evil.invalid", false },
                       AddressCase { "http://good.invalid/$(touch${IFS}x)", false },
                       AddressCase { "http://good.invalid/`id`", false },
                       AddressCase { "HTTP://upper.invalid/", false }, AddressCase { "", false }),
    [] (const ::testing::TestParamInfo<AddressCase>& info)
    { return (info.param.safe ? "Opened" : "Refused") + std::to_string (info.index); });
} // namespace
