#include "util/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/stop_request.h"
#include "util/clean_path.h"
#include "util/folder_below.h"
#include "util/free_space.h"
#include "util/make_folders.h"
#include "util/platform/file_creation_mask.h"
#include "util/unique_fd.h"
#include "util/write_all.h"

namespace veltro {
namespace {

// Large enough that a typical add-on file is copied in one read and one write.
constexpr std::size_t kCopyBufferSize = 256 * 1024;
constexpr mode_t kOpenForEveryone = 0777;
// What an extraction leaves free on the destination's file system.
constexpr std::uint64_t kKeepFree = 64ull * 1024 * 1024;

std::string zipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct ArchiveCloser {
    // Opened read-only: nothing to write back, so discarding is closing.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

bool isInside(const std::string& target, const std::string& root) {
    if (target == root) return true;
    if (root == "/") return true;
    if (root == ".")
        return target != ".." && !target.starts_with("../") && !target.starts_with("/");
    return target.size() > root.size() && target.starts_with(root) && target[root.size()] == '/';
}

// The target's path below the root, "" for the root itself; `target` is inside `root`.
std::string_view belowRoot(std::string_view target, std::string_view root) {
    if (target == root) return {};
    if (root == ".") return target;
    if (root == "/") return target.substr(1);
    return target.substr(root.size() + 1);
}

std::vector<std::string_view> elementsOf(std::string_view relative) {
    std::vector<std::string_view> elements;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        elements.push_back(relative.substr(0, slash));
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return elements;
}

bool isDirectoryEntry(zip_t* archive, zip_uint64_t index, std::string_view name) {
    if (name.ends_with('/')) return true;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    constexpr zip_uint32_t kDosDirectory = 0x10;
    if (system == ZIP_OPSYS_UNIX && S_ISDIR(static_cast<mode_t>(attributes >> 16))) return true;
    return (attributes & kDosDirectory) != 0;
}

// The expanded size the central directory declares for the entry; 0 when it declares none.
zip_uint64_t declaredSize(zip_t* archive, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return 0;
    return st.size;
}

// No entry may grow past its declared size while it is copied, so the sum of the declared
// sizes of the files is the most an extraction can write.
std::uint64_t declaredTotal(zip_t* archive, zip_int64_t count) {
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (name == nullptr || isDirectoryEntry(archive, index, name)) continue;
        const zip_uint64_t size = declaredSize(archive, index);
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    return total;
}

// Refuses, before anything is written, an archive that would fill the destination's file
// system. A fixed reserve rather than a share of the disk: the game still has to write its
// saved settings, logs and cache afterwards, which takes tens of megabytes on any disk,
// while a percentage would refuse small add-ons on large, mostly full disks.
std::expected<void, Error> checkRoom(const std::string& archivePath, const std::string& destination,
                                     std::uint64_t declared) {
    const std::optional<std::uint64_t> free = freeSpaceAt(destination);
    // Not measurable: the size check of each entry and the disk's own limit still hold.
    if (!free) return {};
    const std::uint64_t room = *free > kKeepFree ? *free - kKeepFree : 0;
    if (declared > room)
        return std::unexpected(Error::archiveTooLarge(archivePath, declared, room));
    return {};
}

std::expected<void, Error> copyEntry(zip_file_t* entry, const std::string& entryName, int file,
                                     const std::string& target, zip_uint64_t declared,
                                     char* buffer) {
    zip_uint64_t written = 0;
    // Read until libzip reports the end: only then has it compared the CRC-32.
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer, kCopyBufferSize);
        if (got < 0) {
            return std::unexpected(
                Error::pathError("extract", entryName, zipErrorText(zip_file_get_error(entry))));
        }
        if (got == 0) break;
        if (stopRequested()) return std::unexpected(stoppedError());
        // libzip would notice only at the end, if at all: a bomb would have filled the disk.
        if (static_cast<zip_uint64_t>(got) > declared - written) {
            return std::unexpected(Error::entryLargerThanDeclared(entryName));
        }
        written += static_cast<zip_uint64_t>(got);
        if (!writeAll(file, std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return std::unexpected(Error::fromErrno("write", target, errno));
        }
    }
    return {};
}

// An entry's folder below the destination, or why it could not be had.
struct Folder {
    UniqueFd fd{-1};
    int errnum = 0;
};

// The folder steps of one entry, below the open destination and never through a symbolic
// link (that is the entry's error). Other failures are left to show up when a file in
// that folder cannot be created.
std::expected<Folder, Error> prepareFolder(int destFd, int destError,
                                           std::span<const std::string_view> elements,
                                           const std::string& root, const std::string& name,
                                           mode_t openUp) {
    if (destFd < 0) return Folder{UniqueFd(-1), destError};
    auto opened = openFolderBelow(destFd, elements, openUp);
    if (opened) return Folder{std::move(*opened), 0};
    if (!opened.error().link.empty()) {
        return std::unexpected(Error::entryThroughLink(name, joinPath(root, opened.error().link)));
    }
    return Folder{UniqueFd(-1), opened.error().errnum};
}

}  // namespace

std::expected<void, Error> Unzip(const std::string& archivePath, const std::string& destination) {
    int openError = 0;
    ArchivePtr archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &openError));
    if (!archive) {
        return std::unexpected(Error::pathError("open", archivePath, zipErrorText(openError)));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (auto room = checkRoom(archivePath, destination, declaredTotal(archive.get(), count));
        !room) {
        return room;
    }
    (void)makeFolders(destination, kOpenForEveryone);
    // The destination itself is followed when it is a link (the add-ons folder may live on
    // another disk); nothing below it is.
    const UniqueFd dest(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int destError = dest.get() < 0 ? errno : 0;

    // A folder opened up gets what a new one would: open for everyone to read and search,
    // writable only as the mask allows, so no other account can plant code in an add-on.
    const mode_t openUp = kOpenForEveryone & ~platform::fileCreationMask();
    const std::string root = cleanPath(destination);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
    Folder folder;
    std::string folderPath;
    bool folderOpenedUp = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        // Between entries is a safe point: the caller's transaction takes back what was written.
        if (stopRequested()) return std::unexpected(stoppedError());
        const auto index = static_cast<zip_uint64_t>(i);
        // Raw: the name exactly as stored, without a guessed conversion to UTF-8.
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (rawName == nullptr) {
            return std::unexpected(Error::pathError("read entry", std::to_string(i),
                                                    zipErrorText(zip_get_error(archive.get()))));
        }
        const std::string name = rawName;
        EntryPtr entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) {
            return std::unexpected(
                Error::pathError("open entry", name, zipErrorText(zip_get_error(archive.get()))));
        }
        const std::string target = joinPath(root, name);
        if (!isInside(target, root)) return std::unexpected(Error::entryOutsideDestination(name));
        std::vector<std::string_view> elements = elementsOf(belowRoot(target, root));

        if (isDirectoryEntry(archive.get(), index, name)) {
            if (auto prepared = prepareFolder(dest.get(), destError, elements, root, name, openUp);
                !prepared) {
                return std::unexpected(prepared.error());
            }
            continue;
        }
        // A file cannot be written where the destination is; its parent must not be touched.
        if (elements.empty()) return std::unexpected(Error::entryNamesDestination(name));
        const std::string_view leaf = elements.back();
        elements.pop_back();
        // Many files share a folder: keep its descriptor rather than walk to it again. The
        // second file there still opens it up, as for any folder that exists when needed.
        const std::string parentPath = dirName(target);
        if (folder.fd.get() < 0 || parentPath != folderPath) {
            auto prepared = prepareFolder(dest.get(), destError, elements, root, name, openUp);
            if (!prepared) return std::unexpected(prepared.error());
            folder = std::move(*prepared);
            folderPath = parentPath;
            folderOpenedUp = false;
        } else if (!folderOpenedUp) {
            (void)::fchmod(folder.fd.get(), openUp);
            folderOpenedUp = true;
        }
        if (folder.fd.get() < 0) {
            return std::unexpected(Error::fromErrno("create", target, folder.errnum));
        }
        auto file = createFileIn(folder.fd.get(), leaf);
        if (!file) {
            if (!file.error().link.empty()) {
                return std::unexpected(Error::entryThroughLink(name, target));
            }
            return std::unexpected(Error::fromErrno("create", target, file.error().errnum));
        }
        if (auto copied = copyEntry(entry.get(), name, file->get(), target,
                                    declaredSize(archive.get(), index), buffer.get());
            !copied) {
            return copied;
        }
        if (file->close() != 0) return std::unexpected(Error::fromErrno("close", target, errno));
        if (zip_fclose(entry.release()) != 0) {
            return std::unexpected(Error::pathError("close entry", name, "read error"));
        }
    }
    return {};
}

}  // namespace veltro
