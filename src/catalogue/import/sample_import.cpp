/*
 * Reads a folder of JSON lists, add-on folders, covers and pages, and records it all in the store.
 * loadRecords and loadAddons first fill one Loaded value, putting archives and covers into Files
 * on the way. importSamples then writes that value to the store inside a single transaction. A bad
 * record or unreadable file therefore ends the import before any store record is written, though
 * bytes already put into Files are not removed here.
 */
#include "catalogue/import/sample_import.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/import/folder_archive.h"
#include "catalogue/site/site_paths.h"

namespace veltro::catalogue {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::expected<std::string, Error> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(Error::pathError("read", path.string(), "cannot open"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsing runs with exceptions off, so malformed text comes back as a discarded value and becomes
// an Error naming the file. Wrong types inside valid JSON show up later, in take().
std::expected<json, Error> readJson(const fs::path& path) {
    auto text = readWhole(path);
    if (!text) return std::unexpected(text.error());
    json value = json::parse(*text, nullptr, false);
    if (value.is_discarded()) {
        return std::unexpected(Error::pathError("read", path.string(), "not valid JSON"));
    }
    return value;
}

// A missing key or a null leaves the field at its default, so records may omit keys. A value of
// the wrong type makes get<T>() throw a json::exception, which importSamples catches.
template <typename T>
void take(const json& object, const char* key, T& field) {
    auto it = object.find(key);
    if (it != object.end() && !it->is_null()) field = it->get<T>();
}

// The name becomes one path component under addons/ and the top folder of the archive, so
// separators and the dot names are refused.
bool isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 5 is given because the set holds a NUL. Without it the view would end there and
    // '?' and '#' would be let through.
    return name.find_first_of(std::string_view("/\\\0?#", 5)) == std::string::npos;
}

// Everything read and every file stored before the one transaction that records them.
struct Loaded {
    std::vector<Category> categories;
    std::vector<Addon> addons;
    std::vector<Advert> adverts;
    std::optional<AppUpdate> update;
    std::vector<Account> accounts;
    std::vector<std::pair<std::string, std::string>> pages;
    // The same digest can appear more than once, for example when two add-ons name the same cover.
    std::vector<StoredFile> files;
};

// Turns each record of addons.json into an Addon whose archive is already in Files. The first
// failure ends the load, and add-ons handled before it stay in `out`, which the caller then drops.
std::expected<void, Error> loadAddons(const fs::path& folder, const Files& files, Loaded& out) {
    auto list = readJson(folder / "addons.json");
    if (!list) return std::unexpected(list.error());
    for (const auto& j : *list) {
        Addon a;
        std::string cover;
        take(j, "id", a.id);
        take(j, "topicId", a.topicId);
        take(j, "depand_id", a.depandId);
        take(j, "interfaceVersion", a.interfaceVersion);
        take(j, "author", a.author);
        take(j, "type", a.type);
        take(j, "version", a.version);
        take(j, "createTime", a.createTime);
        take(j, "name", a.name);
        take(j, "title", a.title);
        take(j, "brief", a.brief);
        take(j, "cover", cover);
        take(j, "pv", a.pv);
        take(j, "isNice", a.isNice);
        take(j, "categories", a.categories);
        take(j, "recommended", a.recommended);
        if (!isPlainName(a.name)) {
            return std::unexpected(
                Error::pathError("read", (folder / "addons.json").string(),
                                 "add-on name \"" + a.name + "\" is not a plain folder name"));
        }
        // A ready archive beside the folder is stored byte for byte: tests use it for
        // archives that no folder can produce (hostile names, bombs, bad checksums).
        const fs::path ready = folder / "addons" / (a.name + ".zip");
        std::error_code ec;
        // A placeholder, since the type needs a value here. Both branches below replace it or
        // return.
        std::expected<Files::Stored, Error> stored = std::unexpected(Error(""));
        if (fs::is_regular_file(ready, ec)) {
            stored = files.putFile(ready);
        } else {
            // createTime is in milliseconds and the archive wants seconds: 1700000000000 becomes
            // 1700000000. Stamping with the record's own time instead of the files' times keeps
            // the digest the same from one import to the next while the content is unchanged.
            auto bytes = zipFolder(folder / "addons" / a.name, a.name, a.createTime / 1000);
            if (!bytes) return std::unexpected(bytes.error());
            stored = files.putBytes(*bytes);
        }
        if (!stored) return std::unexpected(stored.error());
        a.archiveSha256 = stored->sha256;
        out.files.push_back({stored->sha256, stored->size, "archive"});
        // The cover is optional twice over: a record may name none, and a named image that is not
        // there is passed over, leaving coverSha256 as it was.
        if (!cover.empty()) {
            const fs::path image = folder / "covers" / (cover + ".png");
            if (fs::is_regular_file(image, ec)) {
                auto coverFile = files.putFile(image);
                if (!coverFile) return std::unexpected(coverFile.error());
                a.coverSha256 = coverFile->sha256;
                out.files.push_back({coverFile->sha256, coverFile->size, "cover"});
            }
        }
        out.addons.push_back(std::move(a));
    }
    return {};
}

// Reads the remaining lists in turn and fills `out`. The five JSON files must all exist and parse,
// while site pages may be absent.
std::expected<void, Error> loadRecords(const fs::path& folder, const Files& files, Loaded& out) {
    auto categories = readJson(folder / "categories.json");
    if (!categories) return std::unexpected(categories.error());
    for (const auto& j : *categories) {
        Category c;
        take(j, "id", c.id);
        take(j, "turn", c.turn);
        take(j, "detail", c.detail);
        take(j, "name", c.name);
        take(j, "appName", c.appName);
        take(j, "parent", c.parent);
        out.categories.push_back(std::move(c));
    }
    // The result has the same type as this function's own, so a failure is passed on as it is.
    if (auto addons = loadAddons(folder, files, out); !addons) return addons;

    auto adverts = readJson(folder / "advertisements.json");
    if (!adverts) return std::unexpected(adverts.error());
    for (const auto& [slot, j] : adverts->items()) {
        Advert a;
        a.name = slot;  // the slot the client asks for; the record's own name is not used
        take(j, "id", a.id);
        take(j, "ad_type", a.adType);
        take(j, "is_online", a.isOnline);
        take(j, "code", a.code);
        take(j, "source", a.source);
        take(j, "create_at", a.createAt);
        out.adverts.push_back(std::move(a));
    }

    auto update = readJson(folder / "update.json");
    if (!update) return std::unexpected(update.error());
    AppUpdate u;
    take(*update, "versionCode", u.versionCode);
    take(*update, "comment", u.comment);
    take(*update, "downloadUrl", u.downloadUrl);
    take(*update, "versionName", u.versionName);
    take(*update, "webUrl", u.webUrl);
    take(*update, "createTime", u.createTime);
    take(*update, "forceUp", u.forceUp);
    // Set whenever update.json parses, even if it holds no known key; the fields then keep their
    // defaults.
    out.update = u;

    auto users = readJson(folder / "users.json");
    if (!users) return std::unexpected(users.error());
    for (const auto& j : *users) {
        Account a;
        take(j, "name", a.name);
        take(j, "salt", a.legacySalt);
        take(j, "digest", a.legacyDigest);
        take(j, "iterations", a.legacyIterations);
        out.accounts.push_back(std::move(a));
    }

    // The list of known pages decides what is read, so other files in pages/ are ignored. The page
    // is recorded under its site path, not its file name.
    for (const auto& page : sitePageFiles()) {
        std::error_code ec;
        const fs::path file = folder / "pages" / std::string(page.file);
        if (!fs::is_regular_file(file, ec)) continue;
        auto body = readWhole(file);
        if (!body) return std::unexpected(body.error());
        out.pages.emplace_back(std::string(page.path), std::move(*body));
    }
    return {};
}

}  // namespace

std::expected<ImportCounts, Error> importSamples(Store& store, const Files& files,
                                                 const fs::path& folder) {
    Loaded loaded;
    // Only the loading can throw json exceptions, from values of an unexpected type. The message
    // names the folder, since the file being read is not known here.
    try {
        if (auto read = loadRecords(folder, files, loaded); !read) {
            return std::unexpected(read.error());
        }
    } catch (const json::exception& e) {
        return std::unexpected(Error::pathError("read", folder.string(), e.what()));
    }
    // Each step returns the first error it meets, which ends the transaction callback with that
    // error. The files are recorded first, as add-ons refer to them by digest.
    auto done = store.inTransaction([&]() -> std::expected<void, Error> {
        for (const auto& f : loaded.files) {
            if (auto put = store.putFile(f); !put) return put;
        }
        for (const auto& c : loaded.categories) {
            if (auto put = store.putCategory(c); !put) return put;
        }
        for (const auto& a : loaded.addons) {
            if (auto put = store.saveAddon(a); !put) return std::unexpected(put.error());
        }
        for (const auto& a : loaded.adverts) {
            if (auto put = store.putAdvert(a); !put) return put;
        }
        if (loaded.update) {
            if (auto put = store.putAppUpdate(*loaded.update); !put) return put;
        }
        for (const auto& a : loaded.accounts) {
            // Two outcomes are told apart here: a failed lookup ends the import, while a
            // successful lookup that finds nothing leads to a new account.
            auto existing = store.accountByName(a.name);
            if (!existing) return std::unexpected(existing.error());
            if (*existing) continue;  // an account already here keeps its password
            if (auto put = store.addAccount(a); !put) return std::unexpected(put.error());
        }
        for (const auto& [path, body] : loaded.pages) {
            if (auto put = store.putSitePage(path, body); !put) return put;
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    // These count the records read from the folder, so an account skipped because it already
    // exists is included.
    return ImportCounts{
        static_cast<int>(loaded.categories.size()), static_cast<int>(loaded.addons.size()),
        static_cast<int>(loaded.adverts.size()), static_cast<int>(loaded.accounts.size()),
        static_cast<int>(loaded.pages.size())};
}

}  // namespace veltro::catalogue
