#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veltro::test {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

// Writes `content` to `path`, creating the parent folders.
void writeFile(const std::filesystem::path& path, std::string_view content);
std::string readFile(const std::filesystem::path& path);
// The permission bits (lowest 12) of `path`.
unsigned modeOf(const std::filesystem::path& path);

}  // namespace veltro::test
