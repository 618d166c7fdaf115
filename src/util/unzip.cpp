#include "util/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>

#include "util/clean_path.h"
#include "util/make_folders.h"
#include "util/unique_fd.h"
#include "util/write_all.h"

namespace veltro {
namespace {

// Large enough that a typical add-on file is copied in one read and one write.
constexpr std::size_t kCopyBufferSize = 256 * 1024;
constexpr mode_t kOpenForEveryone = 0777;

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

// The folder rule of an extraction: a missing folder is created with its parents, an
// existing one is opened up to exactly 0777. Failures are left to show up later, when a
// file in that folder cannot be created.
class FolderPreparer {
  public:
    void prepare(const std::string& folder) {
        // Many entries share a folder; once it is 0777 a second chmod changes nothing.
        if (folder == m_lastOpenedUp) return;
        if (::chmod(folder.c_str(), kOpenForEveryone) == 0) {
            m_lastOpenedUp = folder;
            return;
        }
        if (errno == ENOENT) (void)makeFolders(folder, kOpenForEveryone);
        m_lastOpenedUp.clear();
    }

  private:
    std::string m_lastOpenedUp;
};

std::expected<void, Error> copyEntry(zip_file_t* entry, const std::string& entryName,
                                     const std::string& target, char* buffer) {
    UniqueFd file(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOpenForEveryone));
    if (file.get() < 0) return std::unexpected(Error::fromErrno("create", target, errno));
    // Read until libzip reports the end: only then has it compared the CRC-32.
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer, kCopyBufferSize);
        if (got < 0) {
            return std::unexpected(
                Error::pathError("extract", entryName, zipErrorText(zip_file_get_error(entry))));
        }
        if (got == 0) break;
        if (!writeAll(file.get(), std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return std::unexpected(Error::fromErrno("write", target, errno));
        }
    }
    if (file.close() != 0) return std::unexpected(Error::fromErrno("close", target, errno));
    return {};
}

}  // namespace

std::expected<void, Error> Unzip(const std::string& archivePath, const std::string& destination) {
    int openError = 0;
    ArchivePtr archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &openError));
    if (!archive) {
        return std::unexpected(Error::pathError("open", archivePath, zipErrorText(openError)));
    }
    (void)makeFolders(destination, kOpenForEveryone);

    const std::string root = cleanPath(destination);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
    FolderPreparer folders;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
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

        if (isDirectoryEntry(archive.get(), index, name)) {
            folders.prepare(target);
            continue;
        }
        // A file cannot be written where the destination is; its parent must not be touched.
        if (target == root) return std::unexpected(Error::entryNamesDestination(name));
        folders.prepare(dirName(target));
        if (auto copied = copyEntry(entry.get(), name, target, buffer.get()); !copied) {
            return copied;
        }
        if (zip_fclose(entry.release()) != 0) {
            return std::unexpected(Error::pathError("close entry", name, "read error"));
        }
    }
    return {};
}

}  // namespace veltro
