// The update, install and deletion transactions against the local catalogue service on a
// loopback port, in real temporary game folders.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "addons/addon_removal.h"
#include "addons/check_list.h"
#include "addons/install_transaction.h"
#include "addons/update_transaction.h"
#include "served_catalogue.h"
#include "temp_dir.h"
#include "util/toc_reader.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

constexpr const char* kUser = "Ann Lee";
constexpr const char* kPassword = "secret";

// A stored (uncompressed) archive of Foo-Bar whose second entry's bytes no longer match its
// CRC-32: the extraction writes the first entry and then fails.
std::string brokenArchive(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    const std::string toc = "## Title: Foo Bar\n";
    const std::string lua = "print('intact content')\n";
    for (const auto& [name, content] :
         {std::pair{"Foo-Bar/Foo-Bar.toc", &toc}, std::pair{"Foo-Bar/core.lua", &lua}}) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only when the
        // archive is closed, so the strings must live until then, which is why the loop carries
        // pointers to them and not copies.
        zip_source_t* source = zip_source_buffer(archive, content->data(), content->size(), 0);
        const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_RAW);
        if (index < 0) throw std::runtime_error(zip_strerror(archive));
        // Stored without compression so that the text can be found in the finished archive as it
        // is.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    std::string bytes = readFile(path);
    const auto at = bytes.find("intact");
    if (at == std::string::npos) throw std::runtime_error("content not stored as it is");
    // One letter changes and the length does not, so the archive's offsets and sizes still hold
    // and only the checksum is wrong. The archive opens as usual and fails when this entry is
    // read.
    bytes[at] = 'I';
    return bytes;
}

// A stored archive of these entries (name, content); with `breakLast` the last entry's
// bytes no longer match its CRC-32, so the extraction writes the others and then fails.
std::string archiveOf(const fs::path& path,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      bool breakLast = false) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : entries) {
        // The buffers belong to the caller's entries, which must stay unchanged until zip_close
        // has read them.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) throw std::runtime_error(zip_strerror(archive));
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    std::string bytes = readFile(path);
    if (breakLast) {
        // Searched from the end so that an earlier entry with the same text is not the one hit.
        // With `breakLast` there must be at least one entry, and the last must not be empty.
        const auto at = bytes.rfind(entries.back().second);
        if (at == std::string::npos) throw std::runtime_error("content not stored as it is");
        // Flips one bit of the first byte, for example '#' (0x23) to 0x03, and leaves the length
        // alone.
        bytes[at] ^= 0x20;
    }
    return bytes;
}

// Every name in the folder, hidden ones (journals) included.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // A missing folder throws here, so a test that gets an empty list also knows that the folder
    // exists.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two separate temporary folders: one holds what the catalogue serves, the other the game and the
