#include "main/addon_replacement.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "util/clean_path.h"
#include "util/logger.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entryNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// The hidden folder that holds the old version while the new one is extracted. Its own
// top level holds only a folder, so the scan (every add-on folder's *.toc) finds nothing.
std::optional<std::string> makeAsideFolder(const std::string& parent) {
    std::string pattern = joinPath(parent, ".veltro-old-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        log::info("{}", Error::fromErrno("mkdtemp", pattern, errno).text());
        return std::nullopt;
    }
    return pattern;
}

}  // namespace

std::expected<void, Error> replaceAddonFolder(
    const std::string& dir, const std::string& addonsDir,
    const std::function<std::expected<void, Error>()>& extract) {
    std::error_code ec;
    std::optional<std::string> aside;
    std::string asideCopy;
    if (fs::symlink_status(dir, ec).type() != fs::file_type::not_found) {
        aside = makeAsideFolder(dirName(dir));
        if (aside) {
            asideCopy = joinPath(*aside, baseName(dir));
            fs::rename(dir, asideCopy, ec);
            if (ec) {
                log::info("{}", Error::pathError("rename", dir, ec.message()).text());
                fs::remove_all(*aside, ec);
                aside.reset();
            }
        }
        // Without a place to keep it the old folder goes, as it always did.
        if (!aside) fs::remove_all(dir, ec);
    }

    const std::set<std::string> before = entryNames(addonsDir);
    auto extracted = extract();
    if (extracted) {
        if (aside) fs::remove_all(*aside, ec);
        return extracted;
    }
    for (const std::string& name : entryNames(addonsDir)) {
        if (!before.contains(name)) fs::remove_all(joinPath(addonsDir, name), ec);
    }
    if (aside) {
        fs::remove_all(dir, ec);
        fs::rename(asideCopy, dir, ec);
        if (ec) {
            log::info("{}; the old version stays in {}",
                      Error::pathError("rename", asideCopy, ec.message()).text(), asideCopy);
        } else {
            fs::remove_all(*aside, ec);
            log::info("the old version was put back: {}", dir);
        }
    }
    return extracted;
}

}  // namespace veltro
