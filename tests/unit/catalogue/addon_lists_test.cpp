// The in-memory copy of the categories and add-ons that the module list, the keyword search,
// the names query and the signed links answer from: the same answers, byte for byte, as the
// database's queries give, and writes of another connection seen once the check interval has
// passed, on every engine.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/unicode_text.h"
#include "catalogue/db/migrations.h"
#include "catalogue/files/file_store.h"
#include "catalogue/http/addon_lists.h"
#include "catalogue/http/protocol_json.h"
#include "catalogue/http/replies.h"
#include "catalogue/http/routes.h"
#include "catalogue/import/sample_import.h"
#include "store_engines.h"
#include "temp_dir.h"

namespace veltro::catalogue {
namespace {

// Puts the same questions to two sides and compares the reply text: the lists that
// AddonListCache::current() hands out, and the rows a Store reads straight from the database. The
// fixture prepares a migrated database and writes through m_writer, while the cache reads through
// a StorePool of its own on the same URL. The envelopeOf overloads bring rows and ready JSON text
// to one form, so a difference in key order or spelling shows as well as a wrong row. The clock is
// a plain number passed to current(), which lets the tests step over the check interval without
// waiting.
const std::string kBase = "http://catalogue.test/";

// The answer as the routes built it from the database's rows.
std::string envelopeOf(const std::vector<Addon>& addons, const std::optional<Fault>& fault = {}) {
    // ordered_json keeps keys in the order they were added, where the plain json type would sort
    // them, so the text can be compared byte for byte. Starting from array() makes an empty result
    // "[]" rather than null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& addon : addons) list.push_back(addonJson(kBase, addon));
    httplib::Response res;
    replyEnvelope(res, fault, std::move(list));
    return res.body;
}

// Takes a JSON value already written as text, the form in which matching(), newerThan() and
// categories give their answers. Comparing with the overload for rows therefore tests the prepared
// text itself, not just the data behind it.
std::string envelopeOf(std::string_view dataJson, const std::optional<Fault>& fault = {}) {
    httplib::Response res;
    replyEnvelopeText(res, fault, dataJson);
    return res.body;
}

// The names query's rule asked of the database one name at a time: the add-ons newer than
// the version after the last hyphen, in the order of the names, each once.
std::vector<Addon> newerFromTheDatabase(Store& store, std::string_view names) {
    std::vector<Addon> out;
    std::set<std::int64_t> seen;
    while (!names.empty()) {
        // The last item has no comma: substr(0, npos) takes all that is left and names becomes
        // empty, which ends the loop. A comma at the very end leaves names empty too, so no empty
        // item follows it, while ",," in the middle does give one item with an empty name.
        const auto comma = names.find(',');
        std::string item(names.substr(0, comma));
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        std::string name = item;
        std::int64_t version = 0;
        // The item is split only if a number follows its last hyphen. "DBM-Core-1" gives DBM-Core
        // and 1, "DBM-Core" keeps its whole text with version 0, and "Skada--1" gives the name
        // "Skada-" with 1, not a negative version.
        if (const auto hyphen = item.rfind('-'); hyphen != std::string::npos) {
            if (auto parsed = parseInteger(item.substr(hyphen + 1))) {
                name = item.substr(0, hyphen);
                version = *parsed;
            }
        }
        // The name goes to the store in the letter case it was asked in; nothing in this function
        // folds it.
        auto found = store.addonsByNameKey(name);
        EXPECT_TRUE(found.has_value());
        // GoogleTest's ASSERT macros need a function returning void, so a failed query is recorded
        // with EXPECT and the loop goes on with the next name.
        if (!found) continue;
        for (auto& addon : *found) {
            // The version is tested before the insert, so an add-on turned down as too old is not
            // marked as seen. With version 5 stored, "Bagnon-999,Bagnon-1" still lists it through
            // the second item.
            if (addon.version > version && seen.insert(addon.id).second) out.push_back(addon);
        }
    }
    return out;
}

// Runs each test against a database from the engine's freshUrl(). Tests open their own StorePool
// on m_url, so what the cache reads and what m_writer writes go over separate connections, and a
// change reaches the cache only through the database.
class AddonListsOnEngine : public ::testing::TestWithParam<test::EngineFactory> {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test body, so m_writer
        // is not used while it is still null.
        if (!GetParam().unavailable.empty()) GTEST_SKIP() << GetParam().unavailable;
        m_url = GetParam().freshUrl();
        ASSERT_FALSE(m_url.empty());
        auto connection = db::open(m_url);
        ASSERT_TRUE(connection.has_value()) << connection.error().text();
        ASSERT_TRUE(db::migrate(**connection).has_value());
        // The store takes ownership of the connection, so the migration that needs it has to come
        // before this move.
        m_writer = std::make_unique<Store>(std::move(*connection));
    }

