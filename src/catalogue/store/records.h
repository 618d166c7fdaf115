#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltro::catalogue {

// The catalogue's records as the store keeps them; the protocol's answers are built from them
// in the files that answer it.
struct Category {
    std::int64_t id = 0;
    std::int64_t turn = 0;
    std::string detail;
    std::string name;
    std::string appName;
    std::int64_t parent = 0;
    bool operator==(const Category&) const = default;
};

struct Addon {
    std::int64_t id = 0;  // 0 for a new add-on: the store gives it the next id
    std::string name;
    std::string title;
    std::int64_t topicId = 0;
    std::int64_t depandId = 0;
    std::int64_t interfaceVersion = 0;
    std::string author;
    std::string type;
    std::int64_t version = 0;
    std::int64_t createTime = 0;  // milliseconds since the epoch
    std::string brief;
    std::int64_t pv = 0;
    std::int64_t isNice = 0;
    bool recommended = false;
    std::string archiveSha256;
    std::int64_t archiveSize = 0;  // read from the files table
    std::string coverSha256;       // empty: no cover
    std::string page;              // the topic page's HTML; empty: one made from the record
    std::vector<std::int64_t> categories;
    bool operator==(const Addon&) const = default;
};

struct Advert {
    std::string name;
    std::int64_t id = 0;
    std::int64_t adType = 0;
    std::int64_t isOnline = 0;
    std::string code;
    std::string source;
    std::int64_t createAt = 0;
    bool operator==(const Advert&) const = default;
};

struct AppUpdate {
    std::int64_t versionCode = 0;
    std::string comment;
    std::string downloadUrl;
    std::string versionName;
    std::string webUrl;
    std::int64_t createTime = 0;
    std::int64_t forceUp = 0;
    bool operator==(const AppUpdate&) const = default;
};

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string passwordHash;  // argon2id string; empty while only the legacy record is there
    std::string legacySalt;
    std::string legacyDigest;
    std::int64_t legacyIterations = 0;
    bool disabled = false;
    std::int64_t created = 0;
    bool operator==(const Account&) const = default;
};

struct StoredFile {
    std::string sha256;
    std::int64_t size = 0;
    std::string kind;  // "archive", "cover"
    bool operator==(const StoredFile&) const = default;
};

}  // namespace veltro::catalogue
