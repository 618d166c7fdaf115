#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace veltro::catalogue {

// A fault that tests ask one endpoint to show. Endpoints are named by their path without the
// leading "/" ("app/login", "adv/get_by_name", "update/check/PC-mac"); downloads are "files",
// or "files/NAME.zip" for one archive (that one wins over "files"), covers "covers", the HTML
// pages "pages".
struct Fault {
    int status = 0;                    // HTTP status to answer with; 0 keeps the usual one
    bool nonJson = false;              // answer with an HTML error page instead of the envelope
    std::int64_t delayMs = 0;          // wait this long before answering
    bool cutShort = false;             // announce the whole length, send half, drop the connection
    std::optional<std::int64_t> code;  // envelope code to answer with instead of 0
    std::string message;               // envelope message that goes with `code`
    std::int64_t bytesPerSecond = 0;   // send the body no faster than this; 0: at once
};

// JSON form: {"status": 500, "nonJson": true, "delayMs": 200, "cutShort": true,
//             "code": 1, "message": "...", "bytesPerSecond": 1048576}; every key optional.
std::expected<Fault, Error> faultFromJson(const nlohmann::json& j);
nlohmann::json faultToJson(const Fault& fault);

// Flag form: "ENDPOINT:status=500,nonjson,delay=200,cut,code=1,rate=BYTES,message=TEXT".
std::expected<std::pair<std::string, Fault>, Error> parseFaultFlag(std::string_view text);

// The faults in force, read by every request and replaced by the control endpoint.
class FaultTable {
  public:
    void set(const std::string& endpoint, Fault fault);
    // Replaces the whole table from a JSON object of endpoint -> fault; {} clears it.
    std::expected<void, Error> replace(const nlohmann::json& table);
    void clear();
    std::optional<Fault> find(std::string_view endpoint) const;
    nlohmann::json toJson() const;

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, Fault, std::less<>> m_faults;
};

}  // namespace veltro::catalogue
