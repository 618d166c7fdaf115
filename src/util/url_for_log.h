#pragma once

#include <string>
#include <string_view>

namespace veltro {

// The address without the user part of its authority ("user:password@"), which may hold a
// password: for every text a player or the log sees.
std::string withoutUserPart(std::string_view url);

// An address fit for the log: without its user part, and a signed link's signature kept out
// too: a query or fragment becomes "?...".
std::string urlForLog(std::string_view url);

}  // namespace veltro
