/*
 * Turns fault settings, given as JSON or as a flag, into checked Fault values and keeps them in a
 * table by endpoint. Both forms end in faultFromJson, so types and ranges are judged in one place;
 * the flag parser only builds the JSON object for it. The table's mutex guards its map, and
 * lookups hand out copies, so a request holds neither the lock nor a reference into the map while
 * it answers.
 */
#include "catalogue/http/faults.h"

#include <charconv>

namespace veltro::catalogue {
namespace {

using nlohmann::json;

// The whole text must be one decimal number that fits 64 bits: "12" gives 12, while "", "12ms" and
// "+5" give nothing. Comparing `end` with the end of the text is what refuses trailing characters.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Error badFault(std::string_view what) { return Error("bad fault: " + std::string(what)); }

}  // namespace

std::expected<Fault, Error> faultFromJson(const json& j) {
    if (!j.is_object()) return std::unexpected(badFault("each fault is a JSON object"));
    Fault fault;
    for (const auto& [key, value] : j.items()) {
        if (key == "status" && value.is_number_integer()) {
            fault.status = value.get<int>();
        } else if (key == "nonJson" && value.is_boolean()) {
            fault.nonJson = value.get<bool>();
        } else if (key == "delayMs" && value.is_number_integer()) {
            fault.delayMs = value.get<std::int64_t>();
        } else if (key == "cutShort" && value.is_boolean()) {
            fault.cutShort = value.get<bool>();
        } else if (key == "code" && value.is_number_integer()) {
            fault.code = value.get<std::int64_t>();
        } else if (key == "bytesPerSecond" && value.is_number_integer()) {
            fault.bytesPerSecond = value.get<std::int64_t>();
        } else if (key == "message" && value.is_string()) {
            fault.message = value.get<std::string>();
        } else {
            // Each branch tests key and type together, so a known key with the wrong type lands
            // here too: "status": "500" is refused because it is a string.
            return std::unexpected(badFault("unknown key or wrong type: " + key));
        }
    }
    // 0 means the usual status, so it passes and equals leaving the key out. Otherwise 100 and 599
    // pass, 99 and 600 do not.
    if (fault.status != 0 && (fault.status < 100 || fault.status > 599)) {
        return std::unexpected(badFault("status out of range"));
    }
    if (fault.delayMs < 0) return std::unexpected(badFault("negative delay"));
    if (fault.bytesPerSecond < 0) return std::unexpected(badFault("negative rate"));
    return fault;
}

// Writes only what differs from a default Fault, in the keys faultFromJson reads, so the result
// parses back to the same fault. `code` is optional rather than zero by default, so a code of 0 is
// still written.
json faultToJson(const Fault& fault) {
    json j = json::object();
    if (fault.status != 0) j["status"] = fault.status;
    if (fault.nonJson) j["nonJson"] = true;
    if (fault.delayMs != 0) j["delayMs"] = fault.delayMs;
    if (fault.cutShort) j["cutShort"] = true;
    if (fault.code) j["code"] = *fault.code;
    if (!fault.message.empty()) j["message"] = fault.message;
    if (fault.bytesPerSecond != 0) j["bytesPerSecond"] = fault.bytesPerSecond;
    return j;
}

// For example "files:status=500,cut" gives the endpoint "files" and a fault parsed from {"status":
// 500, "cutShort": true}. Only the first colon splits, so a message may hold more of them. Nothing
// after the colon gives a default fault, and a repeated setting keeps its last value.
std::expected<std::pair<std::string, Fault>, Error> parseFaultFlag(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::unexpected(
            badFault("expected ENDPOINT:SETTINGS in \"" + std::string(text) + "\""));
    }
    std::string endpoint(text.substr(0, colon));
    json j = json::object();
    std::string_view rest = text.substr(colon + 1);
    while (!rest.empty()) {
        // The message runs to the end, so it may hold commas.
        if (rest.starts_with("message=")) {
            j["message"] = std::string(rest.substr(8));
            break;
        }
        const auto comma = rest.find(',');
        // Without a comma the length is npos, which takes all that is left; `rest` is then emptied
        // to end the loop.
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto equals = item.find('=');
        std::string_view key = item.substr(0, equals);
        // Stays empty when the item has no "=", which is how the branches below tell switches from
        // values: both "cut=1" and a bare "status" end in the error.
        std::optional<std::int64_t> number;
        if (equals != std::string_view::npos) {
            number = parseInteger(item.substr(equals + 1));
            if (!number)
                return std::unexpected(badFault("not a number in \"" + std::string(item) + "\""));
        }
        if (key == "nonjson" && !number) {
            j["nonJson"] = true;
        } else if (key == "cut" && !number) {
            j["cutShort"] = true;
        } else if (key == "status" && number) {
            j["status"] = *number;
        } else if (key == "delay" && number) {
            j["delayMs"] = *number;
        } else if (key == "code" && number) {
            j["code"] = *number;
        } else if (key == "rate" && number) {
            j["bytesPerSecond"] = *number;
        } else {
            return std::unexpected(badFault("unknown setting \"" + std::string(item) + "\""));
        }
    }
    // Ranges are checked only here: "status=700" gets through the loop and is refused by this
    // call.
    auto fault = faultFromJson(j);
    if (!fault) return std::unexpected(fault.error());
    return std::pair{std::move(endpoint), std::move(*fault)};
}

void FaultTable::set(const std::string& endpoint, Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults[endpoint] = std::move(fault);
}

// The new table is built aside and moved in under the lock only once every entry has parsed, so
// one bad fault leaves the old table whole and readers never see a half-filled one.
std::expected<void, Error> FaultTable::replace(const json& table) {
    if (!table.is_object()) return std::unexpected(badFault("the table is a JSON object"));
    std::map<std::string, Fault, std::less<>> faults;
    for (const auto& [endpoint, j] : table.items()) {
        auto fault = faultFromJson(j);
        if (!fault) return std::unexpected(fault.error());
        faults[endpoint] = std::move(*fault);
    }
    std::lock_guard lock(m_mutex);
    m_faults = std::move(faults);
    return {};
}

void FaultTable::clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// The map's transparent comparison lets a string_view be looked up without building a string. The
// copy is needed because another thread may replace the entry as soon as the lock is released.
std::optional<Fault> FaultTable::find(std::string_view endpoint) const {
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(endpoint);
    if (it == m_faults.end()) return std::nullopt;
    return it->second;
}

json FaultTable::toJson() const {
    std::lock_guard lock(m_mutex);
    // Starting from an object rather than json's default null makes an empty table print as {}.
    json j = json::object();
    for (const auto& [endpoint, fault] : m_faults) j[endpoint] = faultToJson(fault);
    return j;
}

}  // namespace veltro::catalogue
