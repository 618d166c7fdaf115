#include "catalogue/s3/location.h"

namespace veltro::catalogue::s3 {
namespace {

// Lower case only, as bucket names allow no capitals.
bool letterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

Error refused(std::string_view url, std::string_view why) {
    return Error("files: \"" + std::string(url) +
                 "\" is not s3://BUCKET[/PREFIX]: " + std::string(why));
}

}  // namespace

std::string Location::key(std::string_view name) const {
    // An empty prefix adds no '/', otherwise the key would begin with one.
    return prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
}

std::expected<Location, Error> parseLocation(std::string_view url) {
    constexpr std::string_view kScheme = "s3://";
    if (!url.starts_with(kScheme))
        return std::unexpected(refused(url, "it does not start with s3://"));
    std::string_view rest = url.substr(kScheme.size());
    const auto slash = rest.find('/');
    // Without a slash the position is npos, so substr takes all of `rest` as the bucket.
    const std::string_view bucket = rest.substr(0, slash);
    std::string_view prefix = slash == std::string_view::npos ? "" : rest.substr(slash + 1);

    if (bucket.size() < 3 || bucket.size() > 63)
        return std::unexpected(refused(url, "a bucket name has 3 to 63 characters"));
    for (char c : bucket) {
        if (!letterOrDigit(c) && c != '.' && c != '-')
            return std::unexpected(refused(url, "a bucket name has only a-z, 0-9, '.' and '-'"));
    }
    if (!letterOrDigit(bucket.front()) || !letterOrDigit(bucket.back()))
        return std::unexpected(
            refused(url, "a bucket name starts and ends with a letter or digit"));
    if (bucket.find("..") != std::string_view::npos)
        return std::unexpected(refused(url, "a bucket name has no \"..\""));

    // Only one '/' is dropped: "a//" becomes "a/", whose last name is empty and is refused below.
    if (prefix.ends_with('/')) prefix.remove_suffix(1);
    if (!prefix.empty()) {
        std::string_view names = prefix;
        // Takes one name per round and ends after the last, which has no '/' behind it.
        for (;;) {
            const auto end = names.find('/');
            const std::string_view name = names.substr(0, end);
            if (name.empty() || name == "." || name == "..")
                return std::unexpected(
                    refused(url, "the prefix has an empty, \".\" or \"..\" name"));
            if (end == std::string_view::npos) break;
            names.remove_prefix(end + 1);
        }
        for (char c : prefix) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f || c == '\\')
                return std::unexpected(refused(url, "the prefix has a control character or '\\'"));
        }
    }
    return Location{std::string(bucket), std::string(prefix)};
}

}  // namespace veltro::catalogue::s3