    // An add-on whose archive is recorded, as the store asks.
    Addon fresh() {
        // The file is recorded here, but the add-on is returned unsaved, so the caller can still
        // set its categories before saveAddon().
        const std::string sha(64, 'f');
        EXPECT_TRUE(m_writer->putFile({sha, 10, "archive"}).has_value());
        Addon addon;
        addon.name = "Fresh";
        addon.brief = "新的插件";
        addon.version = 2;
        addon.archiveSha256 = sha;
        return addon;
    }

    std::string m_url;
    std::unique_ptr<Store> m_writer;  // another process's connection to the same database
    veltro::test::TempDir m_dir;
};

TEST_P(AddonListsOnEngine, AnswerAsTheDatabaseQueriesDid) {
    auto files = FileStore::open("file:" + (m_dir / "files").string());
    ASSERT_TRUE(files.has_value());
    auto imported = importSamples(*m_writer, *files, VELTRO_SAMPLE_CATALOGUE);
    ASSERT_TRUE(imported.has_value()) << imported.error().text();
    // With more than thirty add-ons imported, the comparisons below cannot agree merely because
    // both sides are empty.
    ASSERT_GT(imported->addons, 30);
    StorePool pool(m_url, 2);
    AddonListCache cache;
    // The copy is taken after the import and serves the whole test. Nothing is written from here
    // on, so the copy and the rows read later through m_writer describe the same state.
    auto lists = cache.current(pool, kBase, 0);
    ASSERT_TRUE(lists.has_value()) << lists.error().text();

    // noneFound says what the database itself must answer, so a case cannot pass with both sides
    // wrongly empty.
    struct KeywordCase {
        const char* name;
        std::string keyword;
        bool noneFound = false;
    };
    // The characters %, _ and backslash must be searched for literally: read as LIKE wildcards, %
    // would match every add-on, yet the case expects none. The keyword ending in a line break is
    // expected to find something.
    const KeywordCase keywords[] = {
        {"Chinese", "插件"},
        {"Chinese, one character", "条"},
        {"Latin, mixed case", "bAgNoN"},
        {"Latin, upper case", "QUEST"},
        {"one letter, many found", "a"},
        {"mixed scripts and case", "DETAILS! 伤害"},
        {"nothing found", "no such add-on", true},
        {"LIKE's own characters", "%_\\", true},
        {"across fields", "bartender4\n"},
    };
    for (const auto& c : keywords) {
        SCOPED_TRACE(c.name);
        // Both sides receive the keyword already lower-cased, so "bAgNoN" reaches them as
        // "bagnon".
        const auto needle = unicode::toLower(c.keyword);
        auto found = m_writer->searchAddons(needle);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->empty(), c.noneFound);
        EXPECT_EQ(envelopeOf((*lists)->matching(needle)), envelopeOf(*found));
    }
    // The envelope's code and message set by a fault shape the answer as before.
    Fault fault;
    fault.code = 7;
    fault.message = "维护中";
    auto all = m_writer->searchAddons("a");
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(envelopeOf((*lists)->matching("a"), fault), envelopeOf(*all, fault));

