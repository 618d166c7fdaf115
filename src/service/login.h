#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "service/catalogue_client.h"

namespace veltro {

// The text returned when the login is called with other than two arguments.
inline constexpr std::string_view kLoginArgumentsMissing = "参数不全";

// Logs in with the texts of the view's arguments (user name, password as typed) and
// returns the service's token. Fails with kLoginArgumentsMissing unless there are
// exactly two arguments, with the request's first error when it fails, and with the
// service's `message` when it refuses. A success without `data` gives an empty token.
std::expected<std::string, Error> requestLoginToken(const CatalogueClient& client,
                                                    std::span<const std::string> arguments);

}  // namespace veltro
