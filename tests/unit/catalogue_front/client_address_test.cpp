/*
 * Checks how a client's address is worked out from the connecting peer, the one proxy address that
 * is believed, and the forwarded list, and how that proxy address is parsed from a setting. Both
 * tests walk a table and trace each row by name, so a failure says which row broke. Results are
 * compared as text, so the expected strings also fix the spelling: 2001:DB8::0:1 must come back as
 * 2001:db8::1.
 */
#include "catalogue/front/client_address.h"

#include <gtest/gtest.h>

namespace veltro::catalogue {
namespace {

TEST(ClientAddress, TakesTheForwardedAddressOnlyFromTheTrustedProxy) {
    struct Case {
        const char* name;
        const char* peer;
        const char* trusted;
        const char* forwardedFor;
        const char* client;
    };
    const Case cases[] = {
        {"no trusted proxy: the peer", "203.0.113.7", "", "198.51.100.1", "203.0.113.7"},
        {"from the proxy: the forwarded address", "127.0.0.1", "127.0.0.1", "198.51.100.1",
         "198.51.100.1"},
        {"not from the proxy: a forged list is ignored", "203.0.113.7", "127.0.0.1", "198.51.100.1",
         "203.0.113.7"},
        {"from the proxy without a list: the proxy", "127.0.0.1", "127.0.0.1", "", "127.0.0.1"},
        {"the right-most entry, not what the client wrote before it", "127.0.0.1", "127.0.0.1",
         "10.9.9.9, 198.51.100.1", "198.51.100.1"},
        {"the proxy's own entries are passed over", "127.0.0.1", "127.0.0.1",
         "198.51.100.1, 127.0.0.1", "198.51.100.1"},
        {"blanks, tabs and empty entries", "127.0.0.1", "127.0.0.1", " 198.51.100.1 ,\t, ",
         "198.51.100.1"},
        {"a garbled right-most entry keeps the peer", "127.0.0.1", "127.0.0.1",
         "198.51.100.1, not-an-address", "127.0.0.1"},
        {"only the proxy in the list", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"a dual-stack socket's mapped peer", "::ffff:127.0.0.1", "127.0.0.1", "198.51.100.1",
         "198.51.100.1"},
        {"IPv6 proxy and player, canonical text", "::1", "0:0:0:0:0:0:0:1", "2001:DB8::0:1",
         "2001:db8::1"},
        {"a port on an IPv4 entry", "127.0.0.1", "127.0.0.1", "198.51.100.1:4711", "198.51.100.1"},
        {"a bracketed IPv6 entry with a port", "127.0.0.1", "127.0.0.1", "[2001:db8::1]:4711",
         "2001:db8::1"},
        {"a mapped entry is written as IPv4", "127.0.0.1", "127.0.0.1", "::ffff:198.51.100.1",
         "198.51.100.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clientAddress(c.peer, c.trusted, c.forwardedFor), c.client);
    }
}

TEST(ClientAddress, ParsesTheTrustedAddress) {
    struct Case {
        const char* name;
        const char* text;
        const char* address;  // empty: refused
    };
    // Brackets are the one decoration taken off; a blank, a host name or a network length makes
    // the whole text refused.
    const Case cases[] = {
        {"IPv4", "127.0.0.1", "127.0.0.1"},
        {"IPv6", "::1", "::1"},
        {"IPv6 in brackets", "[::1]", "::1"},
        {"a name", "localhost", ""},
        {"empty", "", ""},
        {"blank around it", " 127.0.0.1", ""},
        {"a network", "10.0.0.0/8", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parseAddress(c.text);
        if (*c.address == '\0') {
            ASSERT_FALSE(got.has_value());
            // The refusal quotes the input unchanged, so a stray blank shows between the quotes.
            EXPECT_EQ(got.error().text(), std::string("\"") + c.text + "\" is not an IP address");
        } else {
            ASSERT_TRUE(got.has_value()) << got.error().text();
            EXPECT_EQ(*got, c.address);
        }
    }
}

}  // namespace
}  // namespace veltro::catalogue