// downloads. The tests start with version 1 of Foo-Bar installed while the catalogue offers
// version 3, and with Baz offered but not installed.
class Transactions : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path data = m_data.path();
        writeFile(data / "categories.json", R"([{"id": 1, "name": "界面", "parent": 0}])");
        writeFile(data / "addons.json",
                  R"([{"id": 1, "topicId": 501, "name": "Foo-Bar", "version": 3, "categories": [1]},
                      {"id": 2, "topicId": 502, "name": "Baz", "version": 5, "categories": [1]}])");
        writeFile(data / "advertisements.json", "{}");
        writeFile(data / "update.json", R"({"versionCode": 1, "webUrl": "{base}release"})");
        writeFile(data / "users.json", "[]");
        // This file has no Ferrule-Version line, so a stamp of 3 found after an update can only
        // have been written by the transaction and not come out of the archive.
        writeFile(data / "addons/Foo-Bar/Foo-Bar.toc", "## Title: Foo Bar\n## Version: 3\n");
        writeFile(data / "addons/Foo-Bar/core.lua", "print('new')\n");
        writeFile(data / "addons/Baz/Baz.toc", "## Title: Baz\n");
        writeFile(data / "addons/Baz/Baz.lua", "print('baz')\n");
        openCatalogue();

        writeFile(addonsDir() / "Foo-Bar/Foo-Bar.toc",
                  "## Title: Foo Bar\n## Version: 1\n## Ferrule-Version: 1\n");
        // Only the installed copy has old.lua and only the served one has core.lua, so a listing
        // of the folder tells which version is in place, or whether the two were mixed.
        writeFile(addonsDir() / "Foo-Bar/old.lua", "print('old')\n");
    }

    void openCatalogue() {
        // The service comes first, because the client is built from the address it answers on.
        m_catalogue = std::make_unique<test::ServedCatalogue>(m_data.path());
        m_catalogue->addUser(kUser, kPassword);
        m_client = CatalogueClient(m_catalogue->url());
    }

    fs::path addonsDir() const { return m_game / "Interface/AddOns"; }
    fs::path downloads() const { return m_tmp.path() / "veltro-download"; }

    std::string login() const {
        auto reply = m_client.postLogin(kUser, kPassword);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that gives one back.
        EXPECT_FALSE(reply.failed());
        return reply.envelope.Data;
    }

    // The catalogue's location of an archive, as the update check answers it.
    std::string locationOf(const std::string& name) const {
        TocInfo installed;
        installed.Name = name;
        // Asks with nothing but the name, and needs no login. The answer is keyed by
        // addonKey(name), not by the name itself. When the entry is missing, the expectation
        // fails; when there is no map at all, an empty location is returned so that the test goes
        // on to its own checks.
        auto map = getCheckListByNames(m_client, std::vector{installed});
        EXPECT_TRUE(map && *map && (*map)->contains(addonKey(name)));
        return map && *map ? (*map)->at(addonKey(name)).Path : std::string();
    }

    UpdateTarget fooBarUpdate() const {
        return {(addonsDir() / "Foo-Bar").string(), "Foo-Bar", 3, locationOf("Foo-Bar")};
    }

    std::int64_t stampOf(const std::string& name) const {
        auto info = GetTocInfo((addonsDir() / name / (name + ".toc")).string(), Stamp::No, 0);
        // -1 stands for a .toc file that could not be read, so a missing file is not mistaken for
        // a stamp the tests expect.
        return info ? info->Ferrule_Version : -1;
    }

    // The order of declaration matters: `m_game` takes its path from `m_tmp`. Destruction runs the
    // other way, so the client and the service go before the folders they work with.
    test::TempDir m_data;
    test::TempDir m_tmp;
    fs::path m_game = m_tmp.path() / "game";
    std::unique_ptr<test::ServedCatalogue> m_catalogue;
    CatalogueClient m_client;
};

TEST_F(Transactions, AnUpdateReplacesTheFolderAndStampsTheVersion) {
    std::atomic<int> reports = 0;
    auto updated =
        updateAddon(m_client, login(), fooBarUpdate(), addonsDir().string(), downloads().string(),
                    [&](std::int64_t, std::int64_t) { ++reports; });
    ASSERT_TRUE(updated) << updated.error().error.text();
    EXPECT_EQ(updated->Ferrule_Version, 3);
    EXPECT_EQ(updated->Name, "Foo-Bar");
    EXPECT_EQ(stampOf("Foo-Bar"), 3);
    EXPECT_EQ(namesIn(addonsDir()), std::vector<std::string>{"Foo-Bar"});
    // old.lua is gone, so the folder was replaced and not written over.
    EXPECT_EQ(namesIn(addonsDir() / "Foo-Bar"),
              (std::vector<std::string>{"Foo-Bar.toc", "core.lua"}));
    // Checks only that progress was reported at all, as the number of reports is not fixed here.
    EXPECT_GT(reports.load(), 0);
    EXPECT_TRUE(namesIn(downloads()).empty());  // the archive is gone
}

TEST_F(Transactions, AFailedUpdateKeepsTheOldVersion) {
    struct Case {
        const char* name;
        void (*prepare)(test::ServedCatalogue& catalogue, const fs::path& tmp);
        bool loggedIn;
        UpdateStep step;
    };
    // The rows fail ever later: at the signed link, in the download and in the extraction. The
    // first needs no fault in the service, since the bad token is enough. Two ways of failing, an
    // error status and a body cut short, must end in the same step.
    const Case cases[] = {
        {"the link is refused without a valid token",
         [](test::ServedCatalogue&, const fs::path&) {}, false, UpdateStep::SignedLink},
        {"the download is answered 500",
         [](test::ServedCatalogue& catalogue, const fs::path&) {
             catalogue::Fault fault;
             fault.status = 500;
             catalogue.faults().set("files", fault);
         },
         true, UpdateStep::Download},
        {"the download is cut short",
         [](test::ServedCatalogue& catalogue, const fs::path&) {
             catalogue::Fault fault;
             fault.cutShort = true;
             catalogue.faults().set("files", fault);
         },
         true, UpdateStep::Download},
        {"the archive breaks in its second entry",
         [](test::ServedCatalogue& catalogue, const fs::path& tmp) {
             catalogue.serveArchive("Foo-Bar", brokenArchive(tmp / "broken.zip"));
         },
         true, UpdateStep::Extraction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one catalogue, so the faults and archives of the row before are taken
        // back first. The game folder is not set up again: each row must leave it as it found it,
        // and the next one relies on that.
        m_catalogue->faults().clear();
        m_catalogue->restoreArchives();
        c.prepare(*m_catalogue, m_tmp.path());
        const std::string token = c.loggedIn ? login() : "not-a-token";
        auto updated = updateAddon(m_client, token, fooBarUpdate(), addonsDir().string(),
                                   downloads().string(), {});
        ASSERT_FALSE(updated);
        EXPECT_EQ(updated.error().step, c.step) << updated.error().error.text();
        // The listing includes hidden names, so a journal or a folder set aside and left behind
        // would show up here as well.
        EXPECT_EQ(namesIn(addonsDir()), std::vector<std::string>{"Foo-Bar"});
        EXPECT_EQ(namesIn(addonsDir() / "Foo-Bar"),
                  (std::vector<std::string>{"Foo-Bar.toc", "old.lua"}));
        EXPECT_EQ(stampOf("Foo-Bar"), 1);
    }
}

TEST_F(Transactions, AnUpdateRefusesANameThatIsNoFolderBeforeAskingForALink) {
    UpdateTarget target = fooBarUpdate();
    target.name = "../Foo-Bar";
    auto updated =
        updateAddon(m_client, "", target, addonsDir().string(), downloads().string(), {});
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().step, UpdateStep::AddonName);
}

