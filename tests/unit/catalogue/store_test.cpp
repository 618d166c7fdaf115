// The store's table of cases, run on each engine the build has, each case on a fresh database
// brought to this build's schema.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue/db/migrations.h"
#include "catalogue/store/store.h"
#include "store_engines.h"

namespace veltro::catalogue {
namespace {

// The hash is one character repeated 64 times, so a single character tells the test archives
// apart. The size of 1234 is what add-ons are expected to read back.
StoredFile archiveFile(char digit) { return {std::string(64, digit), 1234, "archive"}; }

Addon addonNamed(std::string name, char archive = 'a') {
    Addon a;
    a.name = std::move(name);
    // Built from a.name, since `name` has just been moved from.
    a.title = a.name + " title";
    a.version = 1;
    a.createTime = 1000;
    a.archiveSha256 = archiveFile(archive).sha256;
    return a;
}

// Records the archive before the add-on, as the store requires. The first character of the hash is
// enough to rebuild its file row. Most cases reuse archive 'a', so recording the same file again
// must succeed.
void put(Store& store, const Addon& addon) {
    ASSERT_TRUE(store.putFile(archiveFile(addon.archiveSha256.front())).has_value());
    auto saved = store.saveAddon(addon);
    ASSERT_TRUE(saved.has_value()) << saved.error().text();
}

// An error is reported as a failure besides giving an empty list, so a case that expects no
// add-ons cannot pass because the query failed.
std::vector<std::string> names(const std::expected<std::vector<Addon>, Error>& addons) {
    std::vector<std::string> out;
    if (!addons) {
        ADD_FAILURE() << addons.error().text();
        return out;
    }
    for (const auto& a : *addons) out.push_back(a.name);
    return out;
}

using Flag = std::expected<bool, Error>;
using Count = std::expected<std::int64_t, Error>;
using Text = std::expected<std::string, Error>;
using MaybeText = std::expected<std::optional<std::string>, Error>;
using MaybeAdvert = std::expected<std::optional<Advert>, Error>;
using MaybeUpdate = std::expected<std::optional<AppUpdate>, Error>;
using Found = std::expected<std::optional<std::int64_t>, Error>;

// `name` goes into the trace of a failing check; `run` gets a store on a database that no other
// case has used.
struct StoreCase {
    const char* name;
    std::function<void(Store&)> run;
};

// Cases may count on ids starting at 1, as each has a fresh database. An ASSERT that fails inside
// one leaves only that case's function, and the loop goes on with the next.
const StoreCase kCases[] = {
    {"a saved add-on reads back whole, its archive size from the files table",
     [](Store& s) {
         Addon a = addonNamed("Bagnon");
         a.categories = {3, 1};
         a.brief = "背包整合";
         a.recommended = true;
         a.pv = 7;
         put(s, a);
         auto back = s.addonByName("Bagnon");
         ASSERT_TRUE(back && *back);
         // These three are what the store itself sets: the first id of a fresh database, the size
         // from the archive's file row, and the categories in rising order, though they were saved
         // as 3, 1.
         a.id = 1;
         a.archiveSize = 1234;
         a.categories = {1, 3};
         EXPECT_EQ(**back, a);
     }},
    {"saving an add-on of a known name replaces it under its id",
     [](Store& s) {
         put(s, addonNamed("Atlas"));
         put(s, addonNamed("Bagnon"));
         // Atlas is saved again after Bagnon has taken the next id. A row that was deleted and
         // inserted anew would not get id 1 back, so the check below shows a replacement in place.
         Addon newer = addonNamed("Atlas", 'b');
         newer.version = 2;
         put(s, newer);
         auto back = s.addonByName("Atlas");
         ASSERT_TRUE(back && *back);
         EXPECT_EQ((*back)->id, 1);
         EXPECT_EQ((*back)->version, 2);
         EXPECT_EQ(names(s.addons()), (std::vector<std::string>{"Atlas", "Bagnon"}));
     }},
    {"an add-on whose archive is not a recorded file is refused",
     [](Store& s) { EXPECT_FALSE(s.saveAddon(addonNamed("Orphan", 'f')).has_value()); }},
    {"a top-level category lists its children's add-ons",
     [](Store& s) {
         ASSERT_TRUE(s.putCategory({1, 0, "", "界面", "界面", 0}));
         ASSERT_TRUE(s.putCategory({11, 0, "", "背包", "", 1}));
         ASSERT_TRUE(s.putCategory({2, 0, "", "战斗", "战斗", 0}));
         Addon bag = addonNamed("Bagnon");
         bag.categories = {11};
         Addon ui = addonNamed("Dominos");
         ui.categories = {1};
         Addon fight = addonNamed("Details");
         fight.categories = {2};
         put(s, bag);
         put(s, ui);
         put(s, fight);
         EXPECT_EQ(names(s.addonsInCategory(1)), (std::vector<std::string>{"Bagnon", "Dominos"}));
         EXPECT_EQ(names(s.addonsInCategory(11)), (std::vector<std::string>{"Bagnon"}));
         // 0 is what top-level categories carry as their parent, but it is no category itself.
         // Treated as one, it would list the add-ons of categories 1 and 2 as its children's.
         EXPECT_EQ(names(s.addonsInCategory(0)), (std::vector<std::string>{}));
     }},
    {"recommended and latest lists",
     [](Store& s) {
         Addon old = addonNamed("Old");
         // Saved with times 10, 30 and 20, so the order newest first differs from the order of
         // saving. The limit of 2 then cuts off Old.
         old.createTime = 10;
         Addon fresh = addonNamed("Fresh");
         fresh.createTime = 30;
         fresh.recommended = true;
         Addon mid = addonNamed("Mid");
         mid.createTime = 20;
         put(s, old);
         put(s, fresh);
         put(s, mid);
         EXPECT_EQ(names(s.recommendedAddons()), (std::vector<std::string>{"Fresh"}));
         EXPECT_EQ(names(s.latestAddons(2)), (std::vector<std::string>{"Fresh", "Mid"}));
     }},
    {"the keyword search reads name, title and brief without regard to case, Chinese too",
     [](Store& s) {
         Addon a = addonNamed("AtlasLoot");
         a.brief = "团队副本掉落查询";
         Addon b = addonNamed("Bagnon");
         b.title = "Bag ÜBER";
         Addon c = addonNamed("Percent");
         c.brief = "100% sure";
         put(s, a);
         put(s, b);
         put(s, c);
         EXPECT_EQ(names(s.searchAddons("atlas")), (std::vector<std::string>{"AtlasLoot"}));
         EXPECT_EQ(names(s.searchAddons("副本")), (std::vector<std::string>{"AtlasLoot"}));
         EXPECT_EQ(names(s.searchAddons("über")), (std::vector<std::string>{"Bagnon"}));
         // The percent sign and the underscore are searched as plain characters. As an SQL pattern
         // the underscore would match any character and list all three add-ons; here it finds
         // none.
         EXPECT_EQ(names(s.searchAddons("0%")), (std::vector<std::string>{"Percent"}));
         EXPECT_EQ(names(s.searchAddons("_")), (std::vector<std::string>{}));
     }},
    {"the names query ignores ASCII letter case only",
     [](Store& s) {
         put(s, addonNamed("DBM-Core"));
         put(s, addonNamed("Ärger"));
         EXPECT_EQ(names(s.addonsByNameKey("dbm-CORE")), (std::vector<std::string>{"DBM-Core"}));
         // The lower-case umlaut is another character than the stored capital, and only A to Z are
         // folded. The next query matches because its umlaut is the stored one and just the
         // letters after it need folding.
         EXPECT_EQ(names(s.addonsByNameKey("ärger")), (std::vector<std::string>{}));
         EXPECT_EQ(names(s.addonsByNameKey("ÄRGER")), (std::vector<std::string>{"Ärger"}));
     }},
    {"removing an add-on removes its listing",
     [](Store& s) {
         Addon a = addonNamed("Atlas");
         a.categories = {1};
         put(s, a);
         auto removed = s.removeAddon("Atlas");
         ASSERT_TRUE(removed.has_value());
         EXPECT_TRUE(*removed);
         EXPECT_EQ(names(s.addonsInCategory(1)), (std::vector<std::string>{}));
         // Removing what is not there is no error: the answer is false.
         EXPECT_EQ(s.removeAddon("Atlas"), Flag(false));
     }},
    {"categories come in turn order and can be removed",
     [](Store& s) {
         // Category 5 is saved first and has the smaller id but the later turn, so finding 6 in
         // front shows that the turn decides.
         ASSERT_TRUE(s.putCategory({5, 2, "", "b", "b", 0}));
         ASSERT_TRUE(s.putCategory({6, 1, "", "a", "a", 0}));
         auto all = s.categories();
         ASSERT_TRUE(all.has_value());
         ASSERT_EQ(all->size(), 2u);
         EXPECT_EQ(all->front().id, 6);
         EXPECT_EQ(s.removeCategory(6), Flag(true));
         EXPECT_EQ(s.removeCategory(6), Flag(false));
     }},
    {"adverts, the app update and site pages are replaced by name",
     [](Store& s) {
         ASSERT_TRUE(s.putAdvert({"slot", 1, 0, 1, "<p>one</p>", "", 5}));
         ASSERT_TRUE(s.putAdvert({"slot", 2, 0, 1, "<p>two</p>", "", 6}));
         auto ad = s.advert("slot");
         ASSERT_TRUE(ad && *ad);
         EXPECT_EQ((*ad)->code, "<p>two</p>");
         // An unknown name, and an app update not yet put, are successes without a value, which a
         // caller can tell from a database error.
         EXPECT_EQ(s.advert("other"), MaybeAdvert(std::nullopt));
         EXPECT_EQ(s.appUpdate(), MaybeUpdate(std::nullopt));
         AppUpdate u{7, "notes", "", "1.7", "http://x/", 9, 1};
         ASSERT_TRUE(s.putAppUpdate(u));
         EXPECT_EQ(s.appUpdate(), MaybeUpdate(u));
         ASSERT_TRUE(s.putSitePage("/", "<p>home</p>"));
         EXPECT_EQ(s.sitePage("/"), MaybeText("<p>home</p>"));
     }},
    {"an account name is taken once",
     [](Store& s) {
         Account a;
         a.name = "veltro";
         a.passwordHash = "$argon2id$...";
         // The call returns the new account's id. The second call with the same name fails with an
         // error and leaves the first account as it was.
         EXPECT_EQ(s.addAccount(a), Count(1));
         EXPECT_FALSE(s.addAccount(a).has_value());
         auto back = s.accountByName("veltro");
         ASSERT_TRUE(back && *back);
         EXPECT_EQ((*back)->passwordHash, "$argon2id$...");
     }},
    {"a token holds until it expires, a new password or a disabled account",
     [](Store& s) {
         Account a;
         a.name = "veltro";
         auto id = s.addAccount(a);
         ASSERT_TRUE(id.has_value());
         const std::string t1(64, '1'), t2(64, '2');
         ASSERT_TRUE(s.addToken(t1, *id, 100));
         // A token expiring at 100 is good at 99 and no longer at 100: the moment of expiry is
         // already outside.
         EXPECT_EQ(s.tokenAccount(t1, 99), Found(*id));
         EXPECT_EQ(s.tokenAccount(t1, 100), Found(std::nullopt));
         // With true, the new password also ends the account's tokens. The token is then asked for
         // at time 0, long before its expiry, so age cannot be the reason for the refusal.
         ASSERT_TRUE(s.setPasswordHash(*id, "new", true));
         EXPECT_EQ(s.tokenAccount(t1, 0), Found(std::nullopt));
         ASSERT_TRUE(s.addToken(t2, *id, 100));
         // With false the tokens stay, as for a hash that is renewed while the password remains
         // the same.
         ASSERT_TRUE(s.setPasswordHash(*id, "rehashed", false));
         EXPECT_EQ(s.tokenAccount(t2, 0), Found(*id));
         ASSERT_TRUE(s.disableAccount(*id));
         EXPECT_EQ(s.tokenAccount(t2, 0), Found(std::nullopt));
     }},
    {"login failures are counted per address within a window",
     [](Store& s) {
         ASSERT_TRUE(s.recordLoginFailure("10.0.0.1", 100));
         ASSERT_TRUE(s.recordLoginFailure("10.0.0.1", 200));
         ASSERT_TRUE(s.recordLoginFailure("10.0.0.2", 200));
         EXPECT_EQ(s.loginFailuresSince("10.0.0.1", 0), Count(2));
         // The start of the window is not part of it: from 100 on, only the failure at 200 counts.
         EXPECT_EQ(s.loginFailuresSince("10.0.0.1", 100), Count(1));
         // Deletes the failure at 100 and keeps the one at 200, so the count from 0 falls from 2
         // to 1.
         ASSERT_TRUE(s.forgetLoginFailuresBefore(150));
         EXPECT_EQ(s.loginFailuresSince("10.0.0.1", 0), Count(1));
     }},
    {"a setting keeps its first value",
     [](Store& s) {
         // Reads the setting and writes it only if it is missing, and either way returns what is
         // stored; the second call therefore gets "first" back.
         EXPECT_EQ(s.settingOrPut("k", "first"), Text("first"));
         EXPECT_EQ(s.settingOrPut("k", "second"), Text("first"));
     }},
    {"a failed transaction leaves nothing behind",
     [](Store& s) {
         // The category is written successfully before the function returns an error, so there is
         // something to undo. The error makes inTransaction roll back and hand it on.
         auto done = s.inTransaction([&]() -> std::expected<void, Error> {
             if (auto c = s.putCategory({1, 0, "", "x", "x", 0}); !c) return c;
             return std::unexpected(Error("stop"));
         });
         EXPECT_FALSE(done.has_value());
         auto all = s.categories();
         ASSERT_TRUE(all.has_value());
         EXPECT_TRUE(all->empty());
     }},
};

class StoreOnEngine : public ::testing::TestWithParam<test::EngineFactory> {
  protected:
    // A skip here keeps the test body from running, so no connection is asked of an engine that
    // cannot give one.
    void SetUp() override {
        if (!GetParam().unavailable.empty()) GTEST_SKIP() << GetParam().unavailable;
    }
};

TEST_P(StoreOnEngine, Cases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new database for each case. If none can be opened or migrated, the whole test ends, as
        // the remaining cases would need the same.
        auto connection = GetParam().open();
        ASSERT_TRUE(connection);
        auto migrated = db::migrate(*connection);
        ASSERT_TRUE(migrated.has_value()) << migrated.error().text();
        Store store(std::move(connection));
        c.run(store);
    }
}

// The engine's name becomes the last part of the test's name, so one engine can be picked with a
// filter. Names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, StoreOnEngine, ::testing::ValuesIn(test::storeEngines()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace veltro::catalogue