    auto everyone = m_writer->addons();
    ASSERT_TRUE(everyone.has_value());
    // The names are joined without versions, so each item asks from version 0 unless the name
    // itself ends in a hyphen and a number.
    std::string allNames;
    for (const auto& addon : *everyone) allNames += (allNames.empty() ? "" : ",") + addon.name;
    struct NamesCase {
        const char* name;
        std::string names;
    };
    // The cases hold only the query; the expected answer is worked out by newerFromTheDatabase().
    // "Prat-0,prat-0,PRAT-1" names one add-on in three spellings, and its seen set lets it through
    // at most once.
    const NamesCase names[] = {
        {"with versions, older and newer", "Bartender4-1,Bagnon-999,Questie-0"},
        {"any letter case", "BARTENDER4-1,bagnon-1,dBm-CoRe-1"},
        {"hyphens in the name", "DBM-Core-1,DBM-Core"},
        {"no version, a version not a number, a sign", "Dominos,Details-x,Omen-,Prat-+1,Skada--1"},
        {"unknown names and empty items", "NoSuchAddon-1,,Another-2,"},
        {"asked twice", "Prat-0,prat-0,PRAT-1"},
        {"every add-on, in id order", allNames},
        {"nothing asked", ""},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        const std::string expected = envelopeOf(newerFromTheDatabase(*m_writer, c.names));
        EXPECT_EQ(envelopeOf((*lists)->newerThan(c.names)), expected);
    }

    // The module list as the route built it from the categories' rows.
    auto categories = m_writer->categories();
    ASSERT_TRUE(categories.has_value());
    ASSERT_FALSE(categories->empty());
    nlohmann::ordered_json moduleList = nlohmann::ordered_json::array();
    for (const auto& c : *categories) moduleList.push_back(categoryJson(c));
    httplib::Response fromRows;
    replyEnvelope(fromRows, {}, moduleList);
    EXPECT_EQ(envelopeOf((*lists)->categories), fromRows.body);

    // A signed link's add-on: its name exactly, with the address the lists show.
    for (const auto& addon : *everyone) {
        SCOPED_TRACE(addon.name);
        // A null pointer is the answer for an unknown name, hence the assert before the fields are
        // read.
        const ListedAddon* named = (*lists)->named(addon.name);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->id, addon.id);
        EXPECT_EQ(named->downloadUrl, downloadUrl(kBase, addon));
        EXPECT_EQ(named->downloadPath, downloadPath(addon));
    }
    const auto& first = everyone->front().name;
    std::string otherCase = first;
    for (auto& ch : otherCase)
        ch = static_cast<char>(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
    // Swapping the case turns "Bagnon" into "bAGNON". A name without letters would come out
    // unchanged, and looking it up would then rightly succeed, so the two must differ first.
    ASSERT_NE(otherCase, first);
    EXPECT_EQ((*lists)->named(otherCase), nullptr) << "names are compared exactly";
    EXPECT_EQ((*lists)->named(""), nullptr);
    EXPECT_EQ((*lists)->named("NoSuchAddon"), nullptr);
}

TEST_P(AddonListsOnEngine, EveryCatalogueWriteCountsAsAChange) {
    // A failed read counts as -1. The check on before stops the test if that happens at the start,
    // and later -1 can never equal before plus a number, as before is at least 0.
    auto count = [&] { return m_writer->catalogueChanges().value_or(-1); };
    const auto before = count();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(m_writer->putCategory({1, 0, "", "界面", "界面", 0}));
    EXPECT_EQ(count(), before + 1);
    Addon addon = fresh();
    // The add-on is saved together with its link to category 1, and the count must still rise by
    // one for the whole call.
    addon.categories = {1};
    ASSERT_TRUE(m_writer->saveAddon(addon).has_value());
    EXPECT_EQ(count(), before + 2);
    ASSERT_TRUE(m_writer->removeAddon("Fresh").has_value());
    EXPECT_EQ(count(), before + 3);
    ASSERT_TRUE(m_writer->removeCategory(1).has_value());
    EXPECT_EQ(count(), before + 4);
    // Not the lists' business: no change counted.
    ASSERT_TRUE(m_writer->putSitePage("/about", "<p>about</p>"));
    EXPECT_EQ(count(), before + 4);
    // A write rolled back counts nothing.
    auto undone = m_writer->inTransaction([&]() -> std::expected<void, Error> {
        // The put succeeds and the error returned after it undoes the transaction, so the
        // counter's step must be undone together with the category.
        if (auto put = m_writer->putCategory({2, 0, "", "x", "x", 0}); !put) return put;
        return std::unexpected(Error("stop"));
    });
    EXPECT_FALSE(undone.has_value());
    EXPECT_EQ(count(), before + 4);
}

