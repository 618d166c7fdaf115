/*
 * Signs download links with LinkSigner and checks them again, covering each verdict that check()
 * can give in these cases. Signing appends an expiry time and a signature to a URL; checking takes
 * the path, those two values and the current time as separate arguments, so the tests pick the
 * time freely and need no clock. The helper field() carries the values from the signed link over
 * to the check.
 */
#include "link_signer.h"

#include <gtest/gtest.h>

#include <string>

namespace veltro::catalogue {
namespace {

// Returns the text between "name=" and the next '&', or an empty string if the name is absent. In
// "u?expires=10&signature=ab", "expires" is found at 2, its value starts at 2 + 7 + 1 = 10 and the
// '&' at 12 ends it. For the last parameter no '&' is found; the count is then huge and substr
// stops at the end of the link.
std::string field(const std::string& link, const std::string& name) {
    const auto at = link.find(name + "=");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 1;
    return link.substr(start, link.find('&', start) - start);
}

TEST(LinkSigner, ChecksPathSignatureAndExpiry) {
    const LinkSigner signer("key one", 600);
    const std::int64_t now = 1'700'000'000;
    const std::string link = signer.sign("http://127.0.0.1:1/files/Foo.zip", "/files/Foo.zip", now);
    const std::string expires = field(link, "expires");
    const std::string signature = field(link, "signature");
    EXPECT_EQ(expires, std::to_string(now + 600));
    EXPECT_EQ(signature.size(), 64u);

    const LinkSigner otherKey("key two", 600);
    using V = LinkSigner::Verdict;
    struct Case {
        const char* name;
        const LinkSigner* signer;
        std::string path;
        std::string expires;
        std::string signature;
        std::int64_t now;
        V verdict;
    };
    // The expiry second itself still counts: with a lifetime of 600, now + 600 is valid and now +
    // 601 is not. A moved expiry is Bad rather than Valid, because the signature covers the expiry
    // as well as the path. An empty field is Missing, whereas one that is present but unreadable,
    // such as "soon", is Bad.
    const Case cases[] = {
        {"as signed", &signer, "/files/Foo.zip", expires, signature, now, V::Valid},
        {"at the last second", &signer, "/files/Foo.zip", expires, signature, now + 600, V::Valid},
        {"one second late", &signer, "/files/Foo.zip", expires, signature, now + 601, V::Expired},
        {"no signature", &signer, "/files/Foo.zip", expires, "", now, V::Missing},
        {"no expiry", &signer, "/files/Foo.zip", "", signature, now, V::Missing},
        {"other archive", &signer, "/files/Bar.zip", expires, signature, now, V::Bad},
        {"expiry moved on", &signer, "/files/Foo.zip", std::to_string(now + 6000), signature, now,
         V::Bad},
        {"expiry not a number", &signer, "/files/Foo.zip", "soon", signature, now, V::Bad},
        {"one digit changed", &signer, "/files/Foo.zip", expires,
         (signature[0] == '0' ? "1" : "0") + signature.substr(1), now, V::Bad},
        {"other key", &otherKey, "/files/Foo.zip", expires, signature, now, V::Bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.signer->check(c.path, c.expires, c.signature, c.now), c.verdict);
    }
}

TEST(LinkSigner, KeepsAQueryTheLinkAlreadyHas) {
    const LinkSigner signer("k", 10);
    // The URL already has a '?', so the new parameters must be joined with '&'. The expiry is 0 +
    // 10.
    const std::string link = signer.sign("http://h/files/Foo.zip?v=2", "/files/Foo.zip", 0);
    EXPECT_EQ(link.rfind("http://h/files/Foo.zip?v=2&expires=10&signature=", 0), 0u);
}

TEST(LinkSigner, RandomKeysDiffer) {
    const std::string a = LinkSigner::randomKey();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, LinkSigner::randomKey());
    // An empty key is replaced by a random one, never used as it is.
    const LinkSigner one("", 10);
    const LinkSigner two("", 10);
    const std::string link = one.sign("u", "/p", 0);
    // Time 0 lies before the expiry of 10 and the path is the signed one, so only the differing
    // keys can make the verdict Bad.
    EXPECT_EQ(two.check("/p", "10", field(link, "signature"), 0), LinkSigner::Verdict::Bad);
}

}  // namespace
}  // namespace veltro::catalogue
