#include "addons/archive_name.h"

namespace veltro {

std::expected<std::string, Error> archiveFileName(std::string_view unsignedPath) {
    // Trailing "/" are not a name of their own: "files/Foo.zip/" is still Foo.zip.
    std::string_view trimmed = unsignedPath;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(Error("下载地址无效: " + std::string(unsignedPath)));
    return std::string(name);
}

}  // namespace veltro
