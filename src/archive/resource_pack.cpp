/*
 * Goes from a manifest to a finished archive: the text becomes a list of names, each name is read
 * as a file below the folder, and the collected items go to writeArchive. The manifest's order is
 * kept throughout, so it decides the item numbers. Name checks come before file access, and the
 * first error ends the work.
 */
#include "archive/resource_pack.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace veltro::archive {

// Binary mode keeps line endings and other bytes as they are on disk. An empty file gives an empty
// vector, not an error.
std::expected<std::vector<std::uint8_t>, Error> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(Error::fromErrno("open", file.string(), errno));
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected(Error::fromErrno("read", file.string(), errno));
    return bytes;
}

// Repeated names are kept here; writeArchive rejects them when it builds the tree.
std::expected<std::vector<std::string>, Error> parseManifest(std::string_view text) {
    std::vector<std::string> names;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        // Skipped lines count too, so the number in an error matches what an editor shows.
        ++lineNo;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then the whole rest is consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!isSafeItemName(line)) {
            return std::unexpected(Error("manifest line " + std::to_string(lineNo) + ": \"" +
                                         std::string(line) + "\" is not a relative item name"));
        }
        names.emplace_back(line);
    }
    return names;
}

std::expected<std::vector<std::string>, Error> readManifest(const std::filesystem::path& file) {
    const auto bytes = readBytes(file);
    if (!bytes) return std::unexpected(bytes.error());
    // The view points into `bytes`, which lives until the names have been copied out of it.
    return parseManifest(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool isSafeItemName(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        // Without a further slash the length wraps to a huge value and substr cuts it at the end
        // of the name. A leading, trailing or doubled slash gives an empty element, so "/a", "a/"
        // and "a//b" are all refused.
        const std::string_view element = name.substr(start, slash - start);
        if (element.empty() || element == "." || element == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// The comparison is case-sensitive: "main.css" is compressed, "MAIN.CSS" is stored unchanged.
Storage storageFor(std::string_view name) {
    for (std::string_view ext : {".css", ".tis", ".js", ".ico"}) {
        if (name.ends_with(ext)) return Storage::Compressed;
    }
    return Storage::Unchanged;
}

std::expected<std::vector<std::uint8_t>, Error> packFolder(const std::filesystem::path& folder,
                                                           std::span<const std::string> names) {
    std::vector<ArchiveItem> items;
    items.reserve(names.size());
    for (const std::string& name : names) {
        // Checked again because `names` need not come from parseManifest.
        if (!isSafeItemName(name)) {
            return std::unexpected(Error("\"" + name + "\" is not a relative item name"));
        }
        auto bytes = readBytes(folder / name);
        if (!bytes) return std::unexpected(bytes.error());
        items.push_back(ArchiveItem{name, std::move(*bytes), storageFor(name)});
    }
    return writeArchive(items);
}

}  // namespace veltro::archive
