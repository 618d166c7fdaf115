/*
 * Loads the catalogue from a folder of JSON files plus optional cover images into one
 * CatalogueData. Each file goes through readWhole and readJson, then a converter per record type
 * copies the known keys with take. Read and syntax failures travel as Error values, while wrongly
 * typed values throw inside the JSON library and are turned into an Error by loadCatalogue. Any
 * such failure drops the whole result, so callers do not see half-loaded data.
 */
#include "catalogue_data.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace veltro::catalogue {
namespace {

using nlohmann::json;

std::expected<json, Error> readJson(const std::filesystem::path& path) {
    auto text = readWhole(path);
    if (!text) return std::unexpected(text.error());
    // The false switches off parse exceptions; bad input yields a discarded value instead, which
    // lets the error name the exact file.
    json value = json::parse(*text, nullptr, false);
    if (value.is_discarded()) {
        return std::unexpected(Error::pathError("read", path.string(), "not valid JSON"));
    }
    return value;
}

// Missing keys keep the record's default; a key of the wrong type is a data error worth
// stopping for, since the server would otherwise answer with quietly wrong records.
template <typename T>
void take(const json& object, const char* key, T& field) {
    // A null counts as missing. A wrong type makes get throw, which loadCatalogue catches.
    auto it = object.find(key);
    if (it != object.end() && !it->is_null()) field = it->get<T>();
}

Category categoryFrom(const json& j) {
    Category c;
    take(j, "id", c.id);
    take(j, "turn", c.turn);
    take(j, "detail", c.detail);
    take(j, "name", c.name);
    take(j, "appName", c.appName);
    take(j, "parent", c.parent);
    return c;
}

// The keys are the spellings used in the JSON and differ from some field names, as with depand_id.
// A key that does not match is not reported; the field just keeps its default.
Addon addonFrom(const json& j) {
    Addon a;
    take(j, "id", a.id);
    take(j, "topicId", a.topicId);
    take(j, "depand_id", a.depandId);
    take(j, "interfaceVersion", a.interfaceVersion);
    take(j, "author", a.author);
    take(j, "type", a.type);
    take(j, "version", a.version);
    take(j, "createTime", a.createTime);
    take(j, "name", a.name);
    take(j, "brief", a.brief);
    take(j, "cover", a.cover);
    take(j, "pv", a.pv);
    take(j, "isNice", a.isNice);
    take(j, "categories", a.categories);
    take(j, "recommended", a.recommended);
    return a;
}

Advertisement advertisementFrom(const json& j) {
    Advertisement a;
    take(j, "id", a.id);
    take(j, "ad_type", a.adType);
    take(j, "is_online", a.isOnline);
    take(j, "code", a.code);
    take(j, "name", a.name);
    take(j, "source", a.source);
    take(j, "create_at", a.createAt);
    return a;
}

AppUpdate updateFrom(const json& j) {
    AppUpdate u;
    take(j, "id", u.id);
    take(j, "versionCode", u.versionCode);
    take(j, "comment", u.comment);
    take(j, "downloadUrl", u.downloadUrl);
    take(j, "versionName", u.versionName);
    take(j, "webUrl", u.webUrl);
    take(j, "createTime", u.createTime);
    take(j, "forceUp", u.forceUp);
    return u;
}

User userFrom(const json& j) {
    User u;
    take(j, "name", u.name);
    take(j, "salt", u.salt);
    take(j, "digest", u.digest);
    take(j, "iterations", u.iterations);
    return u;
}

}  // namespace

// Uses the same four keys as userFrom, so a record written with this can be loaded again. Change
// both together.
json userJson(const User& user) {
    return {{"name", user.name},
            {"salt", user.salt},
            {"digest", user.digest},
            {"iterations", user.iterations}};
}

namespace {

// Names become file and URL path elements, so they must be one plain element.
bool isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        if (ch == '/' || ch == '\\' || ch == '\0' || ch == '?' || ch == '#') return false;
    }
    return true;
}

// Compares against ASCII ranges directly, so the answer does not depend on the locale.
bool isCoverStem(const std::string& stem) {
    if (stem.empty()) return false;
    for (char ch : stem) {
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                  (ch >= '0' && ch <= '9') || ch == '_';
        if (!ok) return false;
    }
    return true;
}

// Fills data as it goes and returns at the first failure, leaving the earlier records in place;
// the caller has to discard data then. The five files are all required, even when they hold no
// records.
std::expected<void, Error> loadRecords(const std::filesystem::path& folder, CatalogueData& data) {
    auto categories = readJson(folder / "categories.json");
    if (!categories) return std::unexpected(categories.error());
    for (const auto& j : *categories) data.categories.push_back(categoryFrom(j));

    auto addons = readJson(folder / "addons.json");
    if (!addons) return std::unexpected(addons.error());
    for (const auto& j : *addons) {
        Addon addon = addonFrom(j);
        // Checked before the record is stored, because addonFolder joins the name to a path
        // without checking it again.
        if (!isPlainName(addon.name)) {
            return std::unexpected(
                Error::pathError("read", (folder / "addons.json").string(),
                                 "add-on name \"" + addon.name + "\" is not a plain folder name"));
        }
        data.addons.push_back(std::move(addon));
    }

    auto advertisements = readJson(folder / "advertisements.json");
    if (!advertisements) return std::unexpected(advertisements.error());
    // This file is an object, not a list: each key is the slot under which its advertisement is
    // stored.
    for (const auto& [slot, j] : advertisements->items()) {
        data.advertisements[slot] = advertisementFrom(j);
    }

    auto update = readJson(folder / "update.json");
    if (!update) return std::unexpected(update.error());
    data.update = updateFrom(*update);

    auto users = readJson(folder / "users.json");
    if (!users) return std::unexpected(users.error());
    for (const auto& j : *users) data.users.push_back(userFrom(j));
    return {};
}

}  // namespace

std::expected<std::string, Error> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(Error::pathError("read", path.string(), "cannot open"));
    std::ostringstream text;
    // With an empty file nothing is inserted and the stream's fail bit is set, but str() still
    // gives the empty string, so an empty file is not an error.
    text << in.rdbuf();
    return text.str();
}

std::expected<CatalogueData, Error> loadCatalogue(const std::filesystem::path& folder) {
    CatalogueData data;
    data.root = folder;
    // Covers the type errors thrown by take. They carry no file name, so the message gives the
    // folder and the library's own text.
    try {
        auto loaded = loadRecords(folder, data);
        if (!loaded) return std::unexpected(loaded.error());
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(Error::pathError("read", folder.string(), e.what()));
    }

    std::error_code ec;
    const auto coverDir = folder / "covers";
    // A catalogue without a covers folder is valid and simply has no covers.
    if (std::filesystem::is_directory(coverDir, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(coverDir, ec)) {
            const auto stem = entry.path().stem().string();
            // Other files are skipped without an error. "map_1.png" is stored as "map_1", while
            // "a.b.png" is passed over because its stem "a.b" contains a dot. The extension match
            // is case-sensitive.
            if (entry.path().extension() != ".png" || !isCoverStem(stem)) continue;
            auto bytes = readWhole(entry.path());
            if (!bytes) return std::unexpected(bytes.error());
            data.covers[stem] = std::move(*bytes);
        }
    }
    return data;
}

// Relies on the name having passed isPlainName: joining a name that starts with a slash would
// replace the root instead of extending it.
std::filesystem::path addonFolder(const CatalogueData& data, const Addon& addon) {
    return data.root / "addons" / addon.name;
}

}  // namespace veltro::catalogue
