#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "catalogue/files/files.h"

namespace veltro::catalogue {

// Files named by the SHA-256 of their bytes below one folder ("file:PATH"). A file is written
// under a temporary name below tmp/, synced and renamed into place, so a stored name always
// holds the whole file; the temporary files of a process that died are removed on open.
class FileStore final : public Files {
  public:
    static std::expected<FileStore, Error> open(std::string_view url);

    // Copies `source` into the store (streamed); an existing file of the same digest stays.
    std::expected<Stored, Error> putFile(const std::filesystem::path& source) const override;
    std::expected<Stored, Error> putBytes(std::string_view bytes) const override;
    std::expected<std::optional<std::int64_t>, Error> sizeOf(
        std::string_view sha256) const override;
    std::expected<void, Error> readRange(std::string_view sha256, std::int64_t offset,
                                         std::int64_t length, const Sink& sink) const override;
    // None: a folder's files are read only through serve.
    std::expected<std::optional<std::string>, Error> directUrl(
        std::string_view sha256, std::chrono::seconds validFor,
        std::chrono::system_clock::time_point now) const override;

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
