/*
 * Checks links that carry an expiry time and a signature: sign() adds both to a URL, and check()
 * judges a path, expiry and signature against the key and a given time. The last test takes the
 * key from a Store, as instances sharing one database would.
 */
#include "catalogue/links/link_signer.h"

#include <gtest/gtest.h>

#include <iostream>

#include "catalogue/db/migrations.h"
#include "store_engines.h"

#include <string>

namespace veltro::catalogue {
namespace {

// Returns the text between "name=" and the next &, or nothing if the name is missing. For the last
// parameter find() gives npos, and the huge length left after subtracting start makes substr() run
// to the end.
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
    // The expiry is inclusive: valid at now + 600, expired at now + 601. A moved expiry is Bad
    // although it lies in the future, because the signature covers it. The changed digit is chosen
    // by looking at the first one, so it always differs.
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
    const std::string link = signer.sign("http://h/files/Foo.zip?v=2", "/files/Foo.zip", 0);
    // rfind() with position 0 tests for a prefix. The link already has a ?, so the new parameters
    // follow with &, and expires is 0 + 10.
    EXPECT_EQ(link.rfind("http://h/files/Foo.zip?v=2&expires=10&signature=", 0), 0u);
}

TEST(LinkSigner, TheKeyIsMadeOnceAndKeptInTheDatabase) {
    for (const auto& engine : test::storeEngines()) {
        SCOPED_TRACE(engine.name);
        // GTEST_SKIP would end the test for the remaining engines too, so an unavailable one is
        // reported and passed over.
        if (!engine.unavailable.empty()) {
            std::cout << "skipped on " << engine.name << ": " << engine.unavailable << '\n';
            continue;
        }
        auto connection = engine.open();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(db::migrate(*connection).has_value());
        Store store(std::move(connection));
        auto first = LinkSigner::keyFrom(store);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->size(), 64u);
        // The second call must return the stored key, not make a new one; otherwise links signed
        // earlier would stop being valid.
        EXPECT_EQ(LinkSigner::keyFrom(store), first);
        // Signed by one instance, checked by another over the same database.
        const std::string link = LinkSigner(*first, 10).sign("http://h/p", "/p", 0);
        // "signature=" has 10 characters and is the last parameter, so the rest of the link is the
        // signature.
        const std::string signature = link.substr(link.find("signature=") + 10);
        EXPECT_EQ(LinkSigner(*LinkSigner::keyFrom(store), 10).check("/p", "10", signature, 0),
                  LinkSigner::Verdict::Valid);
    }
}

}  // namespace
}  // namespace veltro::catalogue
