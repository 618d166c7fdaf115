/*
 * Opens the archive embedded in the program and wraps it in a function that looks items up by
 * name.
 */
#include "main/resources.h"

#include <cstdint>
#include <span>

#include "archive/archive_reader.h"
#include "embedded_resources.h"
#include "util/logger.h"

namespace veltro {

ui::ResourceProvider archiveProvider() {
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(embeddedResources().data()), resourcesSize);
    auto reader = archive::ArchiveReader::open(bytes);
    if (!reader) {
        log::error("resource archive: {}", reader.error().text());
        return [](std::string_view) { return std::optional<std::string>(); };
    }
    // The lambda holds its own copy of the reader, because the local one ends with this call.
    return [reader = *reader](std::string_view name) -> std::optional<std::string> {
        auto item = reader.read(name);
        if (!item) return std::nullopt;
        return std::string(item->begin(), item->end());
    };
}

// Opens the archive anew on each call; code that needs many items does better to keep one
// provider.
std::optional<std::string> resourceItem(std::string_view name) { return archiveProvider()(name); }

}  // namespace veltro
