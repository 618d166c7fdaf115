#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace veltro {

// The operation a snapshot was taken before.
enum class SnapshotOperation {
    DeleteAddon,        // one add-on deleted with its saved settings
    DeleteAllSettings,  // all saved settings deleted
    DeleteAll,          // all add-ons and all saved settings deleted
    Update,             // add-ons replaced by newer versions
    Restore,            // files about to be replaced by a restore
};
// The manifest's name of an operation: "delete-addon", "delete-all-settings",
// "delete-all", "update", "restore".
std::string_view operationName(SnapshotOperation operation);
std::optional<SnapshotOperation> operationNamed(std::string_view name);

struct SnapshotFile {
    std::string path;  // relative to the game folder, below WTF/Account; any bytes
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    bool operator==(const SnapshotFile&) const = default;
};

// snapshot.json: what a snapshot holds and why it was taken. Its files lie in the
// snapshot's folder under "files/", at their paths relative to the game folder.
struct SnapshotManifest {
    std::string time;        // UTC, "2026-12-21T04:30:12.345Z"
    std::string gameFolder;  // any bytes
    SnapshotOperation operation = SnapshotOperation::DeleteAddon;
    std::vector<std::string> addons;  // the add-ons' folder names; empty for bulk deletions
    std::vector<SnapshotFile> files;
    bool operator==(const SnapshotManifest&) const = default;
};

// Paths and the game folder are names of files, which are bytes, not always UTF-8 (a
// settings file named in GBK). Each is written as text ("path"), with every byte that is
// not UTF-8 shown as U+FFFD, and when there is such a byte also faithfully beside it
// ("pathBytes": escapedBytes). Add-on names are only shown and written as text alone.
std::string encodeManifest(const SnapshotManifest& manifest);

// A manifest is outside input (anyone may write into the data folder): every field must
// have its type, each time be of the form above, each digest 64 hex digits, every name's
// bytes agree with its text, and every path be a saved-settings path (isSettingsPath),
// each once and none another's folder. Anything else refuses the whole manifest.
std::expected<SnapshotManifest, Error> decodeManifest(std::string_view text);

// Whether `path` may name a saved-settings file: relative, "/"-separated, no empty, "."
// or ".." element, no NUL byte, and below WTF/Account (at least one element further down).
bool isSettingsPath(std::string_view path);

// Whether `text` is strict UTF-8 (no overlong form, surrogate or value above U+10FFFF).
bool isUtf8(std::string_view text);
// `bytes` with each byte that is not UTF-8 replaced by U+FFFD.
std::string shownText(std::string_view bytes);
// `bytes` with "%" and each byte that is not UTF-8 written as "%XX" (upper-case hex); the
// rest as it is, so the escaped form reads as the name does.
std::string escapedBytes(std::string_view bytes);

// Seconds since the epoch of a manifest time, or nothing for a malformed one.
std::optional<std::int64_t> manifestSeconds(std::string_view time);

// A manifest time on the player's clock, "2026-12-21 12:30:05"; a malformed one as it is.
std::string manifestLocalTime(std::string_view time);

}  // namespace veltro
