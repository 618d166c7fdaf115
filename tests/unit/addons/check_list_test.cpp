/*
 * Follows the catalogue's answer from the request to the marks on installed add-ons. The records
 * become a map keyed by case-folded name, the map marks the entries that have a newer version, and
 * marked entries are moved to the front. After an update or a deletion the list and the map are
 * changed together, so that neither still offers what is done. Most tests call these steps on
 * hand-made values; the last group sends a real request to a loopback server.
 */
#include "addons/check_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "loopback_server.h"

namespace veltro {
namespace {

// Makes an installed entry whose folder is named after it. Dir is built from t.Name because name
// has already been moved from. The default version 0 is older than a catalogue version of 1.
TocInfo entry(std::string name, std::int64_t installed = 0) {
    TocInfo t;
    t.Name = std::move(name);
    t.Dir = "/AddOns/" + t.Name;
    t.Ferrule_Version = installed;
    return t;
}

OnlineAddon record(std::string name, std::int64_t version, std::string path = "") {
    OnlineAddon a;
    a.Name = std::move(name);
    a.Version = version;
    a.Path = std::move(path);
    return a;
}

TEST(CheckListFrom, KeysByFoldedNameAndKeepsTheLaterOfEqualKeys) {
    // "Foo-Bar" and "foo-BAR" fold to one key, so three records give two entries and the later
    // path, "second", wins. "ÄRGER" shows that folding goes beyond ASCII letters.
    const std::vector<OnlineAddon> answer{record("Foo-Bar", 1, "first"), record("ÄRGER", 2),
                                          record("foo-BAR", 3, "second")};
    const CheckList map = checkListFrom(answer);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("foo-bar").Path, "second");
    EXPECT_EQ(map.at("ärger").Version, 2);
}

TEST(MarkEntries, MarksOnlyEntriesWithANewerCatalogueVersion) {
    struct Case {
        const char* name;
        std::int64_t installed;
        std::int64_t catalogue;
        bool marked;
    };
    // The catalogue's version must be strictly greater: 5 over 4 marks, 5 over 5 does not, and -1
    // is below even the 0 of an entry never installed.
    const Case cases[] = {
        {"never installed, catalogue at 1", 0, 1, true},
        {"installed older", 4, 5, true},
        {"installed equal", 5, 5, false},
        {"catalogue older", 6, 5, false},
        {"negative catalogue version", 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TocInfo> list{entry("Foo-Bar", c.installed)};
        // The record is spelled in lower case and the entry is not, so the lookup has to fold the
        // entry's name.
        const CheckList map = checkListFrom(std::vector{record("foo-bar", c.catalogue, "p.zip")});
        markEntries(list, &map);
        EXPECT_EQ(list[0].NeedUpdate, c.marked);
        // Path and version are filled in only together with the mark; otherwise they keep their
        // defaults.
        EXPECT_EQ(list[0].OnLinePath, c.marked ? "p.zip" : "");
        EXPECT_EQ(list[0].OnLineVersion, c.marked ? c.catalogue : 0);
    }
}

TEST(MarkEntries, NeverClearsMarksAndToleratesNoMap) {
    std::vector<TocInfo> list{entry("A")};
    list[0].NeedUpdate = true;
    list[0].OnLineVersion = 9;
    // A null map and an empty one both leave the earlier mark and its version 9 in place.
    markEntries(list, nullptr);
    const CheckList empty;
    markEntries(list, &empty);
    EXPECT_TRUE(list[0].NeedUpdate);
    EXPECT_EQ(list[0].OnLineVersion, 9);
}

TEST(OrderByUpdate, PutsUpdatesFirstAndKeepsEachGroupsOrder) {
    std::vector<TocInfo> list{entry("a"), entry("b"), entry("c"), entry("d"), entry("e")};
    list[1].NeedUpdate = true;
    list[3].NeedUpdate = true;
    // The move is stable: b and d come first in their old order, followed by a, c and e in theirs.
    orderByUpdate(list);
    std::vector<std::string> names;
    for (const auto& t : list) names.push_back(t.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "a", "c", "e"}));
}

// Joins name and folder, because entries can share a folder and the name alone would not show
// which record was kept.
std::vector<std::string> namesOf(const std::vector<TocInfo>& list) {
    std::vector<std::string> names;
    for (const auto& t : list) names.push_back(t.Name + "@" + t.Dir);
    return names;
}

TEST(RecordUpdated, ReplacesTheFirstEntryOfTheNameInAnyCaseAndDropsItsMark) {
    // The second and third entries both fold to the updated name. Only the second, the first
    // match, is replaced; the third keeps its own folder.
    std::vector<TocInfo> list{entry("Foo"), entry("ÄRGER", 1), entry("ärger", 1)};
    list[2].Dir = "/AddOns/second";
    std::optional<CheckList> map = checkListFrom(std::vector{record("Ärger", 4), record("Foo", 2)});
    // The name read back differs from the one passed to recordUpdated, so the entry must be found
    // by the argument and not by fresh.Name.
    TocInfo fresh = entry("Ärger-read", 4);
    fresh.Dir = "/AddOns/ÄRGER";
    recordUpdated(list, map, "Ärger", fresh);
    EXPECT_EQ(namesOf(list),
              (std::vector<std::string>{"Foo@/AddOns/Foo", "Ärger-read@/AddOns/ÄRGER",
                                        "ärger@/AddOns/second"}));
    EXPECT_EQ(list[1].Ferrule_Version, 4);
    ASSERT_TRUE(map.has_value());
    // The updated add-on leaves the map, so marking the list again from it would not offer the
    // same update; Foo's record stays.
    EXPECT_EQ(map->size(), 1u);
    EXPECT_TRUE(map->contains("foo"));

    std::optional<CheckList> none;
    // Without a map the list is still updated, and no map is created.
    recordUpdated(list, none, "Foo", entry("Foo", 2));
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(list[0].Ferrule_Version, 2);
}