TEST_F(Transactions, AnInstallMakesTheAddOnsFolderAndStampsTheVersion) {
    // The install has to make the AddOns folder itself. The std::nullopt below says that there is
    // no installed copy to replace.
    fs::remove_all(addonsDir());
    auto installed = installAddon(m_client, login(), {"Baz", 5, locationOf("Baz")},
                                  addonsDir().string(), std::nullopt, downloads().string(), {});
    ASSERT_TRUE(installed) << installed.error().error.text();
    EXPECT_EQ(namesIn(addonsDir()), std::vector<std::string>{"Baz"});
    EXPECT_EQ(namesIn(addonsDir() / "Baz"), (std::vector<std::string>{"Baz.lua", "Baz.toc"}));
    EXPECT_EQ(stampOf("Baz"), 5);
    EXPECT_TRUE(namesIn(downloads()).empty());
}

TEST_F(Transactions, AFailedInstallLeavesNothingOfItsArchive) {
    m_catalogue->serveArchive("Baz", brokenArchive(m_tmp / "broken.zip"));
    fs::remove_all(addonsDir());
    auto installed = installAddon(m_client, login(), {"Baz", 5, locationOf("Baz")},
                                  addonsDir().string(), std::nullopt, downloads().string(), {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().step, InstallStep::Extraction);
    // The first entry had been written before the second one failed, so an empty folder shows that
    // it was taken back. The AddOns folder itself remains, or the listing would throw.
    EXPECT_TRUE(namesIn(addonsDir()).empty());
}

// Today's releases: flavour files instead of NAME.toc, and a companion folder beside the
// add-on's own. The installed copy's companion holds a file the new release dropped.
class MultiFolderRelease : public Transactions {
  protected:
    void SetUp() override {
        // The base set-up comes first, as it starts the catalogue and installs the Foo-Bar folder
        // that these files are placed beside.
        Transactions::SetUp();
        writeFile(addonsDir() / "Foo-Bar_Options/Foo-Bar_Options.toc",
                  "## Title: Options\n## Dependencies: Foo-Bar\n");
        writeFile(addonsDir() / "Foo-Bar_Options/Dropped.lua", "old");
        // Belongs to no release. It shows that replacing several folders does not touch a
        // neighbour.
        writeFile(addonsDir() / "Other/Other.toc", "## Title: Other\n");
    }
    // There is no Foo-Bar.toc here, so the stamp has to go into a flavour file. The Vanilla one
    // starts with a UTF-8 byte order mark and has a second colon in its title: the first must
    // survive the stamping and the second must not cut the title short.
    std::vector<std::pair<std::string, std::string>> release() const {
        return {
            {"Foo-Bar/Foo-Bar_Mainline.toc", "## Title: Foo Bar retail\n"},
            {"Foo-Bar/Foo-Bar_Vanilla.toc", "\xEF\xBB\xBF## Title: Foo Bar: Classic\n"},
            {"Foo-Bar/core.lua", "print('new')\n"},
            {"Foo-Bar_Options/Foo-Bar_Options.toc",
             "## Title: Options\n## Dependencies: Foo-Bar\n"},
            {"Foo-Bar_Options/Options.lua", "print('options')\n"},
        };
    }
    void expectOldVersion() {
        EXPECT_EQ(namesIn(addonsDir()),
                  (std::vector<std::string>{"Foo-Bar", "Foo-Bar_Options", "Other"}));
        EXPECT_EQ(namesIn(addonsDir() / "Foo-Bar"),
                  (std::vector<std::string>{"Foo-Bar.toc", "old.lua"}));
        EXPECT_EQ(namesIn(addonsDir() / "Foo-Bar_Options"),
                  (std::vector<std::string>{"Dropped.lua", "Foo-Bar_Options.toc"}));
        EXPECT_EQ(stampOf("Foo-Bar"), 1);
    }
    void expectNewVersion() {
        EXPECT_EQ(namesIn(addonsDir()),
                  (std::vector<std::string>{"Foo-Bar", "Foo-Bar_Options", "Other"}));
        EXPECT_EQ(
            namesIn(addonsDir() / "Foo-Bar"),
            (std::vector<std::string>{"Foo-Bar_Mainline.toc", "Foo-Bar_Vanilla.toc", "core.lua"}));
        EXPECT_EQ(namesIn(addonsDir() / "Foo-Bar_Options"),
                  (std::vector<std::string>{"Foo-Bar_Options.toc", "Options.lua"}));
        // The stamp is added at the end, after an empty line, and the bytes before it stay as they
        // were, mark included. The Mainline file, checked next, gets no stamp, because it is not
        // the one the Classic Era client loads.
        EXPECT_EQ(readFile(addonsDir() / "Foo-Bar/Foo-Bar_Vanilla.toc"),
                  "\xEF\xBB\xBF## Title: Foo Bar: Classic\n\n## Ferrule-Version: 3\n");
        EXPECT_EQ(readFile(addonsDir() / "Foo-Bar/Foo-Bar_Mainline.toc"),
                  "## Title: Foo Bar retail\n");
        EXPECT_EQ(namesIn(addonsDir() / "Other"), std::vector<std::string>{"Other.toc"});
    }
};

TEST_F(MultiFolderRelease, AnUpdateReplacesEveryFolderAndStampsTheClassicFile) {
    m_catalogue->serveArchive("Foo-Bar", archiveOf(m_tmp / "release.zip", release()));
    auto updated = updateAddon(m_client, login(), fooBarUpdate(), addonsDir().string(),
                               downloads().string(), {});
    ASSERT_TRUE(updated) << updated.error().error.text();
    expectNewVersion();
    EXPECT_EQ(updated->Title, "foo bar: classic");  // the stamped file's record
    EXPECT_EQ(updated->Ferrule_Version, 3);
}

TEST_F(MultiFolderRelease, AFailedUpdateBringsEveryFolderBack) {
    auto entries = release();
    std::swap(entries.front(), entries.back());  // the companion is written before the failure
    // After the swap the last entry is the Mainline file, whose bytes are broken, while
    // Options.lua comes first. So the failure strikes when both folders have already been written
    // to, and both must be brought back.
    m_catalogue->serveArchive("Foo-Bar", archiveOf(m_tmp / "release.zip", entries, true));
    auto updated = updateAddon(m_client, login(), fooBarUpdate(), addonsDir().string(),
                               downloads().string(), {});
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().step, UpdateStep::Extraction);
    expectOldVersion();
    // The name alone would not show that the file came back with its old content.
    EXPECT_EQ(readFile(addonsDir() / "Foo-Bar_Options/Dropped.lua"), "old");
}

