/*
 * Pins the rows of the online addon list: their exact markup, when an addon counts as installed,
 * and how its date is written. A row is made from a catalogue entry and a look at the installed
 * addons, which decides between the labels 已安装 and 下载. Dates follow the process's time zone, so
 * tests that depend on one set it with a guard first. The last test holds the string, append and
 * stream forms to the same text.
 */
#include "templates/layout_addons_online_item.h"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "time_zone_guard.h"

namespace veltro::templates {
namespace {

OnlineAddon addon(std::string name, std::int64_t version) {
    OnlineAddon a;
    a.TopicId = 123;
    // Path is built from name, so it has to come before the move below.
    a.Path = "files/" + name + ".zip";
    a.Name = std::move(name);
    a.Version = version;
    // Milliseconds since the epoch: exactly midnight UTC at the start of 2019-08-27, so any zone
    // west of UTC shows the day before.
    a.CreateTime = 1566864000000;
    a.Brief = "brief";
    a.Cover = "https://img.example/c.png";
    a.Pv = 77;
    a.IsNice = 3;
    return a;
}

// The version goes into Ferrule_Version, the field that is compared with the catalogue's version;
// 0 stands for a copy without a stamp.
TocInfo installedCopy(std::string name, std::int64_t stamped) {
    TocInfo info;
    info.Name = std::move(name);
    info.Ferrule_Version = stamped;
    return info;
}

TEST(OnlineAddonList, ExactRowText) {
    // A fixed zone keeps the date in the expected text the same on every machine. In POSIX
    // notation CST-8 lies eight hours east of UTC.
    test::TimeZoneGuard zone("CST-8");
    OnlineAddon a = addon("Quest<b>&'Log'", 5);
    a.Path = "files/q.zip?a=1&b=\"2\"";
    a.Brief = "Tracks <quests> & more";
    a.Cover = "https://img.example/c.png?s='x'";
    const std::vector<OnlineAddon> addons = {a};
    // The suffix -80 is added to the cover address even after a query string, and the IsNice value
    // 3 ends the class name item-poster-quality3. The blank lines around the label belong to the
    // expected text, so a change of whitespace in the template fails here.
    EXPECT_EQ(OnlineAddonList(std::span<const TocInfo>{}, addons),
              "\n"
              "\n<div class=\"ul-c-li\" data-topic-id=\"123\"  "
              "data-download-url=\"files/q.zip?a=1&amp;b=&quot;2&quot;\" "
              "data-name=\"Quest&lt;b&gt;&amp;&#39;Log&#39;\" data-version=\"5\">\n"
              "    <img src=\"https://img.example/c.png?s=&#39;x&#39;-80\" "
              "class='item-poster item-poster-quality3'>\n"
              "    <div class='item-title'>Quest&lt;b&gt;&amp;&#39;Log&#39;</div>\n"
              "    <div class='item-date-label'>最近更新:</div>\n"
              "    <div class='item-date'>2019-08-27</div>\n"
              "    <div class='item-desc'>Tracks &lt;quests&gt; &amp; more</div>\n"
              "    <div class='add'>\n        \n        \n        下载\n        \n    </div>\n"
              "    <div class='total'>人气:77</div>\n"
              "</div>\n"
              "\n");
}

TEST(OnlineAddonList, EmptyListIsTwoLineFeeds) {
    // The line feeds before and after the rows are written even when there are no rows.
    EXPECT_EQ(OnlineAddonList(std::span<const TocInfo>{}, std::span<const OnlineAddon>{}), "\n\n");
}

TEST(OnlineAddonList, InstalledRule) {
    struct Case {
        const char* name;
        std::vector<TocInfo> installed;
        OnlineAddon addon;
        bool installedShown;
    };
    // An addon is shown as installed when a single entry has the same name, ignoring case, and a
    // version at least as high: 9 against 6 passes, 5 against 6 does not. Version 0 satisfies 0,
    // but an entry must exist. In the last row Bagnon is too old at 1 and the 7 belongs to Atlas,
    // so the two must not be combined.
    const Case cases[] = {
        {"same name, same version", {installedCopy("Bagnon", 5)}, addon("Bagnon", 5), true},
        {"name differs in case, version equal",
         {installedCopy("bagNON", 5)},
         addon("Bagnon", 5),
         true},
        {"name differs in case, catalogue newer",
         {installedCopy("bagNON", 5)},
         addon("Bagnon", 6),
         false},
        {"installed newer than the catalogue",
         {installedCopy("Bagnon", 9)},
         addon("Bagnon", 6),
         true},
        {"no stamp against a positive version",
         {installedCopy("Bagnon", 0)},
         addon("Bagnon", 1),
         false},
        {"no stamp against version 0", {installedCopy("Bagnon", 0)}, addon("Bagnon", 0), true},
        {"other name", {installedCopy("Atlas", 9)}, addon("Bagnon", 1), false},
        {"nothing installed", {}, addon("Bagnon", 0), false},
        {"non-ASCII case", {installedCopy("ÄRGER", 2)}, addon("ärger", 2), true},
        {"one of two copies is recent enough",
         {installedCopy("Bagnon", 1), installedCopy("BAGNON", 7)},
         addon("Bagnon", 7),
         true},
        {"version and name must match in the same entry",
         {installedCopy("Bagnon", 1), installedCopy("Atlas", 7)},
         addon("Bagnon", 7),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<OnlineAddon> addons = {c.addon};
        const std::string html = OnlineAddonList(c.installed, addons);
        // Both labels are looked for, so a row that showed both or neither would fail too.
        const bool shownInstalled = html.find("\n        已安装\n") != std::string::npos;
        const bool shownDownload = html.find("\n        下载\n") != std::string::npos;
        EXPECT_EQ(shownInstalled, c.installedShown);
        EXPECT_EQ(shownDownload, !c.installedShown);
    }
}

TEST(OnlineAddonList, DateFollowsTheTimeZone) {
    struct Case {
        const char* zone;
        const char* date;
    };
    // The sign in a POSIX zone is reversed: CST-8 is east and EST5 is west of UTC. The same
    // instant is 08:00 on the 27th in the first and 19:00 on the 26th in the second.
    const Case cases[] = {{"CST-8", "<div class='item-date'>2019-08-27</div>"},
                          {"EST5", "<div class='item-date'>2019-08-26</div>"}};
    const std::vector<OnlineAddon> addons = {addon("A", 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Declared inside the loop so that each zone lasts for one pass only.
        test::TimeZoneGuard zone(c.zone);
        EXPECT_NE(OnlineAddonList(std::span<const TocInfo>{}, addons).find(c.date),
                  std::string::npos);
    }
}

TEST(OnlineAddonList, RowsInOrderAndAllFormsAgree) {
    test::TimeZoneGuard zone("UTC0");
    // The installed "b" matches B at version 2 and nothing matches A, so the comparison covers
    // both labels.
    const std::vector<TocInfo> installed = {installedCopy("b", 2)};
    const std::vector<OnlineAddon> addons = {addon("B", 2), addon("A", 1)};
    const std::string expected = OnlineAddonList(installed, addons);
    EXPECT_LT(expected.find("data-name=\"B\""), expected.find("data-name=\"A\""));

    // One lookup serves all three calls below, and its result must equal that of passing the plain
    // list.
    const InstalledAddons lookup(installed);
    EXPECT_EQ(OnlineAddonList(lookup, addons), expected);
    std::string written = "x";
    WriteOnlineAddonList(written, lookup, addons);
    EXPECT_EQ(written, "x" + expected);
    std::ostringstream streamed;
    StreamOnlineAddonList(streamed, lookup, addons);
    EXPECT_EQ(streamed.str(), expected);
}

}  // namespace
}  // namespace veltro::templates
