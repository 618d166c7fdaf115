/*
 * Computes AWS Signature Version 4, either for request headers or for a presigned query. Both
 * entry points format the time once, add their own fields and call sign, which builds the
 * canonical request, hashes it into the string to sign and signs that with a key derived for the
 * day, region and service. The store rebuilds the same text from the request it receives, so
 * encoding, order and separators must match to the byte.
 */
#include "catalogue/s3/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>

namespace veltro::catalogue::s3 {
namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

// Two digits per byte, high half first, so leading zeros stay: 0x0a gives "0a".
std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

// Returns the raw 32 bytes, not hex, because each result serves as the key of the next step in
// sign. They may include zero bytes, so the string is built with an explicit size.
std::string hmac(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size);
    return std::string(reinterpret_cast<const char*>(out), size);
}

// Folds ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return out;
}

// Leading and trailing blanks removed, inner runs of blanks folded into one space.
std::string canonicalValue(std::string_view value) {
    std::string out;
    bool blank = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written once another character follows, which
            // drops trailing blanks. Leading ones are dropped because out is still empty: "  a \t
            // b " becomes "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Takes its own copy, since the fields are encoded in place. Sorting comes after encoding because
// the standard orders the encoded names; equal names are ordered by value. A field with an empty
// value still gets its '='.
std::string canonicalQuery(std::vector<Field> query) {
    for (auto& field : query) {
        field.name = uriEncode(field.name, Slash::Encode);
        field.value = uriEncode(field.value, Slash::Encode);
    }
    std::sort(query.begin(), query.end(), [](const Field& a, const Field& b) {
        return a.name != b.name ? a.name < b.name : a.value < b.value;
    });
    std::string out;
    for (const auto& field : query) {
        if (!out.empty()) out += '&';
        out += field.name + "=" + field.value;
    }
    return out;
}

struct Headers {
    std::string canonical;  // "name:value\n" per header
    std::string signedNames;
};

// The host is always signed. Names are lowered before sorting so that spellings differing only in
// case meet, and the stable sort keeps repeated headers in the order given.
Headers canonicalHeaders(const SigningRequest& request, const std::vector<Field>& extra) {
    std::vector<Field> all{{"host", request.host}};
    for (const auto* list : {&request.headers, &extra}) {
        for (const auto& field : *list)
            all.push_back({lower(field.name), canonicalValue(field.value)});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Field& a, const Field& b) { return a.name < b.name; });
    Headers out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A header given more than once is one line with its values joined by commas.
        if (i > 0 && all[i].name == all[i - 1].name) {
            // The previous line's closing newline is overwritten by the comma: "x-a:1\n" followed
            // by a second value 2 becomes "x-a:1,2\n". The name is listed only once in
            // signedNames.
            out.canonical.back() = ',';
            out.canonical += all[i].value + "\n";
            continue;
        }
        if (!out.signedNames.empty()) out.signedNames += ';';
        out.signedNames += all[i].name;
        out.canonical += all[i].name + ":" + all[i].value + "\n";
    }
    return out;
}

