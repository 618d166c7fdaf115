/*
 * Writes answers and bends them to the endpoint's fault, if one is set. Both envelope functions
 * settle the code and message, then pass their text to replyBytes, which applies the rest: the
 * delay first, then body and status, then how the body is sent. The delay and the slow sending
 * sleep on the thread that runs them, so it answers nothing else meanwhile.
 */
#include "catalogue/http/replies.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace veltro::catalogue {
namespace {

constexpr const char* kErrorPage =
    "<html><head><title>502 Bad Gateway</title></head>"
    "<body><h1>502 Bad Gateway</h1></body></html>\n";

}  // namespace

void replyEnvelope(httplib::Response& res, const std::optional<Fault>& fault,
                   nlohmann::ordered_json data, std::int64_t code, const std::string& message) {
    nlohmann::ordered_json envelope = {
        {"code", code}, {"message", message}, {"data", std::move(data)}};
    // A fault's code replaces the caller's code and message but leaves `data` as it is; assigning
    // to existing keys keeps their order.
    if (fault && fault->code) {
        envelope["code"] = *fault->code;
        envelope["message"] = fault->message;
    }
    replyBytes(res, fault, envelope.dump(), "application/json; charset=utf-8");
}

void replyEnvelopeText(httplib::Response& res, const std::optional<Fault>& fault,
                       std::string_view dataJson) {
    nlohmann::ordered_json head = {{"code", 0}, {"message", ""}};
    if (fault && fault->code) {
        head["code"] = *fault->code;
        head["message"] = fault->message;
    }
    // `{"code":0,"message":""}` opened again for the data, as replyEnvelope writes it.
    std::string body = head.dump();
    body.pop_back();
    // 9 is the 8 characters of `,"data":` plus the closing brace. `dataJson` goes in unparsed, so
    // it must be one whole JSON value or the body is not JSON.
    body.reserve(body.size() + dataJson.size() + 9);
    body += ",\"data\":";
    body += dataJson;
    body.push_back('}');
    replyBytes(res, fault, std::move(body), "application/json; charset=utf-8");
}

void replyBytes(httplib::Response& res, const std::optional<Fault>& fault, std::string body,
                const std::string& contentType, int status) {
    std::string type = contentType;
    if (fault) {
        if (fault->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        if (fault->nonJson) {
            body = kErrorPage;
            type = "text/html; charset=utf-8";
        }
        if (fault->status != 0) status = fault->status;
    }
    res.status = status;
    // Tested before the slow line, so a fault with both is cut short and not slowed. The provider
    // runs after this function has returned, hence the shared ownership of the body.
    if (fault && fault->cutShort) {
        // The whole length is announced; half of it is sent and the connection is dropped.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(
            shared->size(), type,
            [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) sink.write(shared->data(), shared->size() / 2);
                return false;
            });
        return;
    }
    if (fault && fault->bytesPerSecond > 0) {
        // A slow line: a tenth of a second's worth at a time, each after its share of time.
        auto shared = std::make_shared<std::string>(std::move(body));
        const auto rate = static_cast<std::size_t>(fault->bytesPerSecond);
        // At 1000 bytes a second a chunk is 100 bytes, sent after 100 ms. Below 10 the division
        // gives 0, which would never advance, so at 5 it is 1 byte every 200 ms.
        const std::size_t chunk = std::max<std::size_t>(1, rate / 10);
        res.set_content_provider(
            shared->size(), type,
            [shared, rate, chunk](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::size_t n = std::min(chunk, shared->size() - offset);
                std::this_thread::sleep_for(std::chrono::microseconds(n * 1'000'000 / rate));
                return sink.write(shared->data() + offset, n);
            });
        return;
    }
    res.set_content(std::move(body), type);
}

}  // namespace veltro::catalogue
