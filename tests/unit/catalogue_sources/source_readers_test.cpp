// The readers of the three APIs' answers, as pure functions over their JSON.
#include <gtest/gtest.h>

#include "catalogue/sources/classic_toc.h"
#include "catalogue/sources/github_releases.h"
#include "catalogue/sources/tukui_addons.h"
#include "catalogue/sources/wowinterface_files.h"

namespace veltro::catalogue::sources {
namespace {

// Of the four elements two survive: the object without a tag_name and the bare 5 are skipped
// without failing the list. A null published_at and absent fields read as empty.
TEST(GitHubReleases, ReadsReleasesAndAssets) {
    const auto releases = readGitHubReleases(R"([
      {"tag_name":"v2","name":"Two","draft":false,"prerelease":true,
       "published_at":"2024-05-02T10:00:00Z","html_url":"https://github.com/o/r/releases/tag/v2",
       "assets":[{"id":7,"name":"r-v2.zip","size":1234,"url":"https://api.github.com/x/7",
                  "browser_download_url":"https://github.com/o/r/releases/download/v2/r-v2.zip",
                  "content_type":"application/zip"}]},
      {"tag_name":"v1","draft":true,"published_at":null,"assets":[]},
      {"name":"no tag"}, 5])");
    ASSERT_TRUE(releases) << releases.error().text();
    // Asserted because the lines below index both releases.
    ASSERT_EQ(releases->size(), 2u);
    const GitHubRelease& two = (*releases)[0];
    EXPECT_EQ(two.tagName, "v2");
    EXPECT_TRUE(two.prerelease);
    EXPECT_FALSE(two.draft);
    EXPECT_EQ(two.htmlUrl, "https://github.com/o/r/releases/tag/v2");
    ASSERT_EQ(two.assets.size(), 1u);
    // Compares the whole asset at once, so a mix-up of the API address and the browser address
    // would show.
    EXPECT_EQ(two.assets[0], (GitHubAsset{7, "r-v2.zip", 1234, "https://api.github.com/x/7",
                                          "https://github.com/o/r/releases/download/v2/r-v2.zip",
                                          "application/zip"}));
    EXPECT_TRUE((*releases)[1].draft);
    EXPECT_EQ((*releases)[1].publishedAt, "");
}

// A bad element is skipped, but a bad outer value refuses the whole answer. The second case has
// the shape of GitHub's own error answer, which is valid JSON and must not pass for an empty list.
TEST(GitHubReleases, RefusesWhatIsNotAList) {
    struct Case {
        const char* name;
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "<html>", "the releases list is not JSON"},
        {"an object", R"({"message":"Not Found"})", "the releases list is not a JSON array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto releases = readGitHubReleases(c.body);
        ASSERT_FALSE(releases);
        EXPECT_EQ(releases.error().text(), c.error);
    }
}

TEST(GitHubReleases, CandidatesSkipDraftsAndPrereleasesUnlessTaken) {
    // The two flags are draft, then prerelease. The older release stands before the newer one on
    // purpose, so keeping the input order would fail.
    const std::vector<GitHubRelease> releases = {
        {"draft", "", true, false, "", "", {}},
        {"beta", "", false, true, "2024-03-01T00:00:00Z", "", {}},
        {"old", "", false, false, "2024-01-01T00:00:00Z", "", {}},
        {"new", "", false, false, "2024-02-01T00:00:00Z", "", {}},
    };
    // The candidates are pointers to releases, so the vector they were chosen from must stay alive
    // and unchanged while they are used.
    const auto tags = [](const std::vector<const GitHubRelease*>& list) {
        std::vector<std::string> out;
        for (const GitHubRelease* r : list) out.push_back(r->tagName);
        return out;
    };
    // Newest first by publication date: February's "new" comes before January's "old".
    EXPECT_EQ(tags(candidateReleases(releases, Prereleases::Skip)),
              (std::vector<std::string>{"new", "old"}));
    // Taking prereleases adds "beta", which leads as the one from March. The draft stays out in
    // both modes.
    EXPECT_EQ(tags(candidateReleases(releases, Prereleases::Take)),
              (std::vector<std::string>{"beta", "new", "old"}));
}

TEST(ReleaseManifest, NamesTheFirstClassicEraFileWithLibraries) {
    struct Case {
        const char* name;
        const char* json;
        // nullopt means the manifest was read but names no suitable file, which is a result and
        // not an error.
        std::optional<std::string> file;
    };
    // An entry fits when it is not nolib and any of its metadata is for Classic Era, either by the
    // flavour "classic" or by an interface of the form 11xxx. Thus 11404 fits under the name
    // "vanilla", while 110000 does not, though it too begins with 11. A nolib entry is passed over
    // even when nothing else is left.
    const Case cases[] = {
        {"classic flavour",
         R"({"releases":[{"filename":"A-mainline.zip","nolib":false,"metadata":[{"flavor":"mainline","interface":110000}]},
                         {"filename":"A-classic.zip","nolib":false,"metadata":[{"flavor":"classic","interface":11502}]}]})",
         "A-classic.zip"},
        {"interface 11xxx under another flavour name",
         R"({"releases":[{"filename":"A-vanilla.zip","nolib":false,"metadata":[{"flavor":"vanilla","interface":11404}]}]})",
         "A-vanilla.zip"},
        {"nolib entry passed over",
         R"({"releases":[{"filename":"A-nolib.zip","nolib":true,"metadata":[{"flavor":"classic","interface":11502}]},
                         {"filename":"A.zip","nolib":false,"metadata":[{"flavor":"classic","interface":11502}]}]})",
         "A.zip"},
        {"one archive for several clients",
         R"({"releases":[{"filename":"A.zip","nolib":false,"metadata":[{"flavor":"mainline","interface":110000},{"flavor":"classic","interface":11502}]}]})",
         "A.zip"},
        {"mainline only",
         R"({"releases":[{"filename":"A.zip","nolib":false,"metadata":[{"flavor":"mainline","interface":110000}]}]})",
         std::nullopt},
        {"wrath is not Classic Era",
         R"({"releases":[{"filename":"A.zip","nolib":false,"metadata":[{"flavor":"wrath","interface":30403}]}]})",
         std::nullopt},
        {"only a nolib classic file",
         R"({"releases":[{"filename":"A.zip","nolib":true,"metadata":[{"flavor":"classic","interface":11502}]}]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = classicFileOfManifest(c.json);
        ASSERT_TRUE(file) << file.error().text();
        // Two layers are opened here: the outer one holds the value or an error, the inner one is
        // the optional file name.
        EXPECT_EQ(*file, c.file);
    }
}

