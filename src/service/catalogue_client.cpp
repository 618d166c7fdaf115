/*
 * Talks to the catalogue service: a method builds a ServiceRequest on m_baseUrl, passes it through
 * send, and hands the outcome to replyFrom with the decoder for its payload. Failures come back as
 * values, collected in the reply's errors beside whatever was decoded. Two paths differ: the list
 * searches return nullopt when there is nothing to ask, and getSignedUrl unwraps the envelope
 * itself, returning either the text or an Error.
 */
#include "service/catalogue_client.h"

#include "model/catalogue_decoding.h"
#include "service/http_client.h"
#include "service/password_digest.h"
#include "service/request_fields.h"
#include "service/service_url.h"
#include "util/logger.h"
#include "util/url_for_log.h"

namespace veltro {
namespace {

// A request that got no answer is told in the player's words, whoever shows it: the box,
// the login dialog, a summary or a log line all carry the same text.
std::expected<HttpAnswer, Error> send(std::string_view baseUrl, const ServiceRequest& request) {
    auto answer = sendServiceRequest(request);
    if (!answer)
        return std::unexpected(
            Error::catalogueUnreachable(withoutUserPart(baseUrl), answer.error().text()));
    return answer;
}

// T follows from the decoder passed in, which ties the reply's type to the endpoint. The HTTP
// status is not looked at here: whatever body arrived is decoded, so an HTML error page shows up
// as a decoding error.
template <typename T>
ServiceReply<T> replyFrom(std::expected<HttpAnswer, Error> answer,
                          DecodedEnvelope<T> (*decode)(std::string_view body)) {
    ServiceReply<T> reply;
    if (!answer) {
        reply.errors.push_back(std::move(answer.error()));
        reply.answered = false;
        return reply;
    }
    auto decoded = decode(answer->body);
    reply.envelope = std::move(decoded.value);
    // Added beside the envelope, not in place of it: the fields that did decode stay in the reply.
    if (decoded.error) reply.errors.push_back(std::move(*decoded.error));
    return reply;
}

ServiceRequest get(std::string url) { return {HttpMethod::Get, std::move(url), {}, std::nullopt}; }
ServiceRequest post(std::string url, FormFields form) {
    return {HttpMethod::Post, std::move(url), std::move(form), std::nullopt};
}

// The three list searches differ only in the endpoint and the one field they send; a field
// with no value means there is nothing to ask, so nothing is sent.
std::optional<ServiceReply<OnlineAddonList>> addonListReply(std::string_view baseUrl,
                                                            std::string_view endpoint,
                                                            std::string field,
                                                            std::optional<std::string> value) {
    if (!value) return std::nullopt;
    return replyFrom(send(baseUrl, post(endpointUrl(baseUrl, {"app", "addons", endpoint}),
                                        {{std::move(field), std::move(*value)}})),
                     decodeOnlineAddonListAnswer);
}

}  // namespace

// The base URL is fetched once, at construction, and the requests of this client are built on it.
CatalogueClient::CatalogueClient() : m_baseUrl(serviceBaseUrl()) {}
CatalogueClient::CatalogueClient(std::string baseUrl) : m_baseUrl(std::move(baseUrl)) {}

ServiceReply<CategoryList> CatalogueClient::getModuleList() const {
    return replyFrom(
        send(m_baseUrl, get(endpointUrl(m_baseUrl, {"app", "addons", "get_module_list"}))),
        decodeCategoryListAnswer);
}

std::optional<ServiceReply<OnlineAddonList>> CatalogueClient::getListByModuleId(
    std::string_view moduleId) const {
    return addonListReply(m_baseUrl, "get_list_by_module_id", "module_id",
                          trimmedRequestField(moduleId));
}

std::optional<ServiceReply<OnlineAddonList>> CatalogueClient::getListByKeyword(
    std::string_view keyword) const {
    return addonListReply(m_baseUrl, "get_list_by_keyword", "keyword",
                          trimmedRequestField(keyword));
}

std::optional<ServiceReply<OnlineAddonList>> CatalogueClient::getListByNames(
    std::span<const TocInfo> installed) const {
    return addonListReply(m_baseUrl, "get_list_by_names", "names", checkListNames(installed));
}

ServiceReply<Advertisement> CatalogueClient::getAdvByName(std::string_view slotName) const {
    // Unlike the list searches, the slot name goes out as given, and an empty one is still sent.
    return replyFrom(send(m_baseUrl, post(endpointUrl(m_baseUrl, {"adv", "get_by_name"}),
                                          {{"name", std::string(slotName)}})),
                     decodeAdvertisementAnswer);
}

ServiceReply<Update> CatalogueClient::checkUpdate() const {
    return replyFrom(send(m_baseUrl, get(endpointUrl(m_baseUrl, {"update", "check", "PC-mac"}))),
                     decodeUpdateAnswer);
}

ServiceReply<std::string> CatalogueClient::postLogin(std::string_view userName,
                                                     std::string_view password) const {
    // The digest is computed first, so that a failure ends here with nothing sent. replyFrom gives
    // it the same shape as a request without an answer: answered is false and the error is in
    // errors.
    auto digest = passwordDigest(password);
    if (!digest) return replyFrom(std::unexpected(std::move(digest.error())), decodeTextAnswer);
    return replyFrom(send(m_baseUrl, post(endpointUrl(m_baseUrl, {"app", "login"}),
                                          {{"userName", std::string(userName)},
                                           {"password", std::move(*digest)}})),
                     decodeTextAnswer);
}

std::expected<std::string, Error> CatalogueClient::getSignedUrl(std::string_view url,
                                                                std::string_view token) const {
    ServiceRequest request = post(endpointUrl(m_baseUrl, {"app", "addons", "get_signed_url"}),
                                  {{"url", std::string(url)}});
    // get and post leave authorization unset, so the token is added to the finished request.
    request.authorization = std::string(token);
    auto answer = send(m_baseUrl, request);
    if (!answer) {
        log::info("getSignedUrl: {}", answer.error().text());
        return std::unexpected(std::move(answer.error()));
    }
    // Checked before decoding, because on any other status the body itself is taken as the error
    // text rather than read as JSON.
    if (answer->status != 200) return std::unexpected(Error(std::move(answer->body)));
    auto decoded = decodeTextAnswer(answer->body);
    if (decoded.error) {
        log::info("getSignedUrl: {}", decoded.error->text());
        return std::unexpected(std::move(*decoded.error));
    }
    // Must follow the check of decoded.error: a malformed body leaves Code at 0, which would pass
    // here as success with an empty text. A refusal carries the service's own Message.
    if (decoded.value.Code != 0) return std::unexpected(Error(std::move(decoded.value.Message)));
    return std::move(decoded.value.Data);
}

}  // namespace veltro
