#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_writer.h"
#include "base/error.h"

// Packing a resource folder into an archive: the build step and `veltro-tool archive pack`.
namespace veltro::archive {

// The whole of a file, as bytes: a manifest, a resource or an archive.
std::expected<std::vector<std::uint8_t>, Error> readBytes(const std::filesystem::path& file);

// The item names of a manifest, one a line, in item order. Blank lines and lines starting
// with "#" are skipped; a trailing carriage return is dropped.
std::expected<std::vector<std::string>, Error> parseManifest(std::string_view text);
std::expected<std::vector<std::string>, Error> readManifest(const std::filesystem::path& file);

// True for a relative name whose elements are neither empty, ".", ".." nor hold a "\",
// so that it names a file inside the resource folder and nothing outside it.
bool isSafeItemName(std::string_view name);

// Style sheets, scripts and icons are compressed; pictures, which are compressed already,
// and anything else are stored as they are.
Storage storageFor(std::string_view name);

// The archive of the manifest's items, read from `folder`.
std::expected<std::vector<std::uint8_t>, Error> packFolder(const std::filesystem::path& folder,
                                                           std::span<const std::string> names);

}  // namespace veltro::archive
