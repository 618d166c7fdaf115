#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/http/service.h"

namespace veltro::catalogue {

// Each group of routes registers itself on the server; `service` outlives the server.
void registerCatalogueRoutes(httplib::Server& server, Service& service);
void registerAccountRoutes(httplib::Server& server, Service& service);
void registerNoticeRoutes(httplib::Server& server, Service& service);
void registerFileRoutes(httplib::Server& server, Service& service);
void registerPageRoutes(httplib::Server& server, Service& service);
void registerOperatorRoutes(httplib::Server& server, Service& service);
void registerFaultRoutes(httplib::Server& server, Service& service);

// cpp-httplib routes are regular expressions; this one matches `path` and nothing else.
std::string exactRoute(std::string_view path);
// The player's address for `req`: behind the trusted front, from its X-Forwarded-For.
std::string clientOf(const Service& service, const httplib::Request& req);
// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace veltro::catalogue
