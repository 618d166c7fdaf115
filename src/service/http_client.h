#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "base/error.h"
#include "service/form_encoding.h"
#include "util/stall_time.h"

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

// The largest answer body a service request reads into memory (after decompression).
// Every answer of the catalogue is a small JSON document; archives are downloaded to a
// file and not limited.
inline constexpr std::size_t kMaxServiceAnswerBytes = 32 * 1024 * 1024;

struct ServiceLimits {
    std::size_t maxAnswerBytes = kMaxServiceAnswerBytes;
    std::chrono::seconds stallTime = kStallTime;
};

// Sends one request on a fresh connection and reads the whole answer: empty cookie
// store, "Connection: close", no proxy, at most 10 redirects, compressed answers
// accepted, no retry, no header of our own but Authorization. No limit on the time a
// request takes while it moves, but one that moves nothing for the stall time
// (connecting included) fails with Error::serverSilent, and an answer body beyond the
// size limit (announced or received) fails with Error::answerTooLarge, both after
// "<method> <url>: " (the URL without its user part). Any HTTP status is an
// answer; only a failed connection or transfer is an error.
std::expected<HttpAnswer, Error> sendServiceRequest(const ServiceRequest& request,
                                                    const ServiceLimits& limits = {});

}  // namespace veltro
