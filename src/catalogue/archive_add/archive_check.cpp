/*
 * Decides whether a ZIP archive is fit for the catalogue and collects its .toc texts on the way. A
 * first pass looks at the entries' names and attributes alone, so a bad path, link or declared
 * size is refused before any data is unpacked. A second pass reads each file to its end, which
 * proves the data, and fills the map of top folders. A last loop over that map demands a .toc of
 * its own for each folder.
 */
#include "catalogue/archive_add/archive_check.h"

#include <sys/stat.h>
#include <zip.h>

#include <span>
#include <vector>

#include "util/flavour_toc.h"

namespace veltro::catalogue {
namespace {

// A .toc declaring more than 1 MiB is still read and checked but not collected, so it cannot serve
// as its folder's own .toc.
constexpr std::uint64_t kTocLimit = 1 << 20;

// Closes the archive on each early return. Discarding is enough because it was opened read-only.
struct ZipHandle {
    zip_t* zip = nullptr;
    ~ZipHandle() {
        if (zip) zip_discard(zip);
    }
};

Error refused(const std::string& path, const std::string& reason) {
    return Error(path + ": " + reason);
}

// The path's elements as the client's extraction cleans them; ".." is kept so it can be seen.
std::vector<std::string> elements(const std::string& name) {
    // "a//./b/" gives a and b; "../x" keeps the ".." as its first element, which the caller
    // refuses.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find('/', start);
        std::string element =
            name.substr(start, slash == std::string::npos ? name.npos : slash - start);
        if (!element.empty() && element != ".") out.push_back(std::move(element));
        if (slash == std::string::npos) return out;
        start = slash + 1;
    }
}

bool isLink(zip_t* zip, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return false;
    // The upper 16 bits hold a Unix file mode only when the entry was made on Unix; for other
    // systems they would be misread.
    if (system != ZIP_OPSYS_UNIX) return false;
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

std::expected<ArchiveContents, Error> checkAddonArchive(const std::string& path,
                                                        std::uint64_t limitBytes) {
    int code = 0;
    ZipHandle handle;
    // ZIP_CHECKCONS makes libzip run stricter consistency checks and refuse the archive at opening
    // if they fail.
    handle.zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!handle.zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(
            refused(path, "not a ZIP archive the client can extract (" + reason + ")"));
    }
    const zip_int64_t count = zip_get_num_entries(handle.zip, 0);
    // What the first pass learns about an entry, kept so that the second pass need not split or
    // inspect names again.
    struct Entry {
        zip_uint64_t index;
        std::string name;
        std::vector<std::string> parts;
        bool folder;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    std::uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle.zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            return std::unexpected(refused(path, "entry " + std::to_string(i) + " cannot be read"));
        }
        const std::string name = stat.name;
        // Must come before the split, which drops the empty first element: "/a/b" would otherwise
        // look like a/b.
        if (name.starts_with('/')) return std::unexpected(refused(path, "absolute entry " + name));
        auto parts = elements(name);
        for (const auto& part : parts) {
            if (part == ".." || part.find('\\') != std::string::npos) {
                return std::unexpected(refused(path, "entry leaving its folder: " + name));
            }
        }
        // Names such as "./" pass the checks above with no element left. Refusing them here also
        // makes parts.front() valid further down.
        if (parts.empty()) return std::unexpected(refused(path, "entry naming no file: " + name));
        if (isLink(handle.zip, index)) return std::unexpected(refused(path, "link entry " + name));
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            return std::unexpected(refused(path, "encrypted entry " + name));
        }
        const bool folder = name.ends_with('/');
        // An entry without a known size counts as 0, so the second pass refuses it as soon as it
        // yields a byte.
        const zip_uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        declared += size;
        if (declared > limitBytes) {
            return std::unexpected(refused(
                path, "the entries declare more than " + std::to_string(limitBytes) + " bytes"));
        }
        // "readme.txt" is refused here, while a folder entry such as "Foo/" also has one element
        // but passes.
        if (!folder && parts.size() == 1) {
            return std::unexpected(refused(path, "a file at the top level: " + name));
        }
        entries.push_back({index, name, std::move(parts), folder, size});
    }

    ArchiveContents contents;
    std::vector<char> buffer(1 << 16);
    for (const auto& entry : entries) {
        // Registers the folder even when it holds no .toc, so that the last loop sees it and can
        // refuse it.
        contents.topFolders.try_emplace(entry.parts.front());
        if (entry.folder) continue;
        zip_file_t* file = zip_fopen_index(handle.zip, entry.index, 0);
        if (!file) {
            return std::unexpected(
                refused(path, "entry " + entry.name + ": " + zip_strerror(handle.zip)));
        }
        // Takes files exactly two levels deep, such as Foo/Foo.toc, and leaves out a file named
        // just ".toc". The ending is compared with case.
        const bool toc = entry.parts.size() == 2 && entry.parts[1].size() > 4 &&
                         entry.parts[1].ends_with(".toc") && entry.size <= kTocLimit;
        std::string text;
        std::uint64_t total = 0;
        for (;;) {
            // Files that are not a .toc are read through as well, since their checksum is verified
            // only on reaching the end.
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                // libzip checks the CRC at the end of the entry's data.
                const std::string reason = zip_file_strerror(file);
                zip_fclose(file);
                return std::unexpected(refused(path, "entry " + entry.name + ": " + reason));
            }
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            // Holds each entry to its declared size, so the limit on the declared total also
            // bounds what is really unpacked.
            if (total > entry.size) {
                zip_fclose(file);
                return std::unexpected(
                    refused(path, "entry " + entry.name + " is larger than it declares"));
            }
            if (toc) text.append(buffer.data(), static_cast<std::size_t>(n));
        }
        zip_fclose(file);
        if (toc) contents.topFolders[entry.parts[0]].push_back({entry.parts[1], std::move(text)});
    }
    if (contents.topFolders.empty()) return std::unexpected(refused(path, "the archive is empty"));
    for (const auto& [folder, tocs] : contents.topFolders) {
        // One matching name is enough; a folder with an empty list stays false and is refused.
        bool own = false;
        for (const auto& toc : tocs) own = own || isOwnToc(folder, toc.fileName);
        if (!own) {
            return std::unexpected(
                refused(path, "the folder " + folder + " has no .toc of its own"));
        }
    }
    return contents;
}

}  // namespace veltro::catalogue
