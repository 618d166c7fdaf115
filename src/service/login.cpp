/*
 * Trades a user name and password for a token, checking in turn the argument count, the request
 * itself and the service's Code, so that Data is handed out only when Code is 0.
 */
#include "service/login.h"

namespace veltro {

std::expected<std::string, Error> requestLoginToken(const CatalogueClient& client,
                                                    std::span<const std::string> arguments) {
    if (arguments.size() != 2) return std::unexpected(Error(std::string(kLoginArgumentsMissing)));
    auto reply = client.postLogin(arguments[0], arguments[1]);
    if (reply.failed()) return std::unexpected(reply.firstError());
    if (reply.envelope.Code != 0) return std::unexpected(Error(std::move(reply.envelope.Message)));
    return std::move(reply.envelope.Data);
}

}  // namespace veltro
