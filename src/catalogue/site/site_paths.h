#pragma once

#include <span>
#include <string_view>

namespace veltro::catalogue {

// A fixed page of the site and the file of a sample folder it is imported from.
struct SitePageFile {
    std::string_view path;
    std::string_view file;
};

// Home, chat group and release notes; the registration page is the service's own.
std::span<const SitePageFile> sitePageFiles();

}  // namespace veltro::catalogue
