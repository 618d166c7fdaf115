#pragma once

#include <expected>
#include <functional>
#include <string>

#include "base/error.h"
#include "catalogue/s3/sigv4.h"

namespace veltro::catalogue::s3 {

// How the object store is reached, from the environment:
// VELTRO_CATALOGUE_S3_ENDPOINT (e.g. "http://127.0.0.1:9000"; empty: AWS in the region),
// VELTRO_CATALOGUE_S3_REGION (default us-east-1), AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY.
struct Settings {
    std::string endpoint;  // "scheme://host[:port]", no path; empty for AWS
    std::string region = "us-east-1";
    Credentials credentials;
};

using Environment = std::function<const char*(const char*)>;

// Refuses missing credentials and an endpoint that is not http(s)://HOST[:PORT]; the message
// never holds the secret.
std::expected<Settings, Error> settingsFromEnvironment(const Environment& environment);

}  // namespace veltro::catalogue::s3
