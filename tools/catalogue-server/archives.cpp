/*
 * Builds one ZIP per add-on in memory and returns them keyed by file name, stopping at the first
 * error. buildArchives takes a ready-made archive if there is one and otherwise calls buildOne,
 * which lists the folder, sorts the entries, adds them through libzip and reads the finished bytes
 * back from the memory source. Sorting and fixed timestamps keep the outcome independent of
 * directory order and of file times on disk.
 */
#include "archives.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace veltro::catalogue {
namespace {

Error zipError(const Addon& addon, zip_error_t* error) {
    return Error("building the archive of " + addon.name + ": " + zip_error_strerror(error));
}

// Owns a libzip archive opened on an in-memory source; the source outlives the archive so
// the written bytes can be read back after closing.
struct MemoryZip {
    zip_source_t* source = nullptr;
    zip_t* archive = nullptr;
    // The archive goes first, as it still uses the source. Discarding drops the archive's own
    // reference to the source, and the second call drops the one held here.
    ~MemoryZip() {
        if (archive) zip_discard(archive);
        if (source) zip_source_free(source);
    }
};

std::expected<void, Error> addEntry(zip_t* archive, const Addon& addon,
                                    const std::filesystem::path& file, const std::string& name) {
    auto read = readWhole(file);
    if (!read) return std::unexpected(read.error());
    const std::string& bytes = *read;
    // libzip frees the copy when the archive is written.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!copy) return std::unexpected(Error("out of memory"));
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
    if (!source) {
        // No source was created to take over the copy, so it is still ours to free.
        std::free(copy);
        return std::unexpected(zipError(addon, zip_get_error(archive)));
    }
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A failed add leaves the source with the caller; freeing it also frees the copy, since
        // the source was created owning its buffer. After a successful add the archive owns both.
        zip_source_free(source);
        return std::unexpected(zipError(addon, zip_get_error(archive)));
    }
    // createTime is in milliseconds and time_t in seconds: 1700000000000 becomes 1700000000.
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index),
                       static_cast<time_t>(addon.createTime / 1000), 0);
    return {};
}

std::expected<std::string, Error> buildOne(const CatalogueData& data, const Addon& addon) {
    const auto folder = addonFolder(data, addon);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::unexpected(Error::pathError("archive", folder.string(), "no such folder"));
    }
    std::vector<std::pair<std::string, std::filesystem::path>> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto relative = it->path().lexically_relative(folder).generic_string();
        const std::string name = addon.name + "/" + relative;
        if (it->is_directory(ec)) {
            // An empty path marks a folder for the loop below. The trailing slash makes a folder's
            // name a prefix of its contents, so "A/sub/" sorts ahead of "A/sub/x". Entries that
            // are neither folder nor regular file are left out.
            entries.emplace_back(name + "/", std::filesystem::path());
        } else if (it->is_regular_file(ec)) {
            entries.emplace_back(name, it->path());
        }
    }
    if (ec) return std::unexpected(Error::fromErrno("archive", folder.string(), ec.value()));
    // Directory iteration has no defined order, so the sort is what makes the archive repeatable.
    std::sort(entries.begin(), entries.end());

    MemoryZip zip;
    zip_error_t error;
    zip_error_init(&error);
    zip.source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!zip.source) return std::unexpected(zipError(addon, &error));
    zip.archive = zip_open_from_source(zip.source, ZIP_TRUNCATE, &error);
    if (!zip.archive) return std::unexpected(zipError(addon, &error));
    // Opening handed our reference to the archive, and closing it would free the source. The extra
    // reference keeps the written bytes alive for reading back, and it must be taken before any
    // return that runs the destructor.
    zip_source_keep(zip.source);

    // Folder entries carry the add-on's time too, so an archive depends on its files only.
    auto addFolder = [&](const std::string& name) -> std::expected<void, Error> {
        zip_int64_t index = zip_dir_add(zip.archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0) return std::unexpected(zipError(addon, zip_get_error(zip.archive)));
        zip_file_set_mtime(zip.archive, static_cast<zip_uint64_t>(index),
                           static_cast<time_t>(addon.createTime / 1000), 0);
        return {};
    };
    // The iterator does not report the starting folder itself, so its entry is added by hand.
    if (auto added = addFolder(addon.name + "/"); !added) return std::unexpected(added.error());
    for (const auto& [name, file] : entries) {
        if (file.empty()) {
            if (auto added = addFolder(name); !added) return std::unexpected(added.error());
            continue;
        }
        auto added = addEntry(zip.archive, addon, file, name);
        if (!added) return std::unexpected(added.error());
    }
    if (zip_close(zip.archive) < 0)
        return std::unexpected(zipError(addon, zip_get_error(zip.archive)));
    // A successful close has already freed the archive, so the destructor must not discard it
    // again. After a failed close it is still open, and the pointer stays set for that reason.
    zip.archive = nullptr;

    if (zip_source_open(zip.source) < 0) {
        return std::unexpected(zipError(addon, zip_source_error(zip.source)));
    }
    // Seeking to the end and asking for the position gives the size. Should that be negative, the
    // buffer is empty, the read returns 0, and the comparison below reports the error.
    zip_source_seek(zip.source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(zip.source);
    zip_source_seek(zip.source, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
    const zip_int64_t read = zip_source_read(zip.source, bytes.data(), bytes.size());
    zip_source_close(zip.source);
    if (read != size) return std::unexpected(zipError(addon, zip_source_error(zip.source)));
    return bytes;
}

}  // namespace

std::string archiveFileName(const Addon& addon) { return addon.name + ".zip"; }

std::expected<Archives, Error> buildArchives(const CatalogueData& data) {
    Archives archives;
    for (const auto& addon : data.addons) {
        // A prebuilt archive beside the folder is served byte for byte: tests use it for
        // archives that no folder can produce (hostile names, bombs, bad checksums).
        const auto prebuilt = addonFolder(data, addon).concat(".zip");
        std::error_code ec;
        auto bytes = std::filesystem::is_regular_file(prebuilt, ec) ? readWhole(prebuilt)
                                                                    : buildOne(data, addon);
        if (!bytes) return std::unexpected(bytes.error());
        archives[archiveFileName(addon)] = std::move(*bytes);
    }
    return archives;
}

}  // namespace veltro::catalogue
