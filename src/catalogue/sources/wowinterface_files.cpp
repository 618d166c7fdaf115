/*
 * Reads two WoWInterface answers, the file list and one file's details, into plain records. The
 * list reader is lenient: it skips entries without a UID and fills missing fields with defaults.
 * The details reader insists on two things, the UID asked for and a download address, and fails
 * without them. Both hand on parseAnswer's error when the text does not parse.
 */
#include "catalogue/sources/wowinterface_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "catalogue/sources/json_fields.h"

namespace veltro::catalogue::sources {

bool WowInterfaceFile::forClassicEra() const {
    return std::ranges::any_of(gameVersions, isClassicEraVersion);
}

std::expected<std::vector<WowInterfaceFile>, Error> readWowInterfaceFileList(
    std::string_view json) {
    auto parsed = parseAnswer(json, "WoWInterface's file list");
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->is_array()) {
        return std::unexpected(Error("WoWInterface's file list is not a JSON array"));
    }
    std::vector<WowInterfaceFile> files;
    for (const nlohmann::json& object : *parsed) {
        std::optional<std::string> uid = textField(object, "UID");
        if (!uid || uid->empty()) continue;
        WowInterfaceFile file;
        file.uid = std::move(*uid);
        // Stays empty when the field gives no number, so "no category" can be told from category
        // 0; the date below falls back to 0 instead.
        file.categoryId = integerField(object, "UICATID");
        file.version = textField(object, "UIVersion").value_or("");
        file.dateMs = integerField(object, "UIDate").value_or(0);
        file.name = textField(object, "UIName").value_or("");
        file.author = textField(object, "UIAuthorName").value_or("");
        file.pageUrl = textField(object, "UIFileInfoURL").value_or("");
        // A null or missing value leaves the versions empty, and forClassicEra then answers false.
        if (const auto found = object.find("UICompatibility");
            found != object.end() && found->is_array()) {
            for (const nlohmann::json& entry : *found) {
                if (auto version = textField(entry, "version")) {
                    file.gameVersions.push_back(std::move(*version));
                }
            }
        }
        if (const auto found = object.find("UIDir"); found != object.end() && found->is_array()) {
            for (const nlohmann::json& folder : *found) {
                if (folder.is_string()) file.folders.push_back(folder.get<std::string>());
            }
        }
        files.push_back(std::move(file));
    }
    return files;
}

// Points into the caller's vector, so the pointer must not outlive it or a change to it. UIDs are
// compared as text: "07" does not find "7".
const WowInterfaceFile* findWowInterfaceFile(const std::vector<WowInterfaceFile>& files,
                                             std::string_view uid) {
    const auto found = std::ranges::find(files, uid, &WowInterfaceFile::uid);
    return found == files.end() ? nullptr : &*found;
}

std::expected<WowInterfaceDetails, Error> readWowInterfaceDetails(std::string_view json,
                                                                  std::string_view uid) {
    auto parsed = parseAnswer(json, "WoWInterface's file details");
    if (!parsed) return std::unexpected(parsed.error());
    // The file may come as the first element of an array or as the bare object. An empty array
    // leaves the pointer null and an array that starts with something else fails the is_object
    // test, so both end in the same error.
    const nlohmann::json* object = nullptr;
    if (parsed->is_array() && !parsed->empty()) object = &parsed->front();
    if (parsed->is_object()) object = &*parsed;
    if (object == nullptr || !object->is_object()) {
        return std::unexpected(Error("WoWInterface's file details hold no file"));
    }
    WowInterfaceDetails details;
    details.uid = textField(*object, "UID").value_or("");
    if (details.uid != uid) {
        return std::unexpected(Error(fmt::format(
            "WoWInterface's file details are for file \"{}\", not {}", details.uid, uid)));
    }
    details.md5 = textField(*object, "UIMD5").value_or("");
    details.fileName = textField(*object, "UIFileName").value_or("");
    details.downloadUrl = textField(*object, "UIDownload").value_or("");
    // A pending upload is no error here; the flag goes to the caller, and a missing field counts
    // as not pending.
    details.pending = booleanField(*object, "UIPending").value_or(false);
    if (details.downloadUrl.empty()) {
        return std::unexpected(Error("WoWInterface's file details give no download address"));
    }
    return details;
}

}  // namespace veltro::catalogue::sources
