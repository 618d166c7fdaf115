#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace veltro {

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// A new easy handle, empty when curl cannot make one. The first call also runs curl's
// process-wide set-up, which must happen once before any handle exists.
CurlHandle newCurlHandle();

// The text for a failed transfer: what curl wrote into the error buffer `details`,
// or its general text for `code` when it wrote nothing there.
std::string curlErrorText(CURLcode code, const char* details);

}  // namespace veltro
