/*
 * Builds the object store's settings from environment variables and stops at the first one that is
 * missing or malformed. Credentials are checked first, then the region, then the endpoint; the
 * last two may be left out.
 */
#include "catalogue/s3/settings.h"

namespace veltro::catalogue::s3 {
namespace {

// An unset variable and an empty one both come back as an empty string, so the checks below need
// only one test.
std::string value(const Environment& environment, const char* name) {
    const char* text = environment(name);
    return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

std::expected<Settings, Error> settingsFromEnvironment(const Environment& environment) {
    Settings settings;
    settings.credentials.accessKeyId = value(environment, "AWS_ACCESS_KEY_ID");
    settings.credentials.secretAccessKey = value(environment, "AWS_SECRET_ACCESS_KEY");
    if (settings.credentials.accessKeyId.empty() || settings.credentials.secretAccessKey.empty()) {
        return std::unexpected(
            Error("files: an s3:// store needs AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"));
    }
    // An empty region keeps the default from Settings. The narrow character set matters because
    // the region is joined with '/' into the signing scope, where a stray '/' would shift the
    // fields.
    if (auto region = value(environment, "VELTRO_CATALOGUE_S3_REGION"); !region.empty()) {
        for (char c : region) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return std::unexpected(Error("files: VELTRO_CATALOGUE_S3_REGION \"" + region +
                                             "\" is not a region name (a-z, 0-9, '-')"));
        }
        settings.region = std::move(region);
    }
    std::string endpoint = value(environment, "VELTRO_CATALOGUE_S3_ENDPOINT");
    if (endpoint.ends_with('/')) endpoint.pop_back();
    if (!endpoint.empty()) {
        const auto scheme = endpoint.find("://");
        // Without "://" both views stay empty and the scheme test refuses the text. The views
        // point into endpoint, so it must not be moved or changed until the checks are done.
        const std::string_view name = scheme == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(endpoint).substr(0, scheme);
        const std::string_view host = scheme == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(endpoint).substr(scheme + 3);
        // A path, query, fragment, user part or space is refused, because the endpoint must be a
        // bare scheme and host.
        const bool plain = host.find_first_of("/?#@ ") == std::string_view::npos;
        if ((name != "http" && name != "https") || host.empty() || !plain) {
            return std::unexpected(Error("files: VELTRO_CATALOGUE_S3_ENDPOINT \"" + endpoint +
                                         "\" is not http(s)://HOST[:PORT]"));
        }
    }
    settings.endpoint = std::move(endpoint);
    return settings;
}

}  // namespace veltro::catalogue::s3
