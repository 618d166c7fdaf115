#pragma once

#include <httplib.h>

#include "service.h"

namespace veltro::catalogue {

// Registers the catalogue's eight endpoints, the signed downloads, covers, topic and site
// pages, the fault control endpoint and the one-line request log on `server`.
// `service` must outlive the server.
void registerEndpoints(httplib::Server& server, Service& service);

}  // namespace veltro::catalogue