TEST_F(MultiFolderRelease, AReleaseForRetailOnlyCannotBeStamped) {
    // This archive is whole, so the update gets through the download and the extraction and fails
    // only when the version is to be written.
    m_catalogue->serveArchive(
        "Foo-Bar", archiveOf(m_tmp / "release.zip",
                             {{"Foo-Bar/Foo-Bar_Mainline.toc", "## Title: Foo Bar retail\n"}}));
    auto updated = updateAddon(m_client, login(), fooBarUpdate(), addonsDir().string(),
                               downloads().string(), {});
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().step, UpdateStep::Stamp);
    EXPECT_EQ(updated.error().error.text(), "stamp " + (addonsDir() / "Foo-Bar").string() +
                                                ": no .toc file that the Classic Era client loads");
}

TEST_F(MultiFolderRelease, AnInstallOverTheInstalledCopyReplacesEveryFolder) {
    m_catalogue->serveArchive("Foo-Bar", archiveOf(m_tmp / "release.zip", release()));
    // Here the path of the installed copy is passed, so the install replaces it as an update does.
    // The companion folder goes with it although only Foo-Bar is named, which removes both old.lua
    // and Dropped.lua.
    auto installed =
        installAddon(m_client, login(), {"Foo-Bar", 3, locationOf("Foo-Bar")}, addonsDir().string(),
                     (addonsDir() / "Foo-Bar").string(), downloads().string(), {});
    ASSERT_TRUE(installed) << installed.error().error.text();
    expectNewVersion();
}

