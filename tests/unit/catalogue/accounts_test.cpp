// Logins, tokens and the throttle on a clock of the test's own, on each engine.
#include <gtest/gtest.h>

#include "catalogue/accounts/accounts.h"
#include "catalogue/accounts/secrets.h"
#include "catalogue/db/migrations.h"
#include "store_engines.h"

namespace veltro::catalogue {
namespace {

// The clock counts milliseconds, so a minute is 60,000 and a day 86,400,000.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kDay = 24 * 60 * kMinute;

// Runs each test once per storage engine. GoogleTest builds a new fixture for each run, so the
// clock and the Accounts object start afresh and failed logins counted in that object do not carry
// over.
class AccountsOnEngine : public ::testing::TestWithParam<test::EngineFactory> {
  protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so an engine that cannot run here is reported
        // with its reason and does not fail.
        if (!GetParam().unavailable.empty()) GTEST_SKIP() << GetParam().unavailable;
        auto connection = GetParam().open();
        ASSERT_TRUE(connection);
        // The tables must exist before addUser, and migration has to come first because the
        // connection is then moved into the store.
        ASSERT_TRUE(db::migrate(*connection).has_value());
        m_store = std::make_unique<Store>(std::move(connection));
        ASSERT_TRUE(m_accounts.addUser(*m_store, "veltro", "good password").has_value());
    }

    std::expected<std::string, Refusal> login(std::string_view password,
                                              std::string_view address = "10.0.0.1") {
        return m_accounts.login(*m_store, "veltro", passwordDigest(password), address);
    }
    // A store error reads as a token that is not valid.
    bool valid(const std::string& token) {
        return m_accounts.tokenValid(*m_store, token).value_or(false);
    }

    std::int64_t m_now = 1'700'000'000'000;
    // The lambda reads m_now at every call, so a test moves time simply by adding to m_now.
    Accounts m_accounts{AccountSettings{.tokenDays = 30, .cost = HashCost::Interactive},
                        [this] { return m_now; }};
    std::unique_ptr<Store> m_store;
};

TEST_P(AccountsOnEngine, ATokenHoldsForItsDaysOnly) {
    auto token = login("good password");
    ASSERT_TRUE(token.has_value()) << token.error().message;
    EXPECT_EQ(token->size(), 64u);
    EXPECT_TRUE(valid(*token));
    // The limit is exclusive: one millisecond before 30 days, 2,592,000,000 ms, the token holds,
    // and at exactly 30 days it does not. The 64-bit kDay keeps the product from overflowing.
    m_now += 30 * kDay - 1;
    EXPECT_TRUE(valid(*token));
    m_now += 1;
    EXPECT_FALSE(valid(*token));
}

TEST_P(AccountsOnEngine, APasswordChangeOrADisabledAccountRevokesTokens) {
    auto first = login("good password");
    ASSERT_TRUE(first.has_value());
    // Changing the password ends the tokens issued under the old one as well as later logins with
    // it.
    ASSERT_TRUE(m_accounts.setPassword(*m_store, "veltro", "new password").has_value());
    EXPECT_FALSE(valid(*first));
    EXPECT_FALSE(login("good password").has_value());
    auto second = login("new password");
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(m_accounts.disable(*m_store, "veltro").has_value());
    EXPECT_FALSE(valid(*second));
    auto refused = login("new password");
    ASSERT_FALSE(refused.has_value());
    // A disabled account gets the message for a wrong name or password, so the answer does not
    // reveal that the account is disabled.
    EXPECT_EQ(refused.error().message, "用户名或密码错误");
}

TEST_P(AccountsOnEngine, OnlyDigestsOfTheRightPasswordLogIn) {
    struct Case {
        const char* name;
        std::string user;
        std::string digest;
        bool ok;
    };
    // User names are case-sensitive, so "Veltro" is unknown. The four refused cases share one
    // address but stay below the ten failures that would block it.
    const Case cases[] = {
        {"right digest", "veltro", passwordDigest("good password"), true},
        {"the password itself", "veltro", "good password", false},
        {"upper-case digest", "veltro", "A" + passwordDigest("good password").substr(1), false},
        {"unknown user", "Veltro", passwordDigest("good password"), false},
        {"empty digest", "veltro", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_accounts.login(*m_store, c.user, c.digest, "10.0.0.9").has_value(), c.ok);
    }
}

TEST_P(AccountsOnEngine, TenFailuresFromOneAddressBlockItForTheRestOfTheWindow) {
    for (int i = 0; i < 10; ++i) {
        // The clock moves before each try, which places the failures at +1 to +10 minutes.
        m_now += kMinute;
        EXPECT_FALSE(login("wrong", "10.0.0.1").has_value());
    }
    // The first failure was at +1 minute, the tenth at +10: blocked until the first leaves
    // the 15-minute window, at +16.
    auto blocked = login("good password", "10.0.0.1");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().message, "登录尝试过多，请稍后再试");
    // The block belongs to the address, not the account: the same user still gets in from
    // elsewhere.
    EXPECT_TRUE(login("good password", "10.0.0.2").has_value()) << "another address";
    m_now += 6 * kMinute - 1;  // +16 minutes less 1 ms: the first still counts
    EXPECT_FALSE(login("good password", "10.0.0.1").has_value());
    // Now at +16 minutes, the first failure is 15 minutes old and drops out, leaving nine. This
    // also shows that the two tries refused while blocked were not counted as failures; with them
    // there would be eleven.
    m_now += 1;
    EXPECT_TRUE(login("good password", "10.0.0.1").has_value());
}

