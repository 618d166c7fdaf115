// Add-on names are matched without regard to letter case in three places: the update map
// and its marks on the installed list, the install's "is it installed" check, and the
// catalogue rows' "已安装" mark. All three must take the same pairs of names as equal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addons/check_list.h"
#include "addons/install_steps.h"
#include "templates/installed_addons.h"

namespace veltro {
namespace {

TocInfo installed(std::string name) {
    TocInfo info;
    info.Name = std::move(name);
    info.Dir = "/AddOns/" + info.Name;
    return info;
}

OnlineAddon record(std::string name, std::int64_t version) {
    OnlineAddon a;
    a.Name = std::move(name);
    a.Version = version;
    a.Path = "p.zip";
    return a;
}

struct Case {
    const char* name;
    const char* installedName;
    const char* catalogueName;
    bool same;
};

// Rows where lower-casing and case folding disagree come first.
const Case kCases[] = {
    {"final sigma folds to sigma", "ΟΔΥΣΣΕΥΣ", "οδυσσευς", true},
    {"beta symbol folds to beta", "ϐeta", "Βeta", true},
    {"long s folds to s", "Conſole", "CONSOLE", true},
    {"dotted capital I does not fold to i", "İnfo", "info", false},
    {"capital sharp s", "STRAẞE", "straße", true},
    {"Cherokee capital and small", "ᏣᎳᎩ", "ꮳꮃꭹ", true},
    {"title-case digraph", "ǅemal", "ǄEMAL", true},
    {"Kelvin sign", "\u212ait", "kit", true},
    {"ASCII", "WeakAuras", "weakauras", true},
    {"different names", "Bagnon", "Bagnon_Forever", false},
};

TEST(LetterCase, TheUpdateMapMarksExactlyTheEntriesOfTheSameName) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<TocInfo> list{installed(c.installedName)};
        const CheckList map = checkListFrom(std::vector{record(c.catalogueName, 3)});
        markEntries(list, &map);
        EXPECT_EQ(list[0].NeedUpdate, c.same);
        EXPECT_EQ(map.count(addonKey(c.installedName)), c.same ? 1u : 0u);
    }
}

TEST(LetterCase, TheInstallCheckFindsExactlyTheEntriesOfTheSameName) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<TocInfo> list{installed(c.installedName)};
        EXPECT_EQ(compareInstalled(list, c.catalogueName, 3) != InstalledMatch::None, c.same);
    }
}

TEST(LetterCase, TheRowsInstalledMarkAgreesWithTheOtherTwo) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const templates::InstalledAddons rows(std::vector{installed(c.installedName)});
        EXPECT_EQ(rows.has(c.catalogueName, 0), c.same);
    }
}

TEST(LetterCase, TwoRecordsOfOneNameKeepTheLaterUnderOneKey) {
    const CheckList map = checkListFrom(std::vector{record("ΟΔΥΣΣΕΥΣ", 1), record("οδυσσευς", 2),
                                                    record("İnfo", 5), record("info", 6)});
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(addonKey("Οδυσσευς")).Version, 2);
    EXPECT_EQ(map.at(addonKey("İnfo")).Version, 5);
    EXPECT_EQ(map.at(addonKey("INFO")).Version, 6);
}

}  // namespace
}  // namespace veltro
