#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace veltro::catalogue {

// The records of a data folder. Field names follow the keys the catalogue answers with;
// the few keys of our own (categories, recommended, the cover's file stem) say where an
// add-on is listed and which files it is built from.
struct Category {
    std::int64_t id = 0;
    std::int64_t turn = 0;
    std::string detail;
    std::string name;
    std::string appName;
    std::int64_t parent = 0;
};

struct Addon {
    std::int64_t id = 0;
    std::int64_t topicId = 0;
    std::int64_t depandId = 0;
    std::int64_t interfaceVersion = 0;
    std::string author;
    std::string type;
    std::int64_t version = 0;
    std::int64_t createTime = 0;  // milliseconds since the epoch
    std::string name;             // also the folder below addons/ the archive is built from
    std::string brief;
    std::string cover;  // file stem below covers/, served with any size suffix
    std::int64_t pv = 0;
    std::int64_t isNice = 0;
    std::vector<std::int64_t> categories;
    bool recommended = false;
};

struct Advertisement {
    std::int64_t id = 0;
    std::int64_t adType = 0;
    std::int64_t isOnline = 0;
    std::string code;  // HTML fragment; "{base}" stands for the service base URL
    std::string name;
    std::string source;
    std::int64_t createAt = 0;
};

struct AppUpdate {
    std::int64_t id = 0;
    std::int64_t versionCode = 0;
    std::string comment;
    std::string downloadUrl;
    std::string versionName;
    std::string webUrl;  // "{base}" stands for the service base URL
    std::int64_t createTime = 0;
    std::int64_t forceUp = 0;
};

// A user as stored: never the password nor the digest the client sends, only a salted
// PBKDF2 hash of that digest, so a leaked users.json does not let anyone log in.
struct User {
    std::string name;
    std::string salt;    // hex
    std::string digest;  // hex of PBKDF2-HMAC-SHA256(client digest, salt, iterations)
    int iterations = 0;
};

struct CatalogueData {
    std::filesystem::path root;
    std::vector<Category> categories;
    std::vector<Addon> addons;
    std::map<std::string, Advertisement> advertisements;  // by slot name
    AppUpdate update;
    std::vector<User> users;
    std::map<std::string, std::string> covers;  // file stem -> PNG bytes
};

// Reads categories.json, addons.json, advertisements.json, update.json, users.json and the
// covers/ folder. A missing or malformed file is an error naming it.
std::expected<CatalogueData, Error> loadCatalogue(const std::filesystem::path& folder);

// The users.json entry for `user`, as loadCatalogue reads it back.
nlohmann::json userJson(const User& user);

// The bytes of one file of the data folder; an error naming it when it cannot be opened.
std::expected<std::string, Error> readWhole(const std::filesystem::path& path);

// The add-on folder an archive is built from.
std::filesystem::path addonFolder(const CatalogueData& data, const Addon& addon);

}  // namespace veltro::catalogue
