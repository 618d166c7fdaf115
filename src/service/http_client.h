#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/error.h"
#include "service/form_encoding.h"

namespace veltro {

enum class HttpMethod { Get, Post };

struct ServiceRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    FormFields form;  // POST only: sent as an application/x-www-form-urlencoded body
    std::optional<std::string> authorization;  // the Authorization header's whole value
};

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// Sends one request on a fresh connection and reads the whole answer: empty cookie
// store, "Connection: close", no proxy, no time limit, at most 10 redirects, compressed
// answers accepted, no retry, no header of our own but Authorization. Any HTTP status
// is an answer; only a failed connection or transfer is an error.
std::expected<HttpAnswer, Error> sendServiceRequest(const ServiceRequest& request);

}  // namespace veltro