TEST_P(AddonListsOnEngine, AnotherConnectionsAddIsSeenAfterTheCheckInterval) {
    StorePool pool(m_url, 2);
    // The first copy is made at 5000 with an interval of 1000: a call at 5999 must still return
    // it, and a call at exactly 6000 must already notice the write.
    AddonListCache cache(1000);
    auto first = cache.current(pool, kBase, 5000);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE((*first)->matching("fresh") == "[]");

    Addon addon = fresh();
    ASSERT_TRUE(m_writer->saveAddon(addon).has_value());

    auto within = cache.current(pool, kBase, 5999);
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(within->get(), first->get()) << "the count is asked once per interval";

    auto after = cache.current(pool, kBase, 6000);
    ASSERT_TRUE(after.has_value());
    auto stored = m_writer->addons();
    ASSERT_TRUE(stored.has_value());
    // The add-on from fresh() is the only one in this database, so all stored rows together are
    // the expected answer to a search for part of its brief.
    EXPECT_EQ(envelopeOf((*after)->matching("新的")), envelopeOf(*stored));
    ASSERT_EQ((*after)->byNameKey.count("fresh"), 1u);
    // "FRESH-1" asks for versions above 1 and the stored one is 2, so both calls must give the
    // same one-element list.
    EXPECT_EQ((*after)->newerThan("FRESH-1"), (*after)->matching("fresh"));

    // Nothing changed: the same copy, not made again.
    auto unchanged = cache.current(pool, kBase, 7000);
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_EQ(unchanged->get(), after->get());

    ASSERT_TRUE(m_writer->removeAddon("Fresh").has_value());
    auto removed = cache.current(pool, kBase, 8000);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ((*removed)->matching("fresh"), "[]");
    EXPECT_EQ((*removed)->named("Fresh"), nullptr);

    // A category added (`category add`) shows in the module list after the interval.
    EXPECT_EQ((*removed)->categories, "[]");
    ASSERT_TRUE(m_writer->putCategory({3, 1, "", "动作条", "动作条", 0}));
    auto added = cache.current(pool, kBase, 9000);
    ASSERT_TRUE(added.has_value());
    // The text is written out instead of built with categoryJson(), so a change of key names or
    // key order shows here.
    EXPECT_EQ((*added)->categories,
              R"([{"id":3,"turn":1,"detail":"","name":"动作条","appName":"动作条","parent":0}])");
}

TEST_P(AddonListsOnEngine, RequestsAtOnceShareOneCheckAndOneCopy) {
    StorePool pool(m_url, 4);
    AddonListCache cache(1000);
    ASSERT_TRUE(m_writer->saveAddon(fresh()).has_value());
    // Threads asking together, the clock past the interval for every round: each round finds
    // the one copy, never an error, whoever asks the database.
    for (std::int64_t round = 1; round <= 5; ++round) {
        // Each thread writes only its own element and the vector keeps its size while they run, so
        // no lock is needed. A failed call leaves the element null, which is asserted after the
        // join.
        std::vector<std::shared_ptr<const AddonLists>> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop goes on changing it. The other
            // captures may be references, as all threads are joined before the round ends.
            threads.emplace_back([&, i] {
                // The clock runs from 1000 to 5000. In round 1 the cache has no copy yet, so the
                // threads also meet on the very first build.
                auto lists = cache.current(pool, kBase, round * 1000);
                if (lists) seen[i] = *lists;
            });
        }
        for (auto& thread : threads) thread.join();
        for (const auto& lists : seen) {
            ASSERT_NE(lists, nullptr);
            EXPECT_EQ(lists.get(), seen.front().get()) << "nothing changed: one copy";
            EXPECT_NE(lists->named("Fresh"), nullptr);
        }
    }
}

// The engine's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, AddonListsOnEngine, ::testing::ValuesIn(test::storeEngines()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace veltro::catalogue
