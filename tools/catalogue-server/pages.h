#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_data.h"

namespace veltro::catalogue {

// The topic page of the add-on with `topicId`: plain HTML, no scripts. None if no add-on has it.
std::optional<std::string> topicPage(const CatalogueData& data, std::int64_t topicId);

// A fixed page of the web site (home, registration, chat group, release notes), read from the
// data folder's pages/; none for a path that is not one of them or whose file is missing.
std::optional<std::string> sitePage(const CatalogueData& data, std::string_view path);
// The paths sitePage answers for, so the server routes exactly these.
std::vector<std::string_view> sitePagePaths();

std::string escapeHtml(std::string_view text);

}  // namespace veltro::catalogue
