/*
 * Builds a ZIP archive of a folder in memory and returns its bytes. The folder is first walked
 * into a sorted list of names and paths, then each item is added to a libzip archive whose backing
 * store is a memory source. Closing the archive writes it into that source, and only then can the
 * bytes be read back.
 */
#include "catalogue/import/folder_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace veltro::catalogue {
namespace {

Error zipError(const std::string& name, zip_error_t* error) {
    return Error("building the archive of " + name + ": " + zip_error_strerror(error));
}

// Owns a libzip archive opened on an in-memory source; the source outlives the archive so
// the written bytes can be read back after closing.
struct MemoryZip {
    zip_source_t* source = nullptr;
    zip_t* archive = nullptr;
    // The archive goes before the source it writes to. zip_discard drops unwritten changes, so a
    // return halfway through zipFolder leaves nothing open.
    ~MemoryZip() {
        if (archive) zip_discard(archive);
        if (source) zip_source_free(source);
    }
};

std::expected<std::string, Error> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(Error::pathError("read", path.string(), "cannot open"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::expected<std::string, Error> zipFolder(const std::filesystem::path& folder,
                                            const std::string& topName, std::int64_t mtimeSeconds) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::unexpected(Error::pathError("archive", folder.string(), "no such folder"));
    }
    // An empty path marks a folder entry. Items that are neither folders nor regular files get no
    // entry.
    std::vector<std::pair<std::string, std::filesystem::path>> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name =
            topName + "/" + it->path().lexically_relative(folder).generic_string();
        if (it->is_directory(ec)) {
            entries.emplace_back(name + "/", std::filesystem::path());
        } else if (it->is_regular_file(ec)) {
            entries.emplace_back(name, it->path());
        }
    }
    if (ec) return std::unexpected(Error::fromErrno("archive", folder.string(), ec.value()));
    // Directory iteration has no fixed order, so sorting makes the result repeatable. A folder's
    // name ends in '/', which puts "top/a/" ahead of "top/a/x.txt".
    std::sort(entries.begin(), entries.end());

    MemoryZip zip;
    zip_error_t error;
    zip_error_init(&error);
    zip.source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!zip.source) return std::unexpected(zipError(topName, &error));
    zip.archive = zip_open_from_source(zip.source, ZIP_TRUNCATE, &error);
    if (!zip.archive) return std::unexpected(zipError(topName, &error));
    // A successful open hands the source to the archive, and zip_close releases it. This extra
    // reference keeps it alive for the read below and is the one ~MemoryZip gives back.
    zip_source_keep(zip.source);
    const auto stamp = [&](zip_int64_t index) {
        zip_file_set_mtime(zip.archive, static_cast<zip_uint64_t>(index),
                           static_cast<time_t>(mtimeSeconds), 0);
    };

    // The top folder goes in after the sort, so it is the first entry even when `folder` is empty.
    entries.insert(entries.begin(), {topName + "/", std::filesystem::path()});
    for (const auto& [name, file] : entries) {
        if (file.empty()) {
            const zip_int64_t index = zip_dir_add(zip.archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            if (index < 0) return std::unexpected(zipError(topName, zip_get_error(zip.archive)));
            stamp(index);
            continue;
        }
        auto bytes = readWhole(file);
        if (!bytes) return std::unexpected(bytes.error());
        // libzip frees the copy when the archive is written.
        void* copy = std::malloc(bytes->empty() ? 1 : bytes->size());
        if (!copy) return std::unexpected(Error("out of memory"));
        std::memcpy(copy, bytes->data(), bytes->size());
        zip_source_t* source = zip_source_buffer(zip.archive, copy, bytes->size(), 1);
        if (!source) {
            std::free(copy);
            return std::unexpected(zipError(topName, zip_get_error(zip.archive)));
        }
        const zip_int64_t index = zip_file_add(zip.archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // libzip takes over the source only when the add succeeds, so on failure it is freed here,
        // along with the copy it owns.
        if (index < 0) {
            zip_source_free(source);
            return std::unexpected(zipError(topName, zip_get_error(zip.archive)));
        }
        stamp(index);
    }
    if (zip_close(zip.archive) < 0) {
        return std::unexpected(zipError(topName, zip_get_error(zip.archive)));
    }
    // A successful zip_close has freed the handle, so it must not reach zip_discard. After a
    // failed close it is still set and the destructor discards it.
    zip.archive = nullptr;

    if (zip_source_open(zip.source) < 0) {
        return std::unexpected(zipError(topName, zip_source_error(zip.source)));
    }
    zip_source_seek(zip.source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(zip.source);
    zip_source_seek(zip.source, 0, SEEK_SET);
    // A failed tell gives a negative size. The buffer is then empty and the comparison with `read`
    // below turns it into an error.
    std::string out(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
    const zip_int64_t read = zip_source_read(zip.source, out.data(), out.size());
    zip_source_close(zip.source);
    if (read != size) return std::unexpected(zipError(topName, zip_source_error(zip.source)));
    return out;
}

}  // namespace veltro::catalogue
