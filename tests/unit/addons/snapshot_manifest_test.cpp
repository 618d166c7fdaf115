/*
 * Checks the text form of a snapshot's manifest, which tells a restore which files to write and
 * what bytes they must hold. Most tests start from one valid sample and encode it, then either
 * read it back and compare, or alter one spot of the text and expect decoding to refuse it. The
 * remaining tests pin down the rules the fields rest on: digests, settings paths and times. The
 * tests work on strings in memory and create no files.
 */
#include "addons/snapshot_manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "addons/file_digest.h"

namespace veltro {
namespace {

// Digest of the one byte "x". It serves as a valid value in the sample and as the text to search
// for when a case damages a digest.
const std::string kDigest = sha256Hex("x");

// Sizes and digests agree: one byte "x" and an empty file. The two entries differ in account, path
// and digest, so a search for one entry's path or digest can't hit the other.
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
    // Fed as "a" and "bc", the input must give the digest of "abc": where the pieces are cut makes
    // no difference.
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
        // Tested apart from the round trip, so a name that doesn't map back to its operation shows
        // up on its own.
        EXPECT_EQ(operationNamed(operationName(op)), op);
        // A failed decode holds no manifest and so compares unequal too; no separate check for
        // success is needed.
        EXPECT_EQ(decodeManifest(encodeManifest(manifest)), manifest);
    }
}

