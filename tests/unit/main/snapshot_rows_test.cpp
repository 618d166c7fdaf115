/*
 * Checks the texts for settings snapshots: the formatters for operation, time, addon names and
 * size, the wording around a restore, and the JSON rows that bring the formatted values together.
 * Times depend on the process's time zone, so the tests that compare them fix the zone first. The
 * row tests build their snapshots in memory.
 */
#include "main/snapshot_rows.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../templates/time_zone_guard.h"
#include "main/settings_restore.h"

namespace veltro {
namespace {

TEST(OperationWords, NameEveryOperationForThePlayer) {
    struct Case {
        SnapshotOperation operation;
        std::string_view words;
    };
    const Case cases[] = {
        {SnapshotOperation::DeleteAddon, "删除插件"},
        {SnapshotOperation::DeleteAllSettings, "删除所有插件配置"},
        {SnapshotOperation::DeleteAll, "删除所有插件和插件配置"},
        {SnapshotOperation::Update, "插件更新"},
        {SnapshotOperation::Restore, "恢复配置前"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(operationName(c.operation));
        EXPECT_EQ(operationWords(c.operation), c.words);
    }
}

TEST(RestoreTexts, CountTheFiles) {
    EXPECT_EQ(replaceQuestion(1), "有 1 个文件与现有的不同，是否替换?");
    struct Case {
        const char* name;
        RestoreResult result;
        std::string text;
    };
    // The counts are files restored, files already the same and files kept. Only kept files add a
    // second clause, so {1, 4, 0} mentions one file and passes over the other four.
    const Case cases[] = {
        {"all restored", {3, 0, 0}, "已恢复 3 个文件"},
        {"same ones are not counted", {1, 4, 0}, "已恢复 1 个文件"},
        {"kept ones are named", {2, 0, 1}, "已恢复 2 个文件，保留了 1 个不同的文件"},
        {"nothing restored", {0, 2, 0}, "已恢复 0 个文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restoreResultText(c.result), c.text);
    }
}

TEST(LocalTimeText, ShowsTheManifestTimeInTheProcessTimeZone) {
    // In a POSIX zone text the sign counts westward, so CST-8 is eight hours ahead of UTC:
    // 04:30:12 becomes 12:30:12.
    const test::TimeZoneGuard zone("CST-8");
    struct Case {
        const char* name;
        const char* time;
        const char* text;
    };
    // Milliseconds are dropped. A text that can't be read as a time is handed back unchanged
    // rather than reported as an error.
    const Case cases[] = {
        {"eight hours ahead", "2026-12-21T04:30:12.345Z", "2026-12-21 12:30:12"},
        {"into the next day", "2026-12-31T20:00:00.000Z", "2027-01-01 04:00:00"},
        {"malformed stays as it is", "yesterday", "yesterday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manifestLocalTime(c.time), c.text);
    }
}

TEST(AddonsText, ShortensLongLists) {
    struct Case {
        const char* name;
        std::vector<std::string> addons;
        std::string text;
    };
    // The number after a shortened list is the total, not the rest: five names show three and then
    // say 5, not 2.
    const Case cases[] = {
        {"none for bulk deletions", {}, ""},
        {"one", {"Questie"}, "Questie"},
        {"three in full", {"A", "B", "C"}, "A、B、C"},
        {"more than three", {"A", "B", "C", "D", "E"}, "A、B、C 等 5 个"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addonsText(c.addons), c.text);
    }
}

TEST(SizeText, UsesTheLargestFittingUnit) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen from the byte count before rounding. One byte short of 1 MB is therefore
    // still shown in KB, where 1023.999 rounds to 1024.0.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1024 * 1024 - 1, "1024.0 KB"},
        {1024 * 1024, "1.0 MB"},
        {5 * 1024 * 1024 + 1024 * 1024 / 2, "5.5 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(sizeText(c.bytes), c.text);
    }
}

// The file entries are filler with distinct paths, and a row shows only how many there are. The
// total in bytes is set independently of them.
SnapshotSummary summary(std::string id, std::string time, SnapshotOperation operation,
                        std::vector<std::string> addons, std::size_t files, std::uint64_t bytes) {
    SnapshotSummary s;
    s.id = std::move(id);
    s.manifest.time = std::move(time);
    s.manifest.gameFolder = "/game";
    s.manifest.operation = operation;
    s.manifest.addons = std::move(addons);
    for (std::size_t i = 0; i < files; ++i)
        s.manifest.files.push_back({"WTF/Account/A/SavedVariables/F" + std::to_string(i) + ".lua",
                                    1, std::string(64, '0')});
    s.bytes = bytes;
    return s;
}

TEST(SnapshotRowsJson, OneRowPerSnapshotInTheGivenOrder) {
    // UTC0 makes local time equal to the manifest's, so the expected times differ from it in form
    // only.
    const test::TimeZoneGuard zone("UTC0");
    const std::vector<SnapshotSummary> snapshots = {
        summary("20261221T043012.345Z-delete-addon", "2026-12-21T04:30:12.345Z",
                SnapshotOperation::DeleteAddon, {"<b>Foo</b>"}, 3, 2048),
        summary("20261220T010203.000Z-delete-all", "2026-12-20T01:02:03.000Z",
                SnapshotOperation::DeleteAll, {}, 1, 12),
    };
    // Both sides are parsed so that key order and spacing don't matter, while the order of the
    // rows still does. The markup in the addon's name must come through as it is.
    const auto rows = nlohmann::json::parse(snapshotRowsJson(snapshots));
    const auto expected = nlohmann::json::parse(R"([
        {"id": "20261221T043012.345Z-delete-addon", "time": "2026-12-21 04:30:12",
         "operation": "删除插件", "addons": "<b>Foo</b>", "files": 3, "size": "2.0 KB"},
        {"id": "20261220T010203.000Z-delete-all", "time": "2026-12-20 01:02:03",
         "operation": "删除所有插件和插件配置", "addons": "", "files": 1, "size": "12 B"}
    ])");
    EXPECT_EQ(rows, expected);
    // No snapshots must still give a JSON array, not an empty text.
    EXPECT_EQ(snapshotRowsJson({}), "[]");
}

TEST(SnapshotRowsJson, ShowsNamesThatAreNotUtf8Replaced) {
    const std::vector<SnapshotSummary> snapshots = {
        summary("x", "2026-12-21T04:30:12.345Z", SnapshotOperation::Update, {"Bad\xff"}, 1, 1),
    };
    const auto rows = nlohmann::json::parse(snapshotRowsJson(snapshots));
    // The byte ff can't occur in UTF-8. It must become U+FFFD, written ef bf bd, with the rest of
    // the name kept.
    EXPECT_EQ(rows.at(0).at("addons"), "Bad\xef\xbf\xbd");
}

}  // namespace
}  // namespace veltro
