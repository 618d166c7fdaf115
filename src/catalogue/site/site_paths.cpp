/*
 * Holds a constant table of page paths with their file names and returns a view of it.
 */
#include "catalogue/site/site_paths.h"

namespace veltro::catalogue {
namespace {

constexpr SitePageFile kSitePages[] = {
    {"/", "index.html"},
    {"/group/join", "group.html"},
    {"/release", "release.html"},
};

}  // namespace

std::span<const SitePageFile> sitePageFiles() { return kSitePages; }

}  // namespace veltro::catalogue