// A settings file named in GBK (测试.lua), as Chinese add-ons name them, and a game folder
// with such a name: the manifest keeps their bytes exactly.
TEST(SnapshotManifest, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string gbk = "\xB2\xE2\xCA\xD4";  // 测试 in GBK
    struct Case {
        const char* name;
        std::string path;
        const char* text;   // what "path" says
        const char* bytes;  // what "pathBytes" says; null: not written
    };
    // Each byte that is no part of valid UTF-8 becomes one U+FFFD in the text and one %XX in the
    // bytes, so B2 E2 CA D4 gives four replacement characters and %B2%E2%CA%D4. In the bytes a
    // real percent sign is written as %25, or it could be taken for the start of an escape. Valid
    // UTF-8 stays readable in both, and a path that is wholly valid gets no bytes at all.
    const Case cases[] = {
        {"GBK file name", "WTF/Account/A/SavedVariables/" + gbk + ".lua",
         "WTF/Account/A/SavedVariables/\uFFFD\uFFFD\uFFFD\uFFFD.lua",
         "WTF/Account/A/SavedVariables/%B2%E2%CA%D4.lua"},
        {"GBK folder and a percent sign", "WTF/Account/" + gbk + "/SavedVariables/100%.lua",
         "WTF/Account/\uFFFD\uFFFD\uFFFD\uFFFD/SavedVariables/100%.lua",
         "WTF/Account/%B2%E2%CA%D4/SavedVariables/100%25.lua"},
        {"UTF-8 beside a stray byte", "WTF/Account/A/SavedVariables/测试\xFF.lua",
         "WTF/Account/A/SavedVariables/测试\uFFFD.lua", "WTF/Account/A/SavedVariables/测试%FF.lua"},
        {"UTF-8 with a percent sign needs no bytes", "WTF/Account/A/SavedVariables/测试100%.lua",
         "WTF/Account/A/SavedVariables/测试100%.lua", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotManifest manifest = sample();
        // The game folder has such a name in each row, so its bytes are expected even where the
        // file's path needs none.
        manifest.gameFolder = "/games/" + gbk;
        manifest.files[0].path = c.path;
        const std::string text = encodeManifest(manifest);
        const auto decoded = decodeManifest(text);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text();
        EXPECT_EQ(*decoded, manifest);

        const auto document = nlohmann::json::parse(text);
        const auto& entry = document["files"][0];
        EXPECT_EQ(entry["path"], c.text);
        if (c.bytes)
            EXPECT_EQ(entry["pathBytes"], c.bytes);
        else
            EXPECT_FALSE(entry.contains("pathBytes"));
        EXPECT_EQ(document["gameFolder"], "/games/\uFFFD\uFFFD\uFFFD\uFFFD");
        EXPECT_EQ(document["gameFolderBytes"], "/games/%B2%E2%CA%D4");
        // A reader that knows only "path" still reads the manifest: its text is a settings
        // path, and names no stored file, so such a reader can show the snapshot but never
        // restore a file somewhere else.
        auto older = document;
        // With both byte fields gone the decoder has just the text to go by, and must hand back
        // the replacement characters as the path.
        older["files"][0].erase("pathBytes");
        older.erase("gameFolderBytes");
        const auto byText = decodeManifest(older.dump());
        ASSERT_TRUE(byText.has_value()) << byText.error().text();
        EXPECT_EQ(byText->files[0].path, c.text);
    }
}

TEST(SnapshotManifest, SettingsPaths) {
    struct Case {
        const char* path;
        bool ok;
    };
    // A path must be relative, start with WTF/Account in exactly this letter case and have at
    // least one element below it. Empty, "." and ".." elements are refused wherever they stand,
    // even where the path would end up inside the accounts. A name that merely begins with a dot,
    // such as ".hidden", is fine.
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
    // The length 16 counts the 13 characters of "WTF/Account/A", the NUL and "/x". Cut at the NUL,
    // the path would be "WTF/Account/A", which the table accepts.
    EXPECT_FALSE(isSettingsPath(std::string("WTF/Account/A\0/x", 16)));
}

TEST(SnapshotManifest, RefusesWhatCouldMisleadARestore) {
    const std::string good = encodeManifest(sample());
    // Replaces the first match in the good text. The searched strings follow the encoder's exact
    // spacing, such as the blank after a colon, so a change of layout fails here. If nothing
    // matches, EXPECT_NE reports the text before replace throws for the position npos.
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
    // The rows with text after the value check that the whole string is read; a reader that
    // stopped at the NUL would see just the valid manifest. Where a path is given both as text and
    // as bytes the two must agree, so Bar.lua beside Foo.lua is refused although each is a proper
    // settings path.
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
        // The restore would make the folder for one entry and then rename a file over it.
        {"a file entry that is another's folder", with("WTF/Account/B/SavedVariables/Foo.lua.bak",
                                                       "WTF/Account/A/SavedVariables/Foo.lua/x")},
        {"a file entry that is another's folder, deeper and first",
         with("WTF/Account/A/SavedVariables/Foo.lua",
              "WTF/Account/B/SavedVariables/Foo.lua.bak/a/b")},
        {"bytes beside the text that are not a string",
         with("\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\"",
              "\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\", \"pathBytes\": 1")},
        {"a malformed escape", with("\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\"",
                                    "\"path\": \"WTF/Account/A/SavedVariables/\ufffd.lua\", "
                                    "\"pathBytes\": \"WTF/Account/A/SavedVariables/%G0.lua\"")},
        {"a cut escape", with("\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\"",
                              "\"path\": \"WTF/Account/A/SavedVariables/\ufffd\", "
                              "\"pathBytes\": \"WTF/Account/A/SavedVariables/%B\"")},
        {"bytes that name another file than the text",
         with("\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\"",
              "\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\", "
              "\"pathBytes\": \"WTF/Account/A/SavedVariables/Bar.lua\"")},
        {"bytes that leave the accounts",
         with("\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\"",
              "\"path\": \"WTF/Account/../\ufffd\", \"pathBytes\": \"WTF/Account/%2E%2E/%FF\"")},
        {"bytes that hold a NUL",
         with("\"path\": \"WTF/Account/A/SavedVariables/Foo.lua\"",
              "\"path\": \"WTF/Account/A/\u0000\ufffd\", \"pathBytes\": \"WTF/Account/A/%00%FF\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeManifest(c.text);
        EXPECT_FALSE(decoded.has_value());
        // EXPECT_FALSE carries on after a failure, so this keeps error() from being asked of a
        // result that holds a manifest.
        if (!decoded) {
            EXPECT_TRUE(decoded.error().text().starts_with("snapshot manifest: "));
        }
    }
}

TEST(SnapshotManifest, TimesReadAsUtcSeconds) {
    EXPECT_EQ(manifestSeconds("1970-01-01T00:00:00.000Z"), 0);
    // The milliseconds are cut off, not rounded: .999 still gives the second 12.
    EXPECT_EQ(manifestSeconds("2026-12-21T04:30:12.999Z"), 1797827412);
    // The form and the calendar both count: 31 February is well formed and still refused, as are
    // hour 24 and second 60. The milliseconds and the closing Z are required.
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