TEST_F(MultiFolderRelease, AnInstallBesideFoldersItDoesNotReplaceKeepsTheirFiles) {
    m_catalogue->serveArchive("Foo-Bar", archiveOf(m_tmp / "release.zip", release()));
    // With std::nullopt nothing is replaced: the release is written into the folders that are
    // already there. The listings below are therefore the old and the new files together.
    auto installed = installAddon(m_client, login(), {"Foo-Bar", 3, locationOf("Foo-Bar")},
                                  addonsDir().string(), std::nullopt, downloads().string(), {});
    ASSERT_TRUE(installed) << installed.error().error.text();
    EXPECT_EQ(namesIn(addonsDir() / "Foo-Bar_Options"),
              (std::vector<std::string>{"Dropped.lua", "Foo-Bar_Options.toc", "Options.lua"}));
    EXPECT_EQ(namesIn(addonsDir() / "Foo-Bar"),
              (std::vector<std::string>{"Foo-Bar.toc", "Foo-Bar_Mainline.toc",
                                        "Foo-Bar_Vanilla.toc", "core.lua", "old.lua"}));
    // The old Foo-Bar.toc is no flavour the Classic Era client prefers to Vanilla.
    EXPECT_EQ(readFile(addonsDir() / "Foo-Bar/Foo-Bar_Vanilla.toc"),
              "\xEF\xBB\xBF## Title: Foo Bar: Classic\n\n## Ferrule-Version: 3\n");
}

TEST(DeleteAddon, RemovesTheFolderAndWhenAgreedItsSettingsInEveryAccount) {
    struct Case {
        const char* name;
        bool answer;
        bool settingsStay;
    };
    // The answer decides about the settings alone. The add-on's folder goes in both rows, and
    // `settingsStay` is the opposite of `answer`.
    const Case cases[] = {
        {"settings removed too", true, false},
        {"settings kept", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const fs::path game = dir / "game";
        const fs::path addon = game / "Interface/AddOns/Foo";
        writeFile(addon / "Foo.toc", "## Title: Foo\n");
        const fs::path accounts = game / "WTF/Account";
        // FooBar.lua starts with the same letters but belongs to another add-on. It must be
        // neither offered nor removed, so the name has to match whole and not as a prefix.
        for (const char* file : {"A/SavedVariables/Foo.lua", "A/SavedVariables/Foo.lua.bak",
                                 "B/SavedVariables/Foo.lua", "A/SavedVariables/FooBar.lua"})
            writeFile(accounts / file, "x");
        int asked = 0;
        std::vector<std::string> offered;
        deleteAddon(addon.string(), game.string(), [&](const std::vector<std::string>& paths) {
            ++asked;
            offered = paths;
            return c.answer;
        });
        // The question is asked with exactly the paths that the answer removes.
        EXPECT_EQ(offered,
                  (std::vector<std::string>{(accounts / "A/SavedVariables/Foo.lua").string(),
                                            (accounts / "A/SavedVariables/Foo.lua.bak").string(),
                                            (accounts / "B/SavedVariables/Foo.lua").string()}));
        EXPECT_FALSE(fs::exists(addon));
        EXPECT_TRUE(fs::exists(game / "Interface/AddOns"));
        // One question covers the files of all accounts; it is not asked again for each file or
        // account.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(fs::exists(accounts / "A/SavedVariables/Foo.lua"), c.settingsStay);
        EXPECT_EQ(fs::exists(accounts / "A/SavedVariables/Foo.lua.bak"), c.settingsStay);
        EXPECT_EQ(fs::exists(accounts / "B/SavedVariables/Foo.lua"), c.settingsStay);
        EXPECT_TRUE(fs::exists(accounts / "A/SavedVariables/FooBar.lua"));
    }
}

TEST(DeleteAddon, DoesNotAskWithoutSettings) {
    const test::TempDir dir;
    const fs::path addon = dir / "game/Interface/AddOns/Foo";
    writeFile(addon / "Foo.toc", "## Title: Foo\n");
    int asked = 0;
    // There is no WTF folder at all here. The callback would agree to a removal, but it must not
    // be called, and the add-on's folder is removed without it.
    deleteAddon(addon.string(), (dir / "game").string(), [&](const std::vector<std::string>&) {
        ++asked;
        return true;
    });
    EXPECT_FALSE(fs::exists(addon));
    EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace veltro
