#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veltro::catalogue::sources {

// One entry of WoWInterface's `filelist.json`. The API writes numbers as numbers or as
// strings; both read.
struct WowInterfaceFile {
    std::string uid;
    std::optional<std::int64_t> categoryId;  // UICATID
    std::string version;                     // UIVersion
    std::int64_t dateMs = 0;                 // UIDate
    std::string name;                        // UIName
    std::string author;                      // UIAuthorName
    std::string pageUrl;                     // UIFileInfoURL
    std::vector<std::string> gameVersions;   // UICompatibility[].version (none when null)
    std::vector<std::string> folders;        // UIDir
    bool operator==(const WowInterfaceFile&) const = default;

    // Whether one of its compatible game versions is the Classic Era client's (1.x).
    bool forClassicEra() const;
};

// Reads `filelist.json`: a JSON array; entries without a UID are left out.
std::expected<std::vector<WowInterfaceFile>, Error> readWowInterfaceFileList(std::string_view json);

// The entry with that UID, or null.
const WowInterfaceFile* findWowInterfaceFile(const std::vector<WowInterfaceFile>& files,
                                             std::string_view uid);

// What the catalogue reads of `filedetails/UID.json` (an array of one object).
struct WowInterfaceDetails {
    std::string uid;
    std::string md5;          // UIMD5: the archive's MD5 in hex, empty when not given
    std::string fileName;     // UIFileName
    std::string downloadUrl;  // UIDownload
    bool pending = false;     // UIPending "1": the newest upload still awaits approval
    bool operator==(const WowInterfaceDetails&) const = default;
};

// Reads `filedetails/UID.json`: the first object of the array must have that UID and a
// download address.
std::expected<WowInterfaceDetails, Error> readWowInterfaceDetails(std::string_view json,
                                                                  std::string_view uid);

}  // namespace veltro::catalogue::sources