// The payload is the text for the last line of the canonical request: the body's hash, or the
// marker for an unsigned body. The date must be in amzDate's form, as its first eight characters
// are used as the day.
Signature sign(const SigningRequest& request, const std::vector<Field>& query,
               const std::vector<Field>& extraHeaders, std::string_view payload,
               const Credentials& credentials, const Scope& scope, std::string date) {
    Signature out;
    out.amzDate = std::move(date);
    const Headers headers = canonicalHeaders(request, extraHeaders);
    out.signedHeaders = headers.signedNames;
    // The path is encoded here, so it must arrive unencoded: a "%20" in it would turn into
    // "%2520". The canonical headers already end in a newline, so the one added after them makes
    // the blank line the format requires.
    out.canonicalRequest = request.method + "\n" + uriEncode(request.path, Slash::Keep) + "\n" +
                           canonicalQuery(query) + "\n" + headers.canonical + "\n" +
                           headers.signedNames + "\n" + std::string(payload);
    const std::string day = out.amzDate.substr(0, 8);
    const std::string credentialScope =
        day + "/" + scope.region + "/" + scope.service + "/aws4_request";
    out.stringToSign = std::string(kAlgorithm) + "\n" + out.amzDate + "\n" + credentialScope +
                       "\n" + sha256Hex(out.canonicalRequest);
    // Read from the inside out: the secret keys the day, that result the region, then the service,
    // then the fixed ending. The key therefore fits one credential scope, and the scope in the
    // string to sign must name the same values.
    const std::string key = hmac(
        hmac(hmac(hmac("AWS4" + credentials.secretAccessKey, day), scope.region), scope.service),
        "aws4_request");
    const std::string mac = hmac(key, out.stringToSign);
    out.signature = hex(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
    out.authorization = std::string(kAlgorithm) + " Credential=" + credentials.accessKeyId + "/" +
                        credentialScope + ",SignedHeaders=" + out.signedHeaders +
                        ",Signature=" + out.signature;
    return out;
}

}  // namespace

// Works on bytes, so a UTF-8 "é" becomes "%C3%A9" and a space "%20", never '+'. The hex digits are
// upper-case, as the signature format demands, unlike those of hex. Slash::Keep is for paths,
// whose separators must survive.
std::string uriEncode(std::string_view text, Slash slash) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        // Made unsigned so that bytes from 0x80 up give an index of 0 to 15 after the shift, not a
        // negative one.
        const auto c = static_cast<unsigned char>(byte);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || (c == '/' && slash == Slash::Keep);
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0x0f];
        }
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hex(digest, sizeof digest);
}

std::string amzDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Sixteen characters and the terminating zero, as in "20240102T030405Z".
    char text[17];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// The body's hash and the date are signed as headers, so the request must carry both with exactly
// these values. The date to send is in the result's amzDate.
Signature signHeaders(const SigningRequest& request, const Credentials& credentials,
                      const Scope& scope, std::chrono::system_clock::time_point now) {
    std::string date = amzDate(now);
    const std::vector<Field> extra{{"x-amz-content-sha256", request.payloadSha256},
                                   {"x-amz-date", date}};
    return sign(request, request.query, extra, request.payloadSha256, credentials, scope,
                std::move(date));
}

// The signature's fields travel in the query, so a plain GET needs no extra headers. The body's
// hash in the request is not used; the unsigned marker takes its place.
Presigned presignQuery(const SigningRequest& request, const Credentials& credentials,
                       const Scope& scope, std::chrono::system_clock::time_point now,
                       std::chrono::seconds expires) {
    std::string date = amzDate(now);
    std::vector<Field> query = request.query;
    const std::string credential = credentials.accessKeyId + "/" + date.substr(0, 8) + "/" +
                                   scope.region + "/" + scope.service + "/aws4_request";
    // The signed header names go in the query, so they are worked out before signing.
    const std::string signedNames = canonicalHeaders(request, {}).signedNames;
    query.push_back({"X-Amz-Algorithm", std::string(kAlgorithm)});
    query.push_back({"X-Amz-Credential", credential});
    query.push_back({"X-Amz-Date", date});
    // A count of seconds from the signing time: one hour is 3600. Being signed, it cannot be
    // raised later without breaking the signature.
    query.push_back({"X-Amz-Expires", std::to_string(expires.count())});
    query.push_back({"X-Amz-SignedHeaders", signedNames});
    Presigned out;
    out.parts = sign(request, query, {}, kUnsignedPayload, credentials, scope, std::move(date));
    // The query carries the signature, so no Authorization header belongs with it.
    out.parts.authorization.clear();
    // The signature goes on last because it cannot cover itself. The rest comes from the same
    // fields and function that sign used, so the address matches the text that was signed.
    out.query = canonicalQuery(query) + "&X-Amz-Signature=" + out.parts.signature;
    return out;
}

}  // namespace veltro::catalogue::s3
