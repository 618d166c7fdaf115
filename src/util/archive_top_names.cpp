#include "util/archive_top_names.h"

#include <zip.h>

#include <memory>
#include <string_view>

#include "util/clean_path.h"

namespace veltro {
namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Any relative folder serves as the destination: cleaning is lexical, so an entry leads
// out of it exactly when it leads out of the real one.
constexpr std::string_view kRoot = "d";

}  // namespace

std::expected<std::set<std::string>, Error> archiveTopNames(const std::string& archivePath) {
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        Error failure = Error::pathError("zip_open", archivePath, zip_error_strerror(&error));
        zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    std::set<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name =
            zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) continue;
        const std::string target = joinPath(kRoot, name);
        if (!target.starts_with(kRoot) || target.size() <= kRoot.size() ||
            target[kRoot.size()] != '/')
            continue;
        const std::string_view below = std::string_view(target).substr(kRoot.size() + 1);
        names.emplace(below.substr(0, below.find('/')));
    }
    return names;
}

}  // namespace veltro
