/*
 * Table-driven checks of how entries marked for update are chosen from a list of TocInfo. One test
 * compares the whole choice of markedAddons, the other the single entry that markedEntry finds for
 * a name. The expected values show the rule both share: names match whatever their letter case,
 * and the first marked entry in list order stands for the add-on.
 */
#include "addons/update_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltro {
namespace {

// The folder gets its prefix here, so entry("A", "b", true) has Dir "/AddOns/b", and expected
// values must include it.
TocInfo entry(std::string name, std::string dir, bool marked) {
    TocInfo t;
    t.Name = std::move(name);
    t.Dir = "/AddOns/" + dir;
    t.NeedUpdate = marked;
    return t;
}

using Picks = std::vector<std::string>;  // Name@Dir of each chosen entry

// Comparing the pointers would compare addresses; the text form compares content, and its Dir part
// tells same-named entries apart.
Picks picked(const std::vector<const TocInfo*>& chosen) {
    Picks out;
    for (const TocInfo* t : chosen) out.push_back(t->Name + "@" + t->Dir);
    return out;
}

TEST(MarkedAddons, OneEntryPerAddOn) {
    struct Case {
        const char* name;
        std::vector<TocInfo> list;
        Picks chosen;
    };
    const Case cases[] = {
        {"nothing marked", {entry("A", "A", false), entry("B", "B", false)}, {}},
        {"each marked add-on once",
         {entry("A", "A", true), entry("B", "B", false), entry("C", "C", true)},
         {"A@/AddOns/A", "C@/AddOns/C"}},
        {"two files of one folder",
         {entry("Twin", "Twin", true), entry("Twin", "Twin", true), entry("Z", "Z", true)},
         {"Twin@/AddOns/Twin", "Z@/AddOns/Z"}},
        {"names in other letter case are one add-on",
         {entry("dbm-core", "a", true), entry("DBM-Core", "b", true)},
         {"dbm-core@/AddOns/a"}},
        {"the first marked entry, not the first entry",
         {entry("Twin", "first", false), entry("Twin", "second", true)},
         {"Twin@/AddOns/second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picked(markedAddons(c.list)), c.chosen);
    }
}

TEST(MarkedEntry, FindsTheAddOnsFirstMarkedEntry) {
    // The unmarked "first" must be skipped and the marked "third" must lose to "second".
    const std::vector<TocInfo> list{entry("Twin", "first", false), entry("TWIN", "second", true),
                                    entry("Twin", "third", true), entry("Still", "Still", false)};
    struct Case {
        const char* name;
        const char* addon;
        const char* dir;  // nullptr: none
    };
    const Case cases[] = {
        {"first marked of the name", "twin", "/AddOns/second"},
        {"installed, nothing marked", "Still", nullptr},
        {"not installed", "Gone", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TocInfo* found = markedEntry(list, c.addon);
        if (c.dir == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Ends the test here on null, before the next line reads through the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->Dir, c.dir);
        }
    }
}

}  // namespace
}  // namespace veltro
