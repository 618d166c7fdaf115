#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "catalogue/accounts/accounts.h"
#include "catalogue/files/files.h"
#include "catalogue/http/routes.h"
#include "catalogue/store/store.h"
#include "command_line.h"

namespace veltro::catalogue::tool {

// A setting from its flag, else its environment variable, else its default.
std::string setting(const Arguments& args, std::string_view flag, const char* environment,
                    const std::string& fallback);

// The database and file store URLs every command takes.
std::string databaseUrl(const Arguments& args);
std::string filesUrl(const Arguments& args);

// The hashing cost: --hash-cost or VELTRO_CATALOGUE_HASH_COST, "moderate" (default) or
// "interactive".
std::expected<HashCost, Error> hashCost(const Arguments& args);

// The database opened and brought to this build's schema, and the file store.
std::expected<Store, Error> openStore(const Arguments& args);
// "file:PATH" or "s3://BUCKET[/PREFIX]" (the object store's settings from the environment).
std::expected<std::unique_ptr<Files>, Error> openFiles(const Arguments& args);

std::optional<std::int64_t> positiveNumber(std::string_view text);

// The flags every command takes.
inline constexpr std::string_view kStoreFlags[] = {"--database", "--files"};

}  // namespace veltro::catalogue::tool
