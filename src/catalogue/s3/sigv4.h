#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace veltro::catalogue::s3 {

// AWS Signature Version 4 for S3: the Authorization header of a request, and the query of a
// presigned address. Pure functions of their inputs and the time, so the published examples
// pin them down.

struct Credentials {
    std::string accessKeyId;
    std::string secretAccessKey;
};

struct Scope {
    std::string region;
    std::string service = "s3";
};

// One query parameter or header, as the request carries it before any encoding.
struct Field {
    std::string name;
    std::string value;
};

struct SigningRequest {
    std::string method;          // "GET", "PUT", "HEAD", "DELETE"
    std::string host;            // the Host header as sent, with a port that is not the default
    std::string path;            // decoded, starting with '/'; each byte but '/' is encoded once
    std::vector<Field> query;    // decoded
    std::vector<Field> headers;  // signed besides host (range, date, x-amz-*)
    std::string payloadSha256;   // lower-case hex of the body, or kUnsignedPayload
};

struct Signature {
    std::string amzDate;  // "20130524T000000Z"
    std::string canonicalRequest;
    std::string stringToSign;
    std::string signedHeaders;  // "host;range;x-amz-content-sha256;x-amz-date"
    std::string signature;      // 64 lower-case hex digits
    std::string authorization;  // the Authorization header's value (header signing only)
};

inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";
inline constexpr std::string_view kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Signs with the headers x-amz-date and x-amz-content-sha256 added to `request`'s; the caller
// sends those two and Authorization (S3 refuses a request that lacks the content hash).
Signature signHeaders(const SigningRequest& request, const Credentials& credentials,
                      const Scope& scope, std::chrono::system_clock::time_point now);

// The encoded query of a presigned address (the request's own parameters, the X-Amz-*
// parameters and X-Amz-Signature last), valid for `expires` from `now`. The payload is
// UNSIGNED-PAYLOAD whatever `request` says: the body is not known when the address is made.
struct Presigned {
    std::string query;
    Signature parts;
};
Presigned presignQuery(const SigningRequest& request, const Credentials& credentials,
                       const Scope& scope, std::chrono::system_clock::time_point now,
                       std::chrono::seconds expires);

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~ (and '/' when kept), upper-case hex.
enum class Slash { Encode, Keep };
std::string uriEncode(std::string_view text, Slash slash);
std::string sha256Hex(std::string_view bytes);
// "YYYYMMDDTHHMMSSZ" in UTC.
std::string amzDate(std::chrono::system_clock::time_point when);

}  // namespace veltro::catalogue::s3
