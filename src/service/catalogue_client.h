#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/catalogue_records.h"
#include "util/toc_info.h"

namespace veltro {

// One request's outcome. A transport error leaves `envelope` empty; a decoding error
// leaves in it whatever could be decoded. The envelope's `Code` is for the caller to
// judge: the service may refuse with any HTTP status.
template <typename T>
struct ServiceReply {
    Envelope<T> envelope;
    std::vector<Error> errors;  // empty when the answer was decoded cleanly
    bool answered = true;       // false: no answer came (the transport failed)

    bool failed() const { return !errors.empty(); }
    const Error& firstError() const { return errors.front(); }
};

// The catalogue service's endpoints. Stateless: every call opens its own connection.
class CatalogueClient {
  public:
    CatalogueClient();  // the service base URL setting
    explicit CatalogueClient(std::string baseUrl);

    const std::string& baseUrl() const { return m_baseUrl; }

    // GET app/addons/get_module_list.
    ServiceReply<CategoryList> getModuleList() const;
    // POST app/addons/get_list_by_module_id; nothing is sent (no value) for an id that
    // is empty once trimmed. "-1" and "-2" are sent like any other id.
    std::optional<ServiceReply<OnlineAddonList>> getListByModuleId(std::string_view moduleId) const;
    // POST app/addons/get_list_by_keyword; nothing is sent for an empty trimmed keyword.
    std::optional<ServiceReply<OnlineAddonList>> getListByKeyword(std::string_view keyword) const;
    // POST app/addons/get_list_by_names; nothing is sent for an empty installed list.
    std::optional<ServiceReply<OnlineAddonList>> getListByNames(
        std::span<const TocInfo> installed) const;
    // POST adv/get_by_name with the slot name.
    ServiceReply<Advertisement> getAdvByName(std::string_view slotName) const;
    // GET update/check/PC-mac.
    ServiceReply<Update> checkUpdate() const;
    // POST app/login; the password goes out only as its MD5 digest.
    ServiceReply<std::string> postLogin(std::string_view userName, std::string_view password) const;

    // The signed download link for an unsigned archive location, asked for with the
    // login token as the Authorization header. Transport and decoding errors are logged;
    // a status other than 200 fails with the body as the text, a refusal with `message`.
    // An empty link is a success.
    std::expected<std::string, Error> getSignedUrl(std::string_view url,
                                                   std::string_view token) const;

  private:
    std::string m_baseUrl;
};

}  // namespace veltro
