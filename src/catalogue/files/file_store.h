#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace veltro::catalogue {

// Files named by the SHA-256 of their bytes below one folder ("file:PATH"). A file is written
// under a temporary name below tmp/, synced and renamed into place, so a stored name always
// holds the whole file; the temporary files of a process that died are removed on open.
class FileStore {
  public:
    static std::expected<FileStore, Error> open(std::string_view url);

    struct Stored {
        std::string sha256;
        std::int64_t size = 0;
    };
    // Copies `source` into the store (streamed); an existing file of the same digest stays.
    std::expected<Stored, Error> putFile(const std::filesystem::path& source) const;
    std::expected<Stored, Error> putBytes(std::string_view bytes) const;

    std::filesystem::path pathOf(std::string_view sha256) const;
    bool has(std::string_view sha256) const;
    const std::filesystem::path& root() const { return m_root; }

  private:
    explicit FileStore(std::filesystem::path root) : m_root(std::move(root)) {}
    std::expected<Stored, Error> commit(const std::filesystem::path& temporary,
                                        const std::string& sha256, std::int64_t size) const;
    std::expected<std::filesystem::path, Error> temporaryPath() const;

    std::filesystem::path m_root;
};

// Lower-case hex SHA-256 of a file, read in pieces.
std::expected<std::string, Error> fileSha256(const std::filesystem::path& path);

}  // namespace veltro::catalogue
