#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "catalogue/http/faults.h"

namespace veltro::catalogue {

// Every answer leaves through these, so a fault set for the endpoint shapes it: a delay, a
// status, an HTML body in place of JSON, a transfer cut short, another envelope code.
void replyEnvelope(httplib::Response& res, const std::optional<Fault>& fault,
                   nlohmann::ordered_json data, std::int64_t code = 0,
                   const std::string& message = "");
// The same envelope around `dataJson`, a JSON text made beforehand (the add-on lists).
void replyEnvelopeText(httplib::Response& res, const std::optional<Fault>& fault,
                       std::string_view dataJson);
void replyBytes(httplib::Response& res, const std::optional<Fault>& fault, std::string body,
                const std::string& contentType, int status = 200);

}  // namespace veltro::catalogue
