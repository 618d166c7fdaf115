#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/db/connection.h"

namespace veltro::catalogue::test {

// One database engine the store's tables run on: `open` gives a connection to a fresh, empty
// database (each call a new one). A build with another engine adds its factory in
// store_engines.cpp.
struct EngineFactory {
    std::string name;
    std::function<std::unique_ptr<db::Connection>()> open;
    // The URL of a fresh, empty database, for cases that open several connections to one.
    std::function<std::string()> freshUrl;
    // Why the engine cannot run here (its server's programs are missing); the cases skip.
    std::string unavailable;
};

std::vector<EngineFactory> storeEngines();

// The engine's name in test names and messages.
inline void PrintTo(const EngineFactory& engine, std::ostream* out) { *out << engine.name; }

}  // namespace veltro::catalogue::test