// These are errors, in contrast to a readable manifest without a fitting file, so a caller can
// tell a broken manifest from one that just has nothing for Classic Era.
TEST(ReleaseManifest, RefusesAManifestThatDoesNotRead) {
    struct Case {
        const char* name;
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "releases: [", "release.json is not JSON"},
        {"no releases list", R"({"files":[]})", "release.json has no \"releases\" list"},
        {"releases not a list", R"({"releases":{}})", "release.json has no \"releases\" list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = classicFileOfManifest(c.json);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().text(), c.error);
    }
}

TEST(AssetWithoutManifest, TakesAClassicNameElseTheOnlyZip) {
    // Builds a release with nothing but asset names filled in, so the choice can rest on the names
    // alone.
    const auto release = [](std::vector<std::string> names) {
        GitHubRelease out;
        for (auto& name : names) out.assets.push_back({0, name, 0, "", "", ""});
        return out;
    };
    struct Case {
        const char* name;
        GitHubRelease release;
        std::string asset;  // empty: refused
        // True when the archive was taken only for being the single .zip. Its name then says
        // nothing about the client, so the choice asks for a look at its toc.
        bool needsToc;
        std::string error;
    };
    // The name is matched without regard to letter case, as "A-1.0-Classic.zip" shows. Only .zip
    // assets count: the .tar.gz beside "A-1.0.zip" does not make the choice ambiguous, and alone
    // it leaves nothing to take. With two zips and no classic name there is no guess, just an
    // error giving their number.
    const Case cases[] = {
        {"classic name among others", release({"A-1.0.zip", "A-1.0-Classic.zip", "notes.txt"}),
         "A-1.0-Classic.zip", false, ""},
        {"the only zip", release({"A-1.0.zip", "A-1.0.tar.gz"}), "A-1.0.zip", true, ""},
        {"no zip", release({"A.tar.gz"}), "", false, "the release has no .zip asset"},
        {"two zips, neither classic", release({"A-bcc.zip", "A-wrath.zip"}), "", false,
         "the release has 2 .zip assets and neither release.json nor a -classic.zip name tells "
         "which is for Classic Era"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = chooseAssetWithoutManifest(c.release);
        // In a refused case needsToc is a filler and is not checked.
        if (c.asset.empty()) {
            ASSERT_FALSE(choice);
            EXPECT_EQ(choice.error().text(), c.error);
            continue;
        }
        ASSERT_TRUE(choice) << choice.error().text();
        // The asset is reached through a pointer, so the release in the case table has to outlive
        // the choice.
        EXPECT_EQ(choice->asset->name, c.asset);
        EXPECT_EQ(choice->needsClassicToc, c.needsToc);
    }
}

TEST(RepositoryOfPage, ReadsOwnerAndRepository) {
    struct Case {
        const char* url;
        const char* repo;
    };
    // An empty result stands for an address that names no repository: another host, or an owner
    // with nothing after the slash. Whatever follows the repository, such as /releases/tag/v1, is
    // dropped.
    const Case cases[] = {
        {"https://github.com/New/Name/releases/tag/v1", "New/Name"},
        {"https://github.com/New/Name", "New/Name"},
        {"https://github.com/New/", ""},
        {"https://example.com/a/b/releases", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(repositoryOfPage(c.url), c.repo);
    }
}

// The list may write a number bare or as a string, so the two entries use opposite forms for the
// same fields. The entry without a UID is left out, as nothing could find it again.
TEST(WowInterfaceFileList, ReadsNumbersWrittenEitherWay) {
    const auto files = readWowInterfaceFileList(R"([
      {"UID":"5108","UICATID":"24","UIVersion":"1.2","UIDate":1714550400000,"UIName":"Bars",
       "UIAuthorName":"Someone","UIFileInfoURL":"https://www.wowinterface.com/downloads/info5108",
       "UICompatibility":[{"version":"1.15.2","name":"Classic"},{"version":"10.2.7","name":"Retail"}],
       "UIDir":["Bars","Bars_Options"]},
      {"UID":77,"UICATID":3,"UIVersion":2,"UIDate":"1714550400000","UICompatibility":null},
      {"UIName":"no uid"}])");
    ASSERT_TRUE(files) << files.error().text();
    ASSERT_EQ(files->size(), 2u);
    const WowInterfaceFile& bars = (*files)[0];
    EXPECT_EQ(bars.uid, "5108");
    EXPECT_EQ(bars.categoryId, 24);
    // Milliseconds since the epoch, a value far beyond 32 bits.
    EXPECT_EQ(bars.dateMs, 1714550400000);
    EXPECT_EQ(bars.gameVersions, (std::vector<std::string>{"1.15.2", "10.2.7"}));
    EXPECT_EQ(bars.folders, (std::vector<std::string>{"Bars", "Bars_Options"}));
    // One fitting version is enough: "1.15.2" decides although "10.2.7" is in the list too.
    EXPECT_TRUE(bars.forClassicEra());
    const WowInterfaceFile& other = (*files)[1];
    EXPECT_EQ(other.uid, "77");
    EXPECT_EQ(other.categoryId, 3);
    EXPECT_EQ(other.version, "2");
    EXPECT_EQ(other.dateMs, 1714550400000);
    // Its compatibility is null, which reads as no versions, and no versions means not for Classic
    // Era.
    EXPECT_FALSE(other.forClassicEra());
    // Compares addresses: the lookup returns a pointer into the given list, not a copy, so the
    // list must outlive it. No match gives a null pointer.
    EXPECT_EQ(findWowInterfaceFile(*files, "77"), &other);
    EXPECT_EQ(findWowInterfaceFile(*files, "78"), nullptr);
}

TEST(WowInterfaceFileList, ClassicEraIsAOneDotVersion) {
    struct Case {
        const char* version;
        bool classic;
    };
    // The "1" must be the whole first part, so 10.2.7 and 11.0.2 fail despite their first digit,
    // and something must follow the dot, so "1." fails too.
    const Case cases[] = {{"1.15.2", true},  {"1.13.7", true}, {"10.2.7", false},
                          {"11.0.2", false}, {"3.4.3", false}, {"1.", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        WowInterfaceFile file;
        file.gameVersions = {c.version};
        EXPECT_EQ(file.forClassicEra(), c.classic);
    }
}

TEST(WowInterfaceDetails, ReadsTheFileAndItsPendingMark) {
    struct Case {
        const char* name;
        const char* json;
        // Set for an answer that should read, and nullopt for one that should be refused. Only
        // then is `error` compared.
        std::optional<WowInterfaceDetails> details;
        const char* error;
    };
    // The checksum and file name may be missing and then read as empty, but without a download
    // address the details are refused. An answer about another file is refused as well, even if it
    // is otherwise complete, so a caller cannot take file 9 for 5108. UIPending "1" does not
    // refuse the file; it only sets the mark.
    const Case cases[] = {
        {"approved",
         R"([{"UID":"5108","UIMD5":"0123abcd","UIFileName":"Bars-1.2.zip","UIDownload":"https://cdn/x.zip","UIPending":"0"}])",
         WowInterfaceDetails{"5108", "0123abcd", "Bars-1.2.zip", "https://cdn/x.zip", false}, ""},
        {"pending", R"([{"UID":5108,"UIDownload":"https://cdn/x.zip","UIPending":"1"}])",
         WowInterfaceDetails{"5108", "", "", "https://cdn/x.zip", true}, ""},
        {"another file", R"([{"UID":"9","UIDownload":"https://cdn/x.zip"}])", std::nullopt,
         "WoWInterface's file details are for file \"9\", not 5108"},
        {"empty list", "[]", std::nullopt, "WoWInterface's file details hold no file"},
        {"no download", R"([{"UID":"5108"}])", std::nullopt,
         "WoWInterface's file details give no download address"},
        {"not JSON", "{", std::nullopt, "WoWInterface's file details is not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto details = readWowInterfaceDetails(c.json, "5108");
        if (c.details) {
            ASSERT_TRUE(details) << details.error().text();
            EXPECT_EQ(*details, *c.details);
        } else {
            ASSERT_FALSE(details);
            EXPECT_EQ(details.error().text(), c.error);
        }
    }
}

// The id may be a number or a string, and patch may be a list or a single string. Both entries end
// up in the same form, and the one without a slug is dropped because lookups go by slug.
TEST(TukuiAddons, ReadsEntriesAndTheirPatches) {
    const auto addons = readTukuiAddons(R"([
      {"id":2,"slug":"elvui","name":"ElvUI","author":"Elv","url":"https://api/elvui-13.0.zip",
       "version":"13.0","patch":["10.2.7","1.15.2"],"last_update":"2024-05-01","web_url":"https://tukui.org/elvui",
       "small_desc":"A UI","directories":["ElvUI","ElvUI_Options"]},
      {"id":"3","slug":"tukui","version":"20.4","patch":"10.2.7"},
      {"name":"no slug"}])");
    ASSERT_TRUE(addons) << addons.error().text();
    ASSERT_EQ(addons->size(), 2u);
    const TukuiAddon& elv = (*addons)[0];
    EXPECT_EQ(elv.downloadUrl, "https://api/elvui-13.0.zip");
    EXPECT_EQ(elv.pageUrl, "https://tukui.org/elvui");
    EXPECT_EQ(elv.folders, (std::vector<std::string>{"ElvUI", "ElvUI_Options"}));
    EXPECT_TRUE(elv.forClassicEra());
    EXPECT_EQ((*addons)[1].id, 3);
    // The single string "10.2.7" becomes a list of one, so the Classic Era check has just one
    // shape to handle.
    EXPECT_EQ((*addons)[1].patches, (std::vector<std::string>{"10.2.7"}));
    EXPECT_FALSE((*addons)[1].forClassicEra());
    // As with the WoWInterface lookup, the result points into the list, and null means not found.
    EXPECT_EQ(findTukuiAddon(*addons, "tukui"), &(*addons)[1]);
    EXPECT_EQ(findTukuiAddon(*addons, "none"), nullptr);
    // An object in place of the list is an error, not a list without add-ons.
    const auto broken = readTukuiAddons(R"({"error":"x"})");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text(), "Tukui's add-on list is not a JSON array");
}

TEST(ClassicToc, TellsAnInterfaceOfTheClassicEraClient) {
    struct Case {
        const char* name;
        const char* toc;
        bool classic;
    };
    // The field needs two number signs and the exact name Interface, in any letter case and with
    // blanks around it. So "# Interface" is a comment, and X-Interface does not count even with
    // 11502 as its value. One fitting number in a comma list is enough. A leading byte order mark
    // must not hide the field when it is on the first line.
    const Case cases[] = {
        {"classic era", "## Title: A\n## Interface: 11502\n", true},
        {"one of a list", "## Interface: 110000, 11502, 40400\r\n", true},
        {"mainline only", "## Interface: 110000\n", false},
        {"wrath", "## Interface: 30403\n", false},
        {"letter case and blanks", "##interface :  11404 \n", true},
        {"byte order mark", "\xEF\xBB\xBF## Interface: 11502", true},
        {"a comment is not the field", "# Interface: 11502\n", false},
        {"another field", "## X-Interface: 11502\n## Interface: 100207\n", false},
        {"no interface", "## Title: A\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is a plain bool, so a toc without an Interface line is simply not for Classic
        // Era and raises no error.
        EXPECT_EQ(tocDeclaresClassicEra(c.toc), c.classic);
    }
}

}  // namespace
}  // namespace veltro::catalogue::sources
