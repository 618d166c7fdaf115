#pragma once

#include <chrono>
#include <string_view>

namespace veltro {

enum class ServiceProbe {
    Nothing,  // no connection (refused, or none made within the time)
    Answers,  // a connection and an answer that is not a healthy one, or none in the time
    Healthy,  // GET {base}healthz answered 200
};

// Asks GET {baseUrl}healthz once, giving up after `timeout`; no proxy.
ServiceProbe probeService(std::string_view baseUrl, std::chrono::milliseconds timeout);

}  // namespace veltro