TEST_P(AccountsOnEngine, AnImportedDigestIsReplacedByArgon2idAtItsFirstLogin) {
    // PBKDF2-HMAC-SHA256 over md5("veltro"), salt and count as a sample users.json keeps them.
    Account imported;
    imported.name = "imported";
    imported.legacySalt = "1fb67bdc776e8f012e20b772f3883a22";
    imported.legacyIterations = 10000;
    imported.legacyDigest = "52aa605793d72cddea16959885c51c9dfe9e10ebb0d71c33ffb6a13db8c34f38";
    ASSERT_TRUE(m_store->addAccount(imported).has_value());
    // A wrong password must leave the imported digest usable, since the next login depends on it.
    EXPECT_FALSE(m_accounts.login(*m_store, "imported", passwordDigest("wrong"), "a").has_value());
    auto token = m_accounts.login(*m_store, "imported", passwordDigest("veltro"), "a");
    ASSERT_TRUE(token.has_value());
    auto after = m_store->accountByName("imported");
    // The outer result fails on a store error and the inner one is empty when there is no such
    // account, so both are tested before use.
    ASSERT_TRUE(after && *after);
    EXPECT_TRUE((*after)->passwordHash.starts_with("$argon2id$"));
    EXPECT_EQ((*after)->legacyDigest, "");
    // The legacy digest is gone by now, so this login has to pass against the new hash.
    EXPECT_TRUE(m_accounts.login(*m_store, "imported", passwordDigest("veltro"), "a").has_value());
}

TEST_P(AccountsOnEngine, RegistrationSaysWhyItRefuses) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        const char* message;  // nullptr: accepted
    };
    // The length limit counts characters, not bytes: 32 Chinese characters take 96 bytes in UTF-8
    // and still pass. The name "veltro" is taken because SetUp added it.
    const Case cases[] = {
        {"accepted", "玩家二号", "12345678", nullptr},
        {"empty name", "", "12345678", "用户名不能为空"},
        {"33 characters", std::string(33, 'a'), "12345678", "用户名不能超过 32 个字符"},
        {"32 Chinese characters",
         [] {
             std::string s;
             for (int i = 0; i < 32; ++i) s += "汉";
             return s;
         }(),
         "12345678", nullptr},
        {"control character", "a\tb", "12345678", "用户名不能含控制字符"},
        {"short password", "someone", "1234567", "密码至少需要 8 个字符"},
        {"name taken", "veltro", "12345678", "用户名已被使用"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = m_accounts.registerUser(*m_store, c.user, c.password, "10.0.0.5");
        if (c.message == nullptr) {
            EXPECT_TRUE(made.has_value()) << made.error().message;
        } else {
            // Reading error() from a result that holds a value is undefined, so the assertion has
            // to come first.
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error().message, c.message);
        }
    }
}

TEST_P(AccountsOnEngine, TheStoreHoldsNoPasswordDigestOrToken) {
    // The login comes first so that the tokens table has a row to search.
    auto token = login("good password");
    ASSERT_TRUE(token.has_value());
    const std::string digest = passwordDigest("good password");
    for (const char* table : {"accounts", "tokens"}) {
        auto rows = m_store->connection().query(std::string("SELECT * FROM ") + table);
        ASSERT_TRUE(rows.has_value());
        for (const auto& row : *rows) {
            for (const auto& value : row.values) {
                // Goes through every column without naming them, so a column added later is
                // covered too. Only text values are searched, and by substring, which also finds a
                // secret embedded in a longer value.
                if (const auto* text = std::get_if<std::string>(&value)) {
                    EXPECT_EQ(text->find("good password"), std::string::npos) << table;
                    EXPECT_EQ(text->find(digest), std::string::npos) << table;
                    EXPECT_EQ(text->find(*token), std::string::npos) << table;
                }
            }
        }
    }
}

// The engine's name becomes part of the test name, so it must be unique and consist of characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Engines, AccountsOnEngine, ::testing::ValuesIn(test::storeEngines()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace veltro::catalogue