TEST(RecordUpdated, TheAddOnsOtherEntriesLoseTheirMarks) {
    // Two .toc files of one folder, both named after it, and another add-on.
    std::vector<TocInfo> list{entry("Twin"), entry("TWIN"), entry("Other")};
    for (TocInfo& e : list) {
        e.NeedUpdate = true;
        e.OnLinePath = "p.zip";
        e.OnLineVersion = 3;
    }
    std::optional<CheckList> map =
        checkListFrom(std::vector{record("Twin", 3), record("Other", 3)});
    // The first Twin is replaced by the fresh entry. The second keeps its data but loses its mark,
    // path and online version, as the update covered the folder they share.
    recordUpdated(list, map, "twin", entry("Twin", 3));
    EXPECT_EQ(list[0].Ferrule_Version, 3);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(list[i].NeedUpdate);
        EXPECT_EQ(list[i].OnLinePath, "");
        EXPECT_EQ(list[i].OnLineVersion, 0);
    }
    EXPECT_TRUE(list[2].NeedUpdate);
    EXPECT_EQ(list[1].Name, "TWIN");  // read as it was, only unmarked
}

TEST(RecordDeleted, RemovesTheSameRecordWhereverItMovedAndNotItsFolderTwin) {
    // Two .toc files in one folder: two entries that share the folder.
    TocInfo first = entry("Pack");
    TocInfo second = entry("Pack_Extra");
    // With a shared folder, a comparison by folder alone would delete Pack_Extra along with Pack.
    second.Dir = first.Dir;
    struct Case {
        const char* name;
        std::vector<TocInfo> list;
        std::vector<std::string> left;
    };
    // The same record as first, apart from what a check fills in. Deletion is asked for with the
    // unmarked one, so these fields must not count when the two are compared.
    TocInfo marked = first;
    marked.NeedUpdate = true;
    marked.OnLinePath = "p.zip";
    marked.OnLineVersion = 3;
    const Case cases[] = {
        {"in place", {first, second, entry("Z")}, {"Pack_Extra@/AddOns/Pack", "Z@/AddOns/Z"}},
        {"moved by a re-read that marked it",
         {entry("Z"), second, marked},
         {"Z@/AddOns/Z", "Pack_Extra@/AddOns/Pack"}},
        {"already gone", {second, entry("Z")}, {"Pack_Extra@/AddOns/Pack", "Z@/AddOns/Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and recordDeleted edits its list, so it works on a copy.
        std::vector<TocInfo> list = c.list;
        std::optional<CheckList> map =
            checkListFrom(std::vector{record("PACK", 3), record("Z", 1)});
        recordDeleted(list, map, first);
        EXPECT_EQ(namesOf(list), c.left);
        // The catalogue record goes in every case, also when the list no longer held the entry.
        EXPECT_FALSE(map->contains("pack"));
        EXPECT_TRUE(map->contains("z"));
    }
}

// The check against a real HTTP server: the names field as sent and the map built from
// the answer, a refusal included.
class GetCheckListByNames : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps the names field of each request and replies with the current value of answer, so a
        // test has to set answer before it calls the client.
        server.server().Post("/app/addons/get_list_by_names",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 sentNames.push_back(req.get_param_value("names"));
                                 res.set_content(answer, "application/json");
                             });
        server.start();
        catalogue = CatalogueClient(server.url());
    }

    test::LoopbackServer server;
    CatalogueClient catalogue;
    std::vector<std::string> sentNames;
    std::string answer;
};

TEST_F(GetCheckListByNames, SendsNameAndVersionItemsInListOrder) {
    answer = R"({"code":0,"message":"","data":[{"name":"foo-bar","version":1,"path":"x.zip"}]})";
    const std::vector<TocInfo> list{entry("Foo-Bar"), entry("Baz", 5)};
    auto map = getCheckListByNames(catalogue, list);
    ASSERT_TRUE(map.has_value());
    // Two layers: the outer value is missing on an error, the inner one when no check was made.
    ASSERT_TRUE(map->has_value());
    // Names go out as spelled, each followed by a dash and its installed version. Since
    // "Foo-Bar-0" has a dash in the name too, the version is what follows the last one.
    EXPECT_EQ(sentNames, (std::vector<std::string>{"Foo-Bar-0,Baz-5"}));
    EXPECT_EQ((*map)->at("foo-bar").Path, "x.zip");
}

TEST_F(GetCheckListByNames, UsesTheRecordsOfARefusal) {
    answer =
        R"({"code":1,"message":"no","data":[{"name":"A","version":1},{"name":"B","version":2}]})";
    auto map = getCheckListByNames(catalogue, std::vector{entry("A")});
    ASSERT_TRUE(map.has_value());
    // Code 1 is a refusal, yet both records are used, even B, which was not asked for.
    EXPECT_EQ((*map)->size(), 2u);
}

TEST_F(GetCheckListByNames, SendsNothingForAnEmptyList) {
    auto map = getCheckListByNames(catalogue, std::vector<TocInfo>());
    ASSERT_TRUE(map.has_value());
    // Success without a map, which differs from a map with no records: the server was never asked.
    EXPECT_FALSE(map->has_value());
    EXPECT_TRUE(sentNames.empty());
}

TEST_F(GetCheckListByNames, AnswersTheErrorOfAnUndecodableAnswer) {
    // Not JSON, so the call must answer an error and not pass it off as a check that found
    // nothing.
    answer = "<html>busy</html>";
    auto map = getCheckListByNames(catalogue, std::vector{entry("A")});
    EXPECT_FALSE(map.has_value());
}

}  // namespace
}  // namespace veltro
