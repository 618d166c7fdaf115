#include "addons/snapshot_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "addons/file_digest.h"

namespace veltro {
namespace {

const std::string kDigest = sha256Hex("x");

SnapshotManifest sample() {
    return {"2026-12-21T04:30:12.345Z",
            "/games/wow",
            SnapshotOperation::DeleteAddon,
            {"Foo", "名字"},
            {{"WTF/Account/A/SavedVariables/Foo.lua", 1, kDigest},
             {"WTF/Account/B/SavedVariables/Foo.lua.bak", 0, sha256Hex("")}}};
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 pieces;
    pieces.add("a");
    pieces.add("bc");
    EXPECT_EQ(pieces.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(pieces.hex(), sha256Hex(""));  // starts over
}

TEST(SnapshotManifest, EncodingReadsBackTheSame) {
    for (SnapshotOperation op :
         {SnapshotOperation::DeleteAddon, SnapshotOperation::DeleteAllSettings,
          SnapshotOperation::DeleteAll, SnapshotOperation::Update, SnapshotOperation::Restore}) {
        SnapshotManifest manifest = sample();
        manifest.operation = op;
        EXPECT_EQ(operationNamed(operationName(op)), op);
        EXPECT_EQ(decodeManifest(encodeManifest(manifest)), manifest);
    }
}

TEST(SnapshotManifest, SettingsPaths) {
    struct Case {
        const char* path;
        bool ok;
    };
    const Case cases[] = {
        {"WTF/Account/A/SavedVariables/Foo.lua", true},
        {"WTF/Account/A", true},
        {"WTF/Account/.hidden/x", true},
        {"WTF/Account", false},
        {"WTF/Account/", false},
        {"WTF/Config.wtf", false},
        {"wtf/Account/A/x", false},
        {"Interface/AddOns/Foo/Foo.toc", false},
        {"/WTF/Account/A/x", false},
        {"/etc/passwd", false},
        {"WTF/Account/../../x", false},
        {"WTF/Account/A/../../../x", false},
        {"WTF/Account/A/./x", false},
        {"WTF//Account/A/x", false},
        {"./WTF/Account/A/x", false},
        {"WTF/Account/A//x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isSettingsPath(c.path), c.ok);
    }
    EXPECT_FALSE(isSettingsPath(std::string("WTF/Account/A\0/x", 16)));
}

TEST(SnapshotManifest, RefusesWhatCouldMisleadARestore) {
    const std::string good = encodeManifest(sample());
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "{"},
        {"a list", "[]"},
        {"text after the value", good + "x"},
        {"a NUL after the value", good + std::string(1, '\0') + "x"},
        {"a parent element", with("WTF/Account/A/SavedVariables/Foo.lua", "WTF/Account/../../x")},
        {"an absolute path", with("WTF/Account/A/SavedVariables/Foo.lua", "/etc/passwd")},
        {"outside the accounts", with("WTF/Account/A/SavedVariables/Foo.lua", "WTF/Config.wtf")},
        {"the same path twice",
         with("WTF/Account/B/SavedVariables/Foo.lua.bak", "WTF/Account/A/SavedVariables/Foo.lua")},
        {"a short digest", with(kDigest, "abc")},
        {"an upper-case digest", with(kDigest, sha256Hex("x").substr(0, 63) + "X")},
        {"a negative size", with("\"size\": 1", "\"size\": -1")},
        {"a size as text", with("\"size\": 1", "\"size\": \"1\"")},
        {"a fractional size", with("\"size\": 1", "\"size\": 1.5")},
        {"a path as a number", with("\"WTF/Account/A/SavedVariables/Foo.lua\"", "7")},
        {"an unknown operation", with("\"delete-addon\"", "\"format-disk\"")},
        {"another format", with("\"format\": 1", "\"format\": 2")},
        {"no format", with("\"format\": 1,", "")},
        {"a malformed time", with("2026-12-21T04:30:12.345Z", "yesterday")},
        {"an add-on name as a number", with("\"Foo\"", "1")},
        {"files not a list", with("\"files\": [", "\"files\": {\"a\":[") + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeManifest(c.text);
        EXPECT_FALSE(decoded.has_value());
        if (!decoded) {
            EXPECT_TRUE(decoded.error().text().starts_with("snapshot manifest: "));
        }
    }
}

TEST(SnapshotManifest, TimesReadAsUtcSeconds) {
    EXPECT_EQ(manifestSeconds("1970-01-01T00:00:00.000Z"), 0);
    EXPECT_EQ(manifestSeconds("2026-12-21T04:30:12.999Z"), 1797827412);
    for (const char* bad :
         {"2026-12-21T04:30:12Z", "2026-13-21T04:30:12.345Z", "2026-02-31T04:30:12.345Z",
          "2026-12-21T24:00:00.000Z", "2026-12-21T23:59:60.000Z", "2026-12-21 04:30:12.345Z",
          "2026-12-21T04:30:12.345+", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(manifestSeconds(bad));
    }
}

}  // namespace
}  // namespace veltro
